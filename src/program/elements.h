#pragma once

#include <cstddef>
#include <cstdint>

// A position in the program list: the index of a source-line record. Records are only
// ever appended, so a position stays valid for the whole run.
using CListPosition = size_t;
inline constexpr CListPosition kNoPosition = static_cast<CListPosition>(-1);
