#pragma once

#include <string>
#include <vector>

// Snapshot of one macro, for the listing and the symbol table file.
struct CMacroInfo {
  std::string name;
  std::string body;
};

using CMacroInfoList = std::vector<CMacroInfo>;
