# The build step of tarvex_catalog(): cmake -DOUTPUT=<file> -P this --
# <tarvex-catalog> <arguments>... runs tarvex-catalog and puts what it wrote
# in OUTPUT only when it succeeded, whole: a failed or interrupted run leaves
# OUTPUT as it was. Its diagnostics show only when it fails.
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
set(partial "${OUTPUT}.partial")
execute_process(COMMAND ${command} OUTPUT_FILE "${partial}" ERROR_VARIABLE diagnostics
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE "${partial}")
  message("${diagnostics}")
  message(FATAL_ERROR "tarvex-catalog did not write ${OUTPUT} (${status})")
endif()
file(RENAME "${partial}" "${OUTPUT}")
