/*
 * Runs the assembler between installing and removing the interrupt handler and passes its status
 * to the system.
 */
#include "driver/kavrell.h"
#include "platform/console.h"
#include "platform/interrupt.h"

int main(int argc, char** argv) {
  CFaultGuard faultGuard;
  const CSavedInterruptHandlers saved = InstallInterruptHandler();
  CStdoutConsole console;
  const int status = RunKavrell(argc, argv, console);
  RemoveInterruptHandler(saved);
  return status;
}
