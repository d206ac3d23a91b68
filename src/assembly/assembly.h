#pragma once

#include <csignal>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/exitstatus.h"
#include "lexer/keywordtable.h"
#include "microcode/entrypoint.h"
#include "microcode/formatpacker.h"
#include "microcode/romplacer.h"
#include "platform/console.h"
#include "platform/interrupt.h"
#include "program/microinstruction.h"
#include "program/rom.h"
#include "source/sourcecontext.h"
#include "symbols/symbolplace.h"
#include "symbols/symboltable.h"

class CKavrellException;

// Everything one assembly run works on: the source context it holds (files, source table,
// program list, console, run flag) and the models the pass fills, the keyword table, the
// symbol table, the ROM allocator and the word packer. The assembly API creates one per run; the
// parser and the generators are handed it, the layers below only their own parts. Nothing
// here is process-wide, so tests, benchmarks and fuzzers can run many assemblies in one
// process.
class CAssembly {
 public:
  static constexpr size_t kRomSlots = kRomWords;

  explicit CAssembly(CConsole& console,
                     const volatile std::sig_atomic_t* runFlag = &g_kavrellRunFlag);
  ~CAssembly();
  CAssembly(const CAssembly&) = delete;
  CAssembly& operator=(const CAssembly&) = delete;

  // Fills the ROM index (slot = ROM address) from the program list, once.
  void BuildRomIndex();
  // Fills the entry index from the final entry table, once.
  void BuildEntryIndex();
  // Deletes the source records, the indexes and the program list.
  void Cleanup();

  // What reading the source works on; the layers below the assembly are handed this.
  CSourceContext source;
  CSymbolTable symbols{source};
  // Where the source names labels, macros, entries and includes, in reading order.
  CSymbolPlaceList places;
  // Places are recorded only for the tools that read them back; a million labels would
  // otherwise cost a million places nobody asks for.
  bool recordPlaces = true;
  CKeywordTable keywords;
  CRomPlacer allocator;
  CEntryTable entries{allocator};
  CFormatPacker packer{source.programList, allocator, entries};
  std::vector<const CMicroInstruction*> romIndex;
  std::vector<const CEntryPoint*> entryIndex;
  // The assembly status, which becomes the exit status.
  EExitStatus status = kExitAssembled;
};

// The handling of a fatal diagnostic that ended the run or arose around it: kExitStopped
// (unless the command line was rejected), the message, then "Assembly stopped" unless it
// is kErrAssemblyStopped or kErrTerminatedByUser, which say so themselves.
void ReportException(CAssembly& assembly, const CKavrellException& diagnostic);

// The handling of kErrOutOfMemory, with the console lines, status and
// records that ReportException gives it, made without memory of its own: when memory is
// exhausted, building the message would fail again. The records for the listing are
// attached only where memory allows; returns whether both were.
bool ReportOutOfMemory(CAssembly& assembly) noexcept;
// Writes the console line of a fatal diagnostic without extra text, without allocating.
// A console that fails (one that needs memory to keep the text) loses the line.
void WriteFatalLine(CConsole& console, uint32_t number) noexcept;
