#include "microcode/entrypoint.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "assembly/assembly.h"
#include "diagnostics/kavrellexception.h"
#include "microcode/romplacer.h"
#include "platform/console.h"
#include "source/source.h"

namespace {

// Condition key from its six characters, HSR1 HSR0 LSR M/TSR PIN FLAG0, 'X' for don't care.
uint32_t Key(const std::string& text) {
  uint32_t key = 0;
  for (const char c : text) key = key << 4 | (c == 'X' ? 2u : static_cast<uint32_t>(c - '0'));
  return key;
}

uint16_t Slots(std::initializer_list<int> slots) {
  uint16_t mask = 0;
  for (const int s : slots) mask = static_cast<uint16_t>(mask | 1u << s);
  return mask;
}

uint32_t Thrown(const std::function<void()>& action) {
  try {
    action();
  } catch (const CKavrellException& e) {
    return e.Number();
  }
  return 0;
}

constexpr const char* kMainFile = "/work/prog.asc";

// An assembly after %TYPE, with one source file (this test's own text stands in for it)
// and a program list of a few lines.
struct EntryFixture {
  explicit EntryFixture(EVepType type = EVepType::kVep2, uint32_t size = 1024) {
    assembly.source.sources.push_back(std::make_unique<CSource>(assembly.source, __FILE__));
    assembly.source.mainPath = kMainFile;
    allocator().SetType(type);
    allocator().SetROMSize(size);
    for (int32_t line = 1; line <= 6; ++line) {
      assembly.source.programList.AddLine("line");
      assembly.source.programList.SetFileIndex(0);
      assembly.source.programList.SetLineNumber(line);
    }
  }

  CRomPlacer& allocator() { return assembly.allocator; }
  CEntryTable& entries() { return assembly.entries; }
  const std::string& Path() const { return assembly.source.sources[0]->fullPath; }

  // One %ENTRY declaration in the parser's order; label empty for '*', bank -1 for none.
  void Declare(const std::string& condition, uint32_t function, const std::string& label = "",
               int32_t bank = -1, CListPosition line = 2, int32_t column = 17) {
    entries().SetCondition(Key(condition));
    entries().SetStart(bank, label, column, line);
    entries().SetFunction(function);
    entries().CloseEntry(false);
  }

