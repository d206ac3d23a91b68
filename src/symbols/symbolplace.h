#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "program/elements.h"

// A place where the source names something: the %TYPE statement, a label defined or used,
// a macro defined, an %ENTRY declaration, a file included. The parser records them as it
// reads them, for the tools that navigate the source; the assembly never reads them back.
// A place inside a macro expansion is the place of the call.
struct CSymbolPlace {
  enum class Kind : uint8_t {
    kType,             // the %TYPE directive
    kLabelDefinition,  // a label defined (the first definition of its name in its bank)
    kLabelReference,   // a branch target or an entry's start label
    kMacroDefinition,  // the name of a macro defined
    kEntry,            // the %ENTRY directive; name: its NAME, empty when none
    kInclude,          // the file name of %INCLUDE, as written
  };
  Kind kind = Kind::kType;
  std::string name;  // labels and macros upper case, as the symbol table holds them
  // Labels: the bank it is defined in or looked up in first; -1 when it has none.
  int32_t bank = -1;
  CListPosition record = kNoPosition;  // the source line's record
  int32_t column = -1;                 // tab-expanded, 0-based, as the listing's caret
  // Includes: the index of the source it opened; -1 when it opened none.
  int32_t target = -1;
};

using CSymbolPlaceList = std::vector<CSymbolPlace>;
