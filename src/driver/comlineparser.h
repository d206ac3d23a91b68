#pragma once

#include <cstdint>
#include <string>

// The command line, read once before anything is assembled: nine options, exactly one
// source file name with its default extension, and the base name from which the output
// files are named. Every problem is raised as a fatal CKavrellException; the first one
// ends parsing.
class CComLineParser {
 public:
  CComLineParser() = default;

  // Handles the arguments from the second one on; argv[0] is the program name.
  void Parse(int argc, const char* const* argv);

  int argumentCount = 0;
  const char* const* arguments = nullptr;

  uint32_t noSrec = 0;
  uint32_t noList = 0;
  uint32_t noTables = 0;
  uint32_t halt = 0;
  uint32_t srecWidth = 66;
  uint32_t srecType = 1;
  uint32_t srecBase = 0;
  uint32_t pageLength = 58;
  uint32_t maxErrors = 100;

  // The source file argument, with ".asc" appended when it has no extension; empty
  // when no file was named.
  std::string sourceName;
  // The source name without its extension.
  std::string baseName;
  std::string fullSourcePath;
  // Every output file is this + "." + its extension.
  std::string fullBasePath;

 private:
  enum Option : int {
    kNoList,
    kNoSrec,
    kNoTables,
    kHalt,
    kSrecWidth,
    kSrecType,
    kSrecBase,
    kPageLength,
    kMaxErrors,
    kOptionCount
  };

  void SetValue(Option option, const char* value);
  void SetSourceName(const std::string& name);

  bool seen_[kOptionCount] = {};
  bool sourceSeen_ = false;
};
