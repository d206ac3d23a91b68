#include "symbols/symboltable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <list>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "diagnostics/kavrellexception.h"
#include "symfixture.h"

namespace {

using symtest::kPendingGoto;
using symtest::SymbolFixture;

uint32_t ThrownNumber(const std::function<void()>& action, std::string* extra = nullptr) {
  try {
    action();
  } catch (const CKavrellException& e) {
    if (extra != nullptr) *extra = e.Extra();
    return e.IsFatal() ? 100000 + e.Number() : e.Number();
  }
  return 0;
}

// ---------------------------------------------------------------------------------------
// Forward references

TEST(SymbolTable, ForwardReferenceGetsTheAddressWithinTheBankInBits24To16) {
  SymbolFixture f;
  const CListPosition use = f.AddLine(2, {"LOOP"});
  ASSERT_EQ(f.assembly.symbols.GetLabelAddress("LOOP", 1), CSymbolTable::kUndefined);
  f.assembly.symbols.AddReference("LOOP", 1, use, 13);
  f.AddLine(3);
  // Address 0A5 in bank 1 is ROM address 2A5: bit 24 (address bit 8) must become 0, and
  // the bank bit that falls on bit 25 must leave the flush bit alone.
  f.assembly.symbols.DefineLabel("LOOP", 1, 0x0A5);

  EXPECT_EQ(f.Micro(use, 0).word, 0xC2A5FFFFu);
  EXPECT_EQ(f.Micro(use, 0).labelName, "");
  EXPECT_EQ(f.assembly.symbols.GetLabelAddress("LOOP", 1), 0x0A5);
  EXPECT_EQ(f.assembly.symbols.ReportUndefinedLabels(1), 0);
  EXPECT_EQ(f.console.Text(), "");
  EXPECT_TRUE(f.Errors(use).empty());
}

// Where the forward search finds the words to patch. Lines are given as lists of pending
// names; the reference is made on line `refLine` (0-based) and LOOP is defined at address
// 123 after all lines were read.
struct SearchCase {
  const char* name;
  std::vector<std::vector<std::string>> lines;
  size_t refLine;
  // Expected word of every placed word, line by line.
  std::vector<std::vector<uint32_t>> words;
};

constexpr uint32_t kPatched = 0xC323FFFFu;  // GOTO with address 123
constexpr uint32_t kAu = 0x301FFFFFu;

void PrintTo(const SearchCase& c, std::ostream* out) { *out << c.name; }

class ForwardSearch : public ::testing::TestWithParam<SearchCase> {};

TEST_P(ForwardSearch, PatchesOnlyTheFirstLineThatHoldsWords) {
  const SearchCase& c = GetParam();
  SymbolFixture f;
  std::vector<CListPosition> positions;
  for (size_t i = 0; i < c.lines.size(); ++i) {
    positions.push_back(f.AddLine(static_cast<int32_t>(i + 1), c.lines[i]));
  }
  f.assembly.symbols.AddReference("LOOP", 0, positions[c.refLine], 8);
  f.assembly.symbols.DefineLabel("LOOP", 0, 0x123);
  for (size_t i = 0; i < c.lines.size(); ++i) {
    std::vector<uint32_t> got;
    for (const CMicroInstruction& micro : f.assembly.source.programList.GetAt(positions[i]).micros) {
      got.push_back(micro.word);
    }
    EXPECT_EQ(got, c.words[i]) << "line " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    SymbolTable, ForwardSearch,
    ::testing::Values(
        SearchCase{"SameLine", {{"LOOP"}}, 0, {{kPatched}}},
        // The statement went on to a later line, where its word was attached.
        SearchCase{"StatementEndedTwoLinesLater", {{}, {}, {"LOOP"}}, 0, {{}, {}, {kPatched}}},
        // Only the words that wait for this label change.
        SearchCase{"OnlyMatchingWords", {{"", "OTHER", "LOOP"}}, 0,
                   {{kAu, kPendingGoto, kPatched}}},
        // The statement that named LOOP was abandoned: the next line with words has none
        // for LOOP, and the search stops there instead of going on to line 3.
        SearchCase{"AbandonedStatementStopsAtNextWords", {{}, {"OTHER"}, {"LOOP"}}, 0,
                   {{}, {kPendingGoto}, {kPendingGoto}}},
        // No later line holds words: the end of the program list ends the search.
        SearchCase{"EndOfListPatchesNothing", {{"LOOP"}, {}, {}}, 1, {{kPendingGoto}, {}, {}}},
        // An earlier line is never searched.
        SearchCase{"EarlierLinesUntouched", {{"LOOP"}, {"LOOP"}}, 1,
                   {{kPendingGoto}, {kPatched}}}),
    [](const ::testing::TestParamInfo<SearchCase>& info) { return info.param.name; });

TEST(SymbolTable, ReferencesMadeWhileTheLastLineWasEmptyStillFindItsLaterWords) {
  // The search must not give up for good on the last record just because it held no word
  // yet when an earlier search passed it: the scanner's current line gains its words later.
  SymbolFixture f;
  const CListPosition first = f.AddLine(1);
  f.assembly.symbols.AddReference("EARLY", 0, first, 5);
  f.assembly.symbols.DefineLabel("EARLY", 0, 7);  // nothing to patch yet
  f.assembly.symbols.AddReference("LATE", 0, first, 5);
  f.assembly.source.programList.AddLine("continued");
  f.assembly.source.programList.SetFileIndex(0);
  f.assembly.source.programList.SetLineNumber(2);
  CMicroInstruction micro;
  micro.word = kPendingGoto;
  micro.labelName = "LATE";
  f.assembly.source.programList.AddMicro(micro);
  f.assembly.symbols.DefineLabel("LATE", 0, 0x042);
  EXPECT_EQ(f.Micro(f.assembly.source.programList.GetTailPosition(), 0).word, 0xC242FFFFu);
}

// ---------------------------------------------------------------------------------------
// Undefined labels

TEST(SymbolTable, EachUnresolvedReferenceIsReportedOnItsOwnLineAndItsWordEmptied) {
  SymbolFixture f;
  const CListPosition a = f.AddLine(2, {"GONE"});
  f.AddLine(3, {""});
  const CListPosition b = f.AddLine(5);  // the statement ends on line 6
  const CListPosition bWords = f.AddLine(6, {"GONE"});
  const CListPosition c = f.AddLine(9, {"GONE"});
  const CListPosition last = f.AddLine(10);
  f.assembly.symbols.AddReference("GONE", 0, a, 13);
  f.assembly.symbols.AddReference("GONE", 0, b, 4);
  f.assembly.symbols.AddReference("GONE", 0, c, 21);

  EXPECT_EQ(f.assembly.symbols.ReportUndefinedLabels(1), 3);

  const std::string path = f.FullPath();
  EXPECT_EQ(f.console.Text(), "ERROR 47 in " + path + ", line 2, Label not found\n" +
                                  "ERROR 47 in " + path + ", line 5, Label not found\n" +
                                  "ERROR 47 in " + path + ", line 9, Label not found\n");
  for (const auto& [line, column] :
       std::vector<std::pair<CListPosition, int32_t>>{{a, 13}, {b, 4}, {c, 21}}) {
    ASSERT_EQ(f.Errors(line).size(), 1u) << "line record " << line;
    EXPECT_EQ(f.Errors(line)[0].number, 47);
    EXPECT_EQ(f.Errors(line)[0].column, column);
    EXPECT_EQ(f.Errors(line)[0].text, "");
  }
  EXPECT_TRUE(f.Errors(bWords).empty());
  EXPECT_TRUE(f.Errors(last).empty()) << "attached to the last line instead of its own";
  for (const CListPosition line : {a, bWords, c}) {
    EXPECT_EQ(f.Micro(line, 0).word, 0xFFFFFFFFu);
    EXPECT_EQ(f.Micro(line, 0).sourceLine, -1);
  }
  EXPECT_EQ(f.Micro(a + 1, 0).word, 0x301FFFFFu) << "a word that waits for nothing";
}

TEST(SymbolTable, UndefinedLabelsAreReportedOnlyWithFlagOne) {
  for (const int flag : {0, 2, -1}) {
    SymbolFixture f;
    const CListPosition use = f.AddLine(4, {"GONE"});
    f.assembly.symbols.AddReference("GONE", 0, use, 9);
    EXPECT_EQ(f.assembly.symbols.ReportUndefinedLabels(flag), 0) << flag;
    EXPECT_EQ(f.console.Text(), "") << flag;
    EXPECT_TRUE(f.Errors(use).empty()) << flag;
    EXPECT_EQ(f.Micro(use, 0).word, kPendingGoto) << flag;
  }
}

// Words waiting on one line for labels whose names begin one another (L, LO, LOO, LOOP):
// each definition patches only the words that name exactly that label, whichever is
// defined first, and each name looks up only its own address afterwards.
TEST(SymbolTable, LabelsWhoseNamesArePrefixesOfOneAnotherAreToldApart) {
  const std::vector<std::string> names = {"L", "LO", "LOO", "LOOP"};
  for (const bool longestFirst : {false, true}) {
    SCOPED_TRACE(longestFirst);
    SymbolFixture f;
    CSymbolTable& symbols = f.assembly.symbols;
    const CListPosition use = f.AddLine(3, {"LOO", "LOOP", "L", "LO"});
    for (const std::string& name : names) symbols.AddReference(name, 0, use, 8);
    std::vector<std::string> order = names;
    if (longestFirst) std::reverse(order.begin(), order.end());
    for (const std::string& name : order) {
      symbols.DefineLabel(name, 0, static_cast<uint16_t>(0x100 + name.size()));
    }
    const std::vector<size_t> lengths = {3, 4, 1, 2};  // of the words' names, in order
    for (size_t i = 0; i < lengths.size(); ++i) {
      EXPECT_EQ(f.Micro(use, i).word, 0xC200FFFFu | ((0x100u + lengths[i]) << 16)) << i;
    }
    for (const std::string& name : names) {
      EXPECT_EQ(symbols.GetLabelAddress(name, 0), 0x100 + name.size()) << name;
    }
    EXPECT_EQ(symbols.GetLabelAddress("LOOPS", 0), CSymbolTable::kUndefined);
    EXPECT_EQ(symbols.ReportUndefinedLabels(1), 0);
  }
}

TEST(SymbolTable, LabelsAreNotSearchedInOtherBanks) {
  SymbolFixture f;
  f.assembly.symbols.DefineLabel("LOOP", 0, 16);
  EXPECT_EQ(f.assembly.symbols.GetLabelAddress("LOOP", 1), CSymbolTable::kUndefined);
  const CListPosition use = f.AddLine(7, {"LOOP"});
  f.assembly.symbols.AddReference("LOOP", 1, use, 10);
  EXPECT_EQ(f.assembly.symbols.ReportUndefinedLabels(1), 1);
  EXPECT_EQ(f.Micro(use, 0).word, 0xFFFFFFFFu);
  EXPECT_EQ(f.assembly.symbols.GetLabelAddress("LOOP", 0), 16);
}

// ---------------------------------------------------------------------------------------
// Definitions and lookups

TEST(SymbolTable, OneNamePerBankAndTheFirstDefinitionStays) {
  SymbolFixture f;
  CSymbolTable& symbols = f.assembly.symbols;
  symbols.DefineLabel("LOOP", 0, 10);
  symbols.DefineLabel("LOOP", 2, 20);
  EXPECT_EQ(ThrownNumber([&] { symbols.DefineLabel("LOOP", 0, 30); }), 16u);
  EXPECT_EQ(symbols.GetLabelAddress("LOOP", 0), 10);
  EXPECT_EQ(symbols.GetLabelAddress("LOOP", 2), 20);
  EXPECT_EQ(symbols.GetLabelAddress("NONE", 0), CSymbolTable::kUndefined);
  EXPECT_TRUE(symbols.Contains("0LOOP"));
  EXPECT_TRUE(symbols.Contains("2LOOP"));
  EXPECT_FALSE(symbols.Contains("1LOOP"));
  EXPECT_FALSE(symbols.Contains("LOOP"));
}

// Many names, so the index is rebuilt several times over: each is still found in its own
// bank only, and a second definition is still refused.
TEST(SymbolTable, EveryLabelIsFoundAgainAfterTheIndexGrew) {
  SymbolFixture f;
  CSymbolTable& symbols = f.assembly.symbols;
  constexpr int kCount = 20000;
  for (int i = 0; i < kCount; ++i) {
    symbols.DefineLabel("L" + std::to_string(i), static_cast<uint16_t>(i % 4),
                        static_cast<uint16_t>(i % 512));
  }
  for (int i = 0; i < kCount; ++i) {
    const std::string name = "L" + std::to_string(i);
    ASSERT_EQ(symbols.GetLabelAddress(name, static_cast<uint16_t>(i % 4)), i % 512) << name;
    ASSERT_EQ(symbols.GetLabelAddress(name, static_cast<uint16_t>((i + 1) % 4)),
              CSymbolTable::kUndefined)
        << name;
  }
  EXPECT_EQ(symbols.GetLabelAddress("L" + std::to_string(kCount), 0), CSymbolTable::kUndefined);
  EXPECT_EQ(ThrownNumber([&] { symbols.DefineLabel("L19999", 3, 0); }), 16u);
  EXPECT_EQ(symbols.GetLabelAddress("L19999", 3), 19999 % 512);
  EXPECT_EQ(symbols.GetLabelInfoList().size(), static_cast<size_t>(kCount));
}

// A source whose first lines foretell far more labels than they define: the index grows
// at once past doubling, and grows on from there, and every label is still found in its
// own bank only.
TEST(SymbolTable, EveryLabelIsFoundAgainAfterTheIndexGrewToTheForetoldSize) {
  SymbolFixture f;
  CSymbolTable& symbols = f.assembly.symbols;
  f.assembly.source.sources[0]->size = 100'000'000;  // as if the file were that long
  const std::string text(10 * 30000, 'x');
  constexpr int kCount = 30000;
  for (int i = 0; i < kCount; ++i) {
    // One 10-byte line read for each label: a hundred times more foretold than defined.
    f.assembly.source.programList.AddSourceLine(std::string_view(text).substr(10 * i, 9), text, 0,
                                         i + 1, 0, false, 9);
    symbols.DefineLabel("L" + std::to_string(i), static_cast<uint16_t>(i % 4),
                        static_cast<uint16_t>(i % 512));
  }
  for (int i = 0; i < kCount; ++i) {
    const std::string name = "L" + std::to_string(i);
    ASSERT_EQ(symbols.GetLabelAddress(name, static_cast<uint16_t>(i % 4)), i % 512) << name;
    ASSERT_EQ(symbols.GetLabelAddress(name, static_cast<uint16_t>((i + 1) % 4)),
              CSymbolTable::kUndefined)
        << name;
  }
  EXPECT_EQ(ThrownNumber([&] { symbols.DefineLabel("L29999", 3, 0); }), 16u);
  EXPECT_EQ(symbols.GetLabelInfoList().size(), static_cast<size_t>(kCount));
}

TEST(SymbolTable, AddressesWrapIntoTheirBankAndRom) {
  SymbolFixture f;
  f.assembly.symbols.DefineLabel("HIGH", 5, 600);  // bank 5 mod 4, address 600 mod 512
  const CLabelInfoList labels = f.assembly.symbols.GetLabelInfoList();
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_EQ(labels[0].name, "5HIGH");
  EXPECT_EQ(labels[0].bank, 1);
  EXPECT_EQ(labels[0].address, 88);
}

// Bodies too large to share a block of the arena (20 KiB, and more than a block) stored
// between small keys and bodies: every one reads back as it was written, so a large body
// never takes the place the small ones go on filling.
TEST(SymbolTable, LargeMacroBodiesStayWholeBetweenSmallSymbols) {
  SymbolFixture f;
  CSymbolTable& symbols = f.assembly.symbols;
  std::vector<std::pair<std::string, std::string>> macros;
  for (const size_t size : {size_t{20} * 1024, size_t{3}, size_t{70} * 1024, size_t{17} * 1024}) {
    symbols.DefineLabel("BEFORE" + std::to_string(size), 0, 1);
    std::string body(size, ' ');
    for (size_t i = 0; i < size; ++i) body[i] = static_cast<char>('A' + (i * 7 + size) % 26);
    macros.emplace_back("M" + std::to_string(size), body);
    symbols.AddMacro(macros.back().first, body);
    for (int i = 0; i < 50; ++i) {
      symbols.AddMacro("S" + std::to_string(size) + "_" + std::to_string(i), "NOP.");
      symbols.DefineLabel("AFTER" + std::to_string(size) + "_" + std::to_string(i), 0, 2);
    }
  }
  for (const auto& [name, body] : macros) {
    EXPECT_EQ(symbols.GetMacroBody(name), body) << name;
    const std::string size = name.substr(1);
    EXPECT_EQ(symbols.GetLabelAddress("BEFORE" + size, 0), 1) << name;
    for (int i = 0; i < 50; ++i) {
      EXPECT_EQ(symbols.GetMacroBody("S" + size + "_" + std::to_string(i)), "NOP.") << name;
      EXPECT_EQ(symbols.GetLabelAddress("AFTER" + size + "_" + std::to_string(i), 0), 2) << name;
    }
  }
  EXPECT_EQ(symbols.GetMacroInfoList().size(), 4u + 4u * 50u);
}

// Enough bodies just small enough to share blocks (15 KiB each, 6 MiB in all) that the
// arena runs past its blocks from the heap and through more than one large block, with
// bodies of a block of their own between them: every one reads back as it was written.
TEST(SymbolTable, BodiesReadBackAcrossTheHeapBlocksAndTheLargeBlocks) {
  SymbolFixture f;
  CSymbolTable& symbols = f.assembly.symbols;
  const auto bodyOf = [](int i, size_t size) {
    std::string body(size, ' ');
    for (size_t k = 0; k < size; ++k) body[k] = static_cast<char>('A' + (k * 7 + i) % 26);
    return body;
  };
  constexpr int kCount = 400;
  for (int i = 0; i < kCount; ++i) {
    symbols.AddMacro("M" + std::to_string(i), bodyOf(i, size_t{15} * 1024));
    if (i % 50 == 0) symbols.AddMacro("BIG" + std::to_string(i), bodyOf(i, size_t{40} * 1024));
  }
  for (int i = 0; i < kCount; ++i) {
    ASSERT_EQ(symbols.GetMacroBody("M" + std::to_string(i)), bodyOf(i, size_t{15} * 1024)) << i;
    if (i % 50 == 0) {
      ASSERT_EQ(symbols.GetMacroBody("BIG" + std::to_string(i)), bodyOf(i, size_t{40} * 1024));
    }
  }
  symbols.Clear();
  symbols.AddMacro("AGAIN", "NOP.");
  EXPECT_EQ(symbols.GetMacroBody("AGAIN"), "NOP.");
}

TEST(SymbolTable, MacrosShareTheKeySpace) {
  SymbolFixture f;
  CSymbolTable& symbols = f.assembly.symbols;
  symbols.AddMacro("INIT", "AU A := P.");
  EXPECT_TRUE(symbols.Contains("INIT"));
  EXPECT_EQ(symbols.GetMacroBody("INIT"), "AU A := P.");
  EXPECT_EQ(ThrownNumber([&] { symbols.AddMacro("INIT", "other"); }), 105u);
  EXPECT_EQ(symbols.GetMacroBody("INIT"), "AU A := P.");
  std::string extra;
  EXPECT_EQ(ThrownNumber([&] { (void)symbols.GetMacroBody("NOPE"); }, &extra), 104u);
  EXPECT_EQ(extra, "NOPE");
  // A label key is no macro.
  symbols.DefineLabel("INIT", 0, 1);
  EXPECT_EQ(ThrownNumber([&] { (void)symbols.GetMacroBody("0INIT"); }, &extra), 104u);
  EXPECT_EQ(symbols.GetLabelAddress("INIT", 0), 1);
}

// ---------------------------------------------------------------------------------------
// Enumeration order

// Keys, their hashes (h := h * 33 + byte, the byte signed, modulo 2^32) and buckets
// (h mod 17), worked out by hand, in insertion order:
//   "0A"   48 -> 48*33+65 = 1649;            1649 = 17*97        -> bucket 0
//   "1A"   49 -> 49*33+65 = 1682;            1682 = 17*98 + 16   -> bucket 16
//   "0B"   1649+1 = 1650                                          -> bucket 1
//   "1B"   1682+1 = 1683 = 17*99                                  -> bucket 0
//   "0\xE9" 0xE9 is -23 as a signed byte: 1584-23 = 1561 = 17*91 + 14 -> bucket 14
//           (as an unsigned byte it would be 1817 = 17*106 + 15, bucket 15)
//   "0P"   1584+80 = 1664 = 17*97 + 15                            -> bucket 15
//   "2COUNTER" 50, 6B5, DDA4, 1C9279, 3AEE1E7, 798B1F1B, AAEF02C0 (wrapped), 08CF5B12
//          = 147806994 = 17*8694529 + 1                           -> bucket 1
//          (without the 32-bit wrap-around it would fall in bucket 8)
//   "3LOOPSTART" 33, 6DF, E30E, 1D451D, 3C5E90D, 7C830B00, 0CE46B54, A971D615,
//          D7AC9907, CD3FBA3B = 3443505723 = 17*202559160 + 3     -> bucket 3
//          (bucket 11 without the wrap-around)
//   "0Q"   1584+81 = 1665 = 17*97 + 16, undefined (only referenced) -> bucket 16
// Macros: "M" 77 = 17*4 + 9 -> bucket 9; "K" 75 = 17*4 + 7 -> bucket 7;
//   "AJ" 65*33+74 = 2219 = 17*130 + 9 -> bucket 9.
TEST(SymbolTable, SnapshotsComeInBucketOrderNewestFirst) {
  SymbolFixture f;
  CSymbolTable& symbols = f.assembly.symbols;
  symbols.DefineLabel("A", 0, 1);
  symbols.DefineLabel("A", 1, 2);
  symbols.DefineLabel("B", 0, 3);
  symbols.DefineLabel("B", 1, 4);
  symbols.AddMacro("M", "m body");
  symbols.DefineLabel("\xE9", 0, 5);
  symbols.DefineLabel("P", 0, 6);
  symbols.AddMacro("K", "k body");
  symbols.DefineLabel("COUNTER", 2, 7);
  const CListPosition use = f.AddLine(1, {"Q"});
  symbols.AddReference("Q", 0, use, 0);
  symbols.DefineLabel("LOOPSTART", 3, 8);
  symbols.AddMacro("AJ", "aj body");

  // bucket 0: 1B (newer), 0A; bucket 1: 2COUNTER (newer), 0B; bucket 3: 3LOOPSTART;
  // bucket 14: 0\xE9; bucket 15: 0P; bucket 16: 1A (0Q is undefined and left out).
  std::vector<std::string> names;
  for (const CLabelInfo& info : symbols.GetLabelInfoList()) names.emplace_back(info.name);
  EXPECT_EQ(names, (std::vector<std::string>{"1B", "0A", "2COUNTER", "0B", "3LOOPSTART",
                                             "0\xE9", "0P", "1A"}));

  // bucket 7: K; bucket 9: AJ (newer), M.
  std::vector<std::string> macros;
  for (const CMacroInfo& info : symbols.GetMacroInfoList()) {
    macros.push_back(std::string(info.name) + "=" + std::string(info.body));
  }
  EXPECT_EQ(macros, (std::vector<std::string>{"K=k body", "AJ=aj body", "M=m body"}));

  const CLabelInfoList labels = symbols.GetLabelInfoList();
  EXPECT_EQ(labels[2].bank, 2);
  EXPECT_EQ(labels[2].address, 7);
}

// The order a table of 17 chains with insertion at the head gives, modelled directly,
// against the snapshot for many random keys: bucket collisions galore.
TEST(SymbolTable, SnapshotOrderMatchesSeventeenChainsWithHeadInsertion) {
  SymbolFixture f;
  std::array<std::list<std::string>, 17> chains;
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> length(1, 20);
  std::uniform_int_distribution<int> letter(0, 35);
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int i = 0; i < 3000; ++i) {
    std::string name(1, static_cast<char>('A' + letter(random) % 26));
    for (int n = length(random); n > 1; --n) name += alphabet[letter(random)];
    const uint16_t bank = static_cast<uint16_t>(i % 4);
    const std::string key = std::to_string(bank) + name;
    if (f.assembly.symbols.Contains(key)) continue;
    f.assembly.symbols.DefineLabel(name, bank, static_cast<uint16_t>(i % 512));
    uint32_t h = 0;
    for (const unsigned char c : key) h = h * 33u + static_cast<uint32_t>(c);  // ASCII only
    chains[h % 17].push_front(key);
  }
  std::vector<std::string> expected;
  for (const auto& chain : chains) expected.insert(expected.end(), chain.begin(), chain.end());
  std::vector<std::string> got;
  for (const CLabelInfo& info : f.assembly.symbols.GetLabelInfoList()) got.emplace_back(info.name);
  EXPECT_EQ(got, expected);
}

}  // namespace
