# Assembles one bundled example outside the source tree: copies examples/<name>/ into
# a fresh work directory, runs kavrell there and prints the full paths of its output
# files.  Run by the run_example target:
#   cmake -DKAVRELL=<binary> -DSOURCE=<examples/name> -DWORK=<directory> -DNAME=<name> -P run_example.cmake
#
# The debugger table names the folder of the source in short form in 80 characters. A
# work directory too deep for that is assembled with /NOTABLES, and a line says so.
cmake_minimum_required(VERSION 3.25)
foreach(var KAVRELL SOURCE WORK NAME)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "run_example.cmake needs -D${var}=...")
  endif()
endforeach()
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/Kavrell.cmake)

# A fresh directory each time, so that the files listed below are this run's.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(GLOB inputs "${SOURCE}/*")
file(COPY ${inputs} DESTINATION "${WORK}")

set(options "")
set(outputs s19 lst sym tab)
kavrell_table_directory("${WORK}" short)
string(LENGTH "${short}" length)
if(length GREATER 80 AND NOT CMAKE_HOST_WIN32)
  set(options /NOTABLES)
  set(outputs s19 lst)
  message("The folder ${WORK} is ${length} characters long in short form, more than the "
          "80 a debugger table can name: assembled with /NOTABLES, so without ${NAME}.sym "
          "and ${NAME}.tab.")
endif()

execute_process(COMMAND "${KAVRELL}" "${NAME}" ${options}
                WORKING_DIRECTORY "${WORK}"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "kavrell ended with status ${status}; see ${WORK}/${NAME}.lst")
endif()

message("The example ${NAME} is assembled; its output files:")
foreach(ext IN LISTS outputs)
  if(NOT EXISTS "${WORK}/${NAME}.${ext}")
    message(FATAL_ERROR "kavrell did not write ${WORK}/${NAME}.${ext}")
  endif()
  message("  ${WORK}/${NAME}.${ext}")
endforeach()
