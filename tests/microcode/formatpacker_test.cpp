/*
 * Checks how CFormatPacker folds the separate parts of a microcode statement into one 32-bit word,
 * and how Emit hands that word on. Two tables carry most of the checks: one pairs steps with the
 * finished word, the other pairs steps with the message number they raise. Each table case runs on
 * a fresh MicrocodeBench through RaisedBy, which turns a diagnostic into a number. Fields not set
 * stay all ones, and every field placed can rule out formats, so the order of steps may decide
 * which message comes out. The Emit tests follow a word through the allocator to the last source
 * line read.
 */
#include "microcode/formatpacker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "microcode/formats.h"
#include "microcode/packer_fixture.h"

namespace {

constexpr EVepType kVep1 = EVepType::kVep1;
constexpr EVepType kVep2 = EVepType::kVep2;

struct WordCase {
  const char* name;
  EVepType type;
  PackerSteps steps;
  // Compared with CurrentWord() before any Emit, so the address bits of a pending label are still
  // ones here.
  uint32_t word;
};

// The expected words are written out by hand from the field layouts, so a field at the
// wrong place or a wrong format choice shows up as a different word.
const std::vector<WordCase>& WordCases() {
  static const std::vector<WordCase> cases = {
      {"nothing set is the empty word", kVep2, [](CFormatPacker&) {}, 0xFFFFFFFFu},
      // Format 1.
      {"AU A := P", kVep2, [](CFormatPacker& p) { p.SetAU(0, 3, 8, 1, 7, 1); }, 0x301FFFFFu},
      {"AU A := P; RAM P <- PRM0", kVep2,
       [](CFormatPacker& p) {
         // The arguments do not lie in the word in call order: the third is in bits 28-25 (8), the
         // first in 24-21 (0), the second in 20-19 (3), the fifth in 16-14 (7), the sixth in bit
         // 13 and the fourth in bit 12. With 00 on top for format 1 and the rest left at one, that
         // is 0x301FFFFF.
         p.SetAU(0, 3, 8, 1, 7, 1);
         // The first RAM argument lands in bit 29, the second in bits 11-9 and the third in bits
         // 8-2. Three zeros therefore turn 0x301FFFFF into 0x101FF003, and bits 1-0 stay ones
         // because END owns them. In the later RAM-only case, 6 and 29 give 0xC00 + 0x74 + 3 =
         // 0xC77.
         p.SetRAM(0, 0, 0);
       },
       0x101FF003u},
      {"AU P := P + 1", kVep2, [](CFormatPacker& p) { p.SetAU(7, 3, 8, 1, 7, 0); },
       0x30FFDFFFu},
      {"AU A := A - DIOB", kVep2, [](CFormatPacker& p) { p.SetAU(0, 3, 9, 0, 3, 0); },
       0x321ECFFFu},
      {"AU DEC :=<< !A, B bus only", kVep2,
       [](CFormatPacker& p) { p.SetAU(10, 0, 15, 0, 1, 1); }, 0x3F466FFFu},
      {"SHIFT, CCL and END prefer format 1", kVep2,
       [](CFormatPacker& p) {
         // SHIFT and CCL clear bits 18 and 17 between them, and END 2 leaves 10 in bits 1-0. The
         // leading 00 shows that the lowest format number wins while several still fit.
         p.SetControl(EFieldKind::kShift, 0);
         p.SetControl(EFieldKind::kCcl, 0);
         p.SetControl(EFieldKind::kEnd, 2);
       },
       0x3FF9FFFEu},
      {"RAM DIOB -> (3, 5) alone", kVep2, [](CFormatPacker& p) { p.SetRAM(1, 6, 29); },
       0x3FFFFC77u},
      {"READ_MER then A := P moves P to the B bus", kVep2,
       [](CFormatPacker& p) {
         // READ_MER puts its 4 in bits 28-25, the field of the A operand. The AU operand 8 must
         // then move to the B field, bits 16-14, where P has the code 0; that is the step from
         // 0x301F to 0x281E3FFF.
         p.SetReadMer(4);
         p.SetAU(0, 3, 8, 1, 7, 1);
       },
       0x281E3FFFu},
      {"A := P then READ_MER gives the same word", kVep2,
       [](CFormatPacker& p) {
         // In this order the operand is already in the A field when READ_MER arrives, so the
         // packer has to move a placed field and not just redirect a new one.
         p.SetAU(0, 3, 8, 1, 7, 1);
         p.SetReadMer(4);
       },
       0x281E3FFFu},
      // Format 2.
      {"AU A := P; CHAN WRITE_MER", kVep2,
       [](CFormatPacker& p) {
         p.SetAU(0, 3, 8, 1, 7, 1);
         // WRITE_MER rules out format 1, so the same AU fields now stand under the prefix 01, and
         // bit 29 is cleared: 0x301FFFFF becomes 0x501FFFFF.
         p.SetControl(EFieldKind::kWriteMer, 0);
       },
       0x501FFFFFu},
      {"every channel field of format 2", kVep2,
       [](CFormatPacker& p) {
         // The low twelve bits 0x468 split into PAC 2 in bits 11-9, pin action 1 in bits 7-6, the
         // flag code in bits 5-3 and END 0 in bits 1-0. FlagControl(1, 2) is stored as 2 * 2 + 1 =
         // 5, and CIR and NEG_LSL clear bits 8 and 2 between them.
         p.SetAU(3, 1, 11, 1, 2, 1);
         p.SetPAC(2);
         p.SetPinAction(1);
         p.SetControl(EFieldKind::kFlag, FlagControl(1, 2));
         p.SetControl(EFieldKind::kCir, 0);
         p.SetControl(EFieldKind::kNegLsl, 0);
         p.SetControl(EFieldKind::kEnd, 0);
       },
       0x766EB468u},
      {"NEG_TDL alone", kVep2,
       [](CFormatPacker& p) { p.SetControl(EFieldKind::kNegTdl, 0); }, 0x7FFBFFFFu},
      {"NEG_MRL with an AU operation on VEP1", kVep1,
       [](CFormatPacker& p) {
         // VEP1 refuses NEG_MRL only in format 3, as the conflicts with message 152 show. Here the
         // AU operation keeps the word in format 2, where NEG_MRL is bit 17.
         p.SetControl(EFieldKind::kNegMrl, 0);
         p.SetAU(0, 3, 8, 1, 7, 1);
       },
       0x701DFFFFu},
      {"SET FLAG2 low in format 2", kVep2,
       [](CFormatPacker& p) {
         p.SetAU(0, 3, 8, 1, 7, 1);
         p.SetControl(EFieldKind::kFlag, FlagControl(0, 2));
       },
       0x701FFFE7u},
      // Format 3.
      {"IF Z = 1 THEN GOTO 1A5, FLUSH", kVep2,
       [](CFormatPacker& p) { p.SetBranchAddress(5, 1, 0x1A5, 0); }, 0x95A5FFFFu},
      {"branch with TBS, PAC, MTSR and a flag", kVep2,
       [](CFormatPacker& p) {
         // After the prefix 10 come the condition in bits 29-26, the fourth argument in bit 25 and
         // nine address bits in 24-16. Condition 15 with a pending label leaves all of these at
         // one, hence 0xBFFF. TBS 3 fills bits 15-12, PAC 1 fills bits 11-9, and the compared
         // value 0 clears bit 8, which makes the next byte 0x32.
         p.SetBranchLabel(15, 0, "LATER", 1);
         p.SetTBS(3);
         p.SetPAC(1);
         p.SetControl(EFieldKind::kMtsr, 0);
         p.SetControl(EFieldKind::kFlag, FlagControl(0, 1));
       },
       0xBFFF32D4u},
      {"pin branch is condition 13 with bit 12 clear", kVep2,
       [](CFormatPacker& p) { p.SetBranchAddress(16, 1, 7, 1); }, 0xB607EFFFu},
      {"pin branch shares the TBS field with NEG_TDL", kVep2,
       [](CFormatPacker& p) {
         // Condition 16 does not fit four bits, so it is stored as 13 with bit 12 cleared as its
         // mark. NEG_TDL clears bit 14 of the same nibble, so 1111 becomes 1010, the A in 0xAEBF.
         p.SetControl(EFieldKind::kNegTdl, 0);
         p.SetBranchAddress(16, 0, 3, 1);
         p.SetPinAction(2);
       },
       0xB603AEBFu},
      {"CONFIG := P alone", kVep2, [](CFormatPacker& p) { p.SetConfig(); }, 0xBFFFFFFBu},
      {"branch with NEG_MRL on VEP2", kVep2,
       [](CFormatPacker& p) {
         // Two cleared bits make 0xDEFF: NEG_MRL takes bit 13 and the compared value 0 takes bit
         // 8.
         p.SetBranchAddress(9, 0, 0x40, 1);
         p.SetControl(EFieldKind::kNegMrl, 0);
       },
       0xA640DEFFu},
      {"SET FLAG2 low in format 3", kVep2,
       [](CFormatPacker& p) {
         p.SetBranchAddress(3, 1, 0, 1);
         p.SetControl(EFieldKind::kFlag, FlagControl(0, 2));
       },
       0x8E00FFE7u},
      {"CONFIG and a pin branch fit together", kVep2,
       [](CFormatPacker& p) {
         // CONFIG clears bit 2 alone, which the pin branch does not touch, so the two words simply
         // combine.
         p.SetConfig();
         p.SetBranchAddress(16, 1, 7, 1);
       },
       0xB607EFFBu},
      // The pin branch, NEG_TDL and NEG_MRL clear three bits of the TBS field and leave it
      // at 8: no time base is selected, so CONFIG still shares the word, in either order.
      {"pin branch, NEG_TDL, NEG_MRL, then CONFIG", kVep2,
       [](CFormatPacker& p) {
         p.SetBranchAddress(16, 1, 7, 1);
         p.SetControl(EFieldKind::kNegTdl, 0);
         p.SetControl(EFieldKind::kNegMrl, 0);
         p.SetConfig();
       },
       0xB6078FFBu},
      {"CONFIG, NEG_MRL, NEG_TDL, then pin branch", kVep2,
       [](CFormatPacker& p) {
         p.SetConfig();
         p.SetControl(EFieldKind::kNegMrl, 0);
         p.SetControl(EFieldKind::kNegTdl, 0);
         p.SetBranchAddress(16, 1, 7, 1);
       },
       0xB6078FFBu},
      // Format 4.
      {"GOTO 123, FLUSH", kVep2, [](CFormatPacker& p) { p.SetFlowAddress(0, 0x123, 0); },
       0xD123FFFFu},
      {"CALL pending label with RAM, flag, NEG_LSL and REPEAT", kVep2,
       [](CFormatPacker& p) {
         // Format 4 starts with 110 and takes the first RAM argument in bit 28, not in bit 29.
         // Flow kind 1 is in bits 27-26, the last flow argument in bit 25, and the pending label
         // leaves bits 24-16 at one, which gives 0xC7FF.
         p.SetFlowLabel(1, "SUB", 1);
         p.SetRAM(0, 4, 3);
         p.SetControl(EFieldKind::kFlag, FlagControl(1, 0));
         p.SetControl(EFieldKind::kNegLsl, 0);
         p.SetControl(EFieldKind::kEnd, 1);
       },
       0xC7FF280Du},
      {"RETURN", kVep2, [](CFormatPacker& p) { p.SetFlowLabel(2, "", 1); }, 0xDBFFFFFFu},
      {"SET FLAG2 high in format 4", kVep2,
       [](CFormatPacker& p) {
         p.SetRAM(0, 0, 1);
         p.SetFlowAddress(3, 0x1FF, 1);
         // In this format the flag code sits in bits 15-13, since the RAM fields fill the low
         // bits. FlagControl(0, 2) is code 4, so 100 followed by the untouched bit 12 gives the 9
         // in 0x9007.
         p.SetControl(EFieldKind::kFlag, FlagControl(0, 2));
       },
       0xCFFF9007u},
      // Format 5.
      {"AU DIOB := #255", kVep2, [](CFormatPacker& p) { p.SetAUImmediate(3, 3, 15, 255); },
       0xFE7FFFFFu},
      {"AU A := P with MATCH_EQUAL has immediate 0", kVep2,
       [](CFormatPacker& p) {
         // The match type pushes the AU operation into format 5, where an 8-bit immediate in bits
         // 16-9 replaces the B operand. An AU without a B operand (code 7) must then add nothing,
         // so the immediate becomes 0 instead of staying at ones.
         p.SetAU(0, 3, 8, 1, 7, 1);
         p.SetControl(EFieldKind::kMatch, 1);
       },
       0xF01E017Fu},
      {"SHIFT with CIR", kVep2,
       [](CFormatPacker& p) {
         // Each of the two would fit an earlier format alone, but format 1 lacks CIR and format 2
         // lacks SHIFT, so the choice falls through to format 5.
         p.SetControl(EFieldKind::kShift, 0);
         p.SetControl(EFieldKind::kCir, 0);
       },
       0xFFFBFFFBu},
      {"flag alone takes format 2 first", kVep2,
       [](CFormatPacker& p) { p.SetControl(EFieldKind::kFlag, FlagControl(0, 2)); },
       0x7FFFFFE7u},
  };
  return cases;
}

TEST(FormatPacker, BuildsTheWordOfTheFirstFormatThatHoldsEveryField) {
  for (const WordCase& c : WordCases()) {
    SCOPED_TRACE(c.name);
    MicrocodeBench bench(c.type, c.type == kVep1 ? 512 : 1024);
    // A diagnostic would leave the word half built, so the case stops here before the comparison.
    ASSERT_EQ(0u, RaisedBy(bench.Packer(), c.steps));
    EXPECT_EQ(c.word, bench.Packer().CurrentWord())
        << std::hex << bench.Packer().CurrentWord();
  }
}

struct ConflictCase {
  const char* name;
  EVepType type;
  PackerSteps steps;
  // The number from the first step that raises, as the steps after it do not run; 0 means that the
  // whole sequence must be accepted.
  uint32_t message;
};

const std::vector<ConflictCase>& ConflictCases() {
  static const std::vector<ConflictCase> cases = {
      {"AU with a conditional branch", kVep2,
       [](CFormatPacker& p) {
         // AU and RAM share format 1 without trouble; the branch needs format 3, which holds
         // neither of them.
         p.SetAU(0, 3, 8, 1, 7, 1);
         p.SetRAM(0, 0, 0);
         p.SetBranchAddress(5, 1, 0, 1);
       },
       23},
      {"RAM with a conditional branch", kVep2,
       [](CFormatPacker& p) {
         p.SetBranchAddress(5, 1, 0, 1);
         p.SetRAM(0, 0, 0);
       },
       23},
      {"match type with RAM", kVep2,
       [](CFormatPacker& p) {
         p.SetRAM(0, 0, 0);
         p.SetControl(EFieldKind::kMatch, 0);
       },
       23},
      {"second AU operation", kVep2,
       [](CFormatPacker& p) {
         p.SetAU(0, 3, 8, 1, 7, 1);
         p.SetAU(1, 3, 9, 1, 7, 1);
       },
       23},
      {"AU with an A operand that cannot move after READ_MER", kVep2,
       [](CFormatPacker& p) {
         // Operand 12 has no counterpart in the B field, unlike operand 8, so it cannot make room
         // for READ_MER. Such operand clashes get message 51 instead of the general 23.
         p.SetReadMer(4);
         p.SetAU(0, 3, 12, 1, 7, 1);
       },
       51},
      {"AU with a B operand after READ_MER", kVep2,
       [](CFormatPacker& p) {
         p.SetReadMer(4);
         p.SetAU(0, 3, 8, 1, 0, 1);
       },
       51},
      {"immediate AU after READ_MER", kVep2,
       [](CFormatPacker& p) {
         p.SetReadMer(4);
         p.SetAUImmediate(0, 3, 8, 5);
       },
       51},
      {"READ_MER after an A operand that cannot move", kVep2,
       [](CFormatPacker& p) {
         p.SetAU(0, 3, 12, 1, 7, 1);
         p.SetReadMer(4);
       },
       51},
      {"READ_MER after an AU that uses the B bus", kVep2,
       [](CFormatPacker& p) {
         p.SetAU(0, 3, 8, 1, 0, 1);
         p.SetReadMer(4);
       },
       51},
      {"READ_MER with a branch", kVep2,
       [](CFormatPacker& p) {
         p.SetBranchAddress(5, 1, 0, 1);
         p.SetReadMer(4);
       },
       23},
      {"TBS then CONFIG", kVep2,
       [](CFormatPacker& p) {
         // TBS, PAC and pin action each have their own message against CONFIG, and both orders are
         // listed because the check has to work from either side.
         p.SetTBS(0);
         p.SetConfig();
       },
       101},
      {"CONFIG then TBS", kVep2,
       [](CFormatPacker& p) {
         p.SetConfig();
         p.SetTBS(0);
       },
       101},
      {"PAC then CONFIG", kVep2,
       [](CFormatPacker& p) {
         p.SetPAC(1);
         p.SetConfig();
       },
       100},
      {"CONFIG then PAC", kVep2,
       [](CFormatPacker& p) {
         p.SetConfig();
         p.SetPAC(1);
       },
       100},
      {"pin action then CONFIG", kVep2,
       [](CFormatPacker& p) {
         p.SetPinAction(1);
         p.SetConfig();
       },
       102},
      {"CONFIG then pin action", kVep2,
       [](CFormatPacker& p) {
         p.SetConfig();
         p.SetPinAction(2);
       },
       102},
      {"pin action overrides PAC for CONFIG", kVep2,
       [](CFormatPacker& p) {
         // With both PAC and a pin action in place, two messages would apply; this fixes 102 as
         // the one reported.
         p.SetPAC(1);
         p.SetPinAction(1);
         p.SetConfig();
       },
       102},
      {"second CONFIG", kVep2,
       [](CFormatPacker& p) {
         // Placing CONFIG again is refused even though the word would come out the same.
         p.SetConfig();
         p.SetConfig();
       },
       23},
      {"pin branch then TBS", kVep2,
       [](CFormatPacker& p) {
         p.SetBranchAddress(16, 1, 0, 1);
         p.SetTBS(2);
       },
       139},
      {"TBS then pin branch", kVep2,
       [](CFormatPacker& p) {
         p.SetTBS(2);
         p.SetBranchLabel(16, 1, "L", 1);
       },
       139},
      {"branch overrides CONFIG for TBS", kVep2,
       [](CFormatPacker& p) {
         // This ordinary branch accepts a TBS when CONFIG is absent, as a later case shows. With
         // all three together the message is the branch one, 139, and not 101.
         p.SetConfig();
         p.SetBranchAddress(5, 1, 0, 1);
         p.SetTBS(2);
       },
       139},
      {"NEG_MRL then TBS", kVep2,
       [](CFormatPacker& p) {
         // On VEP2 the NEG controls live inside the TBS field of format 3, so the clash is over
         // shared bits and gives 145. On VEP1 the same kind of pair gives 152.
         p.SetControl(EFieldKind::kNegMrl, 0);
         p.SetTBS(4);
       },
       145},
      {"TBS then NEG_TDL", kVep2,
       [](CFormatPacker& p) {
         p.SetTBS(4);
         p.SetControl(EFieldKind::kNegTdl, 0);
       },
       145},
      {"NEG_MRL then branch on VEP1", kVep1,
       [](CFormatPacker& p) {
         p.SetControl(EFieldKind::kNegMrl, 0);
         p.SetBranchAddress(5, 1, 0, 1);
       },
       152},
      {"branch then NEG_MRL on VEP1", kVep1,
       [](CFormatPacker& p) {
         p.SetBranchAddress(5, 1, 0, 1);
         p.SetControl(EFieldKind::kNegMrl, 0);
       },
       152},
      {"NEG_TDL then TBS on VEP1", kVep1,
       [](CFormatPacker& p) {
         p.SetControl(EFieldKind::kNegTdl, 0);
         p.SetTBS(1);
       },
       152},
      {"NEG_TDL then MTSR on VEP1", kVep1,
       [](CFormatPacker& p) {
         p.SetControl(EFieldKind::kNegTdl, 0);
         p.SetControl(EFieldKind::kMtsr, 1);
       },
       152},
      {"NEG_MRL then CONFIG on VEP1", kVep1,
       [](CFormatPacker& p) {
         p.SetControl(EFieldKind::kNegMrl, 0);
         p.SetConfig();
       },
       152},
      {"NEG_TDL with RAM on VEP1: format 3 was gone already", kVep1,
       [](CFormatPacker& p) {
         // RAM has already ruled out format 3, so the VEP1 restriction is not what stops NEG_TDL,
         // and the general message 23 is expected instead of 152.
         p.SetRAM(0, 0, 0);
         p.SetControl(EFieldKind::kNegTdl, 0);
       },
       23},
      {"NEG_TDL with RAM on VEP2", kVep2,
       [](CFormatPacker& p) {
         p.SetRAM(0, 0, 0);
         p.SetControl(EFieldKind::kNegTdl, 0);
       },
       23},
      {"NEG_MRL then branch on VEP2 fits", kVep2,
       [](CFormatPacker& p) {
         p.SetControl(EFieldKind::kNegMrl, 0);
         p.SetBranchAddress(5, 1, 0, 1);
       },
       0},
      {"TBS with an ordinary branch fits", kVep2,
       [](CFormatPacker& p) {
         p.SetBranchAddress(5, 1, 0, 1);
         p.SetTBS(7);
       },
       0},
      // CONFIG only conflicts with a PAC that format 3 itself holds; here the AU operation
      // had removed format 3 already.
      {"CONFIG after a PAC that only format 2 took", kVep2,
       [](CFormatPacker& p) {
         p.SetAU(0, 3, 8, 1, 7, 1);
         p.SetPAC(1);
         p.SetConfig();
       },
       23},
      {"AU with MATCH_GTE and a carry", kVep2,
       [](CFormatPacker& p) {
         // The sixth AU argument 0 asks for a carry, which cannot go with a match type. With 1 in
         // that place, the A := P case in the word table fits.
         p.SetControl(EFieldKind::kMatch, 0);
         p.SetAU(7, 3, 8, 1, 7, 0);
       },
       23},
  };
  return cases;
}

TEST(FormatPacker, NamesEachConflictWithItsMessage) {
  for (const ConflictCase& c : ConflictCases()) {
    SCOPED_TRACE(c.name);
    MicrocodeBench bench(c.type, c.type == kVep1 ? 512 : 1024);
    EXPECT_EQ(c.message, RaisedBy(bench.Packer(), c.steps));
  }
}

TEST(FormatPacker, AConflictKeepsTheFieldsPlacedBeforeIt) {
  MicrocodeBench bench;
  CFormatPacker& packer = bench.Packer();
  packer.SetAU(0, 3, 8, 1, 7, 1);
  EXPECT_EQ(23u, RaisedBy(packer, [](CFormatPacker& p) { p.SetBranchAddress(5, 1, 0, 1); }));
  // The refused branch must not wipe the AU field, so a caller that gives up on a statement has to
  // call Reset itself.
  EXPECT_FALSE(packer.IsEmpty());
  packer.Reset();
  EXPECT_TRUE(packer.IsEmpty());
  EXPECT_EQ(0xFFFFFFFFu, packer.CurrentWord());
  // The reset record takes a new statement from scratch.
  packer.SetBranchAddress(5, 1, 0x1A5, 0);
  EXPECT_EQ(0x95A5FFFFu, packer.CurrentWord());
}

TEST(FormatPacker, EmitAttachesThePlacedWordToTheLastLineAndResets) {
  MicrocodeBench bench;
  CAssembly& assembly = bench.assembly;
  assembly.source.programList.AddLine("LOOP: AU A := P;");
  assembly.source.programList.AddLine("      RAM P <- PRM0.");
  // Selects bank 1 as well as setting its counter, so the word below goes to bank 1, address 7.
  assembly.allocator.SetBankOrigin(1, 7);
  CFormatPacker& packer = bench.Packer();
  packer.SetAU(0, 3, 8, 1, 7, 1);
  packer.SetRAM(0, 0, 0);
  // The argument is the source line number stored with the word. The list index is separate: the
  // bench already added one line, so the two lines above are at 1 and 2.
  packer.Emit(2);

  const CLineRecord& last = assembly.source.programList.GetAt(2);
  ASSERT_EQ(1u, last.micros.size());
  const CMicroInstruction& micro = last.micros.front();
  EXPECT_EQ(1, micro.bank);
  EXPECT_EQ(7, micro.address);
  EXPECT_EQ(0x101FF003u, micro.word);
  EXPECT_EQ("", micro.labelName);
  EXPECT_EQ(2, micro.sourceLine);
  EXPECT_EQ(2u, micro.lineRecord);
  EXPECT_TRUE(assembly.source.programList.GetAt(1).micros.empty());
  EXPECT_TRUE(packer.IsEmpty());
  EXPECT_EQ(0xFFFFFFFFu, packer.CurrentWord());
  // Bank 1 counts from 512, so placing the word at 7 leaves the counter at 519 + 1 = 520.
  EXPECT_EQ(512u + 8u, assembly.allocator.Counter(1));
}

// Only the label that belongs to the chosen format may travel with the word; a branch to a known
// address must leave the name empty.
TEST(FormatPacker, EmitCarriesThePendingLabelOfTheChosenBranchFormat) {
  struct Case {
    const char* name;
    PackerSteps steps;
    uint32_t word;
    const char* label;
  };
  const Case cases[] = {
      {"GOTO to a later label", [](CFormatPacker& p) { p.SetFlowLabel(0, "LATER", 1); },
       0xD3FFFFFFu, "LATER"},
      {"IF to a later label", [](CFormatPacker& p) { p.SetBranchLabel(5, 1, "AHEAD", 1); },
       0x97FFFFFFu, "AHEAD"},
      {"branch to a known address", [](CFormatPacker& p) { p.SetBranchAddress(5, 1, 3, 1); },
       0x9603FFFFu, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MicrocodeBench bench;
    ASSERT_EQ(0u, RaisedBy(bench.Packer(), c.steps));
    bench.Packer().Emit(1);
    CMicroInstruction micro = bench.assembly.source.programList.GetAt(0).micros.at(0);
    EXPECT_EQ(c.word, micro.word);
    EXPECT_EQ(c.label, micro.labelName);
    // The label resolution fills exactly the address bits that were left all ones.
    if (!micro.labelName.empty()) {
      EXPECT_EQ(0, micro.ResolveLabel(0x1A5));
      // The mask clears just the zero bits of 0x1A5 within bits 24-16, so 0xD3FFFFFF becomes
      // 0xD3A5FFFF. Any other change would mean that the label touched bits outside the address.
      EXPECT_EQ(c.word & 0xFFA5FFFFu, micro.word);
    }
  }
}

// Emit does not skip an empty record: both calls use up an address, 0 and then 1.
TEST(FormatPacker, EmitOfAnEmptyRecordTakesOneAllOnesWord) {
  MicrocodeBench bench;
  bench.Packer().Emit(1);
  bench.Packer().Emit(1);
  const CMicroList& micros = bench.assembly.source.programList.GetAt(0).micros;
  ASSERT_EQ(2u, micros.size());
  EXPECT_EQ(0xFFFFFFFFu, micros[0].word);
  EXPECT_EQ(0, micros[0].address);
  EXPECT_EQ(1, micros[1].address);
}

TEST(FormatPacker, EmitRecordsARefusedWordBeforeRaisingThePlaceResult) {
  MicrocodeBench bench(kVep1, 512);
  // Leaves room for exactly one word, so the first Emit succeeds and the second runs past the end
  // of the ROM.
  bench.Allocator().SetOrigin(511);
  CFormatPacker& packer = bench.Packer();
  packer.SetAU(0, 3, 8, 1, 7, 1);
  EXPECT_EQ(0u, RaisedBy(packer, [](CFormatPacker& p) { p.Emit(1); }));
  packer.SetAU(0, 3, 9, 1, 7, 1);
  EXPECT_EQ(97u, RaisedBy(packer, [](CFormatPacker& p) { p.Emit(2); }));
  const CMicroList& micros = bench.assembly.source.programList.GetAt(0).micros;
  ASSERT_EQ(2u, micros.size());
  // The refused word is still kept, with A operand 9 showing as 0x32 in the top byte, and the
  // packer is reset although Emit raised.
  EXPECT_EQ(0x321FFFFFu, micros[1].word);
  EXPECT_EQ(2, micros[1].sourceLine);
  EXPECT_TRUE(packer.IsEmpty());
}

TEST(FormatPacker, EmitWithNoLineReadKeepsNothingAndDoesNotFail) {
  // Built without MicrocodeBench on purpose, because the bench always adds a line.
  CStringConsole console;
  CAssembly assembly(console);
  assembly.packer.SetAU(0, 3, 8, 1, 7, 1);
  assembly.packer.Emit(1);
  EXPECT_TRUE(assembly.source.programList.IsEmpty());
  // The word is dropped, yet its address is used up.
  EXPECT_EQ(1u, assembly.allocator.Counter(0));
}

}  // namespace
