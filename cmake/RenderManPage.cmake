# Turns one configured manual page into what is installed: compressed for man on
# systems that have it (gzip -9n, no name or time in the header, so the same page gives
# the same bytes), or rendered as plain text for a system without man.
#   cmake -DMODE=gzip|text -DTOOL=<gzip or groff> -DPAGE=<page> -DOUTPUT=<file> -P RenderManPage.cmake
foreach(var MODE TOOL PAGE OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "RenderManPage.cmake needs -D${var}=...")
  endif()
endforeach()
if(MODE STREQUAL "gzip")
  set(command "${TOOL}" -9n -c "${PAGE}")
elseif(MODE STREQUAL "text")
  # ASCII without the overstrikes of bold and underlined text.
  set(command "${TOOL}" -man -Tascii -P-cbou "${PAGE}")
else()
  message(FATAL_ERROR "RenderManPage.cmake: unknown MODE ${MODE}")
endif()
execute_process(COMMAND ${command} OUTPUT_FILE "${OUTPUT}.part" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE "${OUTPUT}.part")
  message(FATAL_ERROR "${TOOL} could not render ${PAGE} (status ${status})")
endif()
file(RENAME "${OUTPUT}.part" "${OUTPUT}")
