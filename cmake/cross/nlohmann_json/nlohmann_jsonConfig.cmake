# The host's header-only JSON library for a cross build: its headers alone, seen through
# a directory that holds nothing else.
find_path(KAVRELL_HOST_NLOHMANN_INCLUDE nlohmann/json.hpp PATHS /usr/include /usr/local/include
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT KAVRELL_HOST_NLOHMANN_INCLUDE)
  set(nlohmann_json_FOUND FALSE)
  return()
endif()
set(_kavrell_json_root ${CMAKE_BINARY_DIR}/cross-include)
if(NOT EXISTS ${_kavrell_json_root}/nlohmann)
  file(MAKE_DIRECTORY ${_kavrell_json_root})
  file(CREATE_LINK ${KAVRELL_HOST_NLOHMANN_INCLUDE}/nlohmann ${_kavrell_json_root}/nlohmann SYMBOLIC)
endif()
if(NOT TARGET nlohmann_json::nlohmann_json)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
                        INTERFACE_INCLUDE_DIRECTORIES ${_kavrell_json_root})
endif()
set(nlohmann_json_FOUND TRUE)
