// Coverage-guided fuzzing of the dependency rule: names and command lines. The input is
// one item a line: the first line is the source name as the command line gives it; every
// later line that begins with '/' is one more argument of kavrell's command line, every
// other one the name of a file that the source includes. The files are made, with those
// names, in a private directory below the current one; an input whose names would reach
// outside it (an absolute name, an empty, "." or ".." component) is not run.
//
// Checks, in this process: kavrell-deps ends with kavrell's status for the same command
// line (but for a failure in writing the outputs, which it does not do); a rule is one line of targets and one line per file read, each file once; a
// refused name is said why.
//
// The rule as make and Ninja read it needs those programs, so that check runs outside:
// with KAVRELL_DEPS_READBACK=DIR in the environment, every input that gives a rule leaves
// its directory under DIR, with the rule (rule.d) and the names it must read back
// (targets and prerequisites, each name ended by a NUL byte), for fuzz/deps_readback.sh.
// A failed check aborts, which libFuzzer reports as a crash with the input.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "deps/depsrule.h"
#include "driver/comlineparser.h"
#include "driver/kavrell.h"
#include "platform/console.h"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "check failed: %s\n%s\n", what, detail.c_str());
  std::abort();
}

// A name that stays inside the directory it is made in.
bool Contained(const std::string& name) {
  if (name.empty() || name[0] == '/' || name.find('\0') != std::string::npos) return false;
  size_t at = 0;
  for (;;) {
    const size_t slash = name.find('/', at);
    const std::string part = name.substr(at, slash == std::string::npos ? slash : slash - at);
    if (part.empty() || part == "." || part == ".." || part.size() > 200) return false;
    if (slash == std::string::npos) return true;
    at = slash + 1;
  }
}

bool Make(const fs::path& path, const std::string& text) {
  std::error_code ignored;
  fs::create_directories(path.parent_path(), ignored);
  std::ofstream out(path, std::ios::binary);
  out << text;
  return out.good();
}

void WriteNames(const fs::path& path, const std::vector<std::string>& names) {
  std::ofstream out(path, std::ios::binary);
  for (const std::string& name : names) out << name << '\0';
}

const fs::path& Top() {
  static const fs::path top = [] {
    const fs::path made = fs::current_path() / ("kavrell-deps-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(made);
    return made;
  }();
  return top;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines;
  for (size_t at = 0; at <= input.size();) {
    const size_t end = input.find('\n', at);
    lines.push_back(input.substr(at, end == std::string::npos ? end : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  if (lines.size() > 8) return 0;
  const std::string sourceArgument = lines[0];
  std::vector<std::string> options;
  std::vector<std::string> includes;
  for (size_t i = 1; i < lines.size(); ++i) {
    if (!lines[i].empty() && lines[i][0] == '/') {
      options.push_back(lines[i]);
    } else {
      // A string holds one line; an include name cannot hold a line end anyway.
      if (!Contained(lines[i]) || lines[i].find('\r') != std::string::npos) return 0;
      includes.push_back(lines[i]);
    }
  }
  // The source file as kavrell finds it: ".asc" added to a name without an extension.
  std::string sourceFile = sourceArgument;
  const size_t slash = sourceFile.rfind('/');
  const size_t dot = sourceFile.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) sourceFile += ".asc";
  if (!Contained(sourceFile) || sourceFile[0] == '-' || sourceFile[0] == '/') return 0;

  static uint64_t counter = 0;
  const fs::path dir = Top() / std::to_string(counter++);
  const fs::path before = fs::current_path();
  // A machine that cannot make the directory (a full disk) runs nothing.
  std::error_code failure;
  fs::create_directories(dir, failure);
  if (failure) return 0;
  fs::current_path(dir, failure);
  if (failure) return 0;

  std::string source = "%TYPE VEP2, 512.\n";
  bool made = true;
  for (const std::string& include : includes) {
    std::string quoted;
    for (const char c : include) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    source += "%INCLUDE '" + quoted + "'.\n";
    made = made && Make(include, "NOP.\n");
  }
  source += "NOP.\n";
  made = made && Make(sourceFile, source);

  std::vector<const char*> argv{"kavrell-deps", sourceArgument.c_str()};
  for (const std::string& option : options) argv.push_back(option.c_str());
  CStringConsole depsConsole;
  const CDependencyRule rule =
      made ? MakeDependencyRule(static_cast<int>(argv.size()), argv.data(), CRulePaths::kAsWritten,
                                depsConsole)
           : CDependencyRule{};
  bool keep = false;
  if (made) {
    if (rule.status == 0) {
      if (rule.rule.empty() || rule.rule.back() != '\n') Fail("a rule without its line end", rule.rule);
      size_t lineEnds = 0;
      for (const char c : rule.rule) lineEnds += c == '\n';
      // One line of targets with the main file; one more per other file read.
      size_t files = 1;
      std::vector<std::string> seen{sourceFile};
      for (const std::string& include : includes) {
        bool again = false;
        std::error_code unknown;
        for (const std::string& s : seen) again = again || fs::equivalent(s, include, unknown);
        if (!again) {
          seen.push_back(include);
          ++files;
        }
      }
      if (lineEnds != files) Fail("a rule of another number of lines than files read", rule.rule);
      if (const char* readback = std::getenv("KAVRELL_DEPS_READBACK")) {
        std::ofstream(dir / "rule.d", std::ios::binary) << rule.rule;
        WriteNames(dir / "prerequisites", seen);
        // The targets as the command line names them.
        CComLineParser comLine;
        comLine.Parse(static_cast<int>(argv.size()), argv.data());
        std::vector<std::string> targets;
        if (!comLine.options.noSrec) targets.push_back(comLine.baseName + ".s19");
        if (!comLine.options.noList) targets.push_back(comLine.baseName + ".lst");
        if (!comLine.options.noTables) {
          targets.push_back(comLine.baseName + ".sym");
          targets.push_back(comLine.baseName + ".tab");
        }
        WriteNames(dir / "targets", targets);
        std::error_code ignored;
        fs::create_directories(readback, ignored);
        fs::rename(dir, fs::path(readback) / ("case-" + std::to_string(::getpid()) + "-" +
                                              std::to_string(counter)), ignored);
        keep = !ignored;
      }
    } else if (rule.status == 1 && !rule.error.empty() &&
               rule.error.find("cannot both read back") == std::string::npos &&
               rule.error.find("no output file") == std::string::npos) {
      Fail("a refusal that does not say why", rule.error);
    }
    // The status is kavrell's own for the same command line (its outputs go to the
    // private directory and are removed with it).
    if (rule.error.empty()) {
      CStringConsole kavrellConsole;
      argv[0] = "kavrell";
      const int status = RunKavrell(static_cast<int>(argv.size()), argv.data(), kavrellConsole);
      // Only the writing of the outputs, which kavrell-deps does not do, may fail where
      // the rule succeeded: a folder too long for the debugger table's file entry, a
      // file that cannot be written.
      const std::string& said = kavrellConsole.Text();
      const bool writing = rule.status == 0 && status == 3 &&
                           (said.find("Path is too large for file table") != std::string::npos ||
                            said.find("Can not write file") != std::string::npos);
      if (status != rule.status && !writing) {
        Fail("a status other than kavrell's", std::to_string(rule.status) + " against " +
                                                   std::to_string(status) + "\n" + kavrellConsole.Text());
      }
    }
  }
  fs::current_path(before);
  std::error_code ignored;
  if (!keep) fs::remove_all(dir, ignored);
  return 0;
}
