/*
 * Points an argv-style array into the owned strings, which must be complete first.
 */
#include "platform/arguments.h"

void CArguments::Point() {
  pointers_.clear();
  for (std::string& s : strings_) pointers_.push_back(s.data());
  pointers_.push_back(nullptr);
}