  CStringConsole console;
  CAssembly assembly{console};
};

// ---------------------------------------------------------------------------------------
// The entry-condition map

struct ConditionRow {
  const char* key;
  uint16_t slots;
};

// Every row of the map, worked out from the decoding rules: a host service request uses
// slots 0 to 3; without one, LSR and M/TSR pick groups 4, 8 or 12 and PIN, FLAG0 the slot
// (group + 2 * PIN + FLAG0).
const ConditionRow kConditionRows[] = {
    {"01XX0X", Slots({0})},       {"01XX1X", Slots({1})},
    {"01XXXX", Slots({0, 1})},    {"10XXXX", Slots({2})},
    {"11XXXX", Slots({3})},       {"1XXXXX", Slots({2, 3})},
    {"X1XXXX", Slots({0, 1, 3})},
    // LSR 0, M/TSR 1: group 4.
    {"000100", Slots({4})},       {"000101", Slots({5})},
    {"00010X", Slots({4, 5})},    {"000110", Slots({6})},
    {"000111", Slots({7})},       {"00011X", Slots({6, 7})},
    {"0001X0", Slots({4, 6})},    {"0001X1", Slots({5, 7})},
    {"0001XX", Slots({4, 5, 6, 7})},
    // LSR 1, M/TSR 0: group 8.
    {"001000", Slots({8})},       {"001001", Slots({9})},
    {"00100X", Slots({8, 9})},    {"001010", Slots({10})},
    {"001011", Slots({11})},      {"00101X", Slots({10, 11})},
    {"0010X0", Slots({8, 10})},   {"0010X1", Slots({9, 11})},
    {"0010XX", Slots({8, 9, 10, 11})},
    // LSR 1, M/TSR 1: group 12.
    {"001100", Slots({12})},      {"001101", Slots({13})},
    {"00110X", Slots({12, 13})},  {"001110", Slots({14})},
    {"001111", Slots({15})},      {"00111X", Slots({14, 15})},
    {"0011X0", Slots({12, 14})},  {"0011X1", Slots({13, 15})},
    {"0011XX", Slots({12, 13, 14, 15})},
    // LSR X, M/TSR 1: groups 4 and 12.
    {"00X100", Slots({4, 12})},   {"00X101", Slots({5, 13})},
    {"00X10X", Slots({4, 5, 12, 13})},
    {"00X110", Slots({6, 14})},   {"00X111", Slots({7, 15})},
    {"00X11X", Slots({6, 7, 14, 15})},
    {"00X1X0", Slots({4, 6, 12, 14})},
    {"00X1X1", Slots({5, 7, 13, 15})},
    {"00X1XX", Slots({4, 5, 6, 7, 12, 13, 14, 15})},
    // LSR 1, M/TSR X: groups 8 and 12.
    {"001X00", Slots({8, 12})},   {"001X01", Slots({9, 13})},
    {"001X0X", Slots({8, 9, 12, 13})},
    {"001X10", Slots({10, 14})},  {"001X11", Slots({11, 15})},
    {"001X1X", Slots({10, 11, 14, 15})},
    {"001XX0", Slots({8, 10, 12, 14})},
    {"001XX1", Slots({9, 11, 13, 15})},
    {"001XXX", Slots({8, 9, 10, 11, 12, 13, 14, 15})},
};

TEST(EntryConditionMap, HoldsExactlyTheDecodedRows) {
  EntryFixture f;
  const CMapDWordToWord& map = f.entries().ConditionMap();
  for (const ConditionRow& row : kConditionRows) {
    const auto found = map.find(Key(row.key));
    ASSERT_NE(found, map.end()) << row.key;
    EXPECT_EQ(found->second, row.slots) << row.key;
  }
  EXPECT_EQ(map.size(), std::size(kConditionRows)) << "rows the rules do not give";
}

TEST(EntryConditionMap, ConditionsOutsideTheMapGive84) {
  for (const char* key : {"XXXXXX", "0000XX", "000000", "00XXXX", "10X0XX", "01XX00",
                          "00XX11", "0X1111"}) {
    EntryFixture f;
    EXPECT_EQ(Thrown([&] { f.entries().SetCondition(Key(key)); }), 84u) << key;
  }
}

// ---------------------------------------------------------------------------------------
// Expanding a declaration

TEST(CloseEntry, PlacesEachSlotInItsHalfOfTheFunctionsWord) {
  EntryFixture f;
  f.Declare("01XXXX", 2);  // slots 0 and 1 of function 2: both halves of ROM address 400
  const CEntryPointList& declared = f.entries().DeclaredEntries();
  ASSERT_EQ(declared.size(), 2u);
  EXPECT_EQ(declared[0].address, 400);
  EXPECT_EQ(declared[0].half, 0);
  EXPECT_EQ(declared[0].evenName, "01XXXX");  // no NAME: the condition text
  EXPECT_EQ(declared[0].oddName, "");
  EXPECT_EQ(declared[1].address, 400);
  EXPECT_EQ(declared[1].half, 1);
  EXPECT_EQ(declared[1].oddName, "01XXXX");
  // Only the first record keeps the start reference, so a bad label is reported once.
  EXPECT_EQ(declared[0].refLine, 2u);
  EXPECT_EQ(declared[0].refColumn, 17);
  EXPECT_EQ(declared[1].refLine, kNoPosition);
  EXPECT_EQ(declared[1].refColumn, -1);
  EXPECT_TRUE(f.allocator().EntryBit(400, 0));
  EXPECT_TRUE(f.allocator().EntryBit(400, 1));
}

TEST(CloseEntry, WalksTheChosenBanksUpToTheHighest) {
  EntryFixture f(EVepType::kVep2, 1536);  // banks 0 to 2
  f.entries().SetCondition(Key("11XXXX"));  // slot 3: odd half of word 1
  f.entries().SetBanks(0b1110);             // bank 3 does not exist here
  f.entries().SetStart(-1, "", 0, 0);
  f.entries().SetName("SVC");
  f.entries().SetFunction(15);
  f.entries().CloseEntry(false);
  std::vector<int32_t> addresses;
  for (const CEntryPoint& e : f.entries().DeclaredEntries()) {
    addresses.push_back(e.address);
    EXPECT_EQ(e.oddName, "SVC");
  }
  // 384 + 15 * 8 + 1 = 505 in banks 1 and 2.
  EXPECT_EQ(addresses, (std::vector<int32_t>{512 + 505, 1024 + 505}));
}

TEST(CloseEntry, SlotsAlreadyTakenAreSkippedAndTheLastProblemRaisedAfterwards) {
  EntryFixture f;
  f.Declare("01XX0X", 0);  // slot 0: even half of 384
  // Microcode on 385, the word of slot 3.
  f.allocator().SetOrigin(385);
  uint32_t bank = 0, address = 0;
  ASSERT_EQ(f.allocator().Place(bank, address), 0u);

  // Slots 0, 1, 3: slot 0 is an entry already (90), slot 1 is free, slot 3 sits on
  // microcode (89, noted last).
  EXPECT_EQ(Thrown([&] { f.Declare("X1XXXX", 0); }), 89u);
  const CEntryPointList& declared = f.entries().DeclaredEntries();
  ASSERT_EQ(declared.size(), 2u);
  EXPECT_EQ(declared[1].address, 384);
  EXPECT_EQ(declared[1].half, 1);

  EXPECT_EQ(Thrown([&] { f.Declare("01XXXX", 0); }), 90u);  // both halves taken
  EXPECT_EQ(f.entries().DeclaredEntries().size(), 2u);
}

TEST(CloseEntry, AfterAnErrorNothingIsPlacedAndNothingCarriesOver) {
  EntryFixture f;
  f.entries().SetCondition(Key("10XXXX"));
  f.entries().SetName("BROKEN");
  f.entries().SetMatch(0);
  f.entries().SetPreload(7, 1);
  f.entries().SetStart(1, "SOMEWHERE", 30, 4);
  f.entries().CloseEntry(true);
  EXPECT_TRUE(f.entries().DeclaredEntries().empty());
  EXPECT_FALSE(f.allocator().EntryBit(384 + 1, 0));

  f.Declare("10XXXX", 0);
  ASSERT_EQ(f.entries().DeclaredEntries().size(), 1u);
  const CEntryPoint& e = f.entries().DeclaredEntries()[0];
  EXPECT_EQ(e.evenName, "10XXXX");
  EXPECT_EQ(e.startLabel, "");
  EXPECT_FALSE(e.bankGiven);
  EXPECT_EQ(e.word, 0xF800u);  // FE00 with bank 0, address 0
}

TEST(CloseEntry, FunctionAbove15Gives80) {
  EntryFixture f;
  EXPECT_EQ(Thrown([&] { f.entries().SetFunction(16); }), 80u);
  EXPECT_EQ(Thrown([&] { f.entries().SetFunction(15); }), 0u);
}

// ---------------------------------------------------------------------------------------
// The entry half-word

struct HalfWordCase {
  const char* name;
  EVepType type;
  uint32_t size;
  uint32_t origin;    // ROM address set before the declaration (current bank and counter)
  int32_t startBank;  // -1: START_ADDRESS *
  bool preloadFirst;  // RAM field before START_ADDRESS
  uint32_t expected;
};

void PrintTo(const HalfWordCase& c, std::ostream* out) { *out << c.name; }

class EntryHalfWord : public ::testing::TestWithParam<HalfWordCase> {};

TEST_P(EntryHalfWord, CarriesTheStartBankAndAddress) {
  const HalfWordCase& c = GetParam();
  EntryFixture f(c.type, c.size);
  f.allocator().SetOrigin(c.origin);
  f.entries().SetCondition(Key("10XXXX"));
  if (c.preloadFirst) f.entries().SetPreload(5, 1);
  f.entries().SetStart(c.startBank, "", 0, 0);
  if (!c.preloadFirst) f.entries().SetPreload(5, 1);
  f.entries().SetFunction(0);
  f.entries().CloseEntry(false);
  ASSERT_FALSE(f.entries().DeclaredEntries().empty());
  EXPECT_EQ(f.entries().DeclaredEntries()[0].word, c.expected);
}

// Preload PRM5 into DIOB: bits 15..13 = 101, bit 11 = 1, match bit 12 kept at 1: B800.
INSTANTIATE_TEST_SUITE_P(
    EntryTable, EntryHalfWord,
    ::testing::Values(
        // '*' without a bank starts in the current bank: bank 1, counter 245.
        HalfWordCase{"StarInCurrentBankVep2", EVepType::kVep2, 1024, 0x245, -1, false, 0xBA45},
        HalfWordCase{"StarInCurrentBankVep3", EVepType::kVep3, 2048, 0x445, -1, false, 0xBC45},
        // A given bank takes that bank's counter, which stays at its start, 0.
        HalfWordCase{"StarInGivenBank", EVepType::kVep2, 1024, 0x245, 0, false, 0xB800},
        // The preload after START_ADDRESS 1, * must not move the entry into bank 0.
        HalfWordCase{"PreloadAfterGivenBank", EVepType::kVep3, 2048, 0x245, 1, false, 0xBA45},
        HalfWordCase{"PreloadBeforeGivenBank", EVepType::kVep3, 2048, 0x245, 1, true, 0xBA45},
        // VEP1 has no bank field: its bits stay as they are.
        HalfWordCase{"Vep1KeepsBankBits", EVepType::kVep1, 512, 0x123, -1, false, 0xBF23}),
    [](const ::testing::TestParamInfo<HalfWordCase>& info) { return info.param.name; });

TEST(EntryTable, MatchDisableClearsBit12Only) {
  EntryFixture f;
  f.entries().SetCondition(Key("10XXXX"));
  f.entries().SetMatch(0);
  f.entries().SetStart(-1, "", 0, 0);
  f.entries().SetFunction(0);
  f.entries().CloseEntry(false);
  EXPECT_EQ(f.entries().DeclaredEntries()[0].word, 0xE800u);
}

// ---------------------------------------------------------------------------------------
// Building the final table

TEST(BuildEntryTable, ResolvesStartLabelsIntoBothHalvesOfTheWord) {
  EntryFixture f;
  f.assembly.symbols.DefineLabel("START", 1, 0x30);
  f.Declare("01XXXX", 2, "START", -1, 3, 20);  // the current bank is 0
  EXPECT_EQ(f.entries().BuildEntryTable(f.assembly.source, f.assembly.symbols, 1), 0);

  const CEntryPointList& table = f.entries().FinalTable();
  ASSERT_EQ(table.size(), 8u);  // one used bank, one used function
  for (size_t k = 0; k < table.size(); ++k) {
    EXPECT_EQ(table[k].address, static_cast<int32_t>(400 + k));
    EXPECT_EQ(table[k].bank, 0);
  }
  // Found in bank 1 (bits 10..9 = 01), address 30: FA30 in both halves.
  EXPECT_EQ(table[0].word, 0xFA30FA30u);
  EXPECT_EQ(table[0].evenName, "01XXXX");
  EXPECT_EQ(table[0].oddName, "01XXXX");
  EXPECT_EQ(table[1].word, 0u);
  EXPECT_EQ(table[1].evenName, "");

  // The label stood in another bank than the start bank: 507 once, on the START_ADDRESS
  // line; then 503, for only 2 of the 16 slots of function 2 are declared.
  EXPECT_EQ(f.console.Text(),
            "WARNING 507 in " + f.Path() + ", line 4, Label in Default Bank used\n"
            "WARNING 503 in /work/prog.asc, Undefined entry points found\n");
  const CErrorInfoList& errors = f.assembly.source.programList.GetAt(3).errors;
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].number, 507);
  EXPECT_EQ(errors[0].column, 20);
  EXPECT_TRUE(f.assembly.source.programList.GetAt(5).errors.empty());
}

