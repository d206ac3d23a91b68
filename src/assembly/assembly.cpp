/*
 * Holds the state of one assembly run, finds microinstructions and entry points by ROM slot, and
 * reports failures that end the run. The two indexes store plain pointers to elements kept
 * elsewhere, so they must be built after those are complete and dropped with them. A caught
 * diagnostic and exhausted memory take separate reporting paths, the second using a stack buffer
 * for its console lines.
 */
#include "assembly/assembly.h"

#include "diagnostics/errorinfo.h"
#include "diagnostics/kavrellexception.h"
#include "diagnostics/messages.h"
#include "diagnostics/report.h"
#include "source/source.h"
#include "program/rom.h"
#include "source/sourcereport.h"

namespace {

size_t RomOf(int32_t bank, int32_t address) {
  return RomAddress(static_cast<uint32_t>(bank), static_cast<uint32_t>(address));
}

}  // namespace

CAssembly::CAssembly(CConsole& console_, const volatile std::sig_atomic_t* runFlag_)
    : source(console_, runFlag_) {
  // Both pointers lead to members of this same object, so a copy would still point into the
  // original.
  source.reservedWords = &keywords;
  source.macros = &symbols;
}

CAssembly::~CAssembly() = default;

void CAssembly::BuildRomIndex() {
  // Full size marks the index as built: words added later stay out until Cleanup empties it.
  if (romIndex.size() == kRomSlots) return;
  romIndex.assign(kRomSlots, nullptr);
  for (const CMicroInstruction& micro : source.programList.AllWords()) {
    // Slots without a word stay null; if two words share a slot, the later one wins.
    romIndex[RomOf(micro.bank, micro.address)] = &micro;
  }
}

void CAssembly::BuildEntryIndex() {
  if (entryIndex.size() == kRomSlots) return;
  entryIndex.assign(kRomSlots, nullptr);
  for (const CEntryPoint& entry : entries.FinalTable()) {
    entryIndex[RomOf(entry.bank, entry.address)] = &entry;
  }
}

void CAssembly::Cleanup() {
  source.sources.clear();
  romIndex.clear();
  entryIndex.clear();
  source.programList.RemoveAll();
  places.clear();
}

void ReportException(CAssembly& assembly, const CKavrellException& diagnostic) {
  // A rejected command line keeps its status.
  if (assembly.status != kExitCommandLine) assembly.status = kExitStopped;
  ReportFatal(assembly.source, diagnostic.Number(), diagnostic.Extra());
  // Both of these already say that the assembly has ended.
  if (diagnostic.Number() != kErrAssemblyStopped &&
      diagnostic.Number() != kErrTerminatedByUser) {
    ReportFatal(assembly.source, kErrAssemblyStopped, "");
  }
}

void WriteFatalLine(CConsole& console, uint32_t number) noexcept {
  char line[128];
  const size_t length = FatalLine(number, line, sizeof line);
  try {
    console.Write(std::string_view(line, length));
  } catch (...) {
  }
}

bool ReportOutOfMemory(CAssembly& assembly) noexcept {
  if (assembly.status != kExitCommandLine) assembly.status = kExitStopped;
  bool recorded = true;
  for (const EMessage number : {kErrOutOfMemory, kErrAssemblyStopped}) {
    WriteFatalLine(assembly.source.console, number);
    const CListPosition record = assembly.source.programList.GetTailPosition();
    // An empty program list has no record to attach to, but both console lines are still
    // attempted.
    if (record == kNoPosition) {
      recorded = false;
      continue;
    }
    // Building the string can itself run out of memory; catching inside the loop still lets the
    // second message be tried.
    try {
      assembly.source.programList.AddErrorAt(record, CErrorInfo{-1, static_cast<int32_t>(number),
                                                         std::string(MessageView(number)), true});
    } catch (...) {
      recorded = false;
    }
  }
  return recorded;
}
