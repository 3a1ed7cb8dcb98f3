# vantrel_add_fuzzer(<name> SOURCES <src>... [LIBS <lib>...] CORPUS <dir>...)
#
# Under VANTREL_FUZZ (clang) this makes the libFuzzer executable fuzz_<name>, part of the
# `fuzzers` target. In the ordinary build the same sources link a small replay main, and
# CTest runs every file of the corpus directories through LLVMFuzzerTestOneInput, so the
# seeds and every crash found later stay regression tests under the sanitizer build.
if(VANTREL_FUZZ)
  add_custom_target(fuzzers)
endif()
set_property(GLOBAL PROPERTY VANTREL_FUZZERS "")

function(vantrel_add_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;CORPUS" ${ARGN})
  set(corpus "")
  foreach(c IN LISTS ARG_CORPUS)
    get_filename_component(abs ${c} ABSOLUTE)
    list(APPEND corpus ${abs})
  endforeach()
  if(VANTREL_FUZZ)
    add_executable(fuzz_${name} ${ARG_SOURCES})
    target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fuzz_${name} PRIVATE ${ARG_LIBS} vantrel_warnings)
    add_dependencies(fuzzers fuzz_${name})
    string(REPLACE ";" "," corpus_list "${corpus}")
    set_property(GLOBAL APPEND PROPERTY VANTREL_FUZZERS "${name}=${corpus_list}")
  elseif(BUILD_TESTING)
    add_executable(fuzz_replay_${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/fuzz/ReplayMain.cpp)
    target_link_libraries(fuzz_replay_${name} PRIVATE ${ARG_LIBS} vantrel_warnings)
    add_test(NAME fuzz_replay.${name} COMMAND fuzz_replay_${name} ${corpus})
  endif()
endfunction()

# Each fuzz/<name>/CMakeLists.txt declares one fuzzer with vantrel_add_fuzzer. A rig source that
# several programs of the tree link (the fuzzer or its replay, the seed recorder) builds once, as
# an object library of vantrel_fuzz_rig: compiled for each program apart, two to four times, they
# cost about a twentieth of the ordinary build's compile time.
function(vantrel_add_fuzz_directories)
  if(VANTREL_FUZZ OR BUILD_TESTING)
    # The scripted driver of the finder's and the answers' rigs.
    vantrel_fuzz_rig(fuzz_scripted_driver ${PROJECT_SOURCE_DIR}/fuzz/support/ScriptedDriver.cpp)
  endif()
  file(GLOB dirs LIST_DIRECTORIES true ${PROJECT_SOURCE_DIR}/fuzz/*)
  foreach(d IN LISTS dirs)
    if(EXISTS ${d}/CMakeLists.txt)
      add_subdirectory(${d})
    endif()
  endforeach()
  if(VANTREL_FUZZ)
    get_property(list GLOBAL PROPERTY VANTREL_FUZZERS)
    file(WRITE ${CMAKE_BINARY_DIR}/fuzzers.txt "")
    foreach(entry IN LISTS list)
      file(APPEND ${CMAKE_BINARY_DIR}/fuzzers.txt "${entry}\n")
    endforeach()
  endif()
endfunction()

# vantrel_fuzz_rig(<name> <src>...): the sources as the object library <name>, with the toolkit's
# usage requirements; a program takes them as $<TARGET_OBJECTS:<name>> among its sources.
function(vantrel_fuzz_rig name)
  add_library(${name} OBJECT ${ARGN})
  target_link_libraries(${name} PUBLIC dravo PRIVATE vantrel_warnings)
endfunction()
