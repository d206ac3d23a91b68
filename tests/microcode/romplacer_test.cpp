/*
 * Checks how CRomPlacer hands out ROM addresses and notices words that overlap or fall outside the
 * ROM. There is one counter per bank of 512 words, and addresses are absolute until Place splits
 * them into a bank and an address within it. SetType comes before SetROMSize, which sets the
 * limits and clears the occupancy maps. Place reports trouble as a result code and still moves on,
 * while the set-up calls raise a diagnostic that SetUpRaises turns into a number. Two maps record
 * the halves of each word: one for anything placed, one for declared entries alone.
 */
#include "microcode/romplacer.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "diagnostics/kavrellexception.h"
#include "microcode/packer_fixture.h"

namespace {

constexpr EVepType kVep1 = EVepType::kVep1;
constexpr EVepType kVep2 = EVepType::kVep2;
constexpr EVepType kVep3 = EVepType::kVep3;

// The message a set-up operation raises, or 0.
uint32_t SetUpRaises(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const CKavrellException& diagnostic) {
    // A fatal diagnostic fails the test even if its number matches, so the unknown ROM size test
    // has to catch its own.
    EXPECT_FALSE(diagnostic.IsFatal());
    return diagnostic.Number();
  }
  return 0;
}

TEST(MemoryAllocator, StartsAsASingleBankVep1BeforeTheTypeIsKnown) {
  CRomPlacer allocator;
  EXPECT_TRUE(allocator.IsVep1());
  EXPECT_EQ(512u, allocator.Limit());
  EXPECT_EQ(0u, allocator.LowestAddress());
  EXPECT_EQ(0u, allocator.HighestBank());
  // Starts at 9 so that the zeros checked below must come from the allocator.
  uint32_t bank = 9;
  uint32_t address = 9;
  EXPECT_EQ(0u, PlaceOne(allocator, &bank, &address));
  EXPECT_EQ(0u, bank);
  EXPECT_EQ(0u, address);
}

