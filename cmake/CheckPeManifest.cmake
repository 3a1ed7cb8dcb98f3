# cmake -DWINDRES=<windres> -DBINARY=<file> -DMANIFEST=<manifest file> -P CheckPeManifest.cmake
# Fails unless the PE file carries exactly one manifest, resource 1 of type 24 (RT_MANIFEST, the
# one Windows reads when it creates the process), whose text is MANIFEST's and asks for
# administrator rights on Windows 10 and 11. Without it Windows starts the program unelevated
# and every drive open is refused; a second manifest in the link (a toolchain's default one)
# could take its place. windres reads the resources of the linked file back.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${WINDRES} -i ${BINARY} -O rc
  OUTPUT_VARIABLE dump ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${BINARY} has no manifest: its resources cannot be read (${errors})")
endif()
# Each resource as windres writes it: "<name> 24 /* RT_MANIFEST */", BEGIN, its bytes as
# quoted strings one a line, END.
string(REGEX MATCHALL "\n[^ \n]+ 24 [^\n]*\nBEGIN\n(  \"[^\n]*\n)*END" manifests "\n${dump}")
list(LENGTH manifests count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "${BINARY} carries ${count} manifests; it must carry exactly one")
endif()
string(REGEX MATCH "^\n([^ \n]+) 24 " header "${manifests}")
if(NOT CMAKE_MATCH_1 STREQUAL "1")
  message(FATAL_ERROR "${BINARY}'s manifest is resource ${CMAKE_MATCH_1}; Windows reads resource 1 of a program")
endif()
# The quoted strings joined and unescaped: "" is a quote, \\ a backslash, \n and \t the controls.
string(REGEX MATCHALL "\n  \"[^\n]*\"" quoted_parts "${manifests}")
set(text "")
foreach(part IN LISTS quoted_parts)
  string(REGEX REPLACE "^\n  \"(.*)\"$" "\\1" part "${part}")
  string(APPEND text "${part}")
endforeach()
string(REPLACE "\"\"" "\"" text "${text}")
string(ASCII 1 escaped_backslash)
string(REPLACE "\\\\" "${escaped_backslash}" text "${text}")
string(REPLACE "\\n" "\n" text "${text}")
string(REPLACE "\\t" "\t" text "${text}")
string(REPLACE "${escaped_backslash}" "\\" text "${text}")
file(READ ${MANIFEST} expected)
if(NOT text STREQUAL expected)
  message(FATAL_ERROR "${BINARY}'s manifest is not ${MANIFEST}:\n${text}")
endif()
foreach(wanted
    "<requestedExecutionLevel level=\"requireAdministrator\" uiAccess=\"false\"/>"
    "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>")
  string(FIND "${text}" "${wanted}" at)
  if(at LESS 0)
    message(FATAL_ERROR "${BINARY}'s manifest lacks ${wanted}")
  endif()
endforeach()
