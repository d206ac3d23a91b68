# Windows programs from a Debian machine: mingw-w64 with POSIX threads
# (g++-mingw-w64-x86-64-posix), linked statically so that each .exe runs without a DLL
# beside it, and wine to run what the build and the tests start.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KAVRELL_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KAVRELL_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KAVRELL_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${KAVRELL_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KAVRELL_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C++ runtime, libgcc and the threads library go into every program.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# The JSON library is header-only: the host's copy serves, through a package of its own
# that exposes just its headers (the host's include directory would bring the host's C
# library headers along).
set(nlohmann_json_DIR ${CMAKE_CURRENT_LIST_DIR}/cross/nlohmann_json CACHE PATH
    "the JSON library's headers for the cross build")
# The option parser of the companion tools, header-only too.
set(CLI11_DIR ${CMAKE_CURRENT_LIST_DIR}/cross/CLI11 CACHE PATH
    "the option parser's headers for the cross build")

find_program(KAVRELL_WINE NAMES wine wine64)
if(KAVRELL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KAVRELL_WINE})
endif()
