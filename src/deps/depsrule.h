#pragma once

// The dependency rule of one assembly, for make, Ninja and CMake: the output files that a
// kavrell command line would write, as targets, and every file that its assembly read, as
// prerequisites. The front end runs in-process on a reader that records each file it
// hands over; nothing is written.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"

// A file name as a make rule must write it so that GNU make and Ninja's depfile reader
// both read back exactly the name: a blank gets a backslash before it (and the
// backslashes just before it are doubled), '$' becomes "$$", '#' and ':' get a backslash.
// Every other byte stands as it is, if both tools take it literally; nullopt for a name
// that one of them cannot read back: a control character (a line end, a tab), one of
// " & ' * ; < > ? ^ ` | = (, a backslash before '$', '#' or ':', a backslash, blank or
// colon at the end, and in a target '%' (it would make the rule a pattern rule).
std::optional<std::string> MakeRuleName(std::string_view name, bool target = false);

// "t1 t2: p1 \\\n  p2\n": the targets on the first line, then one prerequisite per line,
// the lines joined by a backslash. The names are escaped already.
std::string FormatMakeRule(const std::vector<std::string>& targets,
                           const std::vector<std::string>& prerequisites);

// How the rule names the files: as the command line and the %INCLUDE directives wrote
// them (relative to the directory kavrell runs in, as make's own rules name them), or by
// their full paths (for a build tool that runs the assembly in another directory).
enum class CRulePaths { kAsWritten, kFull };

struct CDependencyRule {
  // kavrell's exit status for the same command line; 1 also when a name cannot be
  // written into a rule, or when the options leave no output file.
  int status = 0;
  std::string rule;   // the rule, when the status is 0
  std::string error;  // why a rule cannot be written although the assembly succeeded
};

// Runs the front end on a kavrell command line (argv[0] is the program name). The console
// receives what kavrell itself would print (banner, diagnostics, "Assembly stopped"); old
// output files are not deleted and no file is written.
CDependencyRule MakeDependencyRule(int argc, const char* const* argv, CRulePaths paths,
                                   CConsole& console);
