#pragma once

// The assembler as a library: one assembly run in-process, from options and a source name
// to everything the run found, and, as a separate step, the four output files. The command
// line is a thin client of this; so are the tests, the benchmarks, the fuzzers and the
// companion tools. The order of the phases exists here and nowhere else:
//
//   Assemble:      the pass over the source and its includes, then the entry table and
//                  the undefined-label report (also after a fatal stop, while the error
//                  limit allows them), then the ROM and entry indexes.
//   WriteOutputs:  .s19, .sym and .tab when the run found no error (as the options allow),
//                  the old ones deleted when it did; then the listing.
//
// A run never throws: every diagnostic goes to the console, into the program list (where
// the listing shows it) and into Diagnostics().

#include <csignal>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "diagnostics/exitstatus.h"
#include "diagnostics/messages.h"
// The names of the output files, and their deletion before a run writes them.
#include "generators/outputfiles.h"
#include "kavrell/options.h"
// The machine as the tools see it: the word layouts and the entry half-word, the decoder
// that reads a word back, the ROM's banks, sizes and types.
#include "microcode/formatdecoder.h"
#include "microcode/formats.h"
#include "platform/console.h"
#include "platform/interrupt.h"
#include "program/rom.h"
#include "source/filereader.h"
#include "symbols/symbolplace.h"

class CAssembly;
class CParser;

// One diagnostic of the run, in the order the run reported it.
struct CDiagnostic {
  enum class Kind { kError, kWarning, kFatal };
  uint32_t number = 0;
  Kind kind = Kind::kError;
  // Index into Files() of the file whose line holds it, or that the console names for a
  // warning about the entry table as a whole (the main file); -1 for a fatal diagnostic
  // before the first line was read.
  int32_t fileIndex = -1;
  int32_t line = -1;  // 1-based line number in that file; -1 when none (those two cases)
  // The column the listing's caret shows: characters from the start of the line after tab
  // expansion (tab stops every 8), 0-based; -1 when the diagnostic has no column.
  int32_t column = -1;
  // The catalogue text; for fatal diagnostics the whole message as the console showed it.
  std::string text;
  std::string extra;  // the detail after the text (a name), empty when none
};

// One source file read by the run: index 0 is the main file, the others in the order
// %INCLUDE accepted them.
struct CSourceFileInfo {
  std::string nameAsWritten;
  std::string fullPath;
  int32_t parentIndex = -1;  // the including file; -1 for the main file
};

// One physical line read, in reading order (includes where they were included).
struct CSourceLineInfo {
  int32_t fileIndex = -1;
  int32_t line = -1;  // 1-based
  int32_t includeLevel = 0;
  // As written (tabs not expanded), without its line end; valid while the run lives.
  std::string_view text;
};

// One microcode word placed in the ROM, in program order.
struct CPlacedWord {
  uint32_t romAddress = 0;  // bank * 512 + address
  int32_t bank = 0;
  int32_t address = 0;  // within the bank
  uint32_t word = 0;
  int32_t fileIndex = -1;  // the file of the line on which its statement ended
  int32_t firstLine = -1;  // the line on which its statement began; -1 when invalidated
  int32_t lastLine = -1;   // the line on which its statement ended
};

// One 32-bit word of the final entry table.
struct CEntryWordInfo {
  uint32_t romAddress = 0;
  uint32_t word = 0;
  std::string evenName;  // the entries in the even (high) and odd (low) halves
  std::string oddName;
};

// One defined label.
struct CLabelSymbol {
  std::string name;  // as written, without the bank
  int32_t bank = 0;
  int32_t address = 0;  // within the bank
};

struct CMacroSymbol {
  std::string name;
  std::string body;
};

// One entry slot as its %ENTRY declaration filled it, in the order they were declared.
struct CDeclaredEntry {
  uint32_t romAddress = 0;  // of the entry word that holds the slot
  int32_t half = 0;         // 0 the even slot (the word's high half), 1 the odd slot
  uint32_t halfWord = 0;    // as declared; a start label is resolved in EntryWords()
  std::string name;
  // The first slot of a declaration names its statement's first line; the other slots of
  // it have opensDeclaration false. fileIndex and line are -1 when the line is not known.
  bool opensDeclaration = false;
  int32_t fileIndex = -1;
  int32_t line = -1;
  // The slot was declared again by a later %ENTRY, which the table keeps instead.
  bool overlapped = false;
  std::string startLabel;  // as the declaration names it; empty for START_ADDRESS *
};

// A place where the source names something, in reading order (see symbols/symbolplace.h
// for the kinds). A place inside a macro expansion is the place of the call.
struct CSourcePlace {
  using Kind = CSymbolPlace::Kind;
  Kind kind = Kind::kType;
  std::string name;      // labels and macros upper case; include names as written
  int32_t bank = -1;     // labels: defined in, or looked up in first
  int32_t fileIndex = -1;
  int32_t line = -1;     // 1-based
  int32_t column = -1;   // tab-expanded, 0-based, as the listing's caret
  int32_t target = -1;   // includes: index into Files() of the file opened, -1 when none
};

