#include "dis/entrydecoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Name(uint32_t bank, uint32_t address) {
  return "S" + std::to_string(bank) + "_" + std::to_string(address);
}

// Entry words of the pwm example, worked out by hand: 000A000A at 392 (function 1, slots
// 0 and 1) is PRM0 into P, match disabled, start 00A; E80E5010 at 393 holds slot 2 (no
// preload, match disabled, start 00E) and slot 3 (PRM2 into P, start 010).
TEST(EntryDecoder, HalvesOfHandWorkedWords) {
  const CEntryWord first = DecodeEntryWord(0x000A000Au, 392, false, 0, 0, 512);
  ASSERT_TRUE(first.expressible) << first.problem;
  EXPECT_EQ(first.halves[0].slot, 0u);
  EXPECT_EQ(first.halves[1].slot, 1u);
  EXPECT_EQ(EntryHalfText(first.halves[0], Name), "START_ADDRESS 0, S0_10, RAM P <- PRM0, DISABLE_MATCH");

  const CEntryWord second = DecodeEntryWord(0xE80E5010u, 393, false, 0, 0, 512);
  ASSERT_TRUE(second.expressible);
  EXPECT_EQ(EntryHalfText(second.halves[0], Name), "START_ADDRESS 0, S0_14, DISABLE_MATCH");
  EXPECT_EQ(EntryHalfText(second.halves[1], Name), "START_ADDRESS 0, S0_16, RAM P <- PRM2");

  // A start in bank 1, on a ROM of two banks.
  const CEntryWord banked = DecodeEntryWord(0xFA05FA05u, 512 + 400, false, 1, 0, 1024);
  ASSERT_TRUE(banked.expressible);
  EXPECT_EQ(banked.halves[0].bank, 1u);
  EXPECT_EQ(banked.halves[0].address, 5u);
}

TEST(EntryDecoder, HalvesNoDeclarationGives) {
  struct Case {
    uint32_t word;
    uint32_t slot;
    bool vep1;
    uint32_t highestBank;
    uint32_t lowest;
    const char* problem;
  };
  const std::vector<Case> cases = {
      // VEP1 never writes the bank bits: they stay all ones.
      {0xF805F805u, 384, true, 0, 0, "slot 0 (F805): bank bits 0, but VEP1 keeps them 3"},
      // A start in bank 3 of a ROM with one bank.
      {0xFE05FE05u, 384, false, 0, 0, "slot 0 (FE05): start in bank 3, beyond the ROM"},
      // A start below the 256 words of a small VEP1.
      {0xFE10FE10u, 384, true, 0, 256, "slot 0 (FE10): start address 010 lies outside the ROM"},
      {0x000A000Au, 100, false, 0, 0, "outside the entry region"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.problem);
    const CEntryWord decoded = DecodeEntryWord(c.word, c.slot, c.vep1, c.highestBank, c.lowest, 512);
    EXPECT_FALSE(decoded.expressible);
    EXPECT_NE(decoded.problem.find(c.problem), std::string::npos) << decoded.problem;
  }
  // On VEP1 the all-ones bank bits are the only ones a declaration gives.
  EXPECT_TRUE(DecodeEntryWord(0xFE05FE05u, 384, true, 0, 0, 512).expressible);
}

// Slots with the same half-word share a declaration, the widest condition first: twelve
// no-request slots are LSR = 1 (slots 8 to 15) and LSR = 0, M/TSR = 1 (4 to 7).
TEST(EntryDecoder, CoverUsesTheWidestConditions) {
  std::map<uint32_t, CEntryHalf> slots;
  for (uint32_t s = 0; s < 16; ++s) {
    CEntryHalf half;
    half.slot = s;
    half.value = s < 2 ? 0x000A : 0xFE00;
    half.parameter = s < 2 ? 0 : 7;
    half.reg = s < 2 ? 0 : 1;
    half.match = s >= 2;
    half.address = s < 2 ? 10 : 0;
    if (s == 2 || s == 3) half.value = 0xFE01, half.address = 1;
    slots[s] = half;
  }
  std::vector<std::string> texts;
  for (const CEntryDeclaration& d : CoverEntries(0, 3, slots)) {
    texts.push_back(EntryText(d, false, false, Name));
  }
  const std::vector<std::string> expected = {
      "%ENTRY COND HSR1 = 0, HSR0 = 1; FUNCTION = 3; BANK = 0; RAM P <- PRM0; DISABLE_MATCH; "
      "START_ADDRESS S0_10.",
      "%ENTRY COND HSR1 = 1; FUNCTION = 3; BANK = 0; START_ADDRESS S0_1.",
      "%ENTRY COND HSR1 = 0, HSR0 = 0, LSR = 0, M/TSR = 1; FUNCTION = 3; BANK = 0; "
      "START_ADDRESS S0_0.",
      "%ENTRY COND HSR1 = 0, HSR0 = 0, LSR = 1; FUNCTION = 3; BANK = 0; START_ADDRESS S0_0.",
  };
  EXPECT_EQ(texts, expected);
  // VEP1 has no BANK field; a ROM of several banks names the start's bank.
  CEntryDeclaration one = CoverEntries(0, 3, {{2, slots[2]}}).at(0);
  EXPECT_EQ(EntryText(one, true, false, Name),
            "%ENTRY COND HSR1 = 1, HSR0 = 0; FUNCTION = 3; START_ADDRESS S0_1.");
  EXPECT_EQ(EntryText(one, false, true, Name),
            "%ENTRY COND HSR1 = 1, HSR0 = 0; FUNCTION = 3; BANK = 0; START_ADDRESS 0, S0_1.");
}

}  // namespace
