#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/memory.h"

// Snapshot of one defined label, for the listing and the symbol table file. The name
// points into the symbol table and stays valid until the table is cleared.
struct CLabelInfo {
  std::string_view name;  // the label's key: bank digit followed by the name
  int32_t bank = -1;
  int32_t address = -1;  // within the bank
};

// A million labels are 24 MB: a piece of memory of its own.
using CLabelInfoList = std::vector<CLabelInfo, CLargeAllocator<CLabelInfo>>;
