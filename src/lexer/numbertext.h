#pragma once

#include <cstdint>
#include <string_view>

// A 32-bit value with the radix it was written in, and the conversion of number texts
// shared by the source language and the command line: "$" hexadecimal, "@" octal,
// "%" binary, otherwise decimal; no sign, no suffix.
class CNumberText {
 public:
  enum Tag : int32_t { kHex = 0, kOctal = 1, kBinary = 2, kDecimal = 3, kEmpty = 4 };
  enum Result : int32_t { kConverted = 0, kMalformed = 1, kTooLarge = 2 };

  CNumberText() = default;
  void Set(int32_t tag, uint32_t value) {
    tag_ = tag;
    value_ = value;
  }
  // The tag is stored even when the text is refused, so the caller can name the radix;
  // the value only on success.
  Result Parse(std::string_view text);

  int32_t TagValue() const { return tag_; }
  uint32_t Value() const { return value_; }

 private:
  int32_t tag_ = kHex;
  uint32_t value_ = 0;
};
