#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include "diagnostics/messages.h"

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
  EMessage Message() const { return static_cast<EMessage>(number_); }
  // A detail appended to the message text: an option, a file name, a macro name.
  const std::string& Extra() const { return extra_; }
  bool IsFatal() const { return fatal_; }

  // The scanner column at which the diagnostic arose, when it arose while the scanner was
  // producing a lexeme; none when the current token locates it.
  std::optional<int32_t> ScannerColumn() const { return scannerColumn_; }
  void SetScannerColumn(int32_t column) { scannerColumn_ = column; }

  const char* what() const noexcept override { return "CKavrellException"; }

 private:
  uint32_t number_;
  std::string extra_;
  bool fatal_;
  std::optional<int32_t> scannerColumn_;
};

// Raise sites name their message: a bare number does not convert to EMessage.
[[noreturn]] inline void Raise(EMessage message, bool fatal) {
  throw CKavrellException(message, fatal);
}
[[noreturn]] inline void Raise(EMessage message, std::string extra, bool fatal) {
  throw CKavrellException(message, std::move(extra), fatal);
}
