#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The record layout of the symbol table file (.sym), for the assembler that writes it and
// the tools that read it back. Every record starts with a 16-bit zero and a kind byte; a
// label record has a fixed size, a macro record runs to its line end. There is no header
// and no count. Numbers are stored least significant byte first; names are filled up
// with blanks to their width.
namespace symlayout {

inline constexpr size_t kLeadAt = 0;  // 16 bits, always 0
inline constexpr size_t kKindAt = 2;
inline constexpr uint8_t kLabelKind = 1;
inline constexpr uint8_t kMacroKind = 0;
inline constexpr size_t kNameWidth = 20;
inline constexpr std::string_view kRecordEnd = "\r\n";

// A label: its bank, its name without the bank digit that begins its key, its address
// within the bank (16 bits).
inline constexpr size_t kLabelBankAt = 3;
inline constexpr size_t kLabelNameAt = 4;
inline constexpr size_t kLabelAddressAt = kLabelNameAt + kNameWidth;
inline constexpr size_t kLabelEndAt = kLabelAddressAt + 2;
inline constexpr size_t kLabelRecordSize = kLabelEndAt + kRecordEnd.size();

// A macro: its name, then its body up to the record end (a body is one source line's
// string, so it never holds a line end).
inline constexpr size_t kMacroNameAt = 3;
inline constexpr size_t kMacroBodyAt = kMacroNameAt + kNameWidth;

}  // namespace symlayout
