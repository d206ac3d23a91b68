#include "microcode/romplacer.h"

#include "diagnostics/kavrellexception.h"
#include "program/rom.h"

namespace {

// Sixteen ROM words per 32-bit cell, two bits each; 128 cells cover the largest ROM
// (four banks). The maps always hold all of them, so a query for any ROM address stays
// inside the map whatever the size chosen.
constexpr uint32_t kWordsPerCell = 16;
constexpr size_t kCells = 128;

size_t CellOf(uint32_t romAddress) { return (romAddress / kWordsPerCell) % kCells; }

// Bit of the word's pair for one half: the even (first) half is the low bit.
uint32_t HalfBit(uint32_t romAddress, int half) {
  return 1u << (2 * (romAddress % kWordsPerCell) + (half & 1));
}

uint32_t PairBits(uint32_t romAddress) { return 3u << (2 * (romAddress % kWordsPerCell)); }

}  // namespace

CRomPlacer::CRomPlacer()
    : wordMap_(kCells, 0), entryMap_(kCells, 0) {}

void CRomPlacer::Initialize() {
  wordMap_.assign(kCells, 0);
  entryMap_.assign(kCells, 0);
}

void CRomPlacer::SetType(EVepType type) {
  if (!IsVepType(static_cast<int32_t>(type))) Raise(kErrBankNumberRange, false);
  type_ = type;
}

void CRomPlacer::SetROMSize(uint32_t size) {
  const CRomGeometry rom = RomGeometry(size);
  // The grammar admits only the sizes of the types; anything else is a broken caller.
  if (rom.banks == 0) Raise(kErrUnexpected, true);
  highestBank_ = rom.banks - 1;
  for (uint32_t b = 0; b <= highestBank_; ++b) counters_[b] = b * kBankWords;
  lowest_ = rom.lowest;
  limit_ = rom.limit;
  counters_[0] = lowest_;
  Initialize();
}

void CRomPlacer::SetOrigin(uint32_t romAddress) {
  if (romAddress < lowest_ || romAddress > limit_ - 1) Raise(kErrAddressOutOfRom, false);
  currentBank_ = IsVep1() ? 0 : BankOfRom(romAddress);
  counters_[currentBank_] = romAddress;
}

void CRomPlacer::SetBankOrigin(uint32_t bank, uint32_t address) {
  if (bank > highestBank_) Raise(kErrBankNumberRange, false);
  const bool outsideRom = address < lowest_ || address > limit_ - 1;
  if (outsideRom && address >= limit_ / (highestBank_ + 1)) Raise(kErrAddressInBankRange, false);
  currentBank_ = bank;
  counters_[bank] = bank * kBankWords + address % kBankWords;
}

void CRomPlacer::SelectBank(uint32_t bank) {
  if (IsVep1()) Raise(kErrVep1NoBanks, false);
  if (bank > highestBank_) Raise(kErrBankNumberRange, false);
  currentBank_ = bank;
}

bool CRomPlacer::LabelLocation(uint32_t& bank, uint32_t& address) const {
  const uint32_t c = counters_[currentBank_];
  if (c < lowest_ || c > limit_ - 1 || BankOfRom(c) != currentBank_) return false;
  bank = currentBank_;
  address = c % kBankWords;
  return true;
}

EMessage CRomPlacer::Place(uint32_t& bank, uint32_t& address) {
  uint32_t& counter = counters_[currentBank_];
  const uint32_t c = counter;
  // A refused word still takes its counter position, so the words after it keep the
  // addresses the programmer counted on.
  ++counter;
  if (c > limit_ - 1 || c < lowest_) {
    bank = BankOfRom(c);
    address = c % kBankWords;
    return kErrMicrocodeExceedsRom;
  }
  if (BankOfRom(c) != currentBank_) {
    bank = BankOfRom(c);
    address = c % kBankWords;
    return kErrMicrocodeExceedsBank;
  }
  bank = currentBank_;
  address = c % kBankWords;
  uint32_t& words = wordMap_[CellOf(c)];
  const uint32_t pair = PairBits(c);
  if (entryMap_[CellOf(c)] & pair) {
    words |= pair;
    return kErrMicrocodeOverlapsEntry;
  }
  if (words & pair) return kErrAddressOccupiedByMicrocode;
  words |= pair;
  return kPlaced;
}

bool CRomPlacer::WordBit(uint32_t romAddress, int half) const {
  return (wordMap_[CellOf(romAddress)] & HalfBit(romAddress, half)) != 0;
}

bool CRomPlacer::EntryBit(uint32_t romAddress, int half) const {
  return (entryMap_[CellOf(romAddress)] & HalfBit(romAddress, half)) != 0;
}

void CRomPlacer::MarkEntry(uint32_t romAddress, int half) {
  const uint32_t bit = HalfBit(romAddress, half);
  wordMap_[CellOf(romAddress)] |= bit;
  entryMap_[CellOf(romAddress)] |= bit;
}
