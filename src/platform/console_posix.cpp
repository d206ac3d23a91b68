/*
 * Writes console text straight to the descriptor, resuming after partial writes.
 */
#include "platform/console.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

void CStdoutConsole::Write(std::string_view text) {
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(STDOUT_FILENO, p, left);
    if (n < 0) {
      // No byte went out, so the same piece is retried.
      if (errno == EINTR) continue;
      return;  // a closed console must not stop the assembly
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
}

void UseBinaryStdio() {}

// A write then fails with EPIPE, and Write returns.
void IgnoreBrokenPipe() { ::signal(SIGPIPE, SIG_IGN); }
