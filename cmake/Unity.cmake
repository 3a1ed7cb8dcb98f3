# vantrel_unity_groups(<target> <groups>)
# Builds <target> as <groups> unity translation units. A source's group comes from a hash of
# its path, not from its place in the sorted list, so adding or removing a file changes only
# the one unit it belongs to: the other units keep their members, and a name clash between
# two files' internal helpers can only appear where a file was added.
# A source that cannot share a unit (it defines macros or internal names that another file
# of its group also defines) sets SKIP_UNITY_BUILD_INCLUSION; there should be few.
function(vantrel_unity_groups target groups)
  if(NOT TARGET ${target})
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  foreach(src IN LISTS sources)
    if(NOT src MATCHES "\\.(cpp|cc|cxx)$")
      continue()
    endif()
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
    string(MD5 digest "${rel}")
    string(SUBSTRING "${digest}" 0 6 head)
    math(EXPR group "0x${head} % ${groups}")
    set_source_files_properties(${src} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP "${target}_${group}")
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()
