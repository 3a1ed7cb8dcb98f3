# No file the build ships names a path of the build machine. Every build but Debug (the debugger
# of a developer's own tree wants the full paths) names what it compiles relative to the tree it
# comes from, in __FILE__ and in debug information alike: the sources as "./<path>", what the
# build tree holds (unity sources, generated files, the headers linked there) as "build/<path>",
# and in the Windows build the headers of the Boost cache as "boost/<path>". The last map that
# matches wins, so the build tree, which lies inside the source tree, comes after it.
if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(VANTREL_MAP_BUILD_PATHS ON)
  set(vantrel_path_maps ${PROJECT_SOURCE_DIR}=. ${CMAKE_BINARY_DIR}=build)
  if(VANTREL_MINGW_BOOST)
    list(APPEND vantrel_path_maps ${VANTREL_MINGW_BOOST}=boost)
  endif()
  foreach(map IN LISTS vantrel_path_maps)
    add_compile_options($<$<COMPILE_LANGUAGE:C,CXX,ASM>:-ffile-prefix-map=${map}>)
  endforeach()
endif()
set(VANTREL_BUILD_PATHS ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR} ${VANTREL_MINGW_BOOST})

# vantrel_check_no_build_paths(<target> [ALLOW <text>...]): after each link, and after what the
# target already does after it (the strip of a Windows file), the target's file may not name a
# path of the build machine other than the texts allowed (cmake/CheckNoBuildPaths.cmake). Only
# where the paths are mapped: a Debug build keeps them.
function(vantrel_check_no_build_paths target)
  cmake_parse_arguments(ARG "" "" "ALLOW" ${ARGN})
  if(NOT VANTREL_MAP_BUILD_PATHS)
    return()
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} "-DFILES=$<TARGET_FILE:${target}>" "-DDIRS=${VANTREL_BUILD_PATHS}" "-DALLOWED=${ARG_ALLOW}"
      -P ${PROJECT_SOURCE_DIR}/cmake/CheckNoBuildPaths.cmake
    VERBATIM)
endfunction()
