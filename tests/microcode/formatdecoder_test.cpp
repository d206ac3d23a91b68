#include "microcode/formatdecoder.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "microcode/formats.h"
#include "support/assemble.h"

namespace {

// The word the assembler makes of one statement, with the branch target T defined at
// `target` in bank 0; -1 (as uint64) when the statement is refused.
uint64_t Assembled(const std::string& statement, bool vep1, std::optional<uint32_t> target) {
  std::string source = vep1 ? "%TYPE VEP1, 512.\n" : "%TYPE VEP2, 512.\n";
  if (target) {
    source += vep1 ? "%ORG " + std::to_string(*target) + ".\n"
                   : "%ORG 0, " + std::to_string(*target) + ".\n";
    source += "T:\n";
  }
  source += vep1 ? "%ORG 0.\n" : "%ORG 0, 0.\n";
  source += statement + "\n";
  auto result = support::Assemble(source);
  if (result->fatal != 0 || result->errors != 0) return ~uint64_t{0};
  return result->WordAt(0);
}

CDecodedWord Decode(uint32_t word, bool vep1) {
  return DecodeWord(word, vep1, [](uint32_t) { return std::string("T"); });
}

struct StatementCase {
  uint32_t word;
  bool vep1;
  const char* statement;
};

// Words worked out by hand from the field layouts, with the one spelling the decoder
// gives each. Every statement is also assembled, so a spelling that reads well but gives
// another word fails here.
const std::vector<StatementCase>& StatementCases() {
  static const std::vector<StatementCase> cases = {
      {0xFFFFFFFFu, false, "NOP."},
      // Format 1: A source 8 (P), destination 0 (A), ':=' and nothing else.
      {0x301FFFFFu, false, "AU A := P."},
      {0x101FF003u, false, "AU A := P; RAM P <- PRM0."},
      {0x30FFDFFFu, false, "AU P := P + 1."},
      {0x321ECFFFu, false, "AU A := A - DIOB."},
      // B bus only, complemented: !A with zero on the A bus.
      {0x3F466FFFu, false, "AU DEC :=<< !A."},
      {0x3FF9FFFEu, false, "AU SHIFT, CCL; END."},
      {0x3FFFFC77u, false, "RAM DIOB -> (3, 5)."},
      // READ_MER puts the MER (4) on the A bus; P went to the B bus.
      {0x281E3FFFu, false, "AU READ_MER, A := 0 + P."},
      // Format 2.
      {0x501FFFFFu, false, "AU A := P; CHAN WRITE_MER."},
      {0x766EB468u, false,
       "AU DIOB :=>> DIOB + SR; CHAN PIN := HIGH, PAC := LOW, NEG_LSL, CIR, SET FLAG2; "
       "DEC_RETURN."},
      {0x7FFBFFFFu, false, "CHAN NEG_TDL."},
      {0x701DFFFFu, true, "AU A := P; CHAN NEG_MRL."},
      // Format 3: condition Z (5), flush, address 1A5, value 1.
      {0x95A5FFFFu, false, "IF Z = 1 THEN GOTO T, FLUSH."},
      // TBS 3 selects an input, so the PAC is spelt as a detection.
      {0xBFFF32D4u, false,
       "IF TRUE THEN GOTO T; CHAN TBS := IN_M2_C2, PAC := LOW_HIGH, ENABLE_MTSR, CLEAR FLAG1."},
      // The pin branch: condition 13 with bit 12 clear.
      {0xB607EFFFu, false, "IF PIN = 1 THEN GOTO T."},
      {0xB603AEBFu, false, "IF PIN = 0 THEN GOTO T; CHAN PIN := LOW, NEG_TDL."},
      {0xBFFFFFFBu, false, "CHAN CONFIG := P."},
      // Format 4: GOTO 010 with flush; RETURN; RAM with a flag.
      {0xD010FFFFu, false, "GOTO T, FLUSH."},
      {0xDBFFFFFFu, false, "RETURN."},
      {0xDFFF300Fu, false, "RAM P -> PRM3; CHAN SET FLAG0."},
      // Format 5: the plain AU fits because MATCH_GTE rules out formats 1 to 4.
      {0xF87E003Fu, false, "AU DIOB := TCR1; CHAN NEG_LSL, MATCH_GTE."},
      // END alone would be format 1: only the immediate form keeps it in format 5.
      {0xFFFFFFFEu, false, "AU NIL := #255; END."},
      {0xF0FE01FFu, false, "AU P := P + #0."},
      // Every field at no operation, yet formats 1 and 3: an assignment that changes
      // nothing, a branch that is never taken to 511.
      {0x3FFFFFFFu, false, "AU NIL := 0."},
      {0xBFFFFFFFu, false, "IF FALSE THEN GOTO T."},
      {0xBFFFF1FFu, true, "IF FALSE THEN GOTO T; CHAN PAC := NO_CHANGE."},
  };
  return cases;
}

TEST(FormatDecoder, HandWorkedWordsGiveTheirCanonicalStatement) {
  for (const StatementCase& c : StatementCases()) {
    SCOPED_TRACE(c.statement);
    const CDecodedWord decoded = Decode(c.word, c.vep1);
    ASSERT_TRUE(decoded.expressible) << decoded.problem;
    EXPECT_EQ(decoded.statement, c.statement);
    EXPECT_EQ(Assembled(decoded.statement, c.vep1, decoded.target), c.word);
  }
}

TEST(FormatDecoder, FieldsNameWhatTheWordSets) {
  const CDecodedWord decoded = Decode(0x95A5FFFFu, false);
  EXPECT_EQ(decoded.format, 3);
  ASSERT_EQ(decoded.fields.size(), 3u);
  EXPECT_EQ(decoded.fields[0].name, "branch condition");
  EXPECT_EQ(decoded.fields[0].text, "Z");
  EXPECT_EQ(decoded.fields[1].name, "flush");
  EXPECT_EQ(decoded.fields[1].value, 0u);
  EXPECT_EQ(decoded.fields[2].name, "branch address");
  EXPECT_EQ(decoded.fields[2].value, 0x1A5u);
  EXPECT_EQ(decoded.target, 0x1A5u);
  EXPECT_EQ(DecodeWord(0xD010FFFFu, false).statement, "GOTO L_010, FLUSH.");
}

struct ProblemCase {
  uint32_t word;
  bool vep1;
  const char* problem;  // a part of the problem text
};

TEST(FormatDecoder, WordsNoStatementGives) {
  const std::vector<ProblemCase> cases = {
      // Format 2 with every field at its no-operation value: nothing holds it there.
      {0x7FFFFFFFu, false, "format 5, not 2"},
      {0xDFFFFFFFu, false, "format 5, not 4"},
      // Only AU fields, so format 1 would be chosen.
      {0x701FFFFFu, false, "format 1, not 2"},
      // SHIFT with SR written.
      {0x3E3BFFFFu, false, "SHIFT and an assignment to SR"},
      // A source 5 has no word.
      {WriteField(0x3FFFFFFFu, format1::kASource, 5), false, "A-bus source 5"},
      {WriteField(0x3FFFFFFFu, format1::kDestination, 14), false, "AU destination 14"},
      {WriteField(0x3FFFFFFFu, format1::kBSource, 4), false, "B-bus source 4"},
      // END with CHAN_REG written.
      {WriteField(WriteField(0x3FFFFFFFu, format1::kDestination, 9), format1::kEnd, 2), false,
       "CHAN_REG or CHAN_DEC"},
      // RAM mode 3 and a parameter address above 7.
      {WriteField(0x3FFFFFFFu, format1::kRamMode, 3), false, "RAM mode 3"},
      {WriteField(WriteField(0x3FFFFFFFu, format1::kRamMode, 0), format1::kRamAddress, 9),
       false, "RAM address 9"},
      // The #0 read on VEP1.
      {WriteField(WriteField(WriteField(0x3FFFFFFFu, format1::kRamDirection, 0),
                             format1::kRamMode, 0),
                  format1::kRamAddress, 64),
       true, "#0"},
      // Pin-branch bit with a condition other than 13.
      {WriteField(WriteField(0xBFFFFFFFu, format3::kPinBranch, 0), format3::kCondition, 5),
       false, "pin-branch bit"},
      {0xB607EFFFu, true, "VEP1 cannot branch on the pin"},
      {WriteField(0xBFFFFFFFu, format3::kNegTdl, 0), true, "VEP1 has no NEG_TDL"},
      // TBS and CONFIG in one word.
      {WriteField(WriteField(0xBFFFFFFFu, format3::kTbs, 2), format3::kConfig, 0), false,
       "TBS and CONFIG"},
      {WriteField(0xBFFFFFFFu, format3::kMtsr, 2), false, "MTSR control 2"},
      // RETURN with a target, END with a jump, flush without a jump.
      {WriteField(0xDBFFFFFFu, format4::kAddress, 5), false, "RETURN with target"},
      {WriteField(0xD010FFFFu, format4::kEnd, 2), false, "END and GOTO"},
      {WriteField(0xDFFFFFFFu, format4::kFlush, 0), false, "flush or target"},
      // Format 4 with RAM and END only: format 1 holds both.
      {0xDFFFF00Eu, false, "format 1, not 4"},
      // Flag number 3.
      {WriteField(0xFFFFFFFFu, format5::kFlag, 6), false, "names no flag"},
      {WriteField(0xFFFFFFFFu, format5::kMatchType, 1), true, "VEP1 has no match type"},
      {WriteField(0xFFFFFFFFu, format5::kFlag, 5), true, "FLAG2"},
  };
  for (const ProblemCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.word << (c.vep1 ? " VEP1" : ""));
    const CDecodedWord decoded = Decode(c.word, c.vep1);
    EXPECT_FALSE(decoded.expressible) << decoded.statement;
    EXPECT_NE(decoded.problem.find(c.problem), std::string::npos) << decoded.problem;
    EXPECT_TRUE(decoded.statement.empty());
  }
}

