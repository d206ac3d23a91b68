#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// A file the tools read back, taken whole into memory, but never more of it than its
// format can hold: only a regular file (a FIFO, a device or a directory is refused as soon
// as it is opened, and the open never waits, so nothing waits for a writer or reads an
// endless device), or standard input when the name is "-", read until its end or one byte
// past the limit. The reading itself is the platform's ReadWholeFile.
struct CInputFile {
  std::string bytes;
  std::string error;  // empty when the file was read
};

// The largest files the formats hold, with room for any writer's line layout:
// - an image of 2,048 words written one data byte a line (the narrowest record the
//   assembler writes) takes about 180 KB;
// - a debugger table holds at most 65,535 word records and 65,535 file entries (its two
//   16-bit counts): 41 + 65,535 * (14 + 92) + 128 bytes;
// - a symbol table has no count, and one label record takes 28 bytes; 2 GiB is 76 million
//   labels, far beyond what one assembly can define in memory.
inline constexpr uint64_t kMaxImageBytes = 4u << 20;
inline constexpr uint64_t kMaxTabBytes = 41 + 65535ull * (14 + 92) + 128;
inline constexpr uint64_t kMaxSymBytes = 2ull << 30;

// `enough`, when given, is asked after each piece whether the bytes so far already decide
// the matter (a foreign file is damaged from its first bytes on); reading then stops, and
// the bytes read are what the file holds for the caller.
CInputFile ReadInputFile(const std::string& name, uint64_t limit,
                         const std::function<bool(std::string_view)>& enough = nullptr);
