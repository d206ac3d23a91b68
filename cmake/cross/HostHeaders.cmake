# A header-only library of the build host for a cross build: its headers alone, seen
# through a directory of the build tree that holds nothing else (the host's include
# directory would bring the host's C library headers along).
#
# kavrell_host_headers(<imported target> <folder under /usr/include> <found variable>)
function(kavrell_host_headers target folder found)
  find_path(_kavrell_host_${folder} ${folder} PATHS /usr/include /usr/local/include
            NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT _kavrell_host_${folder})
    set(${found} FALSE PARENT_SCOPE)
    return()
  endif()
  set(root ${CMAKE_BINARY_DIR}/cross-include)
  if(NOT EXISTS ${root}/${folder})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${_kavrell_host_${folder}}/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  if(NOT TARGET ${target})
    add_library(${target} INTERFACE IMPORTED GLOBAL)
    set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${root})
  endif()
  set(${found} TRUE PARENT_SCOPE)
endfunction()
