// Coverage-guided fuzzing of one in-process assembly. The input is a main source and,
// after a line "//== inc.asc ==", the text of the file inc.asc that the main source may
// include; both are read from memory, nothing touches the disk. Every run must end in a
// valid state whose reports agree with each other:
//   - the status is 0 (no errors, no fatal diagnostic), 5 (errors, no fatal) or 3 (a
//     fatal diagnostic ended it);
//   - every ERROR line on the console is counted in the error total, and every counted
//     error has its line;
//   - every placed word has a bank and an address the ROM index can hold; in a clean run
//     (the one that writes the S-records) every word lies inside the ROM the source
//     declared and no two share an address. A word that ran past the ROM keeps the place
//     the counter gave it, beside its error 97.
// A failed check aborts, which libFuzzer reports as a crash with the input.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "assembly/assembly.h"
#include "kavrell/assembler.h"
#include "platform/console.h"
#include "program/rom.h"
#include "source/filereader.h"

namespace {

constexpr std::string_view kMarker = "\n//== inc.asc ==\n";

// Counts the console's ERROR lines; keeps nothing else.
class CCountingConsole final : public CConsole {
 public:
  void Write(std::string_view text) override {
    for (size_t at = 0; at < text.size();) {
      const size_t end = text.find('\n', at);
      const std::string_view line =
          text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
      if (atLineStart_ && line.substr(0, 6) == "ERROR ") ++errorLines;
      if (end == std::string_view::npos) {
        atLineStart_ = line.empty() && atLineStart_;
        break;
      }
      atLineStart_ = true;
      at = end + 1;
    }
  }
  int64_t errorLines = 0;

 private:
  bool atLineStart_ = true;
};

[[noreturn]] void Fail(const char* what, int64_t a, int64_t b) {
  std::fprintf(stderr, "check failed: %s (%lld, %lld)\n", what, static_cast<long long>(a),
               static_cast<long long>(b));
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t marker = input.find(kMarker);
  CBufferReader reader;  // no fallback: a name it does not hold cannot be opened
  reader.Set("/fuzz/prog.asc", std::string(input.substr(0, marker)));
  if (marker != std::string_view::npos) {
    reader.Set("/fuzz/inc.asc", std::string(input.substr(marker + kMarker.size())));
  }
  CCountingConsole console;
  volatile std::sig_atomic_t running = 1;
  CAssembler assembler(console, &reader, &running);
  CAssemblerOptions options;
  options.workingDirectory = "/fuzz";
  assembler.Assemble("prog.asc", options);

  const int32_t status = assembler.Status();
  const int64_t errors = assembler.ErrorCount();
  const bool fatal = assembler.FatalNumber() != 0;
  if (status == 0) {
    if (errors != 0 || fatal) Fail("status 0 with errors or a fatal stop", errors, fatal);
  } else if (status == 5) {
    if (errors == 0 || fatal) Fail("status 5 without errors or with a fatal stop", errors, fatal);
  } else if (status == 3) {
    if (!fatal) Fail("status 3 without a fatal diagnostic", errors, 0);
  } else {
    Fail("status", status, 0);
  }
  if (console.errorLines != errors) Fail("ERROR lines against errors counted", console.errorLines, errors);

  // The words as the pass placed them, before any masking to the index's slots.
  const CAssembly& assembly = assembler.Context();
  const int64_t rom = assembly.allocator.Limit();
  std::set<int64_t> used;
  for (const CLineRecord& line : assembly.source.programList) {
    for (const CMicroInstruction& word : line.micros) {
      if (word.address < 0 || word.address >= static_cast<int32_t>(kBankWords) ||
          word.bank < 0 || word.bank >= static_cast<int32_t>(kBanks)) {
        Fail("word outside the ROM index", word.bank, word.address);
      }
      const int64_t at = int64_t{word.bank} * kBankWords + word.address;
      if (status != 0) continue;
      if (at >= rom) Fail("word outside the ROM in a clean run", at, rom);
      if (!used.insert(at).second) Fail("two words at one address in a clean run", at, 0);
    }
  }
  return 0;
}
