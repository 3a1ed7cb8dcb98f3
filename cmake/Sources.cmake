# vantrel_glob_sources(<out> <dir> [EXCLUDE <dir>...])
# Every .cpp/.c/.S below <dir>, less the excluded subtrees. Sources are found by glob so
# that adding a file never means editing a shared list; CONFIGURE_DEPENDS re-runs the
# glob when files come and go.
function(vantrel_glob_sources out dir)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  file(GLOB_RECURSE found CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/${dir}/*.cpp ${PROJECT_SOURCE_DIR}/${dir}/*.c ${PROJECT_SOURCE_DIR}/${dir}/*.S)
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(FILTER found EXCLUDE REGEX "^${PROJECT_SOURCE_DIR}/${ex}/")
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()
