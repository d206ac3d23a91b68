#pragma once

#include <csignal>
#include <cstdint>
#include <memory>
#include <vector>

#include "lexer/keywordtable.h"
#include "microcode/entrypoint.h"
#include "microcode/formatpacker.h"
#include "microcode/memoryallocator.h"
#include "microcode/microinstruction.h"
#include "platform/console.h"
#include "platform/paths.h"
#include "platform/interrupt.h"
#include "source/filereader.h"
#include "symbols/innerformat.h"
#include "symbols/symbolplace.h"
#include "symbols/symboltable.h"

class CSource;
class CParser;

// Everything one assembly run works on. The driver creates one per run; every subsystem
// is handed it (or the parts it needs). Nothing here is process-wide, so tests,
// benchmarks and fuzzers can run many assemblies in one process.
class CAssembly {
 public:
  static constexpr size_t kRomSlots = 2048;  // four banks of 512 words

  explicit CAssembly(CConsole& console,
                     const volatile std::sig_atomic_t* runFlag = &g_kavrellRunFlag);
  ~CAssembly();
  CAssembly(const CAssembly&) = delete;
  CAssembly& operator=(const CAssembly&) = delete;

  bool Interrupted() const { return *runFlag == 0; }
  // The full path of a source or include name, against the working directory of the run.
  std::string FullPathOf(const std::string& name) const {
    return FullPath(name, workingDirectory);
  }

  // Fills the ROM index (slot = bank * 512 + address) from the program list, once.
  void BuildRomIndex();
  // Fills the entry index from the final entry table, once.
  void BuildEntryIndex();
  // Deletes the parser, the source records and the program list.
  void Cleanup();

  CConsole& console;
  const volatile std::sig_atomic_t* runFlag;
  // Where source and include files are read from; the disk unless the caller sets another.
  const CFileReader* reader = &diskReader;
  // Relative source and include names are taken against this absolute directory; empty
  // means the process's current directory.
  std::string workingDirectory;
  CDiskReader diskReader;

  CInnerFormatList programList;
  std::vector<std::unique_ptr<CSource>> sources;  // index 0 is the main file
  CSymbolTable symbols{*this};
  // Where the source names labels, macros, entries and includes, in reading order.
  CSymbolPlaceList places;
  CKeywordTable keywords;
  CMemoryAllocator allocator;
  CFormatPacker packer{*this};
  std::vector<const CMicroInstruction*> romIndex;
  std::vector<const CEntryPoint*> entryIndex;
  std::unique_ptr<CParser> parser;
  // The assembly status, which becomes the exit status.
  int32_t status = 0;
};
