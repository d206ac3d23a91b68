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

struct CSavedInterruptHandlers::CState {
  struct sigaction previous[4];
  struct sigaction previousPipe;
  struct sigaction previousFileSize;
};

CSavedInterruptHandlers InstallInterruptHandler() {
  auto state = std::make_shared<CSavedInterruptHandlers::CState>();
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // Reads and writes in progress go on; the flag is looked at between characters.
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(kInterruptSignals); ++i) {
    ::sigaction(kInterruptSignals[i], &action, &state->previous[i]);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, &state->previousPipe);
  ::sigaction(SIGXFSZ, &ignore, &state->previousFileSize);
  return CSavedInterruptHandlers{std::move(state)};
}

void RemoveInterruptHandler(const CSavedInterruptHandlers& saved) {
  if (!saved.state) return;
  for (size_t i = 0; i < std::size(kInterruptSignals); ++i) {
    ::sigaction(kInterruptSignals[i], &saved.state->previous[i], nullptr);
  }
  ::sigaction(SIGPIPE, &saved.state->previousPipe, nullptr);
  ::sigaction(SIGXFSZ, &saved.state->previousFileSize, nullptr);
}

struct CFaultGuard::CState {
  std::unique_ptr<char[]> stack;
  bool stackInstalled = false;
  stack_t previousStack{};
  struct sigaction previous[4];
};

CFaultGuard::CFaultGuard() : state_(std::make_unique<CState>()) {
  std::memset(state_->previous, 0, sizeof state_->previous);
#ifndef __EMSCRIPTEN__
  // A stack overflow leaves no stack to run the handler on: give it one of its own.
  const size_t stackSize = std::max<size_t>(static_cast<size_t>(SIGSTKSZ), 64 * 1024);
  state_->stack = std::make_unique<char[]>(stackSize);
  stack_t alternate{};
  alternate.ss_sp = state_->stack.get();
  alternate.ss_size = stackSize;
  alternate.ss_flags = 0;
  state_->stackInstalled = ::sigaltstack(&alternate, &state_->previousStack) == 0;
#endif
  // WebAssembly has no alternate signal stack; a handler there runs on the ordinary one.

  struct sigaction action {};
  action.sa_handler = OnFault;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_ONSTACK | SA_NODEFER;
  for (size_t i = 0; i < std::size(kFaultSignals); ++i) {
    ::sigaction(kFaultSignals[i], &action, &state_->previous[i]);
  }
}

CFaultGuard::~CFaultGuard() {
  for (size_t i = 0; i < std::size(kFaultSignals); ++i) {
    ::sigaction(kFaultSignals[i], &state_->previous[i], nullptr);
  }
#ifndef __EMSCRIPTEN__
  if (state_->stackInstalled) ::sigaltstack(&state_->previousStack, nullptr);
#endif
}
