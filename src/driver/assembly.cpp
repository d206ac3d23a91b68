/*
 * Builds the ROM and entry lookup tables on first demand, as pointers to records held elsewhere,
 * and empties them together with those of the run.
 */
#include "driver/assembly.h"

#include "parser/parser.h"
#include "source/source.h"

CAssembly::CAssembly(CConsole& console_, const volatile std::sig_atomic_t* runFlag_)
    : console(console_), runFlag(runFlag_) {}

CAssembly::~CAssembly() = default;

void CAssembly::BuildRomIndex() {
  if (romIndex.size() == kRomSlots) return;
  romIndex.assign(kRomSlots, nullptr);
  for (const CInnerFormat& line : programList) {
    for (const CMicroInstruction& micro : line.micros) {
      // Bank 2, address 5 gives slot 1029; the masks keep slots below 2048, and a later word
      // replaces an earlier one.
      romIndex[static_cast<size_t>((micro.bank & 3) * 512 + (micro.address & 511))] = &micro;
    }
  }
}

void CAssembly::BuildEntryIndex() {
  if (entryIndex.size() == kRomSlots) return;
  entryIndex.assign(kRomSlots, nullptr);
  for (const CEntryPoint& entry : allocator.Entries().FinalTable()) {
    entryIndex[static_cast<size_t>((entry.bank & 3) * 512 + (entry.address & 511))] = &entry;
  }
}

void CAssembly::Cleanup() {
  parser.reset();
  sources.clear();
  romIndex.clear();
  entryIndex.clear();
  programList.RemoveAll();
  places.clear();
}
