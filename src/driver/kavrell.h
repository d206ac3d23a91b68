#pragma once

#include <memory>

#include "kavrell/assembler.h"
#include "platform/console.h"

// One whole run of the assembler on a command line (argv[0] is the program name): the
// banner, the command line, the pass, the checks after it and the output files. Returns
// the exit status: 0 assembled without errors, 1 command line rejected, 2 no argument
// (usage printed), 3 stopped by a diagnostic or another failure, 5 assembled with errors.
// With `keep`, the assembler and all the run's memory are handed over instead of being
// released, for a program that ends right after and need not free it piece by piece.
int RunKavrell(int argc, const char* const* argv, CConsole& console,
               std::unique_ptr<CAssembler>* keep = nullptr);
