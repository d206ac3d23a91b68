#pragma once

#include <signal.h>

#include <csignal>
#include <cstddef>
#include <memory>

// The run flag: 1 while the assembly may go on, cleared by the console interrupt handler
// (SIGINT, SIGQUIT, SIGHUP, SIGTERM). The scanner tests it before each character. This is
// the one piece of process-wide mutable state.
extern volatile std::sig_atomic_t g_kavrellRunFlag;

// The dispositions that were in force before ours, so that they can be put back.
struct CSavedInterruptHandlers {
  struct sigaction previous[4];
  struct sigaction previousPipe;
  struct sigaction previousFileSize;
};

// Hooks SIGINT, SIGQUIT, SIGHUP and SIGTERM: each only clears g_kavrellRunFlag, so the
// process is never killed by them; the scanner notices the flag and ends the pass.
// SIGPIPE is ignored: a console that has gone away only makes its writes fail. SIGXFSZ is
// ignored too: a write past the file-size limit then fails like one on a full disk, and the
// output is refused with a diagnostic instead of the process being killed.
CSavedInterruptHandlers InstallInterruptHandler();
void RemoveInterruptHandler(const CSavedInterruptHandlers& saved);

// Catches the processor faults for the whole life of the object: SIGSEGV and SIGBUS
// (stack overflow included, which is why the handler runs on a stack of its own) print
// "Insufficient system memory", SIGFPE and SIGILL "Unexpected error"; the process then
// ends at once with status 3. Only write(2) and _exit(2) are used there, the two calls
// that are safe in a signal handler whatever state the faulting code left behind.
class CFaultGuard {
 public:
  CFaultGuard();
  ~CFaultGuard();
  CFaultGuard(const CFaultGuard&) = delete;
  CFaultGuard& operator=(const CFaultGuard&) = delete;

 private:
  std::unique_ptr<char[]> stack_;
  size_t stackSize_ = 0;
  bool stackInstalled_ = false;
  stack_t previousStack_{};
  struct sigaction previous_[4];
};
