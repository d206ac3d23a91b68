# The host's header-only option parser for a cross build: its headers alone, seen through
# a directory that holds nothing else (the host's include directory would bring the host's
# C library headers along).
find_path(KAVRELL_HOST_CLI11_INCLUDE CLI/CLI.hpp PATHS /usr/include /usr/local/include
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT KAVRELL_HOST_CLI11_INCLUDE)
  set(CLI11_FOUND FALSE)
  return()
endif()
set(_kavrell_cli11_root ${CMAKE_BINARY_DIR}/cross-include)
if(NOT EXISTS ${_kavrell_cli11_root}/CLI)
  file(MAKE_DIRECTORY ${_kavrell_cli11_root})
  file(CREATE_LINK ${KAVRELL_HOST_CLI11_INCLUDE}/CLI ${_kavrell_cli11_root}/CLI SYMBOLIC)
endif()
if(NOT TARGET CLI11::CLI11)
  add_library(CLI11::CLI11 INTERFACE IMPORTED)
  set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${_kavrell_cli11_root})
endif()
set(CLI11_FOUND TRUE)
