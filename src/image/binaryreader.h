#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

// Little helpers for the binary table files: numbers are stored least significant byte
// first, texts are filled up with blanks to their field width. Callers check the size
// before they read.

inline uint32_t ReadLe16(std::string_view bytes, size_t at) {
  return static_cast<uint8_t>(bytes[at]) | (static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 8);
}

inline uint32_t ReadLe32(std::string_view bytes, size_t at) {
  return ReadLe16(bytes, at) | (ReadLe16(bytes, at + 2) << 16);
}

// The text of a field without the blanks that fill it up.
inline std::string TrimFill(std::string_view field) {
  size_t end = field.size();
  while (end > 0 && field[end - 1] == ' ') --end;
  return std::string(field.substr(0, end));
}

inline std::string Hex(uint32_t value, int digits) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%0*X", digits, value);
  return buffer;
}
