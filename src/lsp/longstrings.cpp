#include "lsp/longstrings.h"

#include <cstdint>
#include <cstring>

#include "platform/ascii.h"

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ReadHex4(std::string_view s, size_t at, uint32_t& value) {
  if (at + 4 > s.size()) return false;
  value = 0;
  for (size_t k = 0; k < 4; ++k) {
    const int digit = HexDigit(s[at + k]);
    if (digit < 0) return false;
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  return true;
}

void AppendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | code >> 6));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | code >> 12));
    out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | code >> 18));
    out.push_back(static_cast<char>(0x80 | (code >> 12 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// The length of the well-formed UTF-8 sequence at s[i] (a lead byte of 0x80 or more), 0 when
// it is none: no overlong form, no surrogate, nothing beyond U+10FFFF.
size_t Utf8Length(std::string_view s, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(s[i + k]); };
  const uint8_t lead = byte(0);
  size_t length = 0;
  uint8_t low = 0x80;
  uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (i + length > s.size()) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (size_t k = 2; k < length; ++k) {
    if (byte(k) < 0x80 || byte(k) > 0xBF) return 0;
  }
  return length;
}

// Whether any of the eight bytes of `w` ends a run of plain bytes: a control character,
// '"', '\\', or a byte of 0x80 or more. Exact as a yes or no, which is all it is asked.
bool AnySpecialByte(uint64_t w) {
  // A byte equal to c is a zero byte of w ^ c, the only byte below 1.
  const uint64_t quote = w ^ (kEveryByte * '"');
  const uint64_t backslash = w ^ (kEveryByte * '\\');
  return ((w | BytesBelow(w, 0x20) | BytesBelow(quote, 1) | BytesBelow(backslash, 1)) &
          (kEveryByte << 7)) != 0;
}

}  // namespace

std::optional<std::string> DecodeJsonString(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    // A run of bytes that stand for themselves.
    size_t run = i;
    // Eight plain bytes at a time, then one at a time from the first that may not be.
    for (uint64_t w = 0; run + 8 <= s.size(); run += 8) {
      std::memcpy(&w, s.data() + run, 8);
      if (AnySpecialByte(w)) break;
    }
    while (run < s.size()) {
      const auto c = static_cast<uint8_t>(s[run]);
      if (c == '\\' || c == '"' || c < 0x20) break;
      if (c >= 0x80) {
        const size_t length = Utf8Length(s, run);
        if (length == 0) return std::nullopt;
        run += length;
      } else {
        ++run;
      }
    }
    out.append(s.data() + i, run - i);
    i = run;
    if (i == s.size()) break;
    if (s[i] != '\\' || i + 1 == s.size()) return std::nullopt;
    const char escape = s[i + 1];
    i += 2;
    switch (escape) {
      case '"': out.push_back('"'); break;
      case '\\': out.push_back('\\'); break;
      case '/': out.push_back('/'); break;
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'u': {
        uint32_t code = 0;
        if (!ReadHex4(s, i, code)) return std::nullopt;
        i += 4;
        if (code >= 0xDC00 && code <= 0xDFFF) return std::nullopt;
        if (code >= 0xD800 && code <= 0xDBFF) {
          uint32_t low = 0;
          if (i + 2 > s.size() || s[i] != '\\' || s[i + 1] != 'u' || !ReadHex4(s, i + 2, low) ||
              low < 0xDC00 || low > 0xDFFF) {
            return std::nullopt;
          }
          i += 6;
          code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        AppendUtf8(out, code);
        break;
      }
      default: return std::nullopt;
    }
  }
  return out;
}