TEST(BuildEntryTable, Vep1LeavesTheBankBitsOfTheHalfWord) {
  EntryFixture f(EVepType::kVep1, 512);
  f.assembly.symbols.DefineLabel("GO", 0, 0x1C4);
  f.Declare("10XXXX", 0, "GO");
  EXPECT_EQ(f.entries().BuildEntryTable(f.assembly.source, f.assembly.symbols, 1), 0);
  EXPECT_EQ(f.entries().FinalTable()[1].word, 0xFFC40000u);  // slot 2: even half of 385
}

struct LabelErrorCase {
  const char* name;
  int32_t givenBank;  // -1: none
  uint16_t definedBank;
  uint32_t number;
  const char* text;
};

void PrintTo(const LabelErrorCase& c, std::ostream* out) { *out << c.name; }

class StartLabelErrors : public ::testing::TestWithParam<LabelErrorCase> {};

TEST_P(StartLabelErrors, AreCountedOncePerDeclarationAndAttachedToItsLine) {
  const LabelErrorCase& c = GetParam();
  EntryFixture f;
  f.assembly.symbols.DefineLabel("ELSEWHERE", c.definedBank, 5);
  f.Declare("01XXXX", 1, "LOST", c.givenBank, 1, 25);  // the label reference is on line 2
  if (c.givenBank >= 0) {
    f.entries().SetCondition(Key("01XXXX"));
    f.entries().SetStart(c.givenBank, "ELSEWHERE", 9, 4);
    f.entries().SetFunction(3);
    f.entries().CloseEntry(false);
  }

  EXPECT_EQ(f.entries().BuildEntryTable(f.assembly.source, f.assembly.symbols, 1), c.givenBank >= 0 ? 2 : 1);

  const CEntryPointList& table = f.entries().FinalTable();
  EXPECT_EQ(table[0].word, 0u);
  EXPECT_EQ(table[0].evenName, "");
  EXPECT_EQ(table[0].oddName, "");
  const CErrorInfoList& errors = f.assembly.source.programList.GetAt(1).errors;
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].number, static_cast<int32_t>(c.number));
  EXPECT_EQ(errors[0].column, 25);
  EXPECT_NE(f.console.Text().find("ERROR " + std::to_string(c.number) + " in " + f.Path() +
                                  ", line 2, " + c.text + "\n"),
            std::string::npos)
      << f.console.Text();
}

