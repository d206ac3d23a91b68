#pragma once

#include "generators/generator.h"

// The ROM image as an S-record file (.s19).
class CSRecordGenerator : public CGenerator {
 public:
  using CGenerator::CGenerator;
  void SetWidth(uint32_t width) { width_ = width; }
  void SetType(uint32_t type) { type_ = type; }
  void SetBase(uint32_t base) { base_ = base; }
  void Generate() override;

 private:
  uint32_t width_ = 66;
  uint32_t type_ = 1;
  uint32_t base_ = 0;
};