// Random words with fields at their no-operation value half of the time: every word the
// decoder gives a statement for must assemble to itself. The counts keep the test honest
// about how many words of each format it really tried.
TEST(FormatDecoder, EveryStatementGivenAssemblesToItsWord) {
  std::mt19937 random(20261218);
  struct Layout {
    uint32_t start;
    std::vector<CWordField> fields;
  };
  const std::array<Layout, 5> layouts = {{
      {format1::kStart,
       {format1::kRamDirection, format1::kASource, format1::kDestination, format1::kOperator,
        format1::kShift, format1::kCcl, format1::kBSource, format1::kCarry,
        format1::kBComplement, format1::kRamMode, format1::kRamAddress, format1::kEnd}},
      {format2::kStart,
       {format2::kWriteMer, format2::kASource, format2::kDestination, format2::kOperator,
        format2::kNegTdl, format2::kNegMrl, format2::kBSource, format2::kCarry,
        format2::kBComplement, format2::kPac, format2::kNegLsl, format2::kPinAction,
        format2::kFlag, format2::kCir, format2::kEnd}},
      {format3::kStart,
       {format3::kCondition, format3::kFlush, format3::kAddress, format3::kTbs, format3::kPac,
        format3::kConditionValue, format3::kPinAction, format3::kFlag, format3::kConfig,
        format3::kMtsr}},
      {format4::kStart,
       {format4::kRamDirection, format4::kFlowKind, format4::kFlush, format4::kAddress,
        format4::kFlag, format4::kNegLsl, format4::kRamMode, format4::kRamAddress,
        format4::kEnd}},
      {format5::kStart,
       {format5::kASource, format5::kDestination, format5::kOperator, format5::kShift,
        format5::kCcl, format5::kImmediate, format5::kNegLsl, format5::kMatchType,
        format5::kFlag, format5::kCir, format5::kEnd}},
  }};
  std::array<int, 5> expressible{};
  for (int i = 0; i < 2500; ++i) {
    const size_t f = static_cast<size_t>(i) % 5;
    uint32_t word = layouts[f].start;
    for (const CWordField& field : layouts[f].fields) {
      if (random() % 2 == 0) continue;
      word = WriteField(word, field, static_cast<uint32_t>(random()));
    }
    const bool vep1 = i % 7 == 0;
    const CDecodedWord decoded = Decode(word, vep1);
    if (!decoded.expressible) continue;
    ++expressible[f];
    ASSERT_EQ(Assembled(decoded.statement, vep1, decoded.target), word)
        << std::hex << word << ": " << decoded.statement;
  }
  for (size_t f = 0; f < 5; ++f) EXPECT_GE(expressible[f], 40) << "format " << f + 1;
}

}  // namespace
