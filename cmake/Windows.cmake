# The Windows build's settings (cross build with cmake/mingw-w64.cmake): the two files that
# reach a Windows machine, vantrel.exe and FirmwareModules/lodmera.dll, carry the C++ runtime
# and Boost inside them, so nothing but the system's own libraries is loaded beside them.

# Windows' headers are used as the toolkit expects them: no min/max macros, the lean set, and
# the Windows 10 declarations. No UNICODE: the toolkit names the A or W function it calls.
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)

# libstdc++, libgcc and winpthread go into each binary.
add_link_options(-static)

# Boost's compiled libraries for MinGW, static with the static runtime, from the per-machine
# cache that tools/mingw-boost fills (it builds them the first time and prints the prefix).
set(VANTREL_MINGW_BOOST "" CACHE PATH "Prefix of the MinGW build of Boost (tools/mingw-boost prints it)")
# A prefix that the script has since replaced (another compiler, another Boost) is asked again.
if(NOT VANTREL_MINGW_BOOST OR NOT EXISTS ${VANTREL_MINGW_BOOST}/.complete)
  execute_process(COMMAND bash ${PROJECT_SOURCE_DIR}/tools/mingw-boost
    OUTPUT_VARIABLE boost_output RESULT_VARIABLE boost_result OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT boost_result EQUAL 0)
    message(FATAL_ERROR "tools/mingw-boost failed; the Windows build needs its Boost libraries")
  endif()
  string(REGEX REPLACE ".*\n" "" boost_prefix "${boost_output}")
  set(VANTREL_MINGW_BOOST ${boost_prefix} CACHE PATH "Prefix of the MinGW build of Boost (tools/mingw-boost prints it)" FORCE)
endif()
list(APPEND CMAKE_FIND_ROOT_PATH ${VANTREL_MINGW_BOOST})
set(Boost_ROOT ${VANTREL_MINGW_BOOST})
set(Boost_USE_STATIC_LIBS ON)
set(Boost_USE_STATIC_RUNTIME ON)
set(Boost_NO_SYSTEM_PATHS ON)

# nlohmann-json is headers only and the same for both targets, but it lives in the host's
# /usr/include, which must not be on the cross compiler's include path: a directory of the
# build tree holds just a link to it.
find_path(VANTREL_NLOHMANN_JSON_DIR nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT VANTREL_NLOHMANN_JSON_DIR)
  message(FATAL_ERROR "nlohmann/json.hpp not found (nlohmann-json3-dev)")
endif()
set(vantrel_host_headers ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${vantrel_host_headers})
file(CREATE_LINK ${VANTREL_NLOHMANN_JSON_DIR}/nlohmann ${vantrel_host_headers}/nlohmann SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${vantrel_host_headers})

# The system libraries the toolkit calls beyond kernel32 and user32: device enumeration
# (setupapi, cfgmgr32) and the registry and security (advapi32); and what the static Boost.Log
# needs for its network sinks (ws2_32, mswsock). The file version API (version.dll) is not
# linked: the program loads it from the system directory (see VANTREL_KNOWN_DLLS).
add_library(vantrel_windows_libraries INTERFACE)
target_link_libraries(vantrel_windows_libraries INTERFACE setupapi cfgmgr32 advapi32 ws2_32 mswsock)

# The libraries vantrel.exe and lodmera.dll may import: those of Windows' known DLLs that they
# call, which Windows maps from its system directory whatever the search order. Any other
# library an import would name is looked for beside the program first, where a copy planted in
# a Downloads folder would run with the program's administrator rights: the program loads such
# a library itself, from the system directory only (LoadLibraryExA with
# LOAD_LIBRARY_SEARCH_SYSTEM32), and the check after each link holds the import table to this
# list.
set(VANTREL_KNOWN_DLLS KERNEL32.dll USER32.dll ADVAPI32.dll msvcrt.dll SETUPAPI.dll)

# The firmware images are generated at build time, by a program of the build host.
find_program(VANTREL_HOST_CXX NAMES g++ c++ REQUIRED)

# vantrel_check_pe_exports(<target> <export name> <export>...): after each link, the target's
# export table must hold exactly the exports (name, or name@ordinal) under the export name
# (cmake/CheckPeExports.cmake).
function(vantrel_check_pe_exports target name)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DBINARY=$<TARGET_FILE:${target}> -DNAME=${name}
      "-DEXPORTS=${ARGN}" -P ${PROJECT_SOURCE_DIR}/cmake/CheckPeExports.cmake
    VERBATIM)
endfunction()

# vantrel_check_pe_imports(<target>): after each link, the target's import table may name only
# VANTREL_KNOWN_DLLS (cmake/CheckPeImports.cmake).
function(vantrel_check_pe_imports target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DBINARY=$<TARGET_FILE:${target}>
      "-DALLOWED=${VANTREL_KNOWN_DLLS}" -P ${PROJECT_SOURCE_DIR}/cmake/CheckPeImports.cmake
    VERBATIM)
endfunction()

# vantrel_add_manifest(<target> <manifest>): the program carries the manifest as its resource 1
# of type RT_MANIFEST, compiled by the MinGW resource compiler; after each link it is read back
# and must be there, alone and unchanged (cmake/CheckPeManifest.cmake). binutils' linker drops
# a toolchain's default manifest (default-manifest.o, which GCC links when it finds one) in
# favour of the program's own; the check would fail the link should one take its place.
function(vantrel_add_manifest target manifest)
  set(resource ${CMAKE_CURRENT_BINARY_DIR}/${target}-manifest.rc)
  file(CONFIGURE OUTPUT ${resource} CONTENT "1 24 \"${manifest}\"\n")
  target_sources(${target} PRIVATE ${resource})
  set_source_files_properties(${resource} PROPERTIES OBJECT_DEPENDS ${manifest})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DWINDRES=${CMAKE_RC_COMPILER} -DBINARY=$<TARGET_FILE:${target}>
      -DMANIFEST=${manifest} -P ${PROJECT_SOURCE_DIR}/cmake/CheckPeManifest.cmake
    VERBATIM)
endfunction()

# vantrel_strip_pe(<target>): the file shipped without its debug information (the static C++
# runtime and Boost bring theirs, some 4 MB of each file) or symbol table. The debug information
# stays in .debug/<file>.debug beside it, which the file names by a debug link (gdb looks
# there); for the module that directory is not a file, so the program's module listing passes it
# by.
function(vantrel_strip_pe target)
  set(debug_dir $<TARGET_FILE_DIR:${target}>/.debug)
  set(debug_file ${debug_dir}/$<TARGET_FILE_NAME:${target}>.debug)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${debug_dir}
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> ${debug_file}
    COMMAND ${CMAKE_STRIP} --strip-all $<TARGET_FILE:${target}>
    COMMAND ${CMAKE_OBJCOPY} --add-gnu-debuglink=${debug_file} $<TARGET_FILE:${target}>
    VERBATIM)
endfunction()
