# The KAVRELL microcode toolchain, found by find_package(Kavrell) under its install prefix.
#
# Imported executables:  Kavrell::kavrell       the assembler
#                        Kavrell::kavrell-deps  the make rule of an assembly
# Function:              kavrell_add_image(<target> SOURCE <file.asc> [OPTIONS <option>...]
#                                          [WORKING_DIRECTORY <dir>])
include("${CMAKE_CURRENT_LIST_DIR}/KavrellTargets.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/Kavrell.cmake")
