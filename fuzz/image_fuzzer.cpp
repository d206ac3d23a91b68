// Coverage-guided fuzzing of every file the image tools read back. Byte 0 of the input
// picks the reader, the rest is the file:
//   0  an S-record image through the disassembler. Bytes 1 to 4 pick the VEP type, the
//      ROM size, the base and whether a symbol file goes with it; the image follows, and
//      the symbol file after a line "//== sym ==". Whenever the disassembler says that its
//      output reassembles to the image, the output is assembled in this process with the
//      options its header names, and the .s19 written must equal the input byte for byte.
//   1  a symbol table file (.sym), 2 a debugger table file (.tab): through the reader and
//      both forms of the dump. The JSON must parse, and every offset of damage must lie
//      inside the input (at most its length: "the file ends inside ...").
// A failed check aborts, which libFuzzer reports as a crash with the input.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "dis/disassembler.h"
#include "driver/comlineparser.h"
#include "dump/dumper.h"
#include "image/symfile.h"
#include "image/tabfile.h"
#include "kavrell/assembler.h"
#include "platform/console.h"
#include "source/filereader.h"

namespace {

constexpr std::string_view kSymMarker = "\n//== sym ==\n";

class CNullConsole final : public CConsole {
 public:
  void Write(std::string_view) override {}
};

[[noreturn]] void Fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "check failed: %s\n%s\n", what, detail.c_str());
  std::abort();
}

// The words of the command line the header names, as a POSIX shell reads them: plain
// words and words in single quotes.
std::vector<std::string> ShellWords(std::string_view line) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && line[at] == ' ') ++at;
    if (at >= line.size()) break;
    std::string word;
    while (at < line.size() && line[at] != ' ') {
      if (line[at] == '\'') {
        const size_t end = line.find('\'', at + 1);
        if (end == std::string_view::npos) Fail("unclosed quote in the header", std::string(line));
        word += line.substr(at + 1, end - at - 1);
        at = end + 1;
      } else {
        word += line[at++];
      }
    }
    words.push_back(word);
  }
  return words;
}

