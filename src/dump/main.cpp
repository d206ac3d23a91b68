// kavrell-dump: the symbol table file (.sym) or the debugger table file (.tab) as text.

#include <CLI/CLI.hpp>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "dump/dumper.h"
#include "platform/console.h"
#include "image/inputfile.h"
#include "image/symrecords.h"

namespace {

constexpr const char* kFooter =
    "A FILE of - is standard input (name its kind with --kind).\n"
    "Exit status: 0 the whole file was read; 1 the file is damaged (shown as far as it\n"
    "could be read, with the offset of the damage); 2 the command line or the file could\n"
    "not be used.";

// Returns the exit status 2, so a caller can end main with `return Fail(...)`; the message goes to
// the error stream and never mixes with a dump.
int Fail(const std::string& text) {
  std::cerr << "kavrell-dump: " << text << "\n";
  return 2;
}

std::string Lower(std::string text) {
  // tolower is undefined for a negative char, so each byte is made unsigned first.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  UseBinaryStdio();
  bool json = false;
  std::string kind;
  std::string path;
  CLI::App app("Shows a .sym or .tab file of kavrell as aligned text, or as JSON with --json.",
               "kavrell-dump");
  app.set_version_flag("--version", "kavrell-dump " KAVRELL_VERSION, "show the version and exit");
  app.set_help_flag("--help", "show this text and exit");
  app.add_flag("--json", json, "JSON instead of text");
  app.add_option("--kind", kind, "read FILE as a sym or tab file whatever its extension")
      ->type_name("sym|tab");
  app.add_option("file", path, "the .sym or .tab file")->type_name("FILE");
  app.footer(kFooter);
  // CLI::Success derives from CLI::ParseError, so it has to be caught first; otherwise --help
  // would end as a failure.
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    // --help and --version: their text, and status 0.
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // Not passed to app.exit, which would return CLI11's own error codes instead of 2.
    return Fail(std::string(e.what()) + "\nTry 'kavrell-dump --help'.");
  }
  kind = Lower(kind);
  if (!kind.empty() && kind != "sym" && kind != "tab") {
    return Fail("--kind: '" + kind + "' is neither sym nor tab");
  }
  if (path.empty()) return Fail("no file named\nTry 'kavrell-dump --help'.");
  if (kind.empty()) {
    // The extension of the file's own name, not a dot in a folder's.
    const std::string extension = Lower(std::filesystem::path(path).extension().string());
    // The name "-" has no extension, so standard input without --kind ends here too.
    if (extension != ".sym" && extension != ".tab") {
      return Fail(path + ": the name ends in neither .sym nor .tab; say which with --kind");
    }
    // Drops the dot: "A.SYM" gives ".sym", then "sym". From here on kind is exactly sym or tab, so
    // each else below means tab.
    kind = extension.substr(1);
  }

  // A symbol table is looked at as it arrives: a file damaged from its start (a foreign
  // one) is not read to its end.
  CSymPrefixCheck check;
  // The lambda holds check by reference, so check is declared before the read and outlives it.
  const CInputFile input =
      kind == "sym" ? ReadInputFile(path, kMaxSymBytes,
                                    [&](std::string_view bytes) { return check.Damaged(bytes); })
                    : ReadInputFile(path, kMaxTabBytes);
  if (!input.error.empty()) return Fail(input.error);
  CDumpDamage damage;
  bool written = true;
  {
    CDumpOutput out(stdout);
    if (kind == "sym") {
      damage = json ? DumpSymJson(input.bytes, out) : DumpSymText(input.bytes, out);
    } else {
      damage = json ? DumpTabJson(input.bytes, out) : DumpTabText(input.bytes, out);
    }
    // Flushed by hand because the destructor discards the result, and a refused write must reach
    // the exit status.
    written = out.Flush();
  }
  // Tested before the damage: a dump that could not be written gives 2 even when the file is also
  // damaged.
  if (!written) return Fail("cannot write standard output");
  if (!damage.error.empty()) {
    std::cerr << "kavrell-dump: " << (path == "-" ? "<standard input>" : path) << ": offset "
              << damage.offset << ": " << damage.error << "\n";
    return 1;
  }
  return 0;
}
