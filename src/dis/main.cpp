// kavrell-dis: reads an S-record image back into a source that reassembles to it.

#include <CLI/CLI.hpp>

#include <cctype>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

#include "dis/disassembler.h"
#include "image/inputfile.h"
#include "image/symfile.h"
#include "platform/console.h"

namespace {

constexpr const char* kFooter =
    "Numbers are decimal, or hexadecimal after 0x or $. A FILE or IMAGE of - is standard\n"
    "input or output.\n"
    "Exit status: 0 the output reassembles to the image byte for byte; 1 it does not\n"
    "(the messages say why); 2 the command line or the input could not be used.";

// Returns the status as well as printing, so main can end with `return Fail(...)`. Every status 2
// that comes with a message of main's own goes through here.
int Fail(const std::string& text) {
  std::cerr << "kavrell-dis: " << text << "\n";
  return 2;
}

// Reads the whole text or gives nullopt: a sign, a space, a stray letter or a bare prefix such as
// "0x" is refused. "$1F" loses its prefix, then runs 1, 1 * 16 + 15 = 31.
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
  // Ten digits are enough for 4294967295, and ten hexadecimal digits stay below 2^40, so the
  // 64-bit sum cannot wrap before the range check after the loop. Leading zeros count towards the
  // ten.
  if (digits.empty() || digits.size() > 10) return std::nullopt;
  uint64_t value = 0;
  for (char c : digits) {
    // Stays -1 for a character that is no digit of this radix, such as A to F in a decimal number.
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

}  // namespace

int main(int argc, char** argv) {
  // Comes before any use of the standard streams, since "-" can make either of them carry file
  // data.
  UseBinaryStdio();
  CDisOptions options;
  // The values are taken as text so that Number can accept the $ form. An empty text means the
  // option was not given.
  std::string typeText;
  std::string romSizeText;
  std::string baseText;
  std::string symPath;
  std::string outPath;
  std::string imagePath;

  CLI::App app("Reads an S-record image written by kavrell back into a source that "
               "reassembles to it.",
               "kavrell-dis");
  app.set_version_flag("--version", "kavrell-dis " KAVRELL_VERSION, "show the version and exit");
  app.set_help_flag("--help", "show this text and exit");
  app.add_option("--type", typeText, "the co-processor type, as %TYPE names it")
      ->type_name("VEP1|VEP2|VEP3");
  app.add_option("--rom-size", romSizeText, "the ROM size in words, as %TYPE names it")
      ->type_name("N");
  app.add_option("--base", baseText,
                 "the load address of ROM word 0 (the /SRECBASE of the run); default 0")
      ->type_name("N");
  app.add_option("--sym", symPath, "the .sym file of the same run: label names and macros")
      ->type_name("FILE");
  app.add_option("-o", outPath, "write the output to FILE instead of standard output")
      ->type_name("FILE");
  app.add_flag("--listing", options.listing,
               "one line per word: bank:address, word, format, statement");
  app.add_option("image", imagePath, "the S-record image")->type_name("IMAGE.s19");
  app.footer(kFooter);
  try {
    // CLI::Success derives from CLI::ParseError, so its handler has to stand first; otherwise
    // --help would end with status 2.
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    // --help and --version: their text, and status 0.
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    return Fail(std::string(e.what()) + "\nTry 'kavrell-dis --help'.");
  }

  if (typeText.empty()) return Fail("--type VEP1|VEP2|VEP3 is required\nTry 'kavrell-dis --help'.");
  std::string upper;
  // The cast to unsigned char is needed because std::toupper is undefined for negative values
  // other than EOF.
  for (char c : typeText) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper == "VEP1") options.type = 1;
  else if (upper == "VEP2") options.type = 2;
  else if (upper == "VEP3") options.type = 3;
  else return Fail("--type: '" + typeText + "' is none of VEP1, VEP2, VEP3");
  if (romSizeText.empty()) return Fail("--rom-size N is required\nTry 'kavrell-dis --help'.");
  const std::optional<uint32_t> romSize = Number(romSizeText);
  if (!romSize) return Fail("--rom-size: '" + romSizeText + "' is no number");
  // The valid sizes depend on the type, so options.type must be set by now.
  if (!ValidRom(options.type, *romSize)) {
    return Fail("--rom-size: " + std::to_string(*romSize) + " is no ROM size of " + upper +
                (options.type == 1 ? " (256 or 512)" : " (512, 1024, 1536 or 2048)"));
  }
  options.romSize = *romSize;
  if (!baseText.empty()) {
    const std::optional<uint32_t> base = Number(baseText);
    if (!base) return Fail("--base: '" + baseText + "' is no number");
    options.base = *base;
  }
  if (imagePath.empty()) return Fail("no image named\nTry 'kavrell-dis --help'.");
  // Standard input can be read to its end only once.
  if (imagePath == "-" && symPath == "-") {
    return Fail("the image and the symbol file cannot both be standard input");
  }
  const bool toStandardOutput = outPath.empty() || outPath == "-";

  const CInputFile image = ReadInputFile(imagePath, kMaxImageBytes);
  if (!image.error.empty()) return Fail(image.error);
  options.imageName = imagePath == "-" ? "<standard input>" : imagePath;
  options.outputName = toStandardOutput ? std::string() : outPath;

  // Declared outside the block because options.sym keeps a pointer to it that Disassemble uses
  // later.
  CSymFile sym;
  if (!symPath.empty()) {
    const CInputFile bytes = ReadInputFile(symPath, kMaxSymBytes);
    if (!bytes.error.empty()) return Fail(bytes.error);
    sym = ReadSymFile(bytes.bytes);
    // A damaged symbol file only costs the records after the damage, and the run goes on; one that
    // cannot be read ends it with status 2.
    if (!sym.error.empty()) {
      std::cerr << "kavrell-dis: " << symPath << ": offset " << sym.errorOffset << ": "
                << sym.error << "; the records before it are used\n";
    }
    options.sym = &sym;
  }

  const CDisResult result = Disassemble(image.bytes, options);
  // Printed before the readable check, so the reason for a status 2 is seen, and on standard
  // error, so they never mix with the output.
  for (const std::string& message : result.messages) std::cerr << "kavrell-dis: " << message << "\n";
  if (!result.readable) return 2;

  if (toStandardOutput) {
    std::cout << result.output;
    // Flushing brings a pending write error to light before the stream is tested.
    std::cout.flush();
    if (!std::cout) return Fail("cannot write standard output");
  } else {
    // Opened only once there is a result, so a run that fails earlier leaves an existing file as
    // it was.
    std::ofstream out(outPath, std::ios::binary);
    out << result.output;
    // Closing writes out what is still buffered; a failed open, write or close all show in the
    // test that follows.
    out.close();
    if (!out) return Fail(outPath + ": cannot write");
  }
  // The output has been written in both cases; status 1 only tells that it does not give back the
  // image.
  return result.reassembles ? 0 : 1;
}
