# The host's header-only option parser, for a cross build.
include(${CMAKE_CURRENT_LIST_DIR}/../HostHeaders.cmake)
kavrell_host_headers(CLI11::CLI11 CLI CLI11_FOUND)
