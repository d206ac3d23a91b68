#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files.h"

// A file read whole, as the assembler takes a source: the content of a regular file is
// loaded into memory and the file closed at once. Anything else at the name (a directory,
// a FIFO, a device) is refused without waiting for it: the open never blocks.
class CWholeFileReader {
 public:
  // Raises kErrCannotOpenFile with the name when the file cannot be opened or read, is no
  // regular file, or is empty. Returns the size of the content.
  uint64_t Open(const std::string& name);
  std::string_view Contents() const { return content_.View(); }
  std::string TakeContents() { return content_.TakeText(); }
  CFileBytes TakeBytes() { return std::move(content_); }

 private:
  CFileBytes content_;
};
