// The AU subinstruction: every written form of the adder's sum, every destination and
// operator, the stand-alone fields, and the messages of malformed assignments. Expected
// words are built by hand from the word layouts; the breakdown beside each names the
// fields that differ from their idle (all ones) value.
//
// Format 1: 31..30 00 | 29 RAM dir | 28..25 A | 24..21 dest | 20..19 op | 18 SHIFT
//           | 17 CCL | 16..14 B | 13 carry | 12 B complement | 11..9 RAM mode
//           | 8..2 RAM address | 1..0 end
// Format 5: 31..29 111 | 28..25 A | 24..21 dest | 20..19 op | 18 SHIFT | 17 CCL
//           | 16..9 immediate | 8 NEG_LSL | 7..6 match | 5..3 flag | 2 CIR | 1..0 end
// (carry 0 adds a carry-in of 1; B complement 0 complements the B source)

#include <gtest/gtest.h>

#include "parser/microcases.h"

namespace parsertest {
namespace {

TEST(AUExpression, EveryFormOfTheSumGivesItsFields) {
  const WordCase cases[] = {
      {"AU A := P.", 0x301FFFFF},  // format 1: a=8 dest=0
      {"AU A := 0.", 0x3E1FFFFF},  // format 1: a=15 dest=0
      {"AU A := P_LOW.", 0x201FFFFF},  // format 1: a=0 dest=0
      {"AU A := P_HIGH.", 0x221FFFFF},  // format 1: a=1 dest=0
      {"AU A := DEC.", 0x241FFFFF},  // format 1: a=2 dest=0
      {"AU A := CHAN_REG.", 0x261FFFFF},  // format 1: a=3 dest=0
      {"AU A := A.", 0x321FFFFF},  // format 1: a=9 dest=0
      {"AU A := SR.", 0x341FFFFF},  // format 1: a=10 dest=0
      {"AU A := DIOB.", 0x361FFFFF},  // format 1: a=11 dest=0
      {"AU A := TCR1.", 0x381FFFFF},  // format 1: a=12 dest=0
      {"AU A := TCR2.", 0x3A1FFFFF},  // format 1: a=13 dest=0
      {"AU A := ERT.", 0x3C1FFFFF},  // format 1: a=14 dest=0
      {"AU A := P + A.", 0x301E7FFF},  // format 1: a=8 dest=0 b=1
      {"AU A := P + A + 1.", 0x301E5FFF},  // format 1: a=8 dest=0 b=1 carry=0
      {"AU A := TCR1 + !SR.", 0x381EAFFF},  // format 1: a=12 dest=0 b=2 bc=0
      {"AU A := TCR1 + !SR + 1.", 0x381E8FFF},  // format 1: a=12 dest=0 b=2 bc=0 carry=0
      {"AU A := DEC + !0.", 0x241FEFFF},  // format 1: a=2 dest=0 b=7 bc=0
      {"AU A := A + 0.", 0x321FFFFF},  // format 1: a=9 dest=0 b=7
      {"AU A := A + 0 + 1.", 0x321FDFFF},  // format 1: a=9 dest=0 b=7 carry=0
      {"AU A := ERT + 1.", 0x3C1FDFFF},  // format 1: a=14 dest=0 carry=0
      {"AU A := ERT + 1 + DIOB.", 0x3C1EDFFF},  // format 1: a=14 dest=0 b=3 carry=0
      {"AU A := ERT + 1 + !DIOB.", 0x3C1ECFFF},  // format 1: a=14 dest=0 b=3 bc=0 carry=0
      {"AU A := ERT + 1 + 0.", 0x3C1FDFFF},  // format 1: a=14 dest=0 b=7 carry=0
      {"AU A := SR + MAX.", 0x341FCFFF},  // format 1: a=10 dest=0 bc=0 carry=0
      {"AU A := SR + $8000.", 0x341FCFFF},  // format 1: a=10 dest=0 bc=0 carry=0
      {"AU A := SR + $FFFF.", 0x341FEFFF},  // format 1: a=10 dest=0 bc=0
      {"AU A := P - A.", 0x301E4FFF},  // format 1: a=8 dest=0 b=1 bc=0 carry=0
      {"AU A := P - A - 1.", 0x301E6FFF},  // format 1: a=8 dest=0 b=1 bc=0
      {"AU A := P - 1 - A.", 0x301E6FFF},  // format 1: a=8 dest=0 b=1 bc=0
      {"AU A := P - 1.", 0x301FEFFF},  // format 1: a=8 dest=0 bc=0
      {"AU A := P - 0.", 0x301FCFFF},  // format 1: a=8 dest=0 b=7 bc=0 carry=0
      {"AU A := 1.", 0x3E1FDFFF},  // format 1: dest=0 carry=0
      {"AU A := 1 + TCR2.", 0x3A1FDFFF},  // format 1: a=13 dest=0 carry=0
      {"AU A := 1 + TCR2 + P.", 0x3A1E1FFF},  // format 1: a=13 dest=0 b=0 carry=0
      {"AU A := 1 + TCR2 + !P.", 0x3A1E0FFF},  // format 1: a=13 dest=0 b=0 bc=0 carry=0
      {"AU A := 1 + !A.", 0x3E1E4FFF},  // format 1: dest=0 b=1 bc=0 carry=0
      {"AU A := 1 + !A + P_LOW.", 0x201E4FFF},  // format 1: a=0 dest=0 b=1 bc=0 carry=0
      {"AU A := $8000.", 0x3E1FCFFF},  // format 1: dest=0 bc=0 carry=0
      {"AU A := MAX + DIOB.", 0x361FCFFF},  // format 1: a=11 dest=0 bc=0 carry=0
      {"AU A := $FFFF.", 0x3E1FEFFF},  // format 1: dest=0 bc=0
      {"AU A := $FFFF + TCR1.", 0x381FEFFF},  // format 1: a=12 dest=0 bc=0
      {"AU A := !DIOB.", 0x3E1EEFFF},  // format 1: dest=0 b=3 bc=0
      {"AU A := !DIOB + DEC.", 0x241EEFFF},  // format 1: a=2 dest=0 b=3 bc=0
      {"AU A := !0.", 0x3E1FEFFF},  // format 1: dest=0 b=7 bc=0
      {"AU A := !0 + P.", 0x301FEFFF},  // format 1: a=8 dest=0 b=7 bc=0
      {"AU A := !SR + 1.", 0x3E1E8FFF},  // format 1: dest=0 b=2 bc=0 carry=0
      {"AU A := !SR + 1 + P.", 0x301E8FFF},  // format 1: a=8 dest=0 b=2 bc=0 carry=0
      {"AU A := !SR + P + 1.", 0x301E8FFF},  // format 1: a=8 dest=0 b=2 bc=0 carry=0
      {"AU A := !SR + 0 + 1.", 0x3E1E8FFF},  // format 1: a=15 dest=0 b=2 bc=0 carry=0
      {"AU A := -A.", 0x3E1E4FFF},  // format 1: dest=0 b=1 bc=0 carry=0
      {"AU A := -A + TCR1.", 0x381E4FFF},  // format 1: a=12 dest=0 b=1 bc=0 carry=0
      {"AU A := -A - 1.", 0x3E1E6FFF},  // format 1: dest=0 b=1 bc=0
      {"AU A := -A - 1 + TCR1.", 0x381E6FFF},  // format 1: a=12 dest=0 b=1 bc=0
      {"AU A := -A + TCR1 - 1.", 0x381E6FFF},  // format 1: a=12 dest=0 b=1 bc=0
      {"AU A := -1.", 0x3E1FEFFF},  // format 1: dest=0 bc=0
      {"AU A := -1 + P.", 0x301FEFFF},  // format 1: a=8 dest=0 bc=0
      {"AU A := -1 - SR.", 0x3E1EAFFF},  // format 1: dest=0 b=2 bc=0
      {"AU A := -1 + P - SR.", 0x301EAFFF},  // format 1: a=8 dest=0 b=2 bc=0
      {"AU A := -1 - SR + P.", 0x301EAFFF},  // format 1: a=8 dest=0 b=2 bc=0
      {"AU A := P + TCR1.", 0x381E3FFF},  // format 1: a=12 dest=0 b=0
      {"AU A := 0 + TCR1.", 0x381FFFFF},  // format 1: a=12 dest=0 b=7
      {"AU A := DIOB + P_HIGH + 1.", 0x221EDFFF},  // format 1: a=1 dest=0 b=3 carry=0
      {"AU A := 1 + A + ERT.", 0x3C1E5FFF},  // format 1: a=14 dest=0 b=1 carry=0
  };
  for (const WordCase& c : cases) ExpectWord(c);
}

TEST(AUExpression, DestinationsOperatorsImmediatesAndStandAloneFields) {
  const WordCase cases[] = {
  // every destination
      {"AU A := P.", 0x301FFFFF},  // format 1: a=8 dest=0
      {"AU SR := P.", 0x303FFFFF},  // format 1: a=8 dest=1
      {"AU ERT := P.", 0x305FFFFF},  // format 1: a=8 dest=2
      {"AU DIOB := P.", 0x307FFFFF},  // format 1: a=8 dest=3
      {"AU P_HIGH := P.", 0x309FFFFF},  // format 1: a=8 dest=4
      {"AU P_LOW := P.", 0x30DFFFFF},  // format 1: a=8 dest=6
      {"AU P := P.", 0x30FFFFFF},  // format 1: a=8 dest=7
      {"AU LINK := P.", 0x311FFFFF},  // format 1: a=8 dest=8
      {"AU CHAN_REG := P.", 0x313FFFFF},  // format 1: a=8 dest=9
      {"AU DEC := P.", 0x315FFFFF},  // format 1: a=8 dest=10
      {"AU CHAN_DEC := P.", 0x317FFFFF},  // format 1: a=8 dest=11
      {"AU TCR1 := P.", 0x319FFFFF},  // format 1: a=8 dest=12
      {"AU TCR2 := P.", 0x31BFFFFF},  // format 1: a=8 dest=13
      {"AU NIL := P.", 0x31FFFFFF},  // format 1: a=8 dest=15
  // every assignment operator
      {"AU A :=<< P.", 0x3007FFFF},  // format 1: a=8 dest=0 op=0
      {"AU A :=>> P.", 0x300FFFFF},  // format 1: a=8 dest=0 op=1
      {"AU A :=R> P.", 0x3017FFFF},  // format 1: a=8 dest=0 op=2
      {"AU A :=r> P.", 0x3017FFFF},  // format 1: a=8 dest=0 op=2
  // immediate data goes to the only format with an immediate field
      {"AU DIOB := #255.", 0xFE7FFFFF},  // format 5: dest=3 a=15 imm=255
      {"AU A := #0 + P.", 0xF01E01FF},  // format 5: dest=0 a=8 imm=0
      {"AU A := P + #$10.", 0xF01E21FF},  // format 5: dest=0 a=8 imm=16
      {"AU P := #%101 + TCR2.", 0xFAFE0BFF},  // format 5: dest=7 a=13 imm=5
  // stand-alone fields
      {"AU CCL.", 0x3FFDFFFF},  // format 1: ccl=0
      {"AU SHIFT.", 0x3FFBFFFF},  // format 1: shift=0
      {"AU READ_MER.", 0x29FFFFFF},  // format 1: a=4
      {"AU A := P, CCL, SHIFT.", 0x3019FFFF},  // format 1: a=8 dest=0 ccl=0 shift=0
      {"AU SHIFT; AU CCL.", 0x3FF9FFFF},  // format 1: ccl=0 shift=0
      {"AU READ_MER, A := P.", 0x281E3FFF},  // format 1: a=4 dest=0 b=0
      {"AU A := DIOB; AU READ_MER.", 0x281EFFFF},  // format 1: a=4 dest=0 b=3
      {"AU DIOB := #7, SHIFT.", 0xFE7A0FFF},  // format 5: dest=3 a=15 imm=7 shift=0
  };
  for (const WordCase& c : cases) ExpectWord(c);
}

TEST(AUExpression, MalformedAssignmentsAreRefusedAtTheFaultyToken) {
  const ErrorCase cases[] = {
  // field words
      {"AU FOO.", 324, 3},
      {"AU .", 324, 3},
      {"AU CCL, CCL.", 123, 8},
      {"AU A := P, A := SR.", 123, 11},
      {"AU CCL P.", 313, 7},
  // shifter and SR, channel register and END
      {"AU SR := P, SHIFT.", 20, 12},
      {"AU SHIFT, SR := P.", 20, 10},
      {"AU CHAN_REG := P; END.", 22, 18},
      {"END; AU CHAN_DEC := P.", 22, 8},
  // assignment operator
      {"AU A = P.", 53, 5},
      {"AU TCR1 + P.", 53, 8},
  // first term
      {"AU A := 5.", 54, 8},
      {"AU A := $1234.", 54, 8},
      {"AU A := LINK.", 54, 8},
      {"AU A := .", 54, 8},
      {"AU A := P P.", 56, 10},
      {"AU A := !P P.", 56, 11},
      {"AU A := -P P.", 56, 11},
      {"AU A := -1 P.", 56, 11},
  // second operands
      {"AU A := TCR1 + TCR2.", 55, 15},
      {"AU A := P + 5.", 55, 12},
      {"AU A := P - 2.", 55, 12},
      {"AU A := P + !TCR1.", 55, 13},
      {"AU A := TCR1 + 1 + TCR2.", 55, 19},
      // only X + Y and 1 + X + Y let an A-only word take the first operand's place
      {"AU A := P + 1 + TCR1.", 55, 16},
      {"AU A := P + 1 + !0.", 55, 17},
      {"AU A := 1 + !0.", 55, 13},
      {"AU A := -TCR1.", 55, 9},
      {"AU A := 1 + X.", 54, 12},
      {"AU A := !P + LINK.", 54, 13},
  // the constant 1 after a B source
      {"AU A := P + A + 2.", 62, 16},
      {"AU A := P - A - A.", 62, 16},
      {"AU A := !P + A + A.", 62, 17},
      {"AU A := -P - 0.", 62, 13},
      {"AU A := -P + A - P.", 62, 17},
  // no carry on a complemented zero
      {"AU A := !0 + 1.", 56, 13},
      {"AU A := !0 + P + 1.", 56, 17},
      {"AU A := P + !0 + 1.", 313, 15},
      {"AU A := P + A - 1.", 313, 14},
  // immediate data
      {"AU DIOB := #256.", 57, 12},
      {"AU A := #X.", 79, 9},
      {"AU A := #.", 79, 9},
  // a malformed number reports its own lexical message where a number may stand
      {"AU A := $1G.", 6, 8},
      {"AU A := P + $1G.", 6, 12},
      {"AU A := #$1G.", 6, 9},
      {"AU A := P + A + $1G.", 6, 16},
  };
  for (const ErrorCase& c : cases) ExpectError(c);
}

// A '-' after a first term that no form continues with '-' (1, #n, the constants, !Y): the
// expression is complete before it, so the assignment refuses the '-' as a missing
// delimiter. Any other token there is a malformed sum, as it is after every first term.
struct AfterFirstTermCase {
  const char* name;
  ErrorCase error;
};
void PrintTo(const AfterFirstTermCase& c, std::ostream* out) { *out << c.name; }

class AfterFirstTerm : public testing::TestWithParam<AfterFirstTermCase> {};

TEST_P(AfterFirstTerm, RefusedAtTheToken) { ExpectError(GetParam().error); }

INSTANTIATE_TEST_SUITE_P(
    AUExpression, AfterFirstTerm,
    testing::Values(
        AfterFirstTermCase{"OneMinus", {"AU P := 1 - P.", 313, 10}},
        AfterFirstTermCase{"ImmediateMinus", {"AU P := #5 - P.", 313, 11}},
        AfterFirstTermCase{"ImmediateMinusAtFieldEnd", {"AU P := #5 -.", 313, 11}},
        AfterFirstTermCase{"AllOnesMinus", {"AU P := $FFFF - P.", 313, 14}},
        AfterFirstTermCase{"MaxMinus", {"AU P := MAX - P.", 313, 12}},
        AfterFirstTermCase{"HighBitMinus", {"AU P := $8000 - A.", 313, 14}},
        AfterFirstTermCase{"ComplementMinus", {"AU P := !P - A.", 313, 11}},
        AfterFirstTermCase{"OneTimes", {"AU P := 1 * P.", 56, 10}},
        AfterFirstTermCase{"ImmediateThenWord", {"AU P := #5 P.", 56, 11}},
        AfterFirstTermCase{"MaxThenWord", {"AU P := MAX A.", 56, 12}}),
    [](const testing::TestParamInfo<AfterFirstTermCase>& info) { return info.param.name; });

// An AU subinstruction may be written several times; its field kinds still count once
// per statement, across the subinstructions.
TEST(AUExpression, FieldKindsCountOncePerStatementNotPerSubinstruction) {
  ExpectError({"AU CCL; AU CCL.", 123, 11});
  ExpectError({"AU A := P; AU DIOB := A.", 123, 14});
  ExpectError({"AU SR := P; AU SHIFT.", 20, 15});
  // ...and start afresh with the next statement.
  auto result = Assemble("%TYPE VEP2, 512.\nAU SR := P.\nAU SHIFT.\nAU CCL.\nAU CCL.\n");
  EXPECT_EQ(result->ErrorsOf(), std::vector<Diagnostic>{});
  EXPECT_EQ(result->WordAt(0), 0x303FFFFFu);  // format 1: A=8 dest=1
  EXPECT_EQ(result->WordAt(1), 0x3FFBFFFFu);  // format 1: SHIFT=0
  EXPECT_EQ(result->WordAt(3), 0x3FFDFFFFu);  // format 1: CCL=0
}

// The record, not the grammar, sees that an AU operation does not fit beside a branch.
TEST(AUExpression, AnAssignmentBesideABranchIsAnIllegalCombination) {
  ExpectError({"AU A := P; IF TRUE THEN GOTO L.", 23, 30});
}

}  // namespace
}  // namespace parsertest
