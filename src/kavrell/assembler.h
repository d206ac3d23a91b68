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
#include <vector>

#include "diagnostics/messages.h"
#include "platform/console.h"
#include "platform/interrupt.h"
#include "source/filereader.h"
#include "symbols/symbolplace.h"

class CAssembly;
class CParser;

// The options of one run, as the command line sets them.
struct CAssemblerOptions {
  bool noSrec = false;
  bool noList = false;
  bool noTables = false;
  bool halt = false;  // stop at the first error
  uint32_t srecWidth = 66;
  uint32_t srecType = 1;
  uint32_t srecBase = 0;
  uint32_t pageLength = 58;
  uint32_t maxErrors = 100;
  // Record where the source names labels, macros, entries and includes, for Places().
  bool places = true;
  // Relative source and include names are looked up against this absolute directory, as
  // the command line looks them up against its current directory; empty: the current one.
  std::string workingDirectory;
};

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
  // is 210 "Can not write file" with its name, and then none of the three is written.
  // Every file appears whole under its name or not at all. `fullBasePath` is the full
  // source path without its extension. Nothing after a run abandoned for want of memory.
  void WriteOutputs(const std::string& fullBasePath);

  // Reports a fatal diagnostic that arose outside the run (the command line): the console
  // message, "Assembly stopped" after it, and status 3 unless the status is 1. 202
  // "Insufficient system memory" is reported once, without allocating, after the run's
  // memory reserve has been given up.
  void ReportFatal(uint32_t number, const std::string& extra);

  // 0 assembled without errors, 1 command line rejected, 3 stopped by a diagnostic or
  // another failure, 5 assembled with errors. The command line's exit status.
  int32_t Status() const;
  void SetStatus(int32_t status);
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
  CRomExtent Rom() const;

  // The run's whole model, for the toolchain's own tools and tests.
  const CAssembly& Context() const { return *assembly_; }
  CAssembly& Context() { return *assembly_; }
  // The parser of the pass, nullptr before Assemble or when it could not be made.
  const CParser* Parser() const { return parser_.get(); }

 private:
  enum class Ended { kNormally, kReported, kAbandoned };
  template <typename Step>
  Ended Guard(Step&& step, bool releaseFirst);
  void AssembleSteps(const std::string& sourceName, const CAssemblerOptions& options);
  void WriteOutputSteps(const std::string& fullBasePath);
  void RunChecks(int report);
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
};

// The output files of a run by the catalogue texts of their extensions, in the order they
// are deleted. A source may not carry one of these extensions.
inline constexpr EMessage kOutputExtensions[] = {kMsgExtS19, kMsgExtSym, kMsgExtTab,
                                                 kMsgExtLst};

// The name of one output file: base + "." + the extension of its catalogue text.
std::string OutputName(const std::string& base, uint32_t extension);

// Deletes the four outputs like DeleteGeneratedFiles, and returns the name of the first
// .s19, .sym or .tab that could not be deleted and is still there; empty when none is.
std::string RemoveGeneratedFiles(const std::string& base);

// Deletes base.s19, base.sym, base.tab and base.lst, ignoring failures; nothing when the
// base is empty. Old outputs of a source never survive a run that got past its name.
void DeleteGeneratedFiles(const std::string& base);
