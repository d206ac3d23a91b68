#pragma once

#include <string_view>
#include <vector>

// Snapshot of one macro, for the listing and the symbol table file. Name and body point
// into the symbol table and stay valid until the table is cleared.
struct CMacroInfo {
  std::string_view name;
  std::string_view body;
};

using CMacroInfoList = std::vector<CMacroInfo>;
