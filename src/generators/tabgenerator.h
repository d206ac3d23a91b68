#pragma once

#include "generators/generator.h"

// The debugger table file (.tab): every code word with the position and extent of its
// statement, the table of source files, and the map of declared entry points.
class CTabGenerator : public CGenerator {
 public:
  using CGenerator::CGenerator;
  void Generate() override;
};
