#pragma once

#include <cstdint>
#include <exception>
#include <string>

// The one diagnostic type of the assembler. Every problem found, from a bad option to a
// missing label, travels as a CKavrellException with a catalogue number. Recoverable ones
// are caught by the statement loop, which abandons the statement and goes on; fatal ones
// end the pass and reach the driver.
class CKavrellException : public std::exception {
 public:
  CKavrellException(uint32_t number, bool fatal) : number_(number), fatal_(fatal) {}
  CKavrellException(uint32_t number, std::string extra, bool fatal)
      : number_(number), extra_(std::move(extra)), fatal_(fatal) {}

  uint32_t Number() const { return number_; }
  // A detail appended to the message text: an option, a file name, a macro name.
  const std::string& Extra() const { return extra_; }
  bool IsFatal() const { return fatal_; }

  const char* what() const noexcept override { return "CKavrellException"; }

 private:
  uint32_t number_;
  std::string extra_;
  bool fatal_;
};

[[noreturn]] inline void Raise(uint32_t number, bool fatal) {
  throw CKavrellException(number, fatal);
}
[[noreturn]] inline void Raise(uint32_t number, std::string extra, bool fatal) {
  throw CKavrellException(number, std::move(extra), fatal);
}
