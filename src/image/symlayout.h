#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "image/binaryreader.h"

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

// A label record's fields, as the assembler writes them and the readers take them back;
// each field is written and read here alone, so a field added to the struct is added to
// the record on both sides at once. `Name` is a view into the file or an owned copy.
template <typename Name>
struct TLabelFields {
  Name name;  // without the bank digit that begins its key, without fill blanks
  uint32_t bank = 0;
  uint32_t address = 0;

  // The same fields with the name held another way.
  template <typename Other>
  TLabelFields<Other> As() const {
    return {Other(name), bank, address};
  }
};
using CLabelFields = TLabelFields<std::string_view>;

// A name field without the blanks that fill it.
inline std::string_view TrimFill(std::string_view field) {
  size_t end = field.size();
  while (end > 0 && field[end - 1] == ' ') --end;
  return std::string_view(field.data(), end);
}

// The whole record, kLabelRecordSize bytes at `record`: the name cut or filled to its
// width, the bank a byte, the address 16 bits.
inline void EncodeLabel(const CLabelFields& label, char* record) {
  record[kLeadAt] = 0;
  record[kLeadAt + 1] = 0;
  record[kKindAt] = static_cast<char>(kLabelKind);
  record[kLabelBankAt] = static_cast<char>(static_cast<uint8_t>(label.bank));
  const std::string_view name = label.name.substr(0, kNameWidth);
  char* const nameField = record + kLabelNameAt;
  // Filled whole, then the name over it: a byte at a time was most of the file's cost.
  std::memset(nameField, ' ', kNameWidth);
  if (!name.empty()) std::memcpy(nameField, name.data(), name.size());
  const auto address = static_cast<uint16_t>(label.address);
  record[kLabelAddressAt] = static_cast<char>(address & 0xFF);
  record[kLabelAddressAt + 1] = static_cast<char>(address >> 8);
  for (size_t i = 0; i < kRecordEnd.size(); ++i) record[kLabelEndAt + i] = kRecordEnd[i];
}

// The fields of the label record at `at`, whose kLabelRecordSize bytes the caller has
// found whole; the name is a view into `bytes`. The views are made unchecked: a checked
// substr per field, not inlined, cost the dump of a million labels a sixth of its time.
inline CLabelFields DecodeLabel(std::string_view bytes, size_t at) {
  return {TrimFill(std::string_view(bytes.data() + at + kLabelNameAt, kNameWidth)),
          static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + kLabelBankAt])),
          ReadLe16(bytes, at + kLabelAddressAt)};
}

}  // namespace symlayout
