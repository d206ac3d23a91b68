#pragma once

#include "generators/generator.h"

// The symbol table file (.sym): labels with bank and address, macros with their bodies.
class CSymGenerator : public CGenerator {
 public:
  using CGenerator::CGenerator;
  void Generate() override;
};
