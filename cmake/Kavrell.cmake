# kavrell_add_image(<target> SOURCE <file.asc> [OPTIONS <option>...]
#                   [WORKING_DIRECTORY <dir>])
#
# Assembles one microcode source as part of the build. The source is linked (copied where
# the platform has no links) to <build dir>/<target>/ and assembled there, so the outputs
# land beside the link and the source tree stays clean: <name>.s19, <name>.lst,
# <name>.sym and <name>.tab, less those that OPTIONS (the options of kavrell's command
# line, such as /NOTABLES or /SRECTYPE 2) turn off. kavrell looks %INCLUDE names up against the directory it runs in, which is
# WORKING_DIRECTORY, by default the directory of the source: the includes are read where
# they are. Every file the assembly reads is tracked through a dependency file written by
# kavrell-deps, so touching an include reassembles. <target> is built by `all`; its
# property KAVRELL_OUTPUTS lists the files it makes.
#
# kavrell's messages name the file it was given, <build dir>/<target>/<name>.asc: a link
# to the source, so an editor that jumps to a message opens the source itself.
#
# The debugger table (.tab) names the folder of each source in short (8.3) form, upper
# case, in a field of 80 characters; kavrell stops with "Path is too large for file table
# in debugger table file" when the folder does not fit. When the tables are due, the
# folder <build dir>/<target>/ is checked at configure time and a folder too deep for
# the field is an error that says so.
#
# Needs the imported executables Kavrell::kavrell and Kavrell::kavrell-deps. The function
# itself follows the short form's helpers, which the example job uses too.

# The bytes of a string as a list of two-digit hexadecimal codes: the 8.3 rules below are
# about single bytes, and codes keep ';', '\' and '"' out of CMake's way.
function(_kavrell_hex_bytes text out_var)
  string(HEX "${text}" hex)
  string(REGEX REPLACE "(..)" "\\1;" hex "${hex}")
  string(REGEX REPLACE ";$" "" hex "${hex}")
  set(${out_var} "${hex}" PARENT_SCOPE)
endfunction()

# True when the byte <code> cannot stand in an 8.3 name: a control character or one of
# blank " * + , / : ; < = > ? [ \ ] |. The point is handled by the callers.
function(_kavrell_excluded code out_var)
  math(EXPR value "0x${code}")
  if(value LESS 32 OR value EQUAL 127 OR
     code MATCHES "^(20|22|2a|2b|2c|2f|3a|3b|3c|3d|3e|3f|5b|5c|5d|7c)$")
    set(${out_var} TRUE PARENT_SCOPE)
  else()
    set(${out_var} FALSE PARENT_SCOPE)
  endif()
endfunction()

# The byte <code> as it stands in an 8.3 alias: upper case, '_' for an excluded one.
function(_kavrell_shown code out_var)
  _kavrell_excluded(${code} excluded)
  if(excluded)
    set(${out_var} "_" PARENT_SCOPE)
  else()
    math(EXPR value "0x${code}")
    string(ASCII ${value} char)
    string(TOUPPER "${char}" char)
    set(${out_var} "${char}" PARENT_SCOPE)
  endif()
endfunction()

