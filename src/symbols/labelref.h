#pragma once

#include <cstdint>

#include "program/elements.h"

// One use of a label that was not defined when it was written: the program-list record of
// the physical line holding the name, and the name's column there (for the caret under it).
struct CLabelRef {
  CListPosition record = kNoPosition;
  int32_t column = -1;
};