INSTANTIATE_TEST_SUITE_P(
    BuildEntryTable, StartLabelErrors,
    ::testing::Values(
        LabelErrorCase{"NotFoundInAnyBank", -1, 0, 47, "Label not found"},
        // ELSEWHERE exists only in bank 0, the declaration asks for bank 1.
        LabelErrorCase{"NotFoundInTheGivenBank", 1, 0, 331,
                       "Label not found in the specified bank"}),
    [](const ::testing::TestParamInfo<LabelErrorCase>& info) { return info.param.name; });

TEST(BuildEntryTable, FailedLabelsLeaveTheBankWithoutEntries) {
  EntryFixture f;
  f.Declare("01XXXX", 1, "LOST");
  EXPECT_EQ(f.entries().BuildEntryTable(f.assembly.source, f.assembly.symbols, 1), 1);
  // No named word in the bank: no 503, but 504.
  EXPECT_EQ(f.console.Text(), "ERROR 47 in " + f.Path() + ", line 3, Label not found\n"
                              "WARNING 504 in /work/prog.asc, No entry points found\n");
}

TEST(BuildEntryTable, ACompleteFunctionGivesNoWarning) {
  EntryFixture f;
  // Slots 0, 1, 3 | 2 | 8 to 11 | 4 to 7 and 12 to 15: all sixteen.
  for (const char* condition : {"X1XXXX", "10XXXX", "0010XX", "00X1XX"}) {
    f.Declare(condition, 4);
  }
  EXPECT_EQ(f.entries().BuildEntryTable(f.assembly.source, f.assembly.symbols, 1), 0);
  EXPECT_EQ(f.console.Text(), "");
  EXPECT_EQ(f.entries().FinalTable()[0].word, 0xF800F800u);
}

