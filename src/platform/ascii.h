#pragma once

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

// In place; only the letters are written, which keeps the loop cheap on short names.
inline void FoldToUpperAscii(std::string& text) {
  for (char& ch : text) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
}

inline void FoldToLowerAscii(std::string& text) {
  for (char& ch : text) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
}

inline std::string ToUpperAscii(std::string text) {
  FoldToUpperAscii(text);
  return text;
}

inline std::string ToLowerAscii(std::string text) {
  FoldToLowerAscii(text);
  return text;
}

inline bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}
