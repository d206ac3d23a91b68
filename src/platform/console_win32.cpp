#include "platform/console.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

void CStdoutConsole::Write(std::string_view text) {
  // Straight to the handle: the C library's text mode would add a CR before every LF.
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    const DWORD chunk = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
    DWORD written = 0;
    // A closed console must not stop the assembly.
    if (!::WriteFile(out, p, chunk, &written, nullptr) || written == 0) return;
    p += written;
    left -= written;
  }
}

void UseBinaryStdio() {
  ::_setmode(::_fileno(stdin), _O_BINARY);
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
}

void IgnoreBrokenPipe() {}
