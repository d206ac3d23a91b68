#include <cstdio>
#include <cstdlib>
#include <memory>

#include "driver/kavrell.h"
#include "platform/arguments.h"
#include "platform/console.h"
#include "platform/interrupt.h"

int main(int argc, char** argv) {
  CFaultGuard faultGuard;
  const CSavedInterruptHandlers saved = InstallInterruptHandler();
  CStdoutConsole console;
  // File names as the user typed them, in UTF-8 whatever the console's code page.
  CArguments arguments(argc, argv);
  // The run's memory comes back here and is never freed piece by piece: the process ends
  // right after, and the system takes all of it back at once. The outputs are closed and
  // renamed by now, and the console writes straight to its descriptor.
  std::unique_ptr<CAssembler> finished;
  const int status = RunKavrell(arguments.Count(), arguments.Values(), console, &finished);
  RemoveInterruptHandler(saved);
  std::fflush(nullptr);
  std::_Exit(status);
}
