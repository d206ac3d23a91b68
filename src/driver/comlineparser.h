#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "diagnostics/messages.h"
#include "kavrell/assembler.h"

// The command line, read once before anything is assembled: the options of kOptions
// (kavrell/options.h),
// exactly one source file name with its default extension, and the base name from which
// the output files are named. Every problem is raised as a fatal CKavrellException; the
// first one ends parsing.
class CComLineParser {
 public:
  CComLineParser() { options.places = false; }

  // Handles the arguments from the second one on; argv[0] is the program name.
  void Parse(int argc, const char* const* argv);
  // The assembly options the command line set. A command line never asks where the source
  // names things: only the navigation tools read that.
  const CAssemblerOptions& AssemblyOptions() const { return options; }

  int argumentCount = 0;
  const char* const* arguments = nullptr;

  // What the options of kOptions set, from their defaults.
  CAssemblerOptions options;

  // The source file argument, with ".asc" appended when it has no extension; empty
  // when no file was named.
  std::string sourceName;
  // The source name without its extension.
  std::string baseName;
  // Every output file is this + "." + its extension.
  std::string fullBasePath;

 private:
  void SetSourceName(const std::string& name);

  bool seen_[kOptionCount] = {};
  bool sourceSeen_ = false;
};