// A private directory for the reassembled .s19, made once for the session in the
// current directory.
const std::filesystem::path& Scratch() {
  static const std::filesystem::path dir = [] {
    const std::filesystem::path made =
        std::filesystem::current_path() / ("kavrell-image-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(made);
    return made;
  }();
  return dir;
}

void CheckRoundTrip(const std::string& image, const CDisResult& result) {
  const std::string prefix = "// Reassembles to the same image with: ";
  const size_t at = result.output.find(prefix);
  if (at == std::string::npos) Fail("no reassembly command in the header", result.output);
  const size_t end = result.output.find('\n', at);
  std::vector<std::string> words =
      ShellWords(std::string_view(result.output).substr(at + prefix.size(), end - at - prefix.size()));
  if (words.size() < 2 || words[0] != "kavrell" || words[1] != "<this file>") {
    Fail("the reassembly command does not name the output", result.output.substr(at, end - at));
  }
  words[1] = "back.asc";
  words.push_back("/NOLIST");
  words.push_back("/NOTABLES");
  std::vector<const char*> argv;
  for (const std::string& word : words) argv.push_back(word.c_str());
  CComLineParser comLine;
  try {
    comLine.Parse(static_cast<int>(argv.size()), argv.data());
  } catch (...) {
    Fail("the reassembly command is refused", result.output.substr(at, end - at));
  }
  CBufferReader reader;
  const std::string dir = Scratch().string();
  reader.Set(dir + "/back.asc", result.output);
  CNullConsole console;
  volatile std::sig_atomic_t running = 1;
  CAssembler assembler(console, &reader, &running);
  CAssemblerOptions options = comLine.AssemblyOptions();
  options.workingDirectory = dir;
  assembler.Assemble("back.asc", options);
  if (assembler.Status() != 0) Fail("the output claimed to reassemble does not assemble", result.output);
  assembler.WriteOutputs(dir + "/back");
  // The machine could not hold the file (a full disk): nothing to compare.
  if (assembler.Status() != 0) return;
  std::ifstream in(dir + "/back.s19", std::ios::binary);
  std::ostringstream again;
  again << in.rdbuf();
  in.close();
  std::filesystem::remove(dir + "/back.s19");
  if (again.str() != image) Fail("the reassembled image differs from the input", result.output);
}

void CheckDisassembler(std::string_view input) {
  if (input.size() < 4) return;
  const int type = 1 + static_cast<uint8_t>(input[0]) % 3;
  static constexpr uint32_t kSizes[] = {256, 512, 1024, 1536, 2048};
  uint32_t romSize = kSizes[static_cast<uint8_t>(input[1]) % 5];
  if (!ValidRom(type, romSize)) romSize = 512;
  static constexpr uint32_t kBases[] = {0, 0x100, 0x10000, 0x20000, 0x80000000u, 0xFFFF0000u};
  const uint32_t base = kBases[static_cast<uint8_t>(input[2]) % 6];
  const bool withSym = (static_cast<uint8_t>(input[3]) & 1) != 0;
  std::string image(input.substr(4));
  CSymFile sym;
  CDisOptions options;
  options.type = type;
  options.romSize = romSize;
  options.base = base;
  options.imageName = "fuzz.s19";
  if (withSym) {
    const size_t marker = image.find(kSymMarker);
    if (marker != std::string::npos) {
      sym = ReadSymFile(std::string_view(image).substr(marker + kSymMarker.size()));
      image.resize(marker);
    }
    options.sym = &sym;
  }
  for (const bool listing : {false, true}) {
    options.listing = listing;
    const CDisResult result = Disassemble(image, options);
    if (!result.readable && result.reassembles) Fail("unreadable yet reassembles", image);
    if (!listing && result.reassembles) CheckRoundTrip(image, result);
  }
}

void CheckOffset(size_t offset, size_t size, const std::string& error) {
  if (!error.empty() && offset > size) {
    Fail("damage offset beyond the input", std::to_string(offset) + " of " + std::to_string(size));
  }
}

void CheckJson(const std::string& text) {
  if (!nlohmann::json::accept(text)) Fail("the JSON does not parse", text);
}

// The JSON of a symbol file parses, and holds every record the reader found, each text
// the Latin-1 reading of its bytes.
std::string Latin1(const std::string& bytes) {
  std::string out;
  for (const unsigned char c : bytes) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

void CheckSymJson(const CSymFile& file, const std::string& text) {
  CheckJson(text);
  const nlohmann::json json = nlohmann::json::parse(text);
  if (json["labels"].size() != file.labels.size() || json["macros"].size() != file.macros.size()) {
    Fail("the JSON holds another number of records", text);
  }
  for (size_t i = 0; i < file.labels.size(); ++i) {
    if (json["labels"][i]["name"] != Latin1(file.labels[i].name) ||
        json["labels"][i]["bank"] != file.labels[i].bank ||
        json["labels"][i]["address"] != file.labels[i].address) {
      Fail("a label of the JSON is not the record's", text);
    }
  }
  for (size_t i = 0; i < file.macros.size(); ++i) {
    if (json["macros"][i]["name"] != Latin1(file.macros[i].name) ||
        json["macros"][i]["body"] != Latin1(file.macros[i].body)) {
      Fail("a macro of the JSON is not the record's", text);
    }
  }
  if (file.error.empty() == json.contains("damage")) Fail("the JSON's damage is not the reader's", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
      CheckDisassembler(input);
      break;
    case 1: {
      const CSymFile file = ReadSymFile(input);
      CheckOffset(file.errorOffset, input.size(), file.error);
      SymText(input);
      CheckSymJson(file, SymJson(input));
      break;
    }
    default: {
      const CTabFile file = ReadTabFile(input);
      CheckOffset(file.errorOffset, input.size(), file.error);
      TabText(input);
      CheckJson(TabJson(input));
      break;
    }
  }
  return 0;
}
