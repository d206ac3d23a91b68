#pragma once

// Records of a symbol table file made by hand for the tests, as the format lays them out.

#include <cstdint>
#include <string>

namespace dumptest {

// A label record: 00 00 01, bank, the name filled to 20, the address, CR LF.
inline std::string Label(const std::string& name, uint8_t bank, uint16_t address) {
  std::string out("\0\0\1", 3);
  out += static_cast<char>(bank);
  out += (name + std::string(20, ' ')).substr(0, 20);
  out += static_cast<char>(address & 0xFF);
  out += static_cast<char>(address >> 8);
  return out + "\r\n";
}

// A macro record: 00 00 00, the name filled to 20, the body, CR LF.
inline std::string Macro(const std::string& name, const std::string& body) {
  return std::string("\0\0\0", 3) + (name + std::string(20, ' ')).substr(0, 20) + body + "\r\n";
}

}  // namespace dumptest
