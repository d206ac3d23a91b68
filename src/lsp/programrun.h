#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kavrell/assembler.h"
#include "lsp/documenttext.h"
#include "platform/console.h"

// Upper case, as the assembler compares names; "$" and the hexadecimal digits of a value.
std::string UpperCase(std::string_view text);
std::string HexText(uint32_t value, int digits);

// The open document of a full path, null when the file is not open.
using CBufferLookup = std::function<const CDocumentText*(const std::string& fullPath)>;

// A file reader over the open buffers and the disk that keeps the text of every file it
// served, so that the run's columns map back onto exactly the text it read. A buffer is
// kept with its line index as it stands; only a file from the disk is indexed here.
class CServingReader final : public CFileReader {
 public:
  explicit CServingReader(CBufferLookup buffers) : buffers_(std::move(buffers)) {}
  std::string Read(const std::string& fullPath, const std::string& nameAsWritten) const override;
  const CDocumentText* Served(const std::string& fullPath) const;

 private:
  CBufferLookup buffers_;
  CDiskReader disk_;
  mutable std::map<std::string, CDocumentText> served_;
};

// One assembly of one program, and what the server reads from it. The run's model stays
// alive with it, so its files, lines and entries can be looked at after the run.
struct CProgramRun {
  std::string path;
  std::string workingDirectory;
  CStringConsole console;
  std::unique_ptr<CServingReader> reader;
  std::unique_ptr<CAssembler> assembler;
  std::vector<CSourceFileInfo> files;
  std::vector<CDiagnostic> diagnostics;
  std::vector<CSourcePlace> places;
  std::vector<CPlacedWord> words;
  std::vector<CLabelSymbol> labels;
  std::vector<CMacroSymbol> macros;

  // The index among the files of the run, -1 when it did not read the file.
  int32_t IndexOf(const std::string& file) const;
  // The text the run read for a file, null when none.
  const CDocumentText* Text(int32_t fileIndex) const;
  // The line of the %TYPE statement in the main file, 0-based; 0 when there is none.
  int32_t TypeLine() const;
};

// Assembles the program at `path` (a full path) from the buffers, else the disk. The run
// stops early when *runFlag becomes 0.
std::unique_ptr<CProgramRun> AssembleProgram(const std::string& path, CAssemblerOptions options,
                                             const CBufferLookup& buffers,
                                             const volatile std::sig_atomic_t* runFlag);

// One entry table slot that an %ENTRY statement fills.
struct CEntrySlot {
  int32_t bank = 0;
  uint32_t address = 0;  // within the bank
  int32_t half = 0;      // 0 the even half of the entry word, 1 the odd
  uint32_t halfWord = 0;
  std::string name;
};

// The slots of the %ENTRY statement that runs over a line (1-based); none when no
// statement does. `lastLine`, when given, receives the statement's last line.
std::vector<CEntrySlot> EntrySlotsAt(const CProgramRun& run, int32_t fileIndex, int32_t line,
                                     const CDocumentText& text, int32_t* lastLine = nullptr);

// The hover text of a source line: the words whose statements run over it, read back, and
// the entry slots of the %ENTRY statement it is part of; empty when it holds neither.
std::string DescribeLine(const CProgramRun& run, int32_t fileIndex, int32_t line,
                         const CDocumentText& text);
