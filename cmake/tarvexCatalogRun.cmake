# The build step of tarvex_catalog(): cmake -DOUTPUT=<file>
# [-DKEEP_UNCHANGED=1] -P this -- <tarvex-catalog> <arguments>... runs
# tarvex-catalog -q -o OUTPUT, which replaces OUTPUT only whole, once it
# succeeds (a failed or interrupted run leaves OUTPUT as it was), and writes
# its diagnostics only when it fails; with KEEP_UNCHANGED (-u) an OUTPUT whose
# new content is its old is left untouched.
set(command "")
set(after_dashes FALSE)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
  if(after_dashes)
    list(APPEND command "${CMAKE_ARGV${i}}")
  elseif(CMAKE_ARGV${i} STREQUAL "--")
    set(after_dashes TRUE)
  endif()
endforeach()
# Its options come before its arguments, which end with the files.
if(KEEP_UNCHANGED)
  list(INSERT command 1 -u)
endif()
list(INSERT command 1 -q -o "${OUTPUT}")
execute_process(COMMAND ${command} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "tarvex-catalog did not write ${OUTPUT} (${status})")
endif()
