# The host's header-only JSON library, for a cross build.
include(${CMAKE_CURRENT_LIST_DIR}/../HostHeaders.cmake)
kavrell_host_headers(nlohmann_json::nlohmann_json nlohmann nlohmann_json_FOUND)