// The ROM as the run's %TYPE set it up, for a picture of it.
struct CRomExtent {
  bool vep1 = false;
  uint32_t lowest = 0;  // the first ROM address the run may fill
  uint32_t limit = 0;   // one past the last
};

class CAssembler {
 public:
  // The console receives the run's reports as they happen; the reader supplies the files
  // (nullptr: the disk); the run stops, as on Ctrl+C, when *runFlag becomes 0.
  explicit CAssembler(CConsole& console, const CFileReader* reader = nullptr,
                      const volatile std::sig_atomic_t* runFlag = &g_kavrellRunFlag);
  ~CAssembler();
  CAssembler(const CAssembler&) = delete;
  CAssembler& operator=(const CAssembler&) = delete;

  // The pass and the checks after it, on the named source (".asc" is not added here).
  // Call once.
  void Assemble(const std::string& sourceName, const CAssemblerOptions& options);

  // Deletes the four outputs of an earlier run, then writes base.s19, base.sym and
  // base.tab (when the run found no error and the options ask for them) and base.lst
  // (unless /NOLIST or no line was read). An old .s19, .sym or .tab that cannot be deleted
  // is kErrCannotWriteFile with its name, and then none of the three is written.
  // Every file appears whole under its name or not at all. `fullBasePath` is the full
  // source path without its extension. Nothing after a run abandoned for want of memory.
  void WriteOutputs(const std::string& fullBasePath);
  // Deletes the outputs of an earlier run as DeleteGeneratedFiles does, before the pass;
  // the old .sym and listing are kept aside (under hidden names) until WriteOutputs has
  // written the new ones over them or deleted them.
  void DeleteEarlierOutputs(const std::string& fullBasePath);

  // Reports a fatal diagnostic that arose outside the run (the command line): the console
  // message, "Assembly stopped" after it, and kExitStopped unless the command line was
  // rejected (kExitCommandLine). kErrOutOfMemory is reported once, without allocating,
  // after the run's memory reserve has been given up.
  void ReportFatal(uint32_t number, const std::string& extra);

  // The command line's exit status (diagnostics/exitstatus.h).
  EExitStatus Status() const;
  void SetStatus(EExitStatus status);
  // Errors counted by the pass and the checks after it.
  int32_t ErrorCount() const { return errorTotal_; }
  // The number of the fatal diagnostic that ended the run, 0 when none did.
  uint32_t FatalNumber() const { return fatal_; }
  bool PassComplete() const { return passComplete_; }

  std::vector<CDiagnostic> Diagnostics() const;
  std::vector<CSourceFileInfo> Files() const;
  std::vector<CSourceLineInfo> Lines() const;
  std::vector<CPlacedWord> Words() const;
  std::vector<CEntryWordInfo> EntryWords() const;
  std::vector<CLabelSymbol> Labels() const;  // in the order the tables list them
  std::vector<CMacroSymbol> Macros() const;
  std::vector<CSourcePlace> Places() const;
  std::vector<CDeclaredEntry> DeclaredEntries() const;
  // The type %TYPE named (VEP1 until it is read).
  EVepType VepType() const;
  // Every reserved word of the language, in the order of their token codes.
  static std::vector<std::string_view> ReservedWords();
  // The entry conditions: each condition key (six hexadecimal digits HSR1 HSR0 LSR M/TSR
  // PIN FLAG0, each 0, 1 or 2 for don't care) with the mask of the entry slots it covers.
  static std::vector<std::pair<uint32_t, uint16_t>> EntryConditions();
  CRomExtent Rom() const;

  // For tests, benchmarks and fuzzers only, which look inside a run: the run's whole
  // model, and the parser of the pass (nullptr before Assemble or when it could not be
  // made). The tools read the views above.
  const CAssembly& Context() const { return *assembly_; }
  CAssembly& Context() { return *assembly_; }
  const CParser* Parser() const { return parser_.get(); }

 private:
  enum class Ended { kNormally, kReported, kAbandoned };
  template <typename Step>
  Ended Guard(Step&& step, bool releaseFirst);
  void AssembleSteps(const std::string& sourceName, const CAssemblerOptions& options);
  void WriteOutputSteps(const std::string& fullBasePath);
  void RunChecks(bool report);
  // Deletes the parser, the source records and the program list.
  void Cleanup();
  void Abandon(EMessage number);
  void ReportOutOfMemory() noexcept;

  std::unique_ptr<CAssembly> assembly_;
  // Memory held back from the start of the run and given up when an allocation fails,
  // so that what follows the report (the clean-up, the caller) finds some room.
  std::unique_ptr<char[]> memoryReserve_;
  std::unique_ptr<CParser> parser_;  // the pass; it refers to the assembly
  CAssemblerOptions options_;
  int32_t errorTotal_ = 0;
  uint32_t fatal_ = 0;
  bool fatalRecorded_ = false;
  std::string fatalExtra_;
  bool passComplete_ = false;
  bool abandoned_ = false;
  bool outOfMemoryReported_ = false;
  CEarlierOutputs earlier_;
};
