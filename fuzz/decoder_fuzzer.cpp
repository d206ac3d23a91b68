// Coverage-guided fuzzing of the word decoder: any 32-bit word (bytes 0 to 3, most
// significant first) for every VEP type (byte 4). Whenever the decoder says the word is
// expressible, its statement is assembled in this process, at ROM address 0 with a label
// at its branch target, and must give the same word.
// A failed check aborts, which libFuzzer reports as a crash with the input.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kavrell/assembler.h"
#include "microcode/formatdecoder.h"
#include "platform/console.h"
#include "source/filereader.h"

namespace {

class CTextConsole final : public CConsole {
 public:
  void Write(std::string_view text) override { this->text.append(text); }
  std::string text;
};

[[noreturn]] void Fail(const char* what, uint32_t word, const std::string& detail) {
  std::fprintf(stderr, "check failed: %s (word %08X)\n%s\n", what, word, detail.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const uint32_t word = uint32_t{data[0]} << 24 | uint32_t{data[1]} << 16 |
                        uint32_t{data[2]} << 8 | data[3];
  const int type = 1 + data[4] % 3;
  const bool vep1 = type == 1;
  const CDecodedWord decoded = DecodeWord(word, vep1, [](uint32_t) { return std::string("TGT"); });
  if (decoded.word != word) Fail("the decoded word is another", word, "");
  if (!decoded.expressible) {
    if (decoded.problem.empty()) Fail("no statement and no problem", word, "");
    return 0;
  }
  if (decoded.statement.empty() || decoded.statement.back() != '.') {
    Fail("the statement does not end in '.'", word, decoded.statement);
  }
  // The word at address 0 of bank 0; its target, if any, a label in the same bank.
  std::string source = "%TYPE VEP" + std::to_string(type) + ", 512.\n";
  const std::string org = vep1 ? "%ORG " : "%ORG 0, ";
  if (decoded.target && *decoded.target == 0) {
    source += "TGT: " + decoded.statement + "\n";
  } else {
    source += "        " + decoded.statement + "\n";
    if (decoded.target) source += org + std::to_string(*decoded.target) + ".\nTGT: NOP.\n";
  }
  CBufferReader reader;
  reader.Set("/fuzz/word.asc", source);
  CTextConsole console;
  volatile std::sig_atomic_t running = 1;
  CAssembler assembler(console, &reader, &running);
  CAssemblerOptions options;
  options.workingDirectory = "/fuzz";
  options.places = false;
  assembler.Assemble("word.asc", options);
  if (assembler.Status() != 0) Fail("the statement does not assemble", word, source + console.text);
  bool found = false;
  for (const CPlacedWord& placed : assembler.Words()) {
    if (placed.romAddress != 0) continue;
    found = true;
    if (placed.word != word) {
      char buffer[16];
      std::snprintf(buffer, sizeof buffer, "%08X", placed.word);
      Fail("the statement assembles to another word", word, source + "gave " + buffer);
    }
  }
  if (!found) Fail("no word at address 0", word, source);
  return 0;
}
