#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Entry words read back into %ENTRY declarations.
//
// An entry word at ROM address bank * 512 + 384 + function * 8 + k holds slots 2k (high
// half) and 2k + 1 (low half) of that function in that bank. A half-word is preload
// parameter (bits 15..13), match enable (12), preload register (11), bank (10..9) and
// start address (8..0). A declaration starts from FE00: RAM r <- PRMn writes the preload
// fields, DISABLE_MATCH clears bit 12, and the start label writes the address and, on
// VEP2 and VEP3, the label's bank; VEP1 keeps its bank bits all ones. So a half-word
// whose bank bits no label can write, or whose start lies outside the ROM, has no
// declaration.

struct CEntryHalf {
  uint32_t slot = 0;       // 0 to 15
  uint32_t value = 0;      // the 16-bit half-word
  uint32_t parameter = 7;  // preload PRMn
  uint32_t reg = 1;        // 0 P, 1 DIOB
  bool match = true;
  uint32_t bank = 0;       // of the start address
  uint32_t address = 0;    // within that bank
};

struct CEntryWord {
  bool expressible = false;
  std::string problem;
  std::array<CEntryHalf, 2> halves{};
};

// romSlot: bank * 512 + address of the word. lowest and limit: the usable ROM addresses.
CEntryWord DecodeEntryWord(uint32_t word, uint32_t romSlot, bool vep1, uint32_t highestBank,
                           uint32_t lowest, uint32_t limit);

// One %ENTRY: a condition key of the entry-condition map and the half-word its slots get.
struct CEntryDeclaration {
  uint32_t bank = 0;
  uint32_t function = 0;
  uint32_t key = 0;
  CEntryHalf half;
};

// Declarations that give exactly these slots (slot -> half) of one function in one bank:
// slots with the same half-word share a declaration whose condition covers them, the
// widest conditions first.
std::vector<CEntryDeclaration> CoverEntries(uint32_t bank, uint32_t function,
                                            const std::map<uint32_t, CEntryHalf>& slots);

using CPlaceNamer = std::function<std::string(uint32_t bank, uint32_t address)>;

// The declaration's text. multiBank: the ROM has more than one bank, so the start
// address names its bank.
std::string EntryText(const CEntryDeclaration& declaration, bool vep1, bool multiBank,
                      const CPlaceNamer& name);

// One half as the listing shows it: the fields the declaration would set.
std::string EntryHalfText(const CEntryHalf& half, const CPlaceNamer& name);
