# Fails when a raise site in the sources passes a message number instead of its name:
# the first argument of a raise (or the second of a report) is a numeric literal, also as
# a branch of a conditional expression. Run as: cmake -DSOURCE_DIR=<src> -P <this file>.
file(GLOB_RECURSE sources "${SOURCE_DIR}/*.cpp" "${SOURCE_DIR}/*.h")
set(raise "(Raise[A-Za-z]*|Warn|Conflict|Expect[A-Za-z]*|Abandon|ReportFatal")
string(APPEND raise "|CKavrellException|MessageText)")
set(report "Report(Diagnostic|Fatal)\\([^,();]*, *")
set(found "")
foreach(path IN LISTS sources)
  file(STRINGS "${path}" lines)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(line MATCHES "${raise}\\(([^();]*[?:] *)?[0-9]" OR
       line MATCHES "${report}([^();]*[?:] *)?[0-9]" OR
       line MATCHES "(\\.|->)number = [0-9]")
      file(RELATIVE_PATH name "${SOURCE_DIR}" "${path}")
      string(APPEND found "  ${name}:${number}: ${line}\n")
    endif()
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "Diagnostics raised by number instead of by name:\n${found}")
endif()
