#include "lexer/numbertext.h"

#include "platform/ascii.h"

namespace {

// The digit value of an upper-case character, or 16 when it is none.
uint32_t DigitValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint32_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<uint32_t>(c - 'A' + 10);
  return 16;
}

}  // namespace

CNumberText::Result CNumberText::Parse(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i == text.size()) {
    Set(kEmpty, 0);
    return kConverted;
  }
  uint32_t radix = 10;
  switch (text[i]) {
    case '$': radix = 16; tag_ = kHex; ++i; break;
    case '@': radix = 8; tag_ = kOctal; ++i; break;
    case '%': radix = 2; tag_ = kBinary; ++i; break;
    default: tag_ = kDecimal; break;
  }
  if (i == text.size()) return kMalformed;
  // A bad character anywhere makes the text malformed, even after digits that would
  // already overflow.
  for (size_t k = i; k < text.size(); ++k) {
    if (DigitValue(UpperAscii(text[k])) >= radix) return kMalformed;
  }
  uint32_t v = 0;
  for (; i < text.size(); ++i) {
    const uint32_t digit = DigitValue(UpperAscii(text[i]));
    const uint32_t next = radix * v + digit;
    // A wrapped sum no longer divides back to the previous value.
    if (next / radix != v) return kTooLarge;
    v = next;
  }
  value_ = v;
  return kConverted;
}