# _kavrell_short_name(<codes> <out_var>): the 8.3 alias of one path component, given as
# its byte codes, upper case, as kavrell makes it on a system without short names of its
# own. A valid 8.3 name (1 to 8 characters, optionally a point and 1 to 3 more, none
# excluded) stays as it is; any other loses its blanks, leading points and the points
# inside its base name, has excluded characters replaced by '_', and becomes the first 6
# characters of the base name, "~1", and a point with the first 3 characters of the
# extension when it has one.
function(_kavrell_short_name codes out_var)
  set(valid TRUE)
  set(part base)
  set(base_length 0)
  set(ext_length 0)
  foreach(code IN LISTS codes)
    if(code STREQUAL "2e")
      if(part STREQUAL "ext")
        set(valid FALSE)
      endif()
      set(part ext)
      continue()
    endif()
    _kavrell_excluded(${code} excluded)
    if(excluded)
      set(valid FALSE)
    endif()
    math(EXPR ${part}_length "${${part}_length} + 1")
  endforeach()
  if(base_length EQUAL 0 OR base_length GREATER 8 OR ext_length GREATER 3 OR
     (part STREQUAL "ext" AND ext_length EQUAL 0))
    set(valid FALSE)
  endif()
  if(valid)
    set(alias "")
    foreach(code IN LISTS codes)
      _kavrell_shown(${code} shown)
      string(APPEND alias "${shown}")
    endforeach()
    set(${out_var} "${alias}" PARENT_SCOPE)
    return()
  endif()

  # Blanks go, and points before anything else; the last point left splits the name.
  set(cleaned "")
  foreach(code IN LISTS codes)
    if(code STREQUAL "20" OR (code STREQUAL "2e" AND cleaned STREQUAL ""))
      continue()
    endif()
    list(APPEND cleaned ${code})
  endforeach()
  set(last -1)
  set(i 0)
  foreach(code IN LISTS cleaned)
    if(code STREQUAL "2e")
      set(last ${i})
    endif()
    math(EXPR i "${i} + 1")
  endforeach()
  set(base "")
  set(ext "")
  set(i 0)
  foreach(code IN LISTS cleaned)
    if(last GREATER_EQUAL 0 AND i GREATER last)
      string(LENGTH "${ext}" length)
      if(length LESS 3)
        _kavrell_shown(${code} shown)
        string(APPEND ext "${shown}")
      endif()
    elseif(NOT code STREQUAL "2e")
      string(LENGTH "${base}" length)
      if(length LESS 6)
        _kavrell_shown(${code} shown)
        string(APPEND base "${shown}")
      endif()
    endif()
    math(EXPR i "${i} + 1")
  endforeach()
  if(base STREQUAL "")
    set(base "_")
  endif()
  set(alias "${base}~1")
  if(NOT ext STREQUAL "")
    string(APPEND alias ".${ext}")
  endif()
  set(${out_var} "${alias}" PARENT_SCOPE)
endfunction()

# kavrell_table_directory(<folder> <out_var>): the directory field that the debugger
# table gives a source in <folder> (an absolute path): every component in short form,
# '/' between them and at the end. More than 80 characters do not fit.
function(kavrell_table_directory folder out_var)
  _kavrell_hex_bytes("${folder}/" codes)
  set(short "")
  set(component "")
  foreach(code IN LISTS codes)
    if(code STREQUAL "2f")
      # The root, a doubled separator and the one added at the end are empty components.
      if(NOT component STREQUAL "")
        _kavrell_short_name("${component}" alias)
        string(APPEND short "${alias}")
      endif()
      string(APPEND short "/")
      set(component "")
    else()
      list(APPEND component ${code})
    endif()
  endforeach()
  string(REGEX REPLACE "//+$" "/" short "${short}")
  set(${out_var} "${short}" PARENT_SCOPE)
endfunction()

