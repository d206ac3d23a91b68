#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/paths.h"
#include "source/character.h"

class CSourceContext;
class CScaner;

// One source file of the assembly: the main file or a file accepted by %INCLUDE. Its
// index in the source table is the file index of every position in it. The file is open
// only while the constructor reads it; the text then lives in the scanner.
class CSource {
 public:
  // Reads the whole file (kErrCannotOpenFile when it cannot be read or is empty) and
  // creates its scanner. `fullPath` is the name made full against the run's working
  // directory (CSourceContext::FullPathOf) by a caller that has made it already.
  CSource(CSourceContext& context, const std::string& name, std::string fullPath);
  CSource(CSourceContext& context, const std::string& name)
      : CSource(context, name, FullPathOf(context, name)) {}
  ~CSource();
  CSource(const CSource&) = delete;
  CSource& operator=(const CSource&) = delete;

  CScaner& Scanner() { return *scanner_; }

  std::string nameAsWritten;
  uint64_t size = 0;  // bytes of the file as read
  // Shown in diagnostics and written to the debugger table; the scanner names the file by
  // this one string.
  std::string fullPath;
  // Device and inode of the file as it was opened: a link to it names the same file.
  std::optional<CFileIdentity> identity;
  CCharacter savedLookAhead;
  int32_t parentIndex = -1;
  int32_t defaultFunction = -1;
  uint8_t defaultBanks = 0;

 private:
  static std::string FullPathOf(const CSourceContext& context, const std::string& name);

  std::unique_ptr<CScaner> scanner_;
};
