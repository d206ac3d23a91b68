#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "image/symfile.h"

// Turns an S-record image written by the assembler back into a source that assembles to
// the same image: %TYPE, %MACRO definitions from the symbol table file, %ENTRY
// declarations for the entry words, and one statement per microcode word with labels at
// every branch target, start address and symbol-table label.
//
// Nothing is guessed silently. A damaged record, a word no statement produces, a word
// outside the ROM, overlapping records, or records laid out differently from what the
// assembler writes are each a message; the word concerned stands in a comment, and
// `reassembles` is false.

struct CDisOptions {
  int type = 2;              // 1, 2 or 3 (VEP1, VEP2, VEP3)
  uint32_t romSize = 512;    // as %TYPE names it
  uint32_t base = 0;         // the byte address of ROM slot 0 (/SRECBASE)
  const CSymFile* sym = nullptr;  // labels and macros of the same assembly, if known
  bool listing = false;      // one line per word instead of a source
  std::string imageName;     // for messages and the output's header comment
  std::string outputName;    // the output's file name for its header; empty: standard output
};

struct CDisResult {
  // False when the input is no S-record file at all; nothing else is then valid.
  bool readable = false;
  std::string output;
  // Each message is a whole line without its line end: "IMAGE:LINE: address $A: text".
  std::vector<std::string> messages;
  // The output assembles, with the options named in its header, to the input byte for
  // byte.
  bool reassembles = false;
};

// Whether a type and ROM size are ones %TYPE accepts.
bool ValidRom(int type, uint32_t romSize);

CDisResult Disassemble(std::string_view image, const CDisOptions& options);
