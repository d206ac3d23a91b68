#pragma once

#include <cstddef>
#include <functional>

#include "generators/generator.h"

class CMicroInstruction;

// The ROM image as an S-record file (.s19): an S5 line, the banner in S0 header lines,
// the microcode words and then the entry words as data records (4 bytes per word, most
// significant first, at base + 4 * slot), and a termination line. Lines end in CR LF.
class CSRecordGenerator : public CGenerator {
 public:
  using CGenerator::CGenerator;
  void SetWidth(uint32_t width) { width_ = width; }
  void SetType(uint32_t type) { type_ = type; }
  void SetBase(uint32_t base) { base_ = base; }
  void Generate() override;

  // One line: "S", type, count, address (2, 3 or 4 bytes for class 1, 2, 3), data,
  // checksum. count is at most 255.
  void WriteRecord(uint32_t addressClass, uint32_t recordType, uint32_t address,
                   const uint8_t* data, uint32_t count);
  // A block as lines of at most maxPerLine bytes; a block of 0 bytes gives one line.
  void WriteRecords(uint32_t addressClass, uint32_t recordType, uint32_t maxPerLine,
                    uint32_t address, const uint8_t* data, uint32_t total);

 private:
  // Cuts the 2048 slots into runs of occupied slots (an empty slot ends a run) and
  // writes each run as one block.
  void WriteRuns(uint32_t addressClass, uint32_t recordType, uint32_t maxPerLine,
                 const std::function<const CMicroInstruction*(size_t)>& slot);

  uint32_t width_ = 66;
  uint32_t type_ = 1;
  uint32_t base_ = 0;
};
