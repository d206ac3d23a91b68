#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "image/tablayout.h"

// The debugger table file (.tab) read back: a header (word count, file count, the
// constant 500, a 35-character title), one 14-byte record per code word, one 92-byte
// entry per source file, and 64 entry masks (four banks of sixteen functions).
//
// The file's size follows from its two counts, so a short or long file is damage. Reading
// stops at the first byte that does not fit; what was read before it is kept and `error`
// says what is wrong at `errorOffset`.

struct CTabWord {
  uint32_t address = 0;  // within its bank; the bank is not stored
  uint32_t word = 0;
  uint32_t file = 0;    // 1-based index into the file table
  uint32_t offset = 0;  // byte offset of the statement's first line in that file
  uint32_t length = 0;  // bytes of the statement's lines, line ends included
  uint32_t lines = 0;
};

struct CTabFileEntry {
  std::string name;       // short (8.3) name, without fill blanks
  std::string directory;  // up to and including the last separator
};

struct CTabFile {
  uint32_t wordCount = 0;
  uint32_t fileCount = 0;
  uint32_t constant = 0;
  std::string title;
  std::vector<CTabWord> words;
  std::vector<CTabFileEntry> files;
  // [bank][function], bit 15 - s = slot s
  std::array<std::array<uint32_t, tablayout::kMaskFunctions>, tablayout::kMaskBanks> masks{};
  bool masksRead = false;
  std::string error;
  size_t errorOffset = 0;
};

inline constexpr size_t kTabTitleSize = tablayout::kTitleSize;
inline constexpr size_t kTabHeaderSize = tablayout::kHeaderSize;
inline constexpr size_t kTabWordSize = tablayout::kWordSize;
inline constexpr size_t kTabFileSize = tablayout::kFileSize;
inline constexpr size_t kTabMaskSize = tablayout::kMaskSize;
inline constexpr uint32_t kTabConstant = tablayout::kConstant;

CTabFile ReadTabFile(std::string_view bytes);
