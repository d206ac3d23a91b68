// kavrell-deps: prints the make rule of an assembly (the outputs that the same kavrell
// command line would write, and every file its assembly reads), for make, Ninja and CMake.
//
//   kavrell-deps [-o FILE] [--full-paths] [--] <kavrell command line>

#include <CLI/CLI.hpp>

#include <cstdio>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "deps/depsrule.h"
#include "diagnostics/kavrellexception.h"
#include "platform/console.h"
#include "source/atomicfilewriter.h"
#include "platform/interrupt.h"

namespace {

constexpr const char* kDescription =
    "kavrell-deps [-o FILE] [--full-paths] [--] filename[.ext] [options]\n"
    "Prints the make rule of the assembly that 'kavrell filename[.ext] [options]' runs:\n"
    "its output files as targets, every file it reads as prerequisites.";

void WriteError(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); }

// Written as kavrell writes its outputs: into an exclusive temporary file with an
// unpredictable name beside FILE, renamed over it once whole. FILE is the old rule or the
// whole new one, never a part; a link planted at any name is never followed; two runs at
// once cannot trip over each other's temporary.
bool WriteRuleFile(const std::string& file, const std::string& rule) {
  try {
    CAtomicFileWriter out;
    out.Open(file);
    out.AppendText(rule);
    out.Close();
    return true;
  } catch (const CKavrellException&) {
    return false;
  }
}

int Run(int argc, char** argv) {
  std::string output;
  bool fullPaths = false;
  std::vector<std::string> commandLine;
  CLI::App app(kDescription, "kavrell-deps");
  app.set_version_flag("--version", "kavrell-deps " KAVRELL_VERSION, "show the version and exit");
  app.set_help_flag("--help", "show this text and exit");
  app.add_option("-o", output, "write the rule to FILE instead of standard output (- for it)")
      ->type_name("FILE");
  app.add_flag("--full-paths", fullPaths, "name the files by their full paths, not as written");
  // Everything from the first argument that is none of ours on is kavrell's command line,
  // whose file names may begin with '-' after "--".
  app.prefix_command();
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    // --help and --version: their text, and status 0.
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    WriteError("kavrell-deps: " + std::string(e.what()) + "\nTry 'kavrell-deps --help'.\n");
    return 2;
  }
  commandLine = app.remaining();
  if (!commandLine.empty() && commandLine.front() == "--") commandLine.erase(commandLine.begin());
  if (commandLine.empty()) {
    WriteError(app.help());
    return 2;
  }
  const bool toFile = !output.empty() && output != "-";
  const CRulePaths paths = fullPaths ? CRulePaths::kFull : CRulePaths::kAsWritten;

  // kavrell's command line, with a program name before it.
  std::vector<const char*> kavrellArgv{argv[0]};
  for (const std::string& arg : commandLine) kavrellArgv.push_back(arg.c_str());
  CStringConsole console;
  const CDependencyRule rule = MakeDependencyRule(static_cast<int>(kavrellArgv.size()),
                                                  kavrellArgv.data(), paths, console);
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
  if (!WriteRuleFile(output, rule.rule)) {
    WriteError("kavrell-deps: cannot write " + output + "\n");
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
