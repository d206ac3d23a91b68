// kavrell-deps: prints the make rule of an assembly (the outputs that the same kavrell
// command line would write, and every file its assembly reads), for make, Ninja and CMake.
//
//   kavrell-deps [-o FILE] [--full-paths] [--] <kavrell command line>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <string_view>

#include "deps/depsrule.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/interrupt.h"

namespace {

constexpr std::string_view kUsage =
    "usage: kavrell-deps [-o FILE] [--full-paths] [--] filename[.ext] [options]\n"
    "Prints the make rule of the assembly that 'kavrell filename[.ext] [options]' runs:\n"
    "its output files as targets, every file it reads as prerequisites.\n"
    "  -o FILE       write the rule to FILE instead of standard output\n"
    "  --full-paths  name the files by their full paths, not as written\n";

void WriteError(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); }

// Writes through a file beside the target and renames it, so that FILE is either the old
// rule or the whole new one, never a part.
bool WriteRuleFile(const std::string& file, const std::string& rule, std::string& error) {
  const std::string temporary = file + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << rule;
    out.close();
    if (!out) {
      error = std::strerror(errno);
      std::remove(temporary.c_str());
      return false;
    }
  }
  if (!RenameReplacing(temporary, file)) {
    error = std::strerror(errno);
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

int Run(int argc, char** argv) {
  std::string output;
  bool toFile = false;
  CRulePaths paths = CRulePaths::kAsWritten;
  // Our own options come first; everything after them is kavrell's command line, whose
  // file names may begin with '-'.
  int first = 1;
  while (first < argc) {
    const std::string_view arg = argv[first];
    if (arg == "-o") {
      if (first + 1 >= argc) {
        WriteError("kavrell-deps: -o needs a file name\n");
        return 1;
      }
      output = argv[first + 1];
      toFile = true;
      first += 2;
    } else if (arg == "--full-paths") {
      paths = CRulePaths::kFull;
      ++first;
    } else if (arg == "--") {
      ++first;
      break;
    } else {
      break;
    }
  }
  if (first >= argc) {
    WriteError(kUsage);
    return 2;
  }

  // kavrell's command line: argv[first - 1] stands for the program name.
  CStringConsole console;
  const CDependencyRule rule =
      MakeDependencyRule(argc - first + 1, argv + first - 1, paths, console);
  if (rule.status != 0) {
    // The old rule would describe an assembly that no longer succeeds.
    if (toFile) std::remove(output.c_str());
    // Either the assembly failed, and says why as kavrell would, or it succeeded and
    // the rule cannot be written.
    WriteError(rule.error.empty() ? console.Text() : "kavrell-deps: " + rule.error + "\n");
    return rule.status;
  }
  if (!toFile) {
    std::fwrite(rule.rule.data(), 1, rule.rule.size(), stdout);
    if (std::fflush(stdout) != 0) {
      WriteError("kavrell-deps: cannot write the rule to standard output\n");
      return 3;
    }
    return 0;
  }
  std::string error;
  if (!WriteRuleFile(output, rule.rule, error)) {
    WriteError("kavrell-deps: cannot write " + output + ": " + error + "\n");
    return 3;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  UseBinaryStdio();
  CFaultGuard faultGuard;
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    WriteError("kavrell-deps: out of memory\n");
    return 3;
  }
}
