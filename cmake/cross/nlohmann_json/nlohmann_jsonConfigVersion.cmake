# The version that the host's headers declare (3.11 keeps it in abi_macros.hpp).
find_file(_kavrell_json_header NAMES nlohmann/detail/abi_macros.hpp nlohmann/json.hpp
          PATHS /usr/include /usr/local/include
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH NO_CACHE)
set(PACKAGE_VERSION 0)
if(_kavrell_json_header)
  file(STRINGS ${_kavrell_json_header} _kavrell_json_lines
       REGEX "#define NLOHMANN_JSON_VERSION_(MAJOR|MINOR|PATCH) [0-9]+")
  foreach(_part MAJOR MINOR PATCH)
    string(REGEX MATCH "VERSION_${_part} ([0-9]+)" _match "${_kavrell_json_lines}")
    set(_kavrell_json_${_part} ${CMAKE_MATCH_1})
  endforeach()
  set(PACKAGE_VERSION ${_kavrell_json_MAJOR}.${_kavrell_json_MINOR}.${_kavrell_json_PATCH})
endif()
if(PACKAGE_VERSION VERSION_GREATER_EQUAL PACKAGE_FIND_VERSION AND
   _kavrell_json_MAJOR EQUAL PACKAGE_FIND_VERSION_MAJOR)
  set(PACKAGE_VERSION_COMPATIBLE TRUE)
endif()
