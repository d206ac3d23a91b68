#pragma once

#include <cstdint>

// The assembler's exit status, which a run keeps as it goes. A command line that was
// rejected keeps its status whatever is reported after it.
enum EExitStatus : int32_t {
  kExitAssembled = 0,            // assembled without errors
  kExitCommandLine = 1,          // the command line was rejected
  kExitUsage = 2,                // no argument: the usage text was shown
  kExitStopped = 3,              // stopped by a fatal diagnostic or another failure
  kExitAssembledWithErrors = 5,  // assembled, with errors
};
