# Assembles one bundled example outside the source tree: copies examples/<name>/ into
# a fresh work directory, runs kavrell there and prints the full paths of its four
# output files.  Run by the run_example target:
#   cmake -DKAVRELL=<binary> -DSOURCE=<examples/name> -DWORK=<directory> -DNAME=<name> -P run_example.cmake
foreach(var KAVRELL SOURCE WORK NAME)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "run_example.cmake needs -D${var}=...")
  endif()
endforeach()

# A fresh directory each time, so that the files listed below are this run's.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(GLOB inputs "${SOURCE}/*")
file(COPY ${inputs} DESTINATION "${WORK}")

execute_process(COMMAND "${KAVRELL}" "${NAME}"
                WORKING_DIRECTORY "${WORK}"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "kavrell ended with status ${status}; see ${WORK}/${NAME}.lst")
endif()

message("The example ${NAME} is assembled; its output files:")
foreach(ext s19 lst sym tab)
  if(NOT EXISTS "${WORK}/${NAME}.${ext}")
    message(FATAL_ERROR "kavrell did not write ${WORK}/${NAME}.${ext}")
  endif()
  message("  ${WORK}/${NAME}.${ext}")
endforeach()
