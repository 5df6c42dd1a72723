# Run by cpack on its staging tree: compresses the man pages the Debian way,
# reproducibly (no name, no time stamp).
file(GLOB_RECURSE pages "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.1"
                        "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.3")
foreach(page IN LISTS pages)
  execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${page}")
  endif()
endforeach()
