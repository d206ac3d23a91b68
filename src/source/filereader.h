#pragma once

#include <string>
#include <unordered_map>
#include <utility>

#include "platform/files.h"

// Where the assembly takes the text of its source and include files from. The command line
// reads the disk; an editor hands over its unsaved buffers, a fuzzer its input.
class CFileReader {
 public:
  virtual ~CFileReader() = default;
  // The whole text of the file at `fullPath`, which is the name as it is reported and
  // written to the tables. Raises 2 "Can not open file" with `nameAsWritten` when the file
  // cannot be read or is empty.
  virtual std::string Read(const std::string& fullPath, const std::string& nameAsWritten) const = 0;
  // The same for the scanner, which needs only the bytes: a reader that can hand them over
  // without a string (a large file from the disk) does so.
  virtual CFileBytes ReadBytes(const std::string& fullPath,
                               const std::string& nameAsWritten) const {
    return Read(fullPath, nameAsWritten);
  }
};

// Reads the disk: the file opened is the one the full path names.
class CDiskReader final : public CFileReader {
 public:
  std::string Read(const std::string& fullPath, const std::string& nameAsWritten) const override;
  CFileBytes ReadBytes(const std::string& fullPath,
                       const std::string& nameAsWritten) const override;
};

// Texts held in memory under their full paths (an editor's open buffers, a fuzzer's
// input). A path it does not hold is read through `fallback`, or refused when there is
// none.
class CBufferReader final : public CFileReader {
 public:
  explicit CBufferReader(const CFileReader* fallback = nullptr) : fallback_(fallback) {}
  void Set(const std::string& fullPath, std::string text) { texts_[fullPath] = std::move(text); }
  std::string Read(const std::string& fullPath, const std::string& nameAsWritten) const override;

 private:
  const CFileReader* fallback_;
  std::unordered_map<std::string, std::string> texts_;
};
