# Compares the functions a shared library defines for others with the global list
# of its version script, and checks that it does not load Qt.
# Usage: cmake -DLIBRARY=<lib.so> -DMAP=<version script> -P check_exports.cmake
find_program(NM nm REQUIRED)
find_program(READELF readelf REQUIRED)

execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[0-9a-f]+ [A-Za-z] [^\n]+" lines "${symbols}")
set(exported)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^[0-9a-f]+ ([A-Za-z]) (.+)$" "\\1;\\2" parts "${line}")
  list(GET parts 0 kind)
  list(GET parts 1 name)
  # Version-node entries (kind A) are not symbols of the library.
  if(NOT kind STREQUAL "A")
    list(APPEND exported ${name})
  endif()
endforeach()
list(SORT exported)

file(READ ${MAP} script)
string(REGEX REPLACE "/\\*[^*]*\\*/" "" script "${script}")
string(REGEX MATCH "global:([^}]*)local:" globals "${script}")
string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*" wanted "${CMAKE_MATCH_1}")
list(SORT wanted)

if(NOT exported STREQUAL wanted)
  message(FATAL_ERROR "exports differ:\n  library: ${exported}\n  script:  ${wanted}")
endif()

execute_process(COMMAND ${READELF} -d ${LIBRARY} OUTPUT_VARIABLE dynamic)
if(dynamic MATCHES "libQt")
  message(FATAL_ERROR "${LIBRARY} depends on Qt")
endif()
message(STATUS "${LIBRARY}: exports ${exported}")
