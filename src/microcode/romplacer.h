#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "diagnostics/messages.h"
#include "program/rom.h"

// The co-processor's control store: type, size, banks of 512 words, one location counter
// per bank, and which words are taken by microcode or by entry points. ROM addresses are
// 11 bits: bits 10..9 the bank, bits 8..0 the address within the bank.
class CRomPlacer {
 public:
  // The Place result of a word placed; any other result is the diagnostic of its refusal.
  static constexpr EMessage kPlaced = kMsgNone;

  CRomPlacer();  // VEP1, limit 512, highest bank 0, lowest address 0

  void Initialize();
  void SetType(EVepType type);  // kErrBankNumberRange for a number that is no type
  EVepType Type() const { return type_; }
  bool IsVep1() const { return type_ == EVepType::kVep1; }
  void SetROMSize(uint32_t size);

  void SetOrigin(uint32_t romAddress);  // kErrAddressOutOfRom
  // kErrBankNumberRange, kErrAddressInBankRange
  void SetBankOrigin(uint32_t bank, uint32_t address);
  void SelectBank(uint32_t bank);  // kErrVep1NoBanks, kErrBankNumberRange

  uint32_t CurrentBank() const { return currentBank_; }
  uint32_t HighestBank() const { return highestBank_; }
  uint32_t Limit() const { return limit_; }
  uint32_t LowestAddress() const { return lowest_; }
  uint32_t Counter(uint32_t bank) const { return counters_.at(bank & 3); }

  // Where a label defined now would stand; false when the counter is outside the ROM or
  // has run into the next bank.
  bool LabelLocation(uint32_t& bank, uint32_t& address) const;
  // The location for the next microcode word and a place result. On an entry word the
  // result is kErrMicrocodeOverlapsEntry, and the caller tells the entry table
  // (PlaceMicrocode in microcode/entrypoint.h does both).
  EMessage Place(uint32_t& bank, uint32_t& address);

  // Occupancy: two bits per ROM word, half 0 the even (high) entry half, half 1 the odd.
  bool WordBit(uint32_t romAddress, int half) const;
  bool EntryBit(uint32_t romAddress, int half) const;
  // An entry takes its half in both maps.
  void MarkEntry(uint32_t romAddress, int half);

 private:
  EVepType type_ = EVepType::kVep1;
  std::array<uint32_t, 4> counters_{};
  uint32_t currentBank_ = 0;
  uint32_t limit_ = 512;
  uint32_t highestBank_ = 0;
  uint32_t lowest_ = 0;
  std::vector<uint32_t> wordMap_;
  std::vector<uint32_t> entryMap_;
};