TEST(BuildEntryTable, EntriesUnderMicrocodeAreLeftOut) {
  EntryFixture f;
  f.Declare("01XXXX", 0);
  f.allocator().SetOrigin(384);
  uint32_t bank = 0, address = 0;
  EXPECT_EQ(PlaceMicrocode(f.allocator(), f.entries(), bank, address), 99u);
  EXPECT_EQ(f.entries().BuildEntryTable(f.assembly.source, f.assembly.symbols, 1), 0);
  EXPECT_EQ(f.entries().FinalTable()[0].word, 0u);
  EXPECT_EQ(f.entries().FinalTable()[0].evenName, "");
  EXPECT_EQ(f.console.Text(), "WARNING 504 in /work/prog.asc, No entry points found\n");
}

TEST(BuildEntryTable, NoEntriesGives504) {
  EntryFixture f;
  EXPECT_EQ(f.entries().BuildEntryTable(f.assembly.source, f.assembly.symbols, 1), 0);
  EXPECT_TRUE(f.entries().FinalTable().empty());
  EXPECT_EQ(f.console.Text(), "WARNING 504 in /work/prog.asc, No entry points found\n");
}

TEST(BuildEntryTable, WithoutReportNothingIsReportedAtAll) {
  EntryFixture f;
  f.assembly.symbols.DefineLabel("START", 1, 0x30);
  f.Declare("01XXXX", 1, "START");  // would give 507 and 503
  f.Declare("10XXXX", 2, "LOST");   // would give 47
  f.entries().BuildEntryTable(f.assembly.source, f.assembly.symbols, 0);
  EXPECT_EQ(f.console.Text(), "");
  for (const CLineRecord& line : f.assembly.source.programList) EXPECT_TRUE(line.errors.empty());
  // The table itself is still built.
  EXPECT_EQ(f.entries().FinalTable()[0].word, 0xFA30FA30u);
}

TEST(BuildEntryTable, EmptyProgramListBuildsNothing) {
  CStringConsole console;
  CAssembly assembly(console);
  assembly.allocator.SetType(EVepType::kVep2);
  assembly.allocator.SetROMSize(512);
  assembly.entries.SetCondition(Key("10XXXX"));
  assembly.entries.SetStart(-1, "", 0, kNoPosition);
  assembly.entries.SetFunction(0);
  assembly.entries.CloseEntry(false);
  EXPECT_EQ(assembly.entries.BuildEntryTable(assembly.source, assembly.symbols, 1), 0);
  EXPECT_TRUE(assembly.entries.FinalTable().empty());
  EXPECT_EQ(console.Text(), "");
}

}  // namespace
