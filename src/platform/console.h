#pragma once

#include <string>
#include <string_view>

// Where the assembler's console text goes. The driver writes to standard output; tests
// capture the text to compare it line by line.
class CConsole {
 public:
  virtual ~CConsole() = default;
  // One formatted report: written whole, in order, never split.
  virtual void Write(std::string_view text) = 0;
};

// Writes to the process's standard output, unbuffered per report so that the console
// shows each diagnostic as soon as it is found. The bytes go out as they are: a line end
// is whatever the report holds, never translated.
class CStdoutConsole final : public CConsole {
 public:
  void Write(std::string_view text) override;
};

// Collects everything written, for tests.
class CStringConsole final : public CConsole {
 public:
  void Write(std::string_view text) override { text_.append(text); }
  const std::string& Text() const { return text_; }
  void Clear() { text_.clear(); }

 private:
  std::string text_;
};

// Standard input, output and error of the C and C++ libraries carry bytes unchanged.
// Windows opens them in text mode, which turns every line feed written into CR LF and
// drops CR before LF on reading; POSIX has no such mode and nothing changes there.
void UseBinaryStdio();

// A reader of standard output that has gone away makes writes fail instead of ending the
// process (POSIX delivers SIGPIPE for it; Windows has no such signal).
void IgnoreBrokenPipe();
