/*
 * Copies the arguments, then takes pointers once the strings stop moving.
 */
#include "platform/arguments.h"

CArguments::CArguments(int argc, char** argv) {
  for (int i = 0; i < argc && argv != nullptr && argv[i] != nullptr; ++i) strings_.emplace_back(argv[i]);
  Point();
}
