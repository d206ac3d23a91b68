#include "platform/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

volatile std::sig_atomic_t g_kavrellRunFlag = 1;

namespace {

constexpr int kInterruptSignals[4] = {SIGINT, SIGQUIT, SIGHUP, SIGTERM};
constexpr int kFaultSignals[4] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};

extern "C" void OnInterrupt(int) { g_kavrellRunFlag = 0; }

void WriteRaw(const char* text, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(STDOUT_FILENO, text, size);
    if (n <= 0) return;
    text += n;
    size -= static_cast<size_t>(n);
  }
}

extern "C" void OnFault(int signal) {
  static constexpr char kMemory[] = "Insufficient system memory\n";
  static constexpr char kUnexpected[] = "Unexpected error\n";
  if (signal == SIGSEGV || signal == SIGBUS) {
    WriteRaw(kMemory, sizeof kMemory - 1);
  } else {
    WriteRaw(kUnexpected, sizeof kUnexpected - 1);
  }
  ::_exit(3);
}

}  // namespace

CSavedInterruptHandlers InstallInterruptHandler() {
  CSavedInterruptHandlers saved{};
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // Reads and writes in progress go on; the flag is looked at between characters.
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(kInterruptSignals); ++i) {
    ::sigaction(kInterruptSignals[i], &action, &saved.previous[i]);
  }
  // The console may be a pipe whose reader has ended; the run still writes its files.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, &saved.previousPipe);
  // Past the file-size limit a write fails with EFBIG instead of killing the process.
  ::sigaction(SIGXFSZ, &ignore, &saved.previousFileSize);
  return saved;
}

void RemoveInterruptHandler(const CSavedInterruptHandlers& saved) {
  for (size_t i = 0; i < std::size(kInterruptSignals); ++i) {
    ::sigaction(kInterruptSignals[i], &saved.previous[i], nullptr);
  }
  ::sigaction(SIGPIPE, &saved.previousPipe, nullptr);
  ::sigaction(SIGXFSZ, &saved.previousFileSize, nullptr);
}

CFaultGuard::CFaultGuard() {
  std::memset(previous_, 0, sizeof previous_);
  // A stack overflow leaves no stack to run the handler on: give it one of its own.
  stackSize_ = std::max<size_t>(static_cast<size_t>(SIGSTKSZ), 64 * 1024);
  stack_ = std::make_unique<char[]>(stackSize_);
  stack_t alternate{};
  alternate.ss_sp = stack_.get();
  alternate.ss_size = stackSize_;
  alternate.ss_flags = 0;
#ifdef __EMSCRIPTEN__
  // WebAssembly has no signal stack to switch to; a fault there traps the module instead.
  static_cast<void>(alternate);
  static_cast<void>(previousStack_);
  stackInstalled_ = false;
#else
  stackInstalled_ = ::sigaltstack(&alternate, &previousStack_) == 0;
#endif

  struct sigaction action {};
  action.sa_handler = OnFault;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_ONSTACK | SA_NODEFER;
  for (size_t i = 0; i < std::size(kFaultSignals); ++i) {
    ::sigaction(kFaultSignals[i], &action, &previous_[i]);
  }
}

CFaultGuard::~CFaultGuard() {
  for (size_t i = 0; i < std::size(kFaultSignals); ++i) {
    ::sigaction(kFaultSignals[i], &previous_[i], nullptr);
  }
#ifndef __EMSCRIPTEN__
  if (stackInstalled_) ::sigaltstack(&previousStack_, nullptr);
#endif
}
