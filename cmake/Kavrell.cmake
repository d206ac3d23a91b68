# kavrell_add_image(<target> SOURCE <file.asc> [OPTIONS <option>...]
#                   [WORKING_DIRECTORY <dir>])
#
# Assembles one microcode source as part of the build. The source is copied to
# <build dir>/<target>/ and assembled there, so the outputs land beside the copy and the
# source tree stays clean: <name>.s19, <name>.lst, <name>.sym and <name>.tab, less those
# that OPTIONS (the options of kavrell's command line, such as /NOTABLES or /SRECTYPE 2)
# turn off. kavrell looks %INCLUDE names up against the directory it runs in, which is
# WORKING_DIRECTORY, by default the directory of the source: the includes are read where
# they are. Every file the assembly reads is tracked through a dependency file written by
# kavrell-deps, so touching an include reassembles. <target> is built by `all`; its
# property KAVRELL_OUTPUTS lists the files it makes.
#
# Needs the imported executables Kavrell::kavrell and Kavrell::kavrell-deps.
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

  add_custom_command(OUTPUT "${copy}"
    COMMAND ${CMAKE_COMMAND} -E copy "${source}" "${copy}"
    DEPENDS "${source}"
    COMMENT "Copying ${arg_SOURCE} for ${target}"
    VERBATIM)
  # The rule is made after a successful assembly only: a failed one leaves no dependency
  # file and no image, so the next build tries again.
  set(depfile "${out_dir}/${stem}.d")
  add_custom_command(OUTPUT ${outputs}
    COMMAND Kavrell::kavrell "${copy}" ${arg_OPTIONS}
    COMMAND Kavrell::kavrell-deps --full-paths -o "${depfile}" "${copy}" ${arg_OPTIONS}
    DEPENDS "${copy}" $<TARGET_FILE:Kavrell::kavrell> $<TARGET_FILE:Kavrell::kavrell-deps>
    DEPFILE "${depfile}"
    WORKING_DIRECTORY "${work_dir}"
    COMMENT "Assembling ${arg_SOURCE} for ${target}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${outputs})
  set_target_properties(${target} PROPERTIES KAVRELL_OUTPUTS "${outputs}")
endfunction()
