# Runs one command and checks its exit code and what it printed.
#   cmake -DEXIT=<code> [-DSTDOUT=<regex>] [-DSTDERR=<regex>] -P expect.cmake -- <command...>
# A regex of "^$" asks for nothing at all on that stream.
set(command)
set(after_dashes FALSE)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
  if(after_dashes)
    list(APPEND command "${CMAKE_ARGV${i}}")
  elseif(CMAKE_ARGV${i} STREQUAL "--")
    set(after_dashes TRUE)
  endif()
endforeach()

execute_process(COMMAND ${command} RESULT_VARIABLE code OUTPUT_VARIABLE STDOUT_TEXT
                ERROR_VARIABLE STDERR_TEXT)
message("exit ${code}\nstdout: ${STDOUT_TEXT}\nstderr: ${STDERR_TEXT}")
if(NOT code STREQUAL EXIT)
  message(FATAL_ERROR "expected exit ${EXIT}, got ${code}")
endif()
foreach(stream STDOUT STDERR)
  if(DEFINED ${stream} AND NOT "${${stream}_TEXT}" MATCHES "${${stream}}")
    message(FATAL_ERROR "${stream} does not match '${${stream}}'")
  endif()
endforeach()
