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
// shows each diagnostic as soon as it is found.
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
