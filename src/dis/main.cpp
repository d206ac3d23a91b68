// kavrell-dis: reads an S-record image back into a source that reassembles to it.

#include <cstdio>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include "dis/disassembler.h"
#include "image/symfile.h"
#include "platform/console.h"

namespace {

constexpr const char* kUsage =
    "Usage: kavrell-dis --type VEP1|VEP2|VEP3 --rom-size N [--base N] [--sym FILE.sym]\n"
    "                   [-o OUT.asc] [--listing] IMAGE.s19\n"
    "Reads an S-record image written by kavrell back into a source that reassembles to it.\n"
    "\n"
    "  --type T       the co-processor type, as %TYPE names it\n"
    "  --rom-size N   the ROM size in words, as %TYPE names it\n"
    "  --base N       the load address of ROM word 0 (the /SRECBASE of the run); default 0\n"
    "  --sym FILE     the .sym file of the same run: label names and macros\n"
    "  -o FILE        write the output to FILE instead of standard output\n"
    "  --listing      one line per word: bank:address, word, format, statement\n"
    "  --help         show this text and exit\n"
    "  --version      show the version and exit\n"
    "\n"
    "Numbers are decimal, or hexadecimal after 0x or $.\n"
    "Exit status: 0 the output reassembles to the image byte for byte; 1 it does not\n"
    "(the messages say why); 2 the command line or the input could not be used.\n";

int Fail(const std::string& text) {
  std::cerr << "kavrell-dis: " << text << "\n";
  return 2;
}

std::optional<uint32_t> Number(const std::string& text) {
  std::string digits = text;
  int radix = 10;
  if (digits.rfind("0x", 0) == 0 || digits.rfind("0X", 0) == 0) {
    digits = digits.substr(2);
    radix = 16;
  } else if (!digits.empty() && digits[0] == '$') {
    digits = digits.substr(1);
    radix = 16;
  }
  if (digits.empty() || digits.size() > 10) return std::nullopt;
  uint64_t value = 0;
  for (char c : digits) {
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    if (radix == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    if (radix == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    if (d < 0 || d >= radix) return std::nullopt;
    value = value * static_cast<uint64_t>(radix) + static_cast<uint64_t>(d);
  }
  if (value > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<uint32_t>(value);
}

bool ReadFile(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  bytes = text.str();
  return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
  UseBinaryStdio();
  CDisOptions options;
  std::string typeText;
  std::optional<uint32_t> romSize;
  std::string symPath;
  std::string outPath;
  std::string imagePath;
  bool typeGiven = false;

  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
    bool inlineValue = false;
    if (arg.rfind("--", 0) == 0) {
      const size_t equals = arg.find('=');
      if (equals != std::string::npos) {
        value = arg.substr(equals + 1);
        arg = arg.substr(0, equals);
        inlineValue = true;
      }
    }
    auto takeValue = [&](std::string& into) {
      if (inlineValue) {
        into = value;
        return true;
      }
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    if (arg == "--help") {
      std::cout << kUsage;
      return 0;
    }
    if (arg == "--version") {
      std::cout << "kavrell-dis " KAVRELL_VERSION "\n";
      return 0;
    }
    if (arg == "--listing" && !inlineValue) {
      options.listing = true;
    } else if (arg == "--type" || arg == "--rom-size" || arg == "--base" || arg == "--sym" ||
               arg == "-o") {
      std::string v;
      if (!takeValue(v)) return Fail("option " + arg + " needs a value\n" + kUsage);
      if (arg == "--type") {
        typeText = v;
        typeGiven = true;
      } else if (arg == "--rom-size") {
        romSize = Number(v);
        if (!romSize) return Fail("--rom-size: '" + v + "' is no number");
      } else if (arg == "--base") {
        const auto base = Number(v);
        if (!base) return Fail("--base: '" + v + "' is no number");
        options.base = *base;
      } else if (arg == "--sym") {
        symPath = v;
      } else {
        outPath = v;
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Fail("unknown option '" + arg + "'\nTry 'kavrell-dis --help'.");
    } else if (imagePath.empty()) {
      imagePath = arg;
    } else {
      return Fail("more than one image: '" + imagePath + "' and '" + arg + "'");
    }
  }

  if (!typeGiven) return Fail("--type VEP1|VEP2|VEP3 is required\nTry 'kavrell-dis --help'.");
  std::string upper;
  for (char c : typeText) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper == "VEP1") options.type = 1;
  else if (upper == "VEP2") options.type = 2;
  else if (upper == "VEP3") options.type = 3;
  else return Fail("--type: '" + typeText + "' is none of VEP1, VEP2, VEP3");
  if (!romSize) return Fail("--rom-size N is required\nTry 'kavrell-dis --help'.");
  if (!ValidRom(options.type, *romSize)) {
    return Fail("--rom-size: " + std::to_string(*romSize) + " is no ROM size of " + upper +
                (options.type == 1 ? " (256 or 512)" : " (512, 1024, 1536 or 2048)"));
  }
  options.romSize = *romSize;
  if (imagePath.empty()) return Fail("no image named\nTry 'kavrell-dis --help'.");

  std::string image;
  if (!ReadFile(imagePath, image)) {
    return Fail(imagePath + ": cannot read: " + std::strerror(errno));
  }
  options.imageName = imagePath;
  options.outputName = outPath;

  CSymFile sym;
  if (!symPath.empty()) {
    std::string bytes;
    if (!ReadFile(symPath, bytes)) return Fail(symPath + ": cannot read: " + std::strerror(errno));
    sym = ReadSymFile(bytes);
    if (!sym.error.empty()) {
      std::cerr << "kavrell-dis: " << symPath << ": offset " << sym.errorOffset << ": "
                << sym.error << "; the records before it are used\n";
    }
    options.sym = &sym;
  }

  const CDisResult result = Disassemble(image, options);
  for (const std::string& message : result.messages) std::cerr << "kavrell-dis: " << message << "\n";
  if (!result.readable) return 2;

  if (outPath.empty()) {
    std::cout << result.output;
    std::cout.flush();
    if (!std::cout) return Fail("cannot write standard output");
  } else {
    std::ofstream out(outPath, std::ios::binary);
    out << result.output;
    out.close();
    if (!out) return Fail(outPath + ": cannot write");
  }
  return result.reassembles ? 0 : 1;
}
