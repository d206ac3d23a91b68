#include "platform/interrupt.h"

#include <windows.h>

volatile std::sig_atomic_t g_kavrellRunFlag = 1;

namespace {

// Every console event ends the same way: the flag is cleared and the event reported as
// handled, so that Ctrl+C and Ctrl+Break never end the process by themselves.
BOOL WINAPI OnConsoleEvent(DWORD) {
  g_kavrellRunFlag = 0;
  return TRUE;
}

void WriteRaw(const char* text, DWORD size) {
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  while (size > 0 && out != nullptr && out != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    if (!::WriteFile(out, text, size, &written, nullptr) || written == 0) return;
    text += written;
    size -= written;
  }
}

LONG WINAPI OnFault(EXCEPTION_POINTERS* info) {
  static constexpr char kMemory[] = "Insufficient system memory\n";
  static constexpr char kUnexpected[] = "Unexpected error\n";
  const DWORD code = info != nullptr && info->ExceptionRecord != nullptr
                         ? info->ExceptionRecord->ExceptionCode
                         : 0;
  if (code == EXCEPTION_ACCESS_VIOLATION || code == EXCEPTION_IN_PAGE_ERROR ||
      code == EXCEPTION_STACK_OVERFLOW) {
    WriteRaw(kMemory, sizeof kMemory - 1);
  } else {
    WriteRaw(kUnexpected, sizeof kUnexpected - 1);
  }
  // Nothing of the faulting process may run again: no atexit handlers, no destructors.
  ::TerminateProcess(::GetCurrentProcess(), 3);
  return EXCEPTION_EXECUTE_HANDLER;
}

// What the filter needs after a stack overflow, kept back from the guard page.
constexpr ULONG kStackGuarantee = 64 * 1024;

}  // namespace

struct CSavedInterruptHandlers::CState {
  bool installed = false;
};

CSavedInterruptHandlers InstallInterruptHandler() {
  auto state = std::make_shared<CSavedInterruptHandlers::CState>();
  state->installed = ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != 0;
  return CSavedInterruptHandlers{std::move(state)};
}

void RemoveInterruptHandler(const CSavedInterruptHandlers& saved) {
  if (saved.state && saved.state->installed) ::SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
}

struct CFaultGuard::CState {
  LPTOP_LEVEL_EXCEPTION_FILTER previous = nullptr;
  UINT previousErrorMode = 0;
};

CFaultGuard::CFaultGuard() : state_(std::make_unique<CState>()) {
  ULONG guarantee = kStackGuarantee;
  ::SetThreadStackGuarantee(&guarantee);
  // No dialog box of the system's own for the faults the filter reports.
  state_->previousErrorMode = ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  state_->previous = ::SetUnhandledExceptionFilter(OnFault);
}

CFaultGuard::~CFaultGuard() {
  ::SetUnhandledExceptionFilter(state_->previous);
  ::SetErrorMode(state_->previousErrorMode);
}
