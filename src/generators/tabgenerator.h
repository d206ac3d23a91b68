#pragma once

#include <cstdint>
#include <string>

#include "generators/generator.h"

// The debugger table file (.tab): every code word with the position and extent of its
// statement, the table of source files, and the map of declared entry points. Binary,
// numbers least significant byte first, texts blank-filled to their fields:
//   header      word N, word K, word 500, "VEP Micro Assembler Interface Table"
//   N records   word address in bank, dword word, byte file number (1-based),
//               dword start offset, word length, byte lines
//   K entries   name (12), directory (80) of the file's short path
//   masks       4 banks x 16 functions, one word each, bit 15 - s for slot s
// N and K are written as 0 and filled in once known.
class CTabGenerator : public CGenerator {
 public:
  using CGenerator::CGenerator;
  void Generate() override;

  // The characters of path after the last '/' among its first n characters; all of
  // them when there is none.
  static std::string FileNamePart(const std::string& path, size_t n);
  // The characters of path up to and including the last '/' among its first n
  // characters; empty when there is none.
  static std::string DirectoryPart(const std::string& path, size_t n);

 private:
  void WriteByte(uint8_t b) { file_.AppendByte(b); }
  void WriteWord(uint16_t w) { file_.AppendWord(w); }
  void WriteDWord(uint32_t d) { file_.AppendDWord(d); }
  void WriteText(const std::string& t) { file_.AppendText(t); }
  void WriteEntryMasks();
};
