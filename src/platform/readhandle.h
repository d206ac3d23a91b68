#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/files.h"

// What each system gives the whole-file reader in files.cpp: a handle opened for reading
// and asked, on the handle itself, what it is; pieces read from it; its close.
struct CReadHandle {
  intptr_t handle = -1;  // the system's descriptor or handle
  bool sizeKnown = false;
  uint64_t size = 0;     // as the handle gave it when opened
  bool owned = true;     // closed by CloseForReading (standard input is not)
};

// Opens `path` for reading and refuses anything but a regular file.
CReadOutcome OpenForReading(const std::string& path, CReadHandle& file);
// Standard input, switched to binary where the system translates line ends.
CReadHandle StandardInputForReading();
// Reads up to `want` bytes into `into`; `got` is 0 at the end. False on a failure, with the
// system's words in `systemText`.
bool ReadPiece(const CReadHandle& file, char* into, size_t want, size_t& got,
               std::string& systemText);
// The same at an offset of a file, leaving the handle's own place alone.
bool ReadPieceAt(const CReadHandle& file, uint64_t offset, char* into, size_t want,
                 size_t& got, std::string& systemText);
// Puts the handle's place for the next ReadPiece at offset; false when that fails.
bool SeekForReading(const CReadHandle& file, uint64_t offset);
void CloseForReading(CReadHandle& file);
