#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// ASCII case folding, the only one the assembler knows: names, keywords, options and file
// extensions compare without regard to the case of a..z; every other byte is itself, so
// folding never depends on the locale.

constexpr char UpperAscii(char ch) {
  return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
}

constexpr char LowerAscii(char ch) {
  return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
}

// Every byte is written, which the compiler turns into a vector loop: the fast way for
// paths and lines.
inline std::string ToUpperAscii(std::string text) {
  for (char& ch : text) ch = UpperAscii(ch);
  return text;
}

inline std::string ToLowerAscii(std::string text) {
  for (char& ch : text) ch = LowerAscii(ch);
  return text;
}

// In place, writing only the letters: the fast way for a short name, such as a macro's,
// where a vector loop costs more to set up than it saves.
inline void FoldToUpperAscii(std::string& text) {
  for (char& ch : text) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
}

inline bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

// Eight bytes looked at in one step (a word loaded from text): the high bit of each byte
// of the result is set where that byte is below n (1 to 128). Exact as a yes or no for
// the word; the bit above the first such byte may be set falsely, so it names no place.
constexpr uint64_t kEveryByte = 0x0101010101010101ull;
constexpr uint64_t BytesBelow(uint64_t word, uint64_t n) {
  return (word - kEveryByte * n) & ~word & (kEveryByte << 7);
}