function(kavrell_add_image target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "SOURCE;WORKING_DIRECTORY" "OPTIONS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "kavrell_add_image(${target}): unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_SOURCE)
    message(FATAL_ERROR "kavrell_add_image(${target}): SOURCE <file.asc> is required")
  endif()
  foreach(tool IN ITEMS kavrell kavrell-deps)
    if(NOT TARGET Kavrell::${tool})
      message(FATAL_ERROR "kavrell_add_image(${target}): Kavrell::${tool} is not defined; "
                          "use find_package(Kavrell)")
    endif()
  endforeach()

  cmake_path(ABSOLUTE_PATH arg_SOURCE BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
             NORMALIZE OUTPUT_VARIABLE source)
  cmake_path(GET source PARENT_PATH source_dir)
  if(arg_WORKING_DIRECTORY)
    cmake_path(ABSOLUTE_PATH arg_WORKING_DIRECTORY BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
               NORMALIZE OUTPUT_VARIABLE work_dir)
  else()
    set(work_dir "${source_dir}")
  endif()
  # kavrell adds .asc to a name without extension; the copy gets it written out.
  cmake_path(GET source STEM LAST_ONLY stem)
  cmake_path(GET source EXTENSION LAST_ONLY extension)
  if(extension STREQUAL "" OR extension STREQUAL ".")
    set(extension ".asc")
  endif()
  set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/${target}")
  set(copy "${out_dir}/${stem}${extension}")
  set(base "${out_dir}/${stem}")
  file(MAKE_DIRECTORY "${out_dir}")

  # The outputs the options leave; option names are not case-sensitive.
  set(want_s19 TRUE)
  set(want_lst TRUE)
  set(want_tables TRUE)
  foreach(option IN LISTS arg_OPTIONS)
    string(TOUPPER "${option}" option)
    if(option STREQUAL "/NOSREC")
      set(want_s19 FALSE)
    elseif(option STREQUAL "/NOLIST")
      set(want_lst FALSE)
    elseif(option STREQUAL "/NOTABLES")
      set(want_tables FALSE)
    endif()
  endforeach()
  set(outputs "")
  if(want_s19)
    list(APPEND outputs "${base}.s19")
  endif()
  if(want_lst)
    list(APPEND outputs "${base}.lst")
  endif()
  if(want_tables)
    list(APPEND outputs "${base}.sym" "${base}.tab")
  endif()
  if(NOT outputs)
    message(FATAL_ERROR "kavrell_add_image(${target}): the options leave no output file")
  endif()
  # On Windows the system gives the short names, which cannot be told from here; kavrell
  # itself still stops when the folder does not fit.
  if(want_tables AND NOT CMAKE_HOST_WIN32)
    kavrell_table_directory("${out_dir}" short)
    string(LENGTH "${short}" length)
    if(length GREATER 80)
      message(FATAL_ERROR
        "kavrell_add_image(${target}): the debugger table cannot name the folder of the "
        "outputs, ${out_dir}/: its short form ${short} has ${length} characters, more than "
        "the 80 of the table's directory field. Use a shorter build folder, or add "
        "/NOTABLES to OPTIONS to make no .sym and .tab files.")
    endif()
  endif()

  # A link keeps the source where it is: kavrell's messages name the link, and an editor
  # that follows one opens the source. Where no link can be made, a copy made at build
  # time stands in its place.
  file(REMOVE "${copy}")
  file(CREATE_LINK "${source}" "${copy}" RESULT link_status SYMBOLIC)
  if(link_status EQUAL 0)
    set(copy_depends "${source}")
  else()
    add_custom_command(OUTPUT "${copy}"
      COMMAND ${CMAKE_COMMAND} -E copy "${source}" "${copy}"
      DEPENDS "${source}"
      COMMENT "Copying ${arg_SOURCE} for ${target}"
      VERBATIM)
    set(copy_depends "${copy}")
  endif()
  # The rule is made after a successful assembly only: a failed one leaves no dependency
  # file and no image, so the next build tries again.
  set(depfile "${out_dir}/${stem}.d")
  add_custom_command(OUTPUT ${outputs}
    COMMAND Kavrell::kavrell "${copy}" ${arg_OPTIONS}
    COMMAND Kavrell::kavrell-deps --full-paths -o "${depfile}" "${copy}" ${arg_OPTIONS}
    DEPENDS ${copy_depends} $<TARGET_FILE:Kavrell::kavrell> $<TARGET_FILE:Kavrell::kavrell-deps>
    DEPFILE "${depfile}"
    WORKING_DIRECTORY "${work_dir}"
    COMMENT "Assembling ${arg_SOURCE} for ${target}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${outputs})
  set_target_properties(${target} PROPERTIES KAVRELL_OUTPUTS "${outputs}")
endfunction()
