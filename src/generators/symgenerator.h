#pragma once

#include <string>
#include <string_view>

#include "generators/generator.h"

// The symbol table file (.sym): labels with bank and address, macros with their bodies.
// Binary, no header: first one 28-byte record per defined label
//   word 0, byte 1, byte bank, name (20, blank-filled), word address within bank, CR LF
// then one record per macro
//   word 0, byte 0, name (20, blank-filled), body (no length, no terminator), CR LF
// both in the symbol table's enumeration order.
class CSymGenerator : public CGenerator {
 public:
  using CGenerator::CGenerator;
  void Generate() override;

 private:
  void WriteLabels();
  // The text cut to width characters or filled up with blanks to width.
  void WriteName(std::string_view text, size_t width);
};
