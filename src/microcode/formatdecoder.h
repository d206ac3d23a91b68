#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Reads a 32-bit microinstruction word back: its format, the fields it sets, and the one
// statement, in canonical spelling, that assembles to exactly this word.
//
// Many spellings give the same word (PAC := LOW and PAC := HIGH_LOW, X - Y and X + !Y + 1,
// a field left out and a field written with its no-operation value). The decoder always
// writes the same one; the rules are listed beside CanonicalStatement in the .cpp file.
//
// Not every word has a statement. The sequencer reads any bit pattern, but the assembler
// emits the first of the five formats that can hold all the fields of a statement, never
// writes some field values at all, and refuses some combinations (SHIFT with SR written,
// END with a channel change, END with a jump). Such a word decodes with its fields and a
// problem text instead of a statement.
//
// The decoder knows microcode only: a branch or jump target is an address within the
// word's bank, and the caller names it.

struct CDecodedField {
  std::string name;  // the field as the hardware calls it, e.g. "A-bus source"
  uint32_t value = 0;
  std::string text;  // the value in source-language words, e.g. "P"; empty when none
};

struct CDecodedWord {
  uint32_t word = 0;
  int format = 0;                      // 1 to 5, from the top bits
  std::vector<CDecodedField> fields;   // every field not at its no-operation value
  std::optional<uint32_t> target;      // branch, GOTO or CALL target within the bank
  bool expressible = false;
  std::string statement;  // canonical statement ending in '.', when expressible
  std::string problem;    // why no statement gives the word, when not
};

// Names a branch or jump target (an address within the word's bank) for the statement
// text. Without one, targets are written as L_<three hex digits>.
using CTargetNamer = std::function<std::string(uint32_t address)>;

// vep1: the word is for a VEP1, which lacks FLAG2, the pin branch, the #0 RAM forms, the
// match type and the TDL/MRL negations in the branch format.
CDecodedWord DecodeWord(uint32_t word, bool vep1, const CTargetNamer& namer = nullptr);
