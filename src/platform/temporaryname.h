#pragma once

#include <cstdint>
#include <string>

// Names tried for a temporary file before its directory counts as unwritable.
constexpr int kTemporaryAttempts = 64;

// The name of a temporary file in the directory of `target`, made from 48 random bits:
// ".kavrell-" and twelve hexadecimal digits, ".tmp". `separators` are the characters that
// end a directory name on this system.
inline std::string TemporaryNameBeside(const std::string& target, uint64_t bits,
                                       const char* separators = "/") {
  const size_t slash = target.find_last_of(separators);
  std::string name = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  static constexpr char kHex[] = "0123456789abcdef";
  name += ".kavrell-";
  for (int i = 0; i < 12; ++i, bits >>= 4) name.push_back(kHex[bits & 15]);
  name += ".tmp";
  return name;
}
