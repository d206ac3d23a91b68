#pragma once

#include <cstddef>
#include <cstdint>

// The layout of the debugger table file (.tab), for the assembler that writes it and the
// tools that read it back: a header, one word record per code word, one entry per source
// file, then the entry masks. Numbers are stored least significant byte first; texts are
// filled up with blanks to their width.
namespace tablayout {

// The header: the two counts, a constant and the title.
inline constexpr size_t kWordCountAt = 0;  // 16 bits
inline constexpr size_t kFileCountAt = 2;  // 16 bits
inline constexpr size_t kConstantAt = 4;   // 16 bits
inline constexpr size_t kTitleAt = 6;
inline constexpr size_t kTitleSize = 35;
inline constexpr size_t kHeaderSize = kTitleAt + kTitleSize;
inline constexpr uint32_t kConstant = 500;

// A word record, its fields in this order.
inline constexpr size_t kWordAddressAt = 0;  // 16 bits, within its bank; no bank
inline constexpr size_t kWordValueAt = 2;    // 32 bits
inline constexpr size_t kWordFileAt = 6;     // 8 bits, 1-based index of the file entry
inline constexpr size_t kWordOffsetAt = 7;   // 32 bits, the statement's first byte
inline constexpr size_t kWordLengthAt = 11;  // 16 bits, the statement's bytes
inline constexpr size_t kWordLinesAt = 13;   // 8 bits, the statement's lines
inline constexpr size_t kWordSize = 14;

// A file entry: the short (8.3) name, then the directory up to its last separator.
inline constexpr size_t kFileNameSize = 12;
inline constexpr size_t kFileDirectorySize = 80;
inline constexpr size_t kFileSize = kFileNameSize + kFileDirectorySize;

// The entry masks: a 16-bit mask for each function of each bank, banks in order.
inline constexpr size_t kMaskBanks = 4;
inline constexpr size_t kMaskFunctions = 16;
inline constexpr size_t kMaskSize = 2 * kMaskBanks * kMaskFunctions;

}  // namespace tablayout
