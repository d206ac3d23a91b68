// The directives: %TYPE, %ORG, %PAGE, %ENTRY (with its entry words), %INCLUDE and
// %MACRO, each with its messages and where the code after it lands.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/assemble.h"

namespace {

using parsertest::Assemble;
using parsertest::Diagnostic;
using parsertest::kNoWord;

// The word a NOP assembles to, with every field idle. A placed NOP reads back as this value, while
// an address that holds no statement is compared with kNoWord instead.
constexpr uint32_t kEmpty = 0xFFFFFFFFu;
// It differs from the NOP word, so finding it at an address shows that the marker itself landed
// there and not a NOP.
constexpr uint32_t kAuAP = 0x301FFFFFu;  // AU A := P, the marker statement

// ---- %TYPE and %ORG: where the marker lands ----

struct PlacementCase {
  // Becomes the last part of the gtest test name, so it may hold only letters, digits and
  // underscores and must be unique within its instantiation.
  const char* name;
  std::string source;  // the marker AU A := P is appended on a line of its own
  // Each entry is {number, line, column}, with lines counted from 1 and columns from 0. In "%TYPE
  // VEP1, 1024." the size starts at column 12, hence {212, 1, 12}.
  std::vector<Diagnostic> diagnostics;
  // 0 when assembly runs to the end. The refused %TYPE lines expect 338 here in addition to their
  // own diagnostic, and the marker is then not looked for.
  uint32_t fatal;
  // Read only when fatal is 0, so the 0 in the fatal cases is a filler and not an expectation.
  uint32_t markerAddress;  // ROM address of the marker
};

// Failures name the case rather than dumping its bytes.
void PrintTo(const PlacementCase& c, std::ostream* out) { *out << c.name; }

// Shared by the Type and Org instantiations below, since both directives are judged by the same
// effect: where the next statement goes.
class Placement : public testing::TestWithParam<PlacementCase> {};

// Appends the marker to the case's source and checks the diagnostics first. The source must end in
// a newline, or the marker would run on from the directive's own line.
TEST_P(Placement, DiagnosticsAndMarkerAddress) {
  const PlacementCase& c = GetParam();
  auto a = Assemble(c.source + "AU A := P.\n");
  EXPECT_EQ(a->ErrorsOf(), c.diagnostics);
  EXPECT_EQ(a->fatal, c.fatal);
  // After a fatal stop there is no placement to judge, so the address checks apply only to runs
  // that finish.
  if (c.fatal == 0) {
    EXPECT_EQ(a->WordAt(c.markerAddress), kAuAP);
    // An ASSERT and not an EXPECT, because back() on an empty list is undefined behaviour.
    ASSERT_FALSE(a->Placed().empty());
    // The marker is the last statement, so it must be the last one placed. This relies on
    // placement order and not address order: BackToBankWithCounter puts a NOP at 519 and then the
    // marker at 1, and 1 must come last.
    EXPECT_EQ(a->Placed().back().first, c.markerAddress);
  }
}

// Diagnostics point at the token found where another was needed: in "%TYPE VEP2, 512 NOP." the
// full stop is missed at NOP, column 16. Sizes are checked per type, so 256 is accepted for VEP1
// but refused for VEP2. Vep1Full also shows that lower case is accepted.
INSTANTIATE_TEST_SUITE_P(
    Type, Placement,
    testing::Values(
        // A 256-word VEP1 ROM occupies the upper half of the address space.
        PlacementCase{"Vep1Small", "%TYPE VEP1, 256.\n", {}, 0, 256},
        PlacementCase{"Vep1Full", "%type vep1, 512.\n", {}, 0, 0},
        PlacementCase{"Vep3", "%TYPE VEP3, 2048.\n", {}, 0, 0},
        PlacementCase{"Vep1TooLarge", "%TYPE VEP1, 1024.\n", {{212, 1, 12}}, 338, 0},
        PlacementCase{"Vep2TooSmall", "%TYPE VEP2, 256.\n", {{213, 1, 12}}, 338, 0},
        PlacementCase{"Vep3Odd", "%TYPE VEP3, 1000.\n", {{213, 1, 12}}, 338, 0},
        PlacementCase{"UnknownType", "%TYPE VEP4, 512.\n", {{121, 1, 6}}, 338, 0},
        PlacementCase{"MissingComma", "%TYPE VEP2 512.\n", {{30, 1, 11}}, 338, 0},
        PlacementCase{"SizeNotANumber", "%TYPE VEP2, X.\n", {{79, 1, 12}}, 338, 0},
        PlacementCase{"MissingFullStop", "%TYPE VEP2, 512 NOP.\n", {{64, 1, 16}}, 338, 0}),
    [](const testing::TestParamInfo<PlacementCase>& info) { return info.param.name; });

// With a bank, the address counts from the start of that 512-word bank: "%ORG 1, 5." gives 512 + 5
// = 517, and 512 is already one too many. A refused %ORG leaves the location alone, so the marker
// stays at 0, or at 256 on the small VEP1 ROM. BackToBankWithCounter returns to 1 because the
// first NOP used word 0 of bank 0. On VEP1, which takes no bank form, a stray token after the
// number gives 64 and not 320.
INSTANTIATE_TEST_SUITE_P(
    Org, Placement,
    testing::Values(
        PlacementCase{"Star", "%TYPE VEP2, 512.\nNOP.\n%ORG *.\n", {}, 0, 1},
        PlacementCase{"Address", "%TYPE VEP2, 512.\n%ORG 5.\n", {}, 0, 5},
        PlacementCase{"AddressInLaterBank", "%TYPE VEP2, 1024.\n%ORG 600.\n", {}, 0, 600},
        PlacementCase{"BankAndAddress", "%TYPE VEP3, 2048.\n%ORG 1, 5.\n", {}, 0, 517},
        // Selecting a bank keeps its counter, which starts at the bank's first word.
        PlacementCase{"BankAndStar", "%TYPE VEP2, 1024.\n%ORG 1, *.\n", {}, 0, 512},
        PlacementCase{"BackToBankWithCounter",
                      "%TYPE VEP2, 1024.\nNOP.\n%ORG 1, 7.\nNOP.\n%ORG 0, *.\n",
                      {},
                      0,
                      1},
        PlacementCase{"AddressBeyondRom", "%TYPE VEP2, 512.\n%ORG 600.\n", {{310, 2, 8}}, 0,
                      0},
        PlacementCase{"BelowSmallRom", "%TYPE VEP1, 256.\n%ORG 5.\n", {{310, 2, 6}}, 0, 256},
        PlacementCase{"NoBanksOnVep1", "%TYPE VEP1, 512.\n%ORG 1, 5.\n", {{148, 2, 6}}, 0, 0},
        PlacementCase{"BankOutOfRange", "%TYPE VEP3, 1536.\n%ORG 3, 5.\n", {{134, 2, 6}}, 0,
                      0},
        PlacementCase{"AddressOutOfBank", "%TYPE VEP2, 1024.\n%ORG 1, 512.\n",
                      {{309, 2, 8}}, 0, 0},
        PlacementCase{"NotANumber", "%TYPE VEP2, 512.\n%ORG X.\n", {{328, 2, 5}}, 0, 0},
        PlacementCase{"BankAddressNotANumber", "%TYPE VEP2, 1024.\n%ORG 1, X.\n",
                      {{328, 2, 8}}, 0, 0},
        PlacementCase{"StarWithoutFullStop", "%TYPE VEP2, 512.\n%ORG * 5.\n", {{64, 2, 7}}, 0,
                      0},
        PlacementCase{"BadTokenAfterNumber", "%TYPE VEP2, 512.\n%ORG 5 6.\n", {{320, 2, 7}}, 0,
                      0},
        PlacementCase{"BadTokenAfterNumberVep1", "%TYPE VEP1, 512.\n%ORG 5 6.\n",
                      {{64, 2, 7}}, 0, 0},
        PlacementCase{"BankFormWithoutFullStop", "%TYPE VEP2, 1024.\n%ORG 1, 5 X.\n",
                      {{64, 2, 10}}, 0, 0}),
    [](const testing::TestParamInfo<PlacementCase>& info) { return info.param.name; });

// ---- %PAGE ----

TEST(Page, MarksItsLineForANewListingPage) {
  // The program list is expected to have one record for each of the four source lines, directive
  // lines included.
  auto a = Assemble("%TYPE VEP2, 512.\nNOP.\n%PAGE.\nNOP.\n");
  EXPECT_TRUE(a->ErrorsOf().empty());
  std::vector<bool> breaks;
  for (const CLineRecord& line : a->assembly->source.programList) breaks.push_back(line.pageBreak);
  // The flag sits on the record of the %PAGE line itself, the third line and so index 2, and not
  // on the NOP after it.
  EXPECT_EQ(breaks, (std::vector<bool>{false, false, true, false}));
}

// A malformed %PAGE must leave no trace but its message: no line is flagged, and the statement on
// the next line still assembles at address 0.
TEST(Page, RequiresFullStop) {
  auto a = Assemble("%TYPE VEP2, 512.\n%PAGE X.\nAU A := P.\n");
  EXPECT_EQ(a->ErrorsOf(), (std::vector<Diagnostic>{{64, 2, 6}}));
  EXPECT_EQ(a->WordAt(0), kAuAP);
  for (const CLineRecord& line : a->assembly->source.programList) EXPECT_FALSE(line.pageBreak);
}

// ---- %ENTRY: entry words ----

struct EntryCase {
  const char* name;
  std::string source;
  // Includes 510 for a VEP2 or VEP3 declaration that names no bank, which is why
  // HostRequestBothPins expects it and the VEP1 cases do not.
  std::vector<int32_t> numbers;  // errors and recorded warnings, in order
  // Used directly as the index into the entry table. BankGiven, for example, is bank 1, function
  // 1, slot 2: 512 + 384 + 8 + 1 = 905.
  uint32_t romAddress;           // the entry word to look at
  // Only the assembled word is masked before the comparison, so this value must be zero outside
  // the mask. A half whose slot was not declared is expected as 0000.
  uint32_t word;
  uint32_t mask = 0xFFFFFFFFu;  // the bits of the word that the case is about
};

void PrintTo(const EntryCase& c, std::ostream* out) { *out << c.name; }

class EntryWords : public testing::TestWithParam<EntryCase> {};

// Assembles one declaration and reads its word back through the address-indexed table. The two
// ASSERTs guard the index and the dereference after them.
TEST_P(EntryWords, WordInTheEntryTable) {
  const EntryCase& c = GetParam();
  auto a = Assemble(c.source);
  EXPECT_EQ(a->Numbers(), c.numbers);
  // The table has 2048 places whatever the ROM size, as the cases use ROMs of 512 and 1024 words.
  // A place without an entry holds a null pointer.
  ASSERT_EQ(a->assembly->entryIndex.size(), 2048u);
  const CEntryPoint* entry = a->assembly->entryIndex[c.romAddress];
  ASSERT_NE(entry, nullptr);
  // For BankGiven the high half starts as FE00, and writing bank 1 into bits 10..9 turns it into
  // FA00. The VEP1 cases leave those bits at 11, so StarIsCurrentLocation gives FE03 for address
  // 3.
  EXPECT_EQ(entry->word & c.mask, c.word);
}

// Entry half-word: bits 15..13 preload parameter, 12 match enable, 11 preload register,
// 10..9 bank, 8..0 start address; it starts as FE00. Slot s of function f in bank b is at
// b * 512 + 384 + f * 8 + s / 2, even slots in the high half. On VEP2 and VEP3 a '*' start
// writes the current bank into bits 10..9.
INSTANTIATE_TEST_SUITE_P(
    Cases, EntryWords,
    testing::Values(
        // Slots 0 and 1 of function 2: both halves of 400; start '*' = bank 0, address 0.
        EntryCase{"HostRequestBothPins",
                  "%TYPE VEP2, 512.\n"
                  "%ENTRY COND HSR1 = 0, HSR0 = 1, PIN = X; FUNCTION = 2; START_ADDRESS *.\n",
                  {510},
                  400,
                  0xF800F800u},
        // '*' is the location at the directive: address 3.
        EntryCase{"StarIsCurrentLocation",
                  "%TYPE VEP1, 512.\nNOP.\nNOP.\nNOP.\n"
                  "%ENTRY COND HSR1 = 1, HSR0 = 0; FUNCTION = 0; START_ADDRESS *.\n",
                  {},
                  384 + 1,
                  0xFE030000u},
        // A label defined later: bank bits 10..9 become the label's bank (0), the
        // address its own (1). Slot 3 is the odd half of 385.
        EntryCase{"ForwardLabel",
                  "%TYPE VEP2, 512.\n"
                  "%ENTRY COND HSR1 = 1, HSR0 = 1; BANK = 0; START_ADDRESS L; FUNCTION = 0.\n"
                  "NOP.\nL: NOP.\n",
                  {},
                  385,
                  0x0000F801u},
        // Bank 1 given with '*': the half-word carries bank 1; slot 2 of function 1.
        EntryCase{"BankGiven",
                  "%TYPE VEP2, 1024.\n"
                  "%ENTRY COND HSR1 = 1, HSR0 = 0; BANK = 1; START_ADDRESS 1, *; "
                  "FUNCTION = 1.\n",
                  {},
                  512 + 384 + 8 + 1,
                  0xFA000000u},
        // Match disabled, preload PRM5 into DIOB: bits 15..11 of the high half 101 0 1.
        EntryCase{"MatchAndPreload",
                  "%TYPE VEP1, 512.\n"
                  "%ENTRY DISABLE_MATCH; RAM DIOB <- PRM5; COND HSR1 = 1, HSR0 = 0; "
                  "FUNCTION = 15; START_ADDRESS *; NAME = START.\n",
                  {},
                  384 + 15 * 8 + 1,
                  0xA8000000u,
                  0xF8000000u},
        // No request (HSR1 = HSR0 = 0), LSR = 0, M/TSR = 1: slots 4 + 2 * PIN + FLAG0.
        // PIN = 1, FLAG0 = 0 is slot 6: the even half of 387.
        EntryCase{"NoRequestGroup",
                  "%TYPE VEP1, 512.\n"
                  "%ENTRY COND HSR1 = 0, HSR0 = 0, LSR = 0, M_TSR = 1, PIN = 1, FLAG0 = 0; "
                  "FUNCTION = 0; START_ADDRESS *.\n",
                  {},
                  387,
                  0xFE000000u},
        EntryCase{"SlashSpelling",
                  "%TYPE VEP1, 512.\n"
                  "%ENTRY COND HSR1 = 0, HSR0 = 0, LSR = 0, M/TSR = 1, PIN = 1, FLAG0 = 0; "
                  "FUNCTION = 0; START_ADDRESS *.\n",
                  {},
                  387,
                  0xFE000000u}),
    [](const testing::TestParamInfo<EntryCase>& info) { return info.param.name; });

// ---- %ENTRY: malformed declarations ----

struct EntryErrorCase {
  const char* name;
  // The %TYPE line without its newline, which the test adds. It is part of the case because the
  // bank messages depend on the type and the ROM size.
  std::string type;
  std::string line;  // line 2, followed by the marker on line 3
  // The one error expected. Numbers from 500 up are filtered out before the comparison, so a
  // warning that comes along needs no mention here.
  Diagnostic diagnostic;
};

void PrintTo(const EntryErrorCase& c, std::ostream* out) { *out << c.name; }

class EntryErrors : public testing::TestWithParam<EntryErrorCase> {};

// Checks that a bad declaration costs one error and nothing else: assembly continues, no entry is
// kept and the code after it does not move.
TEST_P(EntryErrors, ReportsAndDiscards) {
  const EntryErrorCase& c = GetParam();
  auto a = Assemble(c.type + "\n" + c.line + "\nAU A := P.\n");
  EXPECT_EQ(a->fatal, 0u);
  std::vector<Diagnostic> errors;
  for (const Diagnostic& d : a->ErrorsOf()) {
    // ErrorsOf returns warnings as well, such as 510 for a missing bank. They are dropped here so
    // that each case states only the error it is about.
    if (d.number < 500) errors.push_back(d);
  }
  // Comparing the whole list also proves that the rest of the directive is skipped after the first
  // error. ConditionInputUnknown has a second COND in its tail, which would otherwise draw 305.
  EXPECT_EQ(errors, std::vector<Diagnostic>{c.diagnostic});
  // Nothing of the declaration is placed, and the marker keeps address 0.
  EXPECT_TRUE(a->assembly->entries.DeclaredEntries().empty());
  EXPECT_EQ(a->WordAt(0), kAuAP);
}

// 512 words make a single bank, so bank 0 is the only valid one and BANK = 1 is already out of
// range (134).
const std::string kVep2 = "%TYPE VEP2, 512.";
// VEP1 takes no bank at all, so even bank 0 is refused, with 148.
const std::string kVep1 = "%TYPE VEP1, 512.";
// The tail of a complete declaration, for cases whose error is in front of it.
#define TAIL "COND HSR1 = 1, HSR0 = 1; START_ADDRESS *; FUNCTION = 1."

// Wrong tokens and values are reported where they stand, but a missing field is known only at the
// end. NoCondition therefore points at the closing full stop, column 36. An impossible combination
// of condition inputs is likewise reported at the delimiter that ends the condition, column 29.
// Cases about a field that the shared tail already contains mostly write out their whole line.
INSTANTIATE_TEST_SUITE_P(
    Cases, EntryErrors,
    testing::Values(
        EntryErrorCase{"UnknownField", kVep2, "%ENTRY FOO; " TAIL, {304, 2, 7}},
        EntryErrorCase{"FieldTwice", kVep2, "%ENTRY COND HSR1 = 1; COND HSR1 = 1.",
                       {305, 2, 22}},
        EntryErrorCase{"ConditionWithoutDelimiter", kVep2,
                       "%ENTRY COND HSR1 = 1 START_ADDRESS *.", {313, 2, 21}},
        EntryErrorCase{"FieldWithoutDelimiter", kVep2, "%ENTRY NAME = XY START_ADDRESS *.",
                       {65, 2, 17}},
        EntryErrorCase{"NoCondition", kVep2, "%ENTRY START_ADDRESS *; FUNCTION = 1.",
                       {87, 2, 36}},
        EntryErrorCase{"NoStart", kVep2, "%ENTRY COND HSR1 = 1, HSR0 = 1; FUNCTION = 1.",
                       {85, 2, 44}},
        // The main file was not included with a function number.
        EntryErrorCase{"NoFunction", kVep2,
                       "%ENTRY COND HSR1 = 1, HSR0 = 1; START_ADDRESS *.", {86, 2, 47}},
        EntryErrorCase{"ConditionInputTwice", kVep2,
                       "%ENTRY COND HSR1 = 1, HSR1 = 0; START_ADDRESS *; FUNCTION = 1.",
                       {91, 2, 22}},
        EntryErrorCase{"ConditionInputUnknown", kVep2, "%ENTRY COND FLAG1 = 1; " TAIL,
                       {82, 2, 12}},
        EntryErrorCase{"ConditionWithoutEquals", kVep2, "%ENTRY COND HSR1 1; " TAIL,
                       {42, 2, 17}},
        EntryErrorCase{"ConditionValueTwo", kVep2, "%ENTRY COND HSR1 = 2; " TAIL,
                       {83, 2, 19}},
        // HSR1 = 1 with LSR given is no combination of the condition map.
        EntryErrorCase{"ConditionNotExpandable", kVep2,
                       "%ENTRY COND HSR1 = 1, LSR = 1; START_ADDRESS *; FUNCTION = 1.",
                       {84, 2, 29}},
        EntryErrorCase{"BankOnVep1", kVep1, "%ENTRY BANK = 0; " TAIL, {148, 2, 7}},
        EntryErrorCase{"BankOutOfRange", kVep2, "%ENTRY BANK = 1; " TAIL, {134, 2, 14}},
        EntryErrorCase{"BankTwice", "%TYPE VEP2, 1024.", "%ENTRY BANK = 1, 1; " TAIL,
                       {322, 2, 17}},
        EntryErrorCase{"BankNotANumber", kVep2, "%ENTRY BANK = X; " TAIL, {79, 2, 14}},
        EntryErrorCase{"BankWithoutEquals", kVep2, "%ENTRY BANK 0; " TAIL, {42, 2, 12}},
        EntryErrorCase{"StartBankOnVep1", kVep1,
                       "%ENTRY COND HSR1 = 1, HSR0 = 1; START_ADDRESS 0, *; FUNCTION = 1.",
                       {148, 2, 46}},
        EntryErrorCase{"StartBankOutOfRange", kVep2,
                       "%ENTRY COND HSR1 = 1, HSR0 = 1; START_ADDRESS 1, *; FUNCTION = 1.",
                       {134, 2, 46}},
        EntryErrorCase{"StartBankWithoutComma", kVep2,
                       "%ENTRY COND HSR1 = 1, HSR0 = 1; START_ADDRESS 0 *; FUNCTION = 1.",
                       {30, 2, 48}},
        EntryErrorCase{"StartNeitherLabelNorStar", kVep2,
                       "%ENTRY COND HSR1 = 1, HSR0 = 1; START_ADDRESS ; FUNCTION = 1.",
                       {306, 2, 46}},
        EntryErrorCase{"NameNotIdentifier", kVep2, "%ENTRY NAME = 5; " TAIL, {78, 2, 14}},
        EntryErrorCase{"NameWithoutEquals", kVep2, "%ENTRY NAME X; " TAIL, {42, 2, 12}},
        EntryErrorCase{"FunctionOutOfRange", kVep2,
                       "%ENTRY FUNCTION = 16; COND HSR1 = 1, HSR0 = 1; START_ADDRESS *.",
                       {80, 2, 18}},
        EntryErrorCase{"FunctionNotANumber", kVep2,
                       "%ENTRY FUNCTION = X; COND HSR1 = 1, HSR0 = 1; START_ADDRESS *.",
                       {79, 2, 18}},
        EntryErrorCase{"PreloadRegister", kVep2, "%ENTRY RAM A <- PRM0; " TAIL, {74, 2, 11}},
        EntryErrorCase{"PreloadDirection", kVep2, "%ENTRY RAM P -> PRM0; " TAIL,
                       {75, 2, 13}},
        EntryErrorCase{"PreloadParameter", kVep2, "%ENTRY RAM P <- P; " TAIL, {76, 2, 16}}),
    [](const testing::TestParamInfo<EntryErrorCase>& info) { return info.param.name; });

#undef TAIL

TEST(EntryConflicts, SameDeclarationTwiceIsUsed) {
  const std::string entry =
      "%ENTRY COND HSR1 = 1, HSR0 = 1; START_ADDRESS *; FUNCTION = 1.\n";
  // VEP1 keeps the expected list to the one error, since it has no banks and so no warning about a
  // missing one.
  auto a = Assemble("%TYPE VEP1, 512.\n" + entry + entry);
  EXPECT_EQ(a->ErrorsOf(), (std::vector<Diagnostic>{{90, 3, 61}}));
  EXPECT_EQ(a->assembly->entries.DeclaredEntries().size(), 1u);
}

TEST(EntryConflicts, EntryOnMicrocodeIsRefused) {
  // Function 2, slots 0 and 1, lie on ROM address 400, which holds microcode already.
  auto a = Assemble(
      "%TYPE VEP1, 512.\n%ORG 400.\nNOP.\n"
      "%ENTRY COND HSR1 = 0, HSR0 = 1, PIN = X; FUNCTION = 2; START_ADDRESS *.\n");
  // The slots lie at 384 + 2 * 8 + 0 = 400, exactly where %ORG put the NOP. Microcode that is
  // already placed wins, and the whole declaration is dropped.
  EXPECT_EQ(a->Numbers(), std::vector<int32_t>{89});
  EXPECT_TRUE(a->assembly->entries.DeclaredEntries().empty());
}

// ---- %ENTRY defaults from the %INCLUDE that opened the file ----

TEST(EntryDefaults, FunctionAndBankFromTheInclude) {
  // The included %ENTRY names neither function nor bank, so without the clauses on the %INCLUDE it
  // would lack a required function.
  auto a = Assemble("%TYPE VEP2, 1024.\n%INCLUDE '{DIR}/e.asc'; FUNCTION = 3; BANK = 1.\n",
                    {{"e.asc", "%ENTRY COND HSR1 = 1, HSR0 = 0; START_ADDRESS *.\n"}});
  EXPECT_TRUE(a->ErrorsOf().empty());
  // Slot 2 of function 3 in bank 1.
  const CEntryPoint* entry = a->assembly->entryIndex[512 + 384 + 24 + 1];
  ASSERT_NE(entry, nullptr);
  // Slot 2 is even, so its half-word is the high one. The entry lies in bank 1, but its start
  // address is the current location in bank 0: FE00 with bits 10..9 cleared is F800. The two banks
  // are independent.
  EXPECT_EQ(entry->word >> 16, 0xF800u);  // '*' in bank 0 at address 0
}

TEST(EntryDefaults, BankListBeforeFunction) {
  // A list of banks makes one declaration fill the same slot in each of them, here 409 and 921.
  // This case also puts the bank clause first, the reverse of the test above.
  auto a = Assemble("%TYPE VEP2, 1024.\n%INCLUDE '{DIR}/e.asc'; BANK = 0, 1; FUNCTION = 3.\n",
                    {{"e.asc", "%ENTRY COND HSR1 = 1, HSR0 = 0; START_ADDRESS *.\n"}});
  EXPECT_TRUE(a->ErrorsOf().empty());
  EXPECT_NE(a->assembly->entryIndex[384 + 24 + 1], nullptr);
  EXPECT_NE(a->assembly->entryIndex[512 + 384 + 24 + 1], nullptr);
}

TEST(EntryDefaults, RedefinedDefaultsAreWarnings) {
  // A function or bank written in the %ENTRY itself overrides the one from the %INCLUDE, with a
  // warning for each.
  auto a = Assemble(
      "%TYPE VEP2, 1024.\n%INCLUDE '{DIR}/e.asc'; FUNCTION = 3; BANK = 1.\n",
      {{"e.asc", "%ENTRY FUNCTION = 4; BANK = 0; COND HSR1 = 1, HSR0 = 0; START_ADDRESS *.\n"}});
  EXPECT_EQ(a->ErrorsOf(), (std::vector<Diagnostic>{{505, 1, 7}, {506, 1, 21}}));
  EXPECT_NE(a->assembly->entryIndex[384 + 32 + 1], nullptr);  // function 4, bank 0
  // Address 921 is where the defaults, function 3 in bank 1, would have put the entry. It must
  // stay empty.
  EXPECT_EQ(a->assembly->entryIndex[512 + 384 + 24 + 1], nullptr);
}

TEST(EntryDefaults, NoBankAnywhereIsBankZeroWithWarning) {
  auto a = Assemble(
      "%TYPE VEP2, 1024.\n"
      "%ENTRY COND HSR1 = 1, HSR0 = 0; FUNCTION = 0; START_ADDRESS *.\n");
  // Whether a bank was given is settled only at the end of the declaration, so the warning points
  // at the full stop, column 61.
  EXPECT_EQ(a->ErrorsOf(), (std::vector<Diagnostic>{{510, 2, 61}}));
  EXPECT_NE(a->assembly->entryIndex[385], nullptr);
}

// ---- %INCLUDE ----

TEST(Include, IncludedCodeComesBetween) {
  // The markers around the %INCLUDE show the order: the two NOPs from the file take addresses 1
  // and 2 and push the second marker to 3.
  auto a = Assemble("%TYPE VEP2, 512.\nAU A := P.\n%INCLUDE '{DIR}/inc.asc'.\nAU A := P.\n",
                    {{"inc.asc", "NOP.\nNOP.\n"}});
  EXPECT_TRUE(a->ErrorsOf().empty());
  EXPECT_EQ(a->WordAt(0), kAuAP);
  EXPECT_EQ(a->WordAt(1), kEmpty);
  EXPECT_EQ(a->WordAt(2), kEmpty);
  EXPECT_EQ(a->WordAt(3), kAuAP);
}

// The repeated %INCLUDE adds no code. One NOP at 0 puts the marker at 1, whereas a second copy
// would have moved it to 2.
TEST(Include, SecondIncludeOfTheSameFileIsAWarning) {
  auto a = Assemble(
      "%TYPE VEP2, 512.\n%INCLUDE '{DIR}/inc.asc'.\n%INCLUDE '{DIR}/inc.asc'.\nAU A := P.\n",
      {{"inc.asc", "NOP.\n"}});
  EXPECT_EQ(a->Numbers(), std::vector<int32_t>{501});
  EXPECT_EQ(a->WordAt(1), kAuAP);
  EXPECT_EQ(a->WordAt(2), kNoWord);
}

struct IncludeErrorCase {
  const char* name;
  std::string type;
  std::string line;
  // The whole expected list, as here no warnings are filtered out.
  Diagnostic diagnostic;
};

void PrintTo(const IncludeErrorCase& c, std::ostream* out) { *out << c.name; }

class IncludeErrors : public testing::TestWithParam<IncludeErrorCase> {};

// The file "f" is supplied with a NOP so that an include carried out by mistake would show: the
// marker would move to address 1 and a second source would appear.
TEST_P(IncludeErrors, NothingIsIncluded) {
  const IncludeErrorCase& c = GetParam();
  auto a = Assemble(c.type + "\n" + c.line + "\nAU A := P.\n", {{"f", "NOP.\n"}});
  EXPECT_EQ(a->ErrorsOf(), std::vector<Diagnostic>{c.diagnostic});
  // Only the main file may be registered as a source.
  EXPECT_EQ(a->assembly->source.sources.size(), 1u);
  EXPECT_EQ(a->WordAt(0), kAuAP);
  EXPECT_EQ(a->Placed().size(), 1u);
}

// Two banks, 0 and 1, so that a bank list is possible and BANK = 2 is the first value out of
// range.
const std::string kTwoBanks = "%TYPE VEP2, 1024.";

// After one clause only the other may follow: a wrong word gives 307 where BANK came first and 308
// where FUNCTION did. On VEP1 the BANK clause does not exist, so it is refused as an unknown
// clause with 307. TextAfterDirective shows that even a well-formed %INCLUDE is dropped when more
// text follows on its line.
INSTANTIATE_TEST_SUITE_P(
    Cases, IncludeErrors,
    testing::Values(
        IncludeErrorCase{"NoFileName", kTwoBanks, "%INCLUDE f.", {14, 2, 9}},
        IncludeErrorCase{"BadEnd", kTwoBanks, "%INCLUDE 'f' X.", {65, 2, 13}},
        IncludeErrorCase{"UnknownClause", kTwoBanks, "%INCLUDE 'f'; X.", {307, 2, 14}},
        IncludeErrorCase{"BankWithoutEquals", kTwoBanks, "%INCLUDE 'f'; BANK 1.",
                         {42, 2, 19}},
        IncludeErrorCase{"BankNotANumber", kTwoBanks, "%INCLUDE 'f'; BANK = X.",
                         {79, 2, 21}},
        IncludeErrorCase{"BankOutOfRange", kTwoBanks, "%INCLUDE 'f'; BANK = 2.",
                         {134, 2, 21}},
        IncludeErrorCase{"BankTwice", kTwoBanks, "%INCLUDE 'f'; BANK = 1, 1.",
                         {322, 2, 24}},
        IncludeErrorCase{"BankThenNoFunction", kTwoBanks,
                         "%INCLUDE 'f'; BANK = 1; X = 1.", {307, 2, 24}},
        IncludeErrorCase{"BankListBadEnd", kTwoBanks, "%INCLUDE 'f'; BANK = 1 X.",
                         {64, 2, 23}},
        IncludeErrorCase{"FunctionOutOfRange", kTwoBanks,
                         "%INCLUDE 'f'; FUNCTION = 16.", {80, 2, 25}},
        IncludeErrorCase{"FunctionWithoutEquals", kTwoBanks,
                         "%INCLUDE 'f'; FUNCTION 1.", {42, 2, 23}},
        IncludeErrorCase{"FunctionThenNoBank", kTwoBanks,
                         "%INCLUDE 'f'; FUNCTION = 1; X = 1.", {308, 2, 28}},
        IncludeErrorCase{"FunctionBadEnd", kTwoBanks, "%INCLUDE 'f'; FUNCTION = 1 X.",
                         {64, 2, 27}},
        IncludeErrorCase{"BankOnVep1", "%TYPE VEP1, 512.", "%INCLUDE 'f'; BANK = 0.",
                         {307, 2, 14}},
        // On VEP1 the function clause ends the directive.
        IncludeErrorCase{"BankAfterFunctionOnVep1", "%TYPE VEP1, 512.",
                         "%INCLUDE 'f'; FUNCTION = 1; BANK = 0.", {64, 2, 26}},
        // The rest of the line is dropped: NOP here is not assembled.
        IncludeErrorCase{"TextAfterDirective", kTwoBanks, "%INCLUDE 'f'. NOP.",
                         {172, 2, 14}}),
    [](const testing::TestParamInfo<IncludeErrorCase>& info) { return info.param.name; });

// ---- %MACRO ----

TEST(Macro, DefinedMacroIsExpandedLater) {
  // The body has no full stop of its own; the one after the call ends the statement. The second
  // call, in lower case, must find the same macro.
  auto a = Assemble("%TYPE VEP2, 512.\n%MACRO ASSIGN 'AU A := P'.\n@ASSIGN.\n@assign.\n");
  EXPECT_TRUE(a->ErrorsOf().empty());
  EXPECT_EQ(a->WordAt(0), kAuAP);
  EXPECT_EQ(a->WordAt(1), kAuAP);
  // The body is kept as the plain text between the quotes and looked up by name.
  EXPECT_EQ(a->assembly->symbols.GetMacroBody("ASSIGN"), "AU A := P");
}

struct MacroErrorCase {
  const char* name;
  std::string lines;  // after %TYPE, before the marker
  Diagnostic diagnostic;
};

void PrintTo(const MacroErrorCase& c, std::ostream* out) { *out << c.name; }

class MacroErrors : public testing::TestWithParam<MacroErrorCase> {};

// A refused definition must leave the symbol table and the location untouched, so the marker still
// lands at 0.
TEST_P(MacroErrors, DefinitionAddsNothing) {
  const MacroErrorCase& c = GetParam();
  auto a = Assemble("%TYPE VEP2, 512.\n" + c.lines + "\nAU A := P.\n");
  EXPECT_EQ(a->ErrorsOf(), std::vector<Diagnostic>{c.diagnostic});
  // M is the name that the NoString and NoFullStop cases try to define. Their errors come after
  // the name was read, so this shows that it is not entered early.
  EXPECT_FALSE(a->assembly->symbols.Contains("M"));
  EXPECT_EQ(a->WordAt(0), kAuAP);
}

// A reserved word and a number both fail as names with 78, while a well-formed name that is too
// long has its own message, 301. All three point at the name, column 7.
INSTANTIATE_TEST_SUITE_P(
    Cases, MacroErrors,
    testing::Values(
        MacroErrorCase{"ReservedWordName", "%MACRO NOP 'X'.", {78, 2, 7}},
        MacroErrorCase{"NumberName", "%MACRO 5 'X'.", {78, 2, 7}},
        MacroErrorCase{"TooLongName",
                       "%MACRO M12345678901234567890123456789012345678901 'X'.", {301, 2, 7}},
        MacroErrorCase{"NoString", "%MACRO M X.", {106, 2, 9}},
        MacroErrorCase{"NoFullStop", "%MACRO M 'X' X.", {64, 2, 13}}),
    [](const testing::TestParamInfo<MacroErrorCase>& info) { return info.param.name; });

// The first body must survive: @M expands to NOP, giving the idle word at 0. Had the second
// definition replaced it, the marker word would be there.
TEST(Macro, SecondDefinitionIsRefused) {
  auto a = Assemble("%TYPE VEP2, 512.\n%MACRO M 'NOP'.\n%MACRO M 'AU A := P'.\n@M.\n");
  EXPECT_EQ(a->ErrorsOf(), (std::vector<Diagnostic>{{105, 3, 7}}));
  EXPECT_EQ(a->WordAt(0), kEmpty);
}

}  // namespace
