# The packages, made by CPack from the install rules: a Debian package on Linux
# (cpack -G DEB), a ZIP archive of the Windows build (cpack -G ZIP).

set(CPACK_PACKAGE_NAME kavrell)
set(CPACK_PACKAGE_VENDOR "The KAVRELL developers")
set(KAVRELL_PACKAGE_CONTACT "The KAVRELL developers <kavrell@example.org>"
    CACHE STRING "Maintainer of the packages, as Name <address>")
set(CPACK_PACKAGE_CONTACT "${KAVRELL_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "microcode assembler for the VEP timer co-processors")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "KAVRELL assembles microcode for the VEP1, VEP2 and VEP3 timer co-processors:\n"
  "from one source and its includes, with macros, it writes the ROM image as\n"
  "S-records, a listing, a symbol table and a debugger table. Companion tools\n"
  "make the make rule of an assembly, turn an image back into source, show the\n"
  "symbol and debugger tables as text or JSON, and serve editors as a language\n"
  "server. A CMake package assembles microcode as part of a build.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/build/;/\\\\.git")

if(WIN32)
  # The Windows build: the programs, the documents and the editor set-ups in one folder.
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME kavrell-${PROJECT_VERSION}-windows-x64)
  install(FILES README.md LICENSE CHANGELOG.md DESTINATION .)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION devel)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The control file's description: CPack puts the summary on its first line and this
  # below it.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

  # /usr/share/doc/kavrell: the copyright file, whose licence text is the notice of
  # LICENSE with a pointer to Debian's copy of the whole licence, and the changelog.
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
  string(REGEX MATCH "Licensed under the Apache License.*limitations under the License\\."
         notice "${license}")
  if(NOT notice)
    message(FATAL_ERROR "LICENSE holds no Apache License notice for the copyright file")
  endif()
  # One blank before each line, a point for an empty one.
  string(REGEX REPLACE "\n[ \t]*" "\n " notice " ${notice}\n")
  string(REGEX REPLACE "\n \n" "\n .\n" notice "${notice}")
  string(REGEX REPLACE " $" "" notice "${notice}")
  set(doc ${CMAKE_CURRENT_BINARY_DIR}/package-doc)
  file(WRITE ${doc}/copyright
       "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
       "Upstream-Name: kavrell\n"
       "\n"
       "Files: *\n"
       "Copyright: 2026 The KAVRELL developers\n"
       "License: Apache-2.0\n"
       "\n"
       "License: Apache-2.0\n"
       "${notice}"
       " .\n"
       " On Debian systems, the complete text of the Apache License, Version 2.0\n"
       " can be found in \"/usr/share/common-licenses/Apache-2.0\".\n")
  # _kavrell_changelog_date(<year> <month> <day> <out_var>): the day as a Debian changelog
  # writes it, "Thu, 31 Dec 2026 00:00:00 +0000". The weekday comes from the days since
  # 1970-01-01, a Thursday, counted in 400-year eras of the Gregorian calendar from March.
  function(_kavrell_changelog_date year month day out_var)
    set(y ${year})
    if(month LESS_EQUAL 2)
      math(EXPR y "${year} - 1")
    endif()
    math(EXPR era "${y} / 400")
    math(EXPR yoe "${y} - ${era} * 400")
    if(month GREATER 2)
      math(EXPR mp "${month} - 3")
    else()
      math(EXPR mp "${month} + 9")
    endif()
    math(EXPR doy "(153 * ${mp} + 2) / 5 + ${day} - 1")
    math(EXPR doe "${yoe} * 365 + ${yoe} / 4 - ${yoe} / 100 + ${doy}")
    math(EXPR weekday "(${era} * 146097 + ${doe} - 719468 + 4) % 7")
    set(weekdays Sun Mon Tue Wed Thu Fri Sat)
    list(GET weekdays ${weekday} weekday_name)
    math(EXPR m "${month} - 1")
    set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    list(GET months ${m} month_name)
    if(day LESS 10)
      set(day 0${day})
    endif()
    set(${out_var} "${weekday_name}, ${day} ${month_name} ${year} 00:00:00 +0000" PARENT_SCOPE)
  endfunction()

  # The changelog of a package whose version has no Debian revision is read as a Debian
  # changelog: each version of CHANGELOG.md ("## 5.0 (2026-12-31)", then "- " items)
  # becomes an entry in that form.
  file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md lines)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
  set(changelog "")
  set(trailer "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^## ([^ ]+) \\(([0-9][0-9][0-9][0-9])-0?([1-9][0-9]?)-0?([1-9][0-9]?)\\)$")
      set(version ${CMAKE_MATCH_1})
      _kavrell_changelog_date(${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4} when)
      string(APPEND changelog "${trailer}kavrell (${version}) unstable; urgency=medium\n\n")
      set(trailer "\n -- ${CPACK_PACKAGE_CONTACT}  ${when}\n\n")
    elseif(line MATCHES "^- (.*)$")
      string(APPEND changelog "  * ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^  (.*)$")
      string(APPEND changelog "    ${CMAKE_MATCH_1}\n")
    endif()
  endforeach()
  if(changelog STREQUAL "")
    message(FATAL_ERROR "CHANGELOG.md has no version of the form '## 5.0 (2026-12-31)'")
  endif()
  string(REGEX REPLACE "\n\n$" "\n" trailer "${trailer}")
  file(WRITE ${doc}/changelog "${changelog}${trailer}")
  if(KAVRELL_GZIP)
    add_custom_command(OUTPUT ${doc}/changelog.gz
      COMMAND ${CMAKE_COMMAND} -DMODE=gzip -DTOOL=${KAVRELL_GZIP}
              -DPAGE=${doc}/changelog -DOUTPUT=${doc}/changelog.gz
              -P ${PROJECT_SOURCE_DIR}/cmake/RenderManPage.cmake
      DEPENDS ${doc}/changelog
      VERBATIM)
    add_custom_target(package_changelog ALL DEPENDS ${doc}/changelog.gz)
    install(FILES ${doc}/copyright ${doc}/changelog.gz DESTINATION share/doc/kavrell)
  else()
    install(FILES ${doc}/copyright ${doc}/changelog DESTINATION share/doc/kavrell)
  endif()
endif()

include(CPack)
