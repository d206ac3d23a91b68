#pragma once

#include <csignal>
#include <memory>

// The run flag: 1 while the assembly may go on, cleared by the console interrupt handler.
// The scanner tests it before each character. This is the one piece of process-wide
// mutable state.
extern volatile std::sig_atomic_t g_kavrellRunFlag;

// What was in force before the interrupt handler was installed, so that it can be put
// back; what it holds is the system's business.
struct CSavedInterruptHandlers {
  struct CState;
  std::shared_ptr<const CState> state;
};

// Installs the console interrupt handler, which only clears g_kavrellRunFlag, so the
// process is never ended by the user's interrupt; the scanner notices the flag and ends
// the pass.
//
// POSIX: SIGINT, SIGQUIT, SIGHUP and SIGTERM are caught. SIGPIPE is ignored: a console
// that has gone away only makes its writes fail. SIGXFSZ is ignored too: a write past the
// file-size limit then fails like one on a full disk, and the output is refused with a
// diagnostic instead of the process being killed.
//
// Windows: a console control handler reports every event as handled (Ctrl+C, Ctrl+Break,
// the console closed, logoff, shutdown) after clearing the flag. For the last three the
// system ends the process once the handler returns.
CSavedInterruptHandlers InstallInterruptHandler();
void RemoveInterruptHandler(const CSavedInterruptHandlers& saved);

// Catches the processor faults for the whole life of the object and ends the process at
// once with status 3, after printing "Insufficient system memory" for a memory fault (an
// invalid access, a page that could not be read in, a stack overflow) and "Unexpected
// error" for any other. Only the raw console write and the immediate exit are used there,
// whatever state the faulting code left behind.
//
// POSIX: SIGSEGV and SIGBUS are memory faults, SIGFPE and SIGILL the others; the handler
// runs on a stack of its own, as an overflow leaves none. Windows: an unhandled-exception
// filter; access violation, in-page error and stack overflow are memory faults, and the
// thread keeps a stack guarantee so that the filter can run after an overflow.
class CFaultGuard {
 public:
  CFaultGuard();
  ~CFaultGuard();
  CFaultGuard(const CFaultGuard&) = delete;
  CFaultGuard& operator=(const CFaultGuard&) = delete;

 private:
  struct CState;
  std::unique_ptr<CState> state_;
};
