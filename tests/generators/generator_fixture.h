#pragma once

// Shared helpers of the generator tests: a hand-built assembly, a scratch directory, and
// running one generator into a file whose bytes the test then compares.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "assembly/assembly.h"
#include "generators/generator.h"
#include "platform/console.h"
#include "source/source.h"
#include "support/tempdir.h"

namespace gentest {

using CScratchDir = support::CTempDir;

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Opens, generates and closes the way the driver does, and returns the file's bytes.
inline std::string Run(CGenerator& generator, const std::string& path) {
  generator.Open(path);
  generator.Generate();
  generator.Close();
  return ReadBytes(path);
}

// A placed word as the microinstruction record emits it.
inline CMicroInstruction Word(int32_t bank, int32_t address, uint32_t word,
                              int32_t sourceLine = -1) {
  CMicroInstruction m;
  m.bank = bank;
  m.address = address;
  m.word = word;
  m.sourceLine = sourceLine;
  return m;
}

// An entry word of the final entry table; address is the ROM address, bank bits included.
inline CEntryPoint Entry(int32_t bank, int32_t address, uint32_t word, std::string even,
                         std::string odd) {
  CEntryPoint e;
  e.bank = bank;
  e.address = bank * 512 + address;
  e.word = word;
  e.evenName = std::move(even);
  e.oddName = std::move(odd);
  return e;
}

// An assembly built by hand: source lines as the scanner records them, words placed on
// them, and entry words put straight into the entry index (the entry table's own
// construction is tested with the entry table).
class CHandAssembly {
 public:
  CHandAssembly() { assembly.allocator.Initialize(); }

  // Appends a source line of the given file; its length is the text plus CR LF unless
  // given.
  CListPosition Line(const std::string& text, int32_t lineNumber, int32_t file = 0,
                     int32_t level = 0, int64_t length = -1) {
    assembly.source.programList.AddLine(text);
    assembly.source.programList.SetFileIndex(file);
    assembly.source.programList.SetLineNumber(lineNumber);
    assembly.source.programList.SetIncludeLevel(level);
    assembly.source.programList.SetLength(length >= 0 ? length : static_cast<int64_t>(text.size()) + 2);
    return assembly.source.programList.GetTailPosition();
  }
  void Micro(const CMicroInstruction& m) { assembly.source.programList.AddMicro(m); }
  void Error(int32_t column, int32_t number, std::string text = "") {
    CErrorInfo e;
    e.column = column;
    e.number = number;
    e.text = std::move(text);
    assembly.source.programList.AddError(e);
  }
  // Keeps the entry alive for the index, which only refers to records.
  void AddEntry(const CEntryPoint& e) {
    entries_.push_back(std::make_unique<CEntryPoint>(e));
    if (assembly.entryIndex.size() != CAssembly::kRomSlots) {
      assembly.entryIndex.assign(CAssembly::kRomSlots, nullptr);
    }
    assembly.entryIndex[static_cast<size_t>(e.address & 2047)] = entries_.back().get();
  }
  // The driver's indexes; an entry index already filled by AddEntry stays.
  void BuildIndexes() {
    assembly.BuildRomIndex();
    if (assembly.entryIndex.size() != CAssembly::kRomSlots) assembly.BuildEntryIndex();
  }
  // A source file record (the file must exist and not be empty); fullPath is then set
  // to the path the test wants to see in the outputs.
  CSource& Source(const std::string& realFile, const std::string& shownPath) {
    assembly.source.sources.push_back(std::make_unique<CSource>(assembly.source, realFile));
    assembly.source.sources.back()->fullPath = shownPath;
    return *assembly.source.sources.back();
  }

  CStringConsole console;
  CAssembly assembly{console};

 private:
  std::vector<std::unique_ptr<CEntryPoint>> entries_;
};

// The bytes of a little-endian word and dword, for building expected binary files.
inline std::string Le16(uint32_t v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}
inline std::string Le32(uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }

}  // namespace gentest
