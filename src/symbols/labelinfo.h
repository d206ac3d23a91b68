#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Snapshot of one defined label, for the listing and the symbol table file.
struct CLabelInfo {
  std::string name;  // the label's key: bank digit followed by the name
  int32_t bank = -1;
  int32_t address = -1;  // within the bank
};

using CLabelInfoList = std::vector<CLabelInfo>;