TEST(MemoryAllocator, SizesGiveBanksLimitAndCounters) {
  struct Case {
    EVepType type;
    uint32_t size;
    uint32_t highestBank;
    uint32_t limit;
    uint32_t lowest;
    uint32_t firstCounter;
  };
  // The number of banks is the size divided by 512, so 1536 gives banks 0 to 2. The 256-word ROM
  // is the exception: it occupies the upper half of bank 0, so its limit stays 512 and both its
  // lowest address and its counter start at 256.
  const Case cases[] = {
      {kVep1, 256, 0, 512, 256, 256}, {kVep1, 512, 0, 512, 0, 0},
      {kVep2, 512, 0, 512, 0, 0},     {kVep2, 1024, 1, 1024, 0, 0},
      {kVep3, 1536, 2, 1536, 0, 0},   {kVep3, 2048, 3, 2048, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    CRomPlacer allocator;
    allocator.SetType(c.type);
    allocator.SetROMSize(c.size);
    EXPECT_EQ(c.highestBank, allocator.HighestBank());
    EXPECT_EQ(c.limit, allocator.Limit());
    EXPECT_EQ(c.lowest, allocator.LowestAddress());
    EXPECT_EQ(c.firstCounter, allocator.Counter(0));
    for (uint32_t b = 1; b <= c.highestBank; ++b) EXPECT_EQ(b * 512, allocator.Counter(b));
  }
}

TEST(MemoryAllocator, SmallVep1RomRunsFrom256AndOverflowsAfter256Words) {
  CRomPlacer allocator;
  allocator.SetType(kVep1);
  allocator.SetROMSize(256);
  uint32_t bank = 0;
  uint32_t address = 0;
  ASSERT_EQ(0u, PlaceOne(allocator, &bank, &address));
  EXPECT_EQ(256u, address);
  for (int i = 1; i < 256; ++i) ASSERT_EQ(0u, PlaceOne(allocator)) << i;
  // Addresses 256 to 511 are used up and the counter stands at 512, which splits into bank 1,
  // address 0, although this ROM has no such bank.
  EXPECT_EQ(97u, PlaceOne(allocator, &bank, &address));
  // The word is reported where the counter points, bank bits included.
  EXPECT_EQ(1u, bank);
  EXPECT_EQ(0u, address);
  // The refused word advanced the counter too, from 512 to 513.
  EXPECT_EQ(513u, allocator.Counter(0));
}

TEST(MemoryAllocator, RunningPastTheEndOfABankGives129AndKeepsCounting) {
  CRomPlacer allocator;
  allocator.SetType(kVep2);
  allocator.SetROMSize(1024);
  for (int i = 0; i < 512; ++i) ASSERT_EQ(0u, PlaceOne(allocator)) << i;
  uint32_t bank = 0;
  uint32_t address = 0;
  // The ROM goes on after address 511, but a bank may not run into the next one, so the code is
  // 129 and not the 97 given at the end of the ROM.
  EXPECT_EQ(129u, PlaceOne(allocator, &bank, &address));
  EXPECT_EQ(1u, bank);
  EXPECT_EQ(0u, address);
  // The current bank stays 0 although its counter now points into bank 1; only an origin or a bank
  // selection changes it.
  EXPECT_EQ(0u, allocator.CurrentBank());
  EXPECT_EQ(129u, PlaceOne(allocator));
  EXPECT_EQ(514u, allocator.Counter(0));
  uint32_t labelBank = 0;
  uint32_t labelAddress = 0;
  EXPECT_FALSE(allocator.LabelLocation(labelBank, labelAddress));
  // The refused words took no room in bank 1: %ORG 1, 0 starts it afresh.
  allocator.SetBankOrigin(1, 0);
  EXPECT_EQ(0u, PlaceOne(allocator, &bank, &address));
  EXPECT_EQ(1u, bank);
  EXPECT_EQ(0u, address);
}

TEST(MemoryAllocator, OriginAtTheLastWordLeavesRoomForOne) {
  CRomPlacer allocator;
  allocator.SetType(kVep1);
  allocator.SetROMSize(512);
  allocator.SetOrigin(511);
  EXPECT_EQ(0u, PlaceOne(allocator));
  // The same overrun gives 97 here because 512 is also the end of the ROM.
  EXPECT_EQ(97u, PlaceOne(allocator));
}

TEST(MemoryAllocator, ASecondPassOverTheSameWordsGives98ForEachWord) {
  CRomPlacer allocator;
  allocator.SetType(kVep2);
  allocator.SetROMSize(512);
  for (int pass = 0; pass < 2; ++pass) {
    allocator.SetOrigin(0);
    for (uint32_t i = 0; i < 20; ++i) {
      uint32_t bank = 0;
      uint32_t address = 0;
      // An overlapping word still gets its address and moves the counter, so every one of the 20
      // words is reported and not just the first.
      EXPECT_EQ(pass == 0 ? 0u : 98u, PlaceOne(allocator, &bank, &address)) << i;
      EXPECT_EQ(i, address);
    }
  }
  // Words after the overlap are free again.
  EXPECT_EQ(0u, PlaceOne(allocator));
}

TEST(MemoryAllocator, MicrocodeOnADeclaredEntryHalfGives99) {
  for (int half : {0, 1}) {
    SCOPED_TRACE(half);
    MicrocodeBench bench(kVep2, 1024);
    CRomPlacer& allocator = bench.Allocator();
    allocator.MarkEntry(512 + 384, half);
    // One word before the entry, so the first placement is clean and the second lands on 896, that
    // is bank 1, address 384.
    allocator.SetOrigin(512 + 383);
    EXPECT_EQ(0u, PlaceOne(allocator));
    uint32_t bank = 0;
    uint32_t address = 0;
    EXPECT_EQ(99u, PlaceOne(allocator, &bank, &address));
    EXPECT_EQ(1u, bank);
    EXPECT_EQ(384u, address);
    // The clash marks both halves as taken, including the one that had no entry.
    EXPECT_TRUE(allocator.WordBit(512 + 384, 0));
    EXPECT_TRUE(allocator.WordBit(512 + 384, 1));
    // The same word again still meets the entry first.
    allocator.SetOrigin(512 + 384);
    // Both 98 and 99 would fit now, since the word was taken by microcode as well; the entry
    // result has priority. The origin had to be set again because the clash moved the counter on.
    EXPECT_EQ(99u, PlaceOne(allocator));
  }
}

TEST(MemoryAllocator, MicrocodeOnADeclaredEntryLeavesThatEntryOut) {
  MicrocodeBench bench(kVep2, 1024);
  CRomPlacer& allocator = bench.Allocator();
  CEntryTable& entries = bench.assembly.entries;
  // HSR1 = 0, HSR0 = 1, PIN = X: slots 0 and 1 of function 0, both halves of word 384.
  entries.SetCondition(0x012222);
  entries.SetStart(-1, "", 0, kNoPosition);
  entries.SetFunction(0);
  entries.CloseEntry(false);
  // And one slot of function 1 on a word the microcode will not touch.
  entries.SetCondition(0x102222);
  entries.SetStart(-1, "", 0, kNoPosition);
  entries.SetFunction(1);
  entries.CloseEntry(false);
  ASSERT_EQ(3u, entries.DeclaredEntries().size());

  allocator.SetOrigin(384);
  uint32_t bank = 0, address = 0;
  // PlaceMicrocode is used instead of Place because it also receives the entry table and can mark
  // the entries that were hit.
  EXPECT_EQ(99u, PlaceMicrocode(allocator, entries, bank, address));
  for (const CEntryPoint& entry : entries.DeclaredEntries()) {
    SCOPED_TRACE(entry.address);
    // Both entries on word 384 must be marked, and the one of function 1 must stay unmarked.
    EXPECT_EQ(entry.address == 384, entry.overlapped);
  }
}

TEST(MemoryAllocator, OccupancyKeepsTheTwoHalvesOfAWordApart) {
  CRomPlacer allocator;
  allocator.SetType(kVep3);
  allocator.SetROMSize(2048);
  // One half of one word, high in the last bank. The checks that follow look at the other half,
  // the next word and the same address one bank lower, so a slip in the index would show.
  allocator.MarkEntry(3 * 512 + 400, 1);
  EXPECT_TRUE(allocator.EntryBit(3 * 512 + 400, 1));
  EXPECT_TRUE(allocator.WordBit(3 * 512 + 400, 1));
  EXPECT_FALSE(allocator.EntryBit(3 * 512 + 400, 0));
  EXPECT_FALSE(allocator.WordBit(3 * 512 + 400, 0));
  EXPECT_FALSE(allocator.EntryBit(3 * 512 + 401, 1));
  EXPECT_FALSE(allocator.EntryBit(2 * 512 + 400, 1));
  // Microcode takes both halves of its word in the word map only.
  allocator.SetOrigin(15);
  ASSERT_EQ(0u, PlaceOne(allocator));
  EXPECT_TRUE(allocator.WordBit(15, 0));
  EXPECT_TRUE(allocator.WordBit(15, 1));
  EXPECT_FALSE(allocator.EntryBit(15, 0));
  // These are the halves next to word 15 on either side.
  EXPECT_FALSE(allocator.WordBit(16, 0));
  EXPECT_FALSE(allocator.WordBit(14, 1));
}

TEST(MemoryAllocator, SettingTheSizeAgainClearsTheMaps) {
  CRomPlacer allocator;
  allocator.SetType(kVep2);
  allocator.SetROMSize(512);
  ASSERT_EQ(0u, PlaceOne(allocator));
  allocator.MarkEntry(400, 0);
  // Both maps are checked afterwards, since word 0 was taken by microcode and word 400 by an
  // entry.
  allocator.SetROMSize(1024);
  EXPECT_FALSE(allocator.WordBit(0, 0));
  EXPECT_FALSE(allocator.EntryBit(400, 0));
  EXPECT_EQ(0u, PlaceOne(allocator));
}

TEST(MemoryAllocator, OriginsAndBanksMoveTheCounters) {
  CRomPlacer allocator;
  allocator.SetType(kVep3);
  allocator.SetROMSize(2048);
  uint32_t bank = 0;
  uint32_t address = 0;

  allocator.SetOrigin(700);
  EXPECT_EQ(1u, allocator.CurrentBank());
  ASSERT_EQ(0u, PlaceOne(allocator, &bank, &address));
  EXPECT_EQ(1u, bank);
  // 700 is 512 + 188, so an absolute origin also selects the bank it falls in.
  EXPECT_EQ(188u, address);

  // Here the address counts from the start of the bank, and the call makes bank 2 current as well.
  allocator.SetBankOrigin(2, 5);
  EXPECT_EQ(2u * 512 + 5, allocator.Counter(2));
  ASSERT_TRUE(allocator.LabelLocation(bank, address));
  EXPECT_EQ(2u, bank);
  EXPECT_EQ(5u, address);

  // Selecting a bank resumes it where it stood.
  allocator.SelectBank(1);
  ASSERT_EQ(0u, PlaceOne(allocator, &bank, &address));
  EXPECT_EQ(1u, bank);
  // Bank 1 was left at 701 after its one word, and the work in bank 2 did not disturb it.
  EXPECT_EQ(189u, address);
  allocator.SelectBank(0);
  ASSERT_TRUE(allocator.LabelLocation(bank, address));
  EXPECT_EQ(0u, bank);
  EXPECT_EQ(0u, address);
}

TEST(MemoryAllocator, LabelLocationFailsOutsideTheRom) {
  CRomPlacer allocator;
  allocator.SetType(kVep1);
  allocator.SetROMSize(256);
  uint32_t bank = 7;
  uint32_t address = 7;
  ASSERT_TRUE(allocator.LabelLocation(bank, address));
  EXPECT_EQ(0u, bank);
  EXPECT_EQ(256u, address);
  allocator.SetOrigin(511);
  ASSERT_EQ(0u, PlaceOne(allocator));
  // The counter is at 512, the limit, so a label here would name a word that does not exist.
  EXPECT_FALSE(allocator.LabelLocation(bank, address));
  EXPECT_EQ(512u, allocator.Counter(0)) << "asking moves nothing";
}

TEST(MemoryAllocator, SetUpChecksRaiseTheirMessages) {
  struct Case {
    const char* name;
    EVepType type;
    uint32_t size;
    std::function<void(CRomPlacer&)> operation;
    uint32_t message;
  };
  // Absolute origins outside the lowest address and the limit give 310, and an address above 511
  // within a bank gives 309. A missing bank shares 134 with a bad type number, while selecting any
  // bank on VEP1, even bank 0, gives 148.
  const Case cases[] = {
      {"type number 4", kVep2, 1024,
       [](CRomPlacer& a) { a.SetType(static_cast<EVepType>(4)); }, 134},
      {"type number 0", kVep2, 1024,
       [](CRomPlacer& a) { a.SetType(static_cast<EVepType>(0)); }, 134},
      {"origin below the small ROM", kVep1, 256, [](CRomPlacer& a) { a.SetOrigin(255); },
       310},
      {"origin at the small ROM's start", kVep1, 256,
       [](CRomPlacer& a) { a.SetOrigin(256); }, 0},
      {"origin at the limit", kVep2, 1024, [](CRomPlacer& a) { a.SetOrigin(1024); },
       310},
      {"origin at the last word", kVep2, 1024, [](CRomPlacer& a) { a.SetOrigin(1023); },
       0},
      {"bank above the highest", kVep2, 1024,
       [](CRomPlacer& a) { a.SetBankOrigin(2, 0); }, 134},
      {"bank address beyond one bank", kVep2, 512,
       [](CRomPlacer& a) { a.SetBankOrigin(0, 600); }, 309},
      {"bank address 511", kVep2, 512, [](CRomPlacer& a) { a.SetBankOrigin(0, 511); },
       0},
      {"select a bank on VEP1", kVep1, 512, [](CRomPlacer& a) { a.SelectBank(0); }, 148},
      {"select a missing bank", kVep3, 1536, [](CRomPlacer& a) { a.SelectBank(3); },
       134},
      {"select the highest bank", kVep3, 1536, [](CRomPlacer& a) { a.SelectBank(2); },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CRomPlacer allocator;
    allocator.SetType(c.type);
    allocator.SetROMSize(c.size);
    // The type and size are set outside SetUpRaises, so the number can only come from the
    // operation under test.
    EXPECT_EQ(c.message, SetUpRaises([&] { c.operation(allocator); }));
  }
}

TEST(MemoryAllocator, AFailedSetUpLeavesTheLocationAlone) {
  CRomPlacer allocator;
  allocator.SetType(kVep2);
  allocator.SetROMSize(1024);
  allocator.SetOrigin(600);
  EXPECT_EQ(310u, SetUpRaises([&] { allocator.SetOrigin(5000); }));
  EXPECT_EQ(134u, SetUpRaises([&] { allocator.SelectBank(3); }));
  // Both checks must come before any change: the current bank is still 1 and its counter still
  // 600.
  EXPECT_EQ(1u, allocator.CurrentBank());
  EXPECT_EQ(600u, allocator.Counter(1));
}

TEST(MemoryAllocator, UnknownRomSizeIsAnInternalError) {
  CRomPlacer allocator;
  try {
    allocator.SetROMSize(3000);
    // Reached only if the size was accepted, in which case the test must not pass silently.
    FAIL() << "no diagnostic";
  } catch (const CKavrellException& diagnostic) {
    EXPECT_EQ(400u, diagnostic.Number());
    EXPECT_TRUE(diagnostic.IsFatal());
  }
}

}  // namespace
