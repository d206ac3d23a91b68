// kavrell-dump: the symbol table file (.sym) or the debugger table file (.tab) as text.

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "dump/dumper.h"
#include "platform/console.h"

namespace {

constexpr const char* kUsage =
    "Usage: kavrell-dump [--json] [--kind sym|tab] FILE\n"
    "Shows a .sym or .tab file of kavrell as aligned text, or as JSON with --json.\n"
    "\n"
    "  --json         JSON instead of text\n"
    "  --kind K       read FILE as a sym or tab file whatever its extension\n"
    "  --help         show this text and exit\n"
    "  --version      show the version and exit\n"
    "\n"
    "Exit status: 0 the whole file was read; 1 the file is damaged (shown as far as it\n"
    "could be read, with the offset of the damage); 2 the command line or the file could\n"
    "not be used.\n";

int Fail(const std::string& text) {
  std::cerr << "kavrell-dump: " << text << "\n";
  return 2;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  UseBinaryStdio();
  bool json = false;
  std::string kind;
  std::string path;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help") {
      std::cout << kUsage;
      return 0;
    }
    if (arg == "--version") {
      std::cout << "kavrell-dump " KAVRELL_VERSION "\n";
      return 0;
    }
    if (arg == "--json") {
      json = true;
    } else if (arg == "--kind" || arg.rfind("--kind=", 0) == 0) {
      if (arg == "--kind") {
        if (i + 1 >= argc) return Fail("option --kind needs a value (sym or tab)");
        kind = Lower(argv[++i]);
      } else {
        kind = Lower(arg.substr(7));
      }
      if (kind != "sym" && kind != "tab") return Fail("--kind: '" + kind + "' is neither sym nor tab");
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Fail("unknown option '" + arg + "'\nTry 'kavrell-dump --help'.");
    } else if (path.empty()) {
      path = arg;
    } else {
      return Fail("more than one file: '" + path + "' and '" + arg + "'");
    }
  }
  if (path.empty()) return Fail("no file named\nTry 'kavrell-dump --help'.");
  if (kind.empty()) {
    const size_t dot = path.find_last_of('.');
    const std::string extension = dot == std::string::npos ? "" : Lower(path.substr(dot + 1));
    if (extension != "sym" && extension != "tab") {
      return Fail(path + ": the name ends in neither .sym nor .tab; say which with --kind");
    }
    kind = extension;
  }

  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(path + ": cannot read: " + std::strerror(errno));
  std::ostringstream buffer;
  buffer << in.rdbuf();
  const std::string bytes = buffer.str();

  std::string error;
  size_t offset = 0;
  if (kind == "sym") {
    const CSymFile file = ReadSymFile(bytes);
    std::cout << (json ? SymJson(file) : SymText(file));
    error = file.error;
    offset = file.errorOffset;
  } else {
    const CTabFile file = ReadTabFile(bytes);
    std::cout << (json ? TabJson(file) : TabText(file));
    error = file.error;
    offset = file.errorOffset;
  }
  std::cout.flush();
  if (!error.empty()) {
    std::cerr << "kavrell-dump: " << path << ": offset " << offset << ": " << error << "\n";
    return 1;
  }
  return 0;
}
