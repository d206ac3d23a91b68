#pragma once

#include <cstdint>
#include <functional>

#include "generators/generator.h"
#include "platform/localtime.h"

// The listing (.lst): every source line with its addresses and code words, the
// diagnostics under their lines, then the entry table, maps, labels, macros and totals.
class CLstGenerator : public CGenerator {
 public:
  using CGenerator::CGenerator;
  void SetPageLength(int32_t lines) { pageLength_ = lines; }
  void SetNoTables(bool flag) { noTables_ = flag; }
  // The instant shown in the page header; the local time by default.
  void SetClock(std::function<CLocalTime()> clock) { clock_ = std::move(clock); }
  void Generate() override;

 private:
  int32_t pageLength_ = 58;
  bool noTables_ = false;
  std::function<CLocalTime()> clock_ = LocalNow;
};
