# cmake -DOBJDUMP=<objdump> -DBINARY=<file> -DALLOWED=<dll>;... -P CheckPeImports.cmake
# Fails when the PE file's import table names a library outside ALLOWED (compared ignoring
# case), or when it has delay imports, which this check does not read. Windows takes an
# imported library from the program's own directory first unless it is one of its known DLLs,
# which it maps from the system directory whatever the search order; a library planted beside
# the program would run inside it with the administrator rights it asks for.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${OBJDUMP} -p ${BINARY} OUTPUT_VARIABLE dump RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${BINARY} failed")
endif()
string(REGEX MATCH "\nEntry d ([0-9a-fA-F]+) ([0-9a-fA-F]+) Delay Import Directory" delay "${dump}")
if(NOT delay)
  message(FATAL_ERROR "${BINARY}: no data directory entry for delay imports in the dump")
endif()
if(NOT CMAKE_MATCH_2 MATCHES "^0+$")
  message(FATAL_ERROR "${BINARY} has delay imports; only the import table is checked")
endif()
string(REGEX MATCHALL "\n[ \t]*DLL Name: [^\n]+" names "${dump}")
string(TOLOWER "${ALLOWED}" allowed)
set(foreign "")
foreach(name IN LISTS names)
  string(REGEX REPLACE "^\n[ \t]*DLL Name: ([^\n]+)$" "\\1" name "${name}")
  string(STRIP "${name}" name)
  string(TOLOWER "${name}" lower)
  if(NOT lower IN_LIST allowed)
    list(APPEND foreign ${name})
  endif()
endforeach()
if(NOT names)
  message(FATAL_ERROR "${BINARY} has no import table in the dump")
endif()
if(foreign)
  message(FATAL_ERROR "${BINARY} imports ${foreign}, which Windows may take from beside it; "
    "only the known DLLs '${ALLOWED}' may be imported, others are loaded from the system directory")
endif()
