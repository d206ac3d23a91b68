#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "image/symlayout.h"

// The symbol table file (.sym) read back: label records (kind 1: bank, a name of 20
// blank-filled characters, the address within the bank) and macro records (kind 0: a
// name of 20 characters and the body up to the record's CR LF). Every record starts
// with a 16-bit zero; there is no header and no count.
//
// Reading stops at the first byte that does not fit the format; the records before it
// are kept and `error` says what is wrong at `errorOffset`.

// The fields as the layout reads them (name, bank, address), with where the record starts.
struct CSymLabel : symlayout::TLabelFields<std::string> {
  size_t offset = 0;
};

struct CSymMacro {
  std::string name;
  std::string body;
  size_t offset = 0;
};

struct CSymFile {
  std::vector<CSymLabel> labels;
  std::vector<CSymMacro> macros;
  std::string error;  // empty when the whole file was read
  size_t errorOffset = 0;
};

inline constexpr size_t kSymLabelRecordSize = symlayout::kLabelRecordSize;
inline constexpr size_t kSymNameWidth = symlayout::kNameWidth;

CSymFile ReadSymFile(std::string_view bytes);
