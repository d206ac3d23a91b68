// Microinstruction statements: NOP, RAM in every address form, IF on every condition,
// the end and flow groups, every CHAN field, forward and backward labels, and the
// messages of malformed statements. Expected words are built by hand from the word
// layouts; the breakdown beside each names the fields that differ from their idle (all
// ones) value.
//
// Format 1: 31..30 00 | 29 RAM dir | 28..25 A | 24..21 dest | 20..19 op | 18 SHIFT
//           | 17 CCL | 16..14 B | 13 carry | 12 B compl | 11..9 RAM mode
//           | 8..2 RAM address | 1..0 end
// Format 2: 31..30 01 | 29 WRITE_MER | 28..25 A | 24..21 dest | 20..19 op | 18 NEG_TDL
//           | 17 NEG_MRL | 16..14 B | 13 carry | 12 B compl | 11..9 PAC | 8 NEG_LSL
//           | 7..6 pin | 5..3 flag | 2 CIR | 1..0 end
// Format 3: 31..30 10 | 29..26 condition | 25 flush | 24..16 address | 15..12 TBS
//           | 11..9 PAC | 8 value | 7..6 pin | 5..3 flag | 2 CONFIG | 1..0 MTSR
// Format 4: 31..29 110 | 28 RAM dir | 27..26 flow | 25 flush | 24..16 address
//           | 15..13 flag | 12 NEG_LSL | 11..9 RAM mode | 8..2 RAM address | 1..0 end
// Format 5: 31..29 111 | 28..25 A | 24..21 dest | 20..19 op | 18 SHIFT | 17 CCL
//           | 16..9 immediate | 8 NEG_LSL | 7..6 match | 5..3 flag | 2 CIR | 1..0 end
// flag = flag number * 2 + operation (1 set); flush 0 flushes; raddr = RAM address.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "microcode/formatdecoder.h"
#include "microcode/formats.h"
#include "parser/microcases.h"

namespace parsertest {
namespace {

TEST(MicroStatement, NopRamEndAndChannelFieldsGiveTheirWords) {
  const WordCase cases[] = {
      {"NOP.", 0xFFFFFFFF},  // format 5: all fields idle
  // RAM: every register, direction and address form
      {"RAM P <- PRM0.", 0x1FFFF003},  // format 1: dir=0 mode=0 addr=0
      {"RAM P -> PRM7.", 0x3FFFF01F},  // format 1: dir=1 mode=0 addr=7
      {"RAM DIOB <- PRM3.", 0x1FFFF80F},  // format 1: dir=0 mode=4 addr=3
      {"RAM P <- BY_DIOB.", 0x1FFFF203},  // format 1: dir=0 mode=1 addr=0
      {"RAM DIOB -> BY_DIOB.", 0x3FFFFA03},  // format 1: dir=1 mode=5 addr=0
      {"RAM P <- #0.", 0x1FFFF103},  // format 1: dir=0 mode=0 addr=64
      {"RAM DIOB <- #0.", 0x1FFFF903},  // format 1: dir=0 mode=4 addr=64
      {"RAM P <- 254.", 0x1FFFF5FF},  // format 1: dir=0 mode=2 addr=127
      {"RAM DIOB -> 0.", 0x3FFFFC03},  // format 1: dir=1 mode=6 addr=0
      {"RAM P <- $1E.", 0x1FFFF43F},  // format 1: dir=0 mode=2 addr=15
      {"RAM P <- (15, 7).", 0x1FFFF5FF},  // format 1: dir=0 mode=2 addr=127
      {"RAM DIOB -> (3, 5).", 0x3FFFFC77},  // format 1: dir=1 mode=6 addr=29
      {"RAM P -> (0, 0).", 0x3FFFF403},  // format 1: dir=1 mode=2 addr=0
      {"RAM #0 -> PRM2.", 0x3FFFF90B},  // format 1: dir=1 mode=4 addr=66
      {"RAM #0 -> BY_DIOB.", 0x3FFFFB03},  // format 1: dir=1 mode=5 addr=64
      {"AU A := P; RAM P <- PRM1.", 0x101FF007},  // format 1: a=8 dest=0 dir=0 mode=0 addr=1
  // end group
      {"DEC_RETURN.", 0x3FFFFFFC},  // format 1: end=0
      {"REPEAT.", 0x3FFFFFFD},  // format 1: end=1
      {"END.", 0x3FFFFFFE},  // format 1: end=2
      {"AU P := A; END.", 0x32FFFFFE},  // format 1: a=9 dest=7 end=2
  // CHAN: every field
      {"CHAN PIN := HIGH.", 0x7FFFFF7F},  // format 2: pin=1
      {"CHAN PIN := LOW.", 0x7FFFFFBF},  // format 2: pin=2
      {"CHAN PIN := PAC.", 0x7FFFFF3F},  // format 2: pin=0
      {"CHAN PAC := NO_CHANGE.", 0x7FFFF1FF},  // format 2: pac=0
      {"CHAN PAC := NO_DETECT.", 0x7FFFF1FF},  // format 2: pac=0
      {"CHAN PAC := HIGH.", 0x7FFFF3FF},  // format 2: pac=1
      {"CHAN PAC := LOW_HIGH.", 0x7FFFF3FF},  // format 2: pac=1
      {"CHAN PAC := LOW.", 0x7FFFF5FF},  // format 2: pac=2
      {"CHAN PAC := HIGH_LOW.", 0x7FFFF5FF},  // format 2: pac=2
      {"CHAN PAC := TOGGLE.", 0x7FFFF7FF},  // format 2: pac=3
      {"CHAN PAC := ANY_TRANS.", 0x7FFFF7FF},  // format 2: pac=3
      {"CHAN TBS := IN_M1_C1.", 0xBFFF0FFF},  // format 3: tbs=0
      {"CHAN TBS := IN_M2_C1.", 0xBFFF1FFF},  // format 3: tbs=1
      {"CHAN TBS := IN_M1_C2.", 0xBFFF2FFF},  // format 3: tbs=2
      {"CHAN TBS := IN_M2_C2.", 0xBFFF3FFF},  // format 3: tbs=3
      {"CHAN TBS := OUT_M1_C1.", 0xBFFF4FFF},  // format 3: tbs=4
      {"CHAN TBS := OUT_M2_C1.", 0xBFFF5FFF},  // format 3: tbs=5
      {"CHAN TBS := OUT_M1_C2.", 0xBFFF6FFF},  // format 3: tbs=6
      {"CHAN TBS := OUT_M2_C2.", 0xBFFF7FFF},  // format 3: tbs=7
      {"CHAN CONFIG := P.", 0xBFFFFFFB},  // format 3: config=0
      {"CHAN WRITE_MER.", 0x5FFFFFFF},  // format 2: wm=0
      {"CHAN NEG_TDL.", 0x7FFBFFFF},  // format 2: ntdl=0
      {"CHAN NEG_MRL.", 0x7FFDFFFF},  // format 2: nmrl=0
      {"CHAN NEG_LSL.", 0x7FFFFEFF},  // format 2: nlsl=0
      {"CHAN CIR.", 0x7FFFFFFB},  // format 2: cir=0
      {"CHAN ENABLE_MTSR.", 0xBFFFFFFC},  // format 3: mtsr=0
      {"CHAN DISABLE_MTSR.", 0xBFFFFFFD},  // format 3: mtsr=1
      {"CHAN MATCH_EQUAL.", 0xFFFFFF7F},  // format 5: match=1
      {"CHAN MATCH_GTE.", 0xFFFFFF3F},  // format 5: match=0
      {"CHAN CLEAR FLAG0.", 0x7FFFFFC7},  // format 2: flag=0
      {"CHAN SET FLAG0.", 0x7FFFFFCF},  // format 2: flag=1
      {"CHAN CLEAR FLAG1.", 0x7FFFFFD7},  // format 2: flag=2
      {"CHAN SET FLAG1.", 0x7FFFFFDF},  // format 2: flag=3
      {"CHAN CLEAR FLAG2.", 0x7FFFFFE7},  // format 2: flag=4
      {"CHAN SET FLAG2.", 0x7FFFFFEF},  // format 2: flag=5
      {"CHAN PAC := TOGGLE, PIN := LOW, SET FLAG0.", 0x7FFFF78F},  // format 2: pac=3 pin=2 flag=1
      {"CHAN CIR; CHAN NEG_LSL; AU A := SR.", 0x741FFEFB},  // format 2: cir=0 nlsl=0 a=10 dest=0
      {"AU A := P; CHAN MATCH_GTE, CIR.", 0xF01E013B},  // format 5: a=8 dest=0 imm=0 match=0 cir=0
  };
  for (const WordCase& c : cases) ExpectWord(c);
}

// BACK is defined before the statement, FWD after it: the one is looked up at once, the
// other patched into the word when it is defined.
TEST(MicroStatement, BranchesAndJumpsReachBackwardAndForwardLabels) {
  const WordCase cases[] = {
  // every branch condition; BACK is address 5, FWD address 8
      {"IF LESS_THAN = 1 THEN GOTO BACK.", 0x8205FFFF},  // format 3: cond=0 val=1 addr=5
      {"IF LOW_SAME = 0 THEN GOTO BACK.", 0x8605FEFF},  // format 3: cond=1 val=0 addr=5
      {"IF V = 1 THEN GOTO BACK.", 0x8A05FFFF},  // format 3: cond=2 val=1 addr=5
      {"IF N = 0 THEN GOTO BACK.", 0x8E05FEFF},  // format 3: cond=3 val=0 addr=5
      {"IF C = 1 THEN GOTO BACK.", 0x9205FFFF},  // format 3: cond=4 val=1 addr=5
      {"IF Z = 0 THEN GOTO BACK.", 0x9605FEFF},  // format 3: cond=5 val=0 addr=5
      {"IF FLAG1 = 1 THEN GOTO BACK.", 0x9A05FFFF},  // format 3: cond=6 val=1 addr=5
      {"IF FLAG0 = 0 THEN GOTO BACK.", 0x9E05FEFF},  // format 3: cond=7 val=0 addr=5
      {"IF TDL = 1 THEN GOTO BACK.", 0xA205FFFF},  // format 3: cond=8 val=1 addr=5
      {"IF MRL = 0 THEN GOTO BACK.", 0xA605FEFF},  // format 3: cond=9 val=0 addr=5
      {"IF LSL = 1 THEN GOTO BACK.", 0xAA05FFFF},  // format 3: cond=10 val=1 addr=5
      {"IF HSQ1 = 0 THEN GOTO BACK.", 0xAE05FEFF},  // format 3: cond=11 val=0 addr=5
      {"IF HSQ0 = 1 THEN GOTO BACK.", 0xB205FFFF},  // format 3: cond=12 val=1 addr=5
      {"IF PSL = 0 THEN GOTO BACK.", 0xB605FEFF},  // format 3: cond=13 val=0 addr=5
      {"IF FLAG2 = 1 THEN GOTO BACK.", 0xBA05FFFF},  // format 3: cond=14 val=1 addr=5
      {"IF PIN = 1 THEN GOTO BACK.", 0xB605EFFF},  // format 3: cond=13 tbs=14 val=1 addr=5
      {"IF TRUE THEN GOTO BACK.", 0xBE05FEFF},  // format 3: cond=15 val=0 addr=5
      {"IF FALSE THEN GOTO FWD.", 0xBE08FFFF},  // format 3: cond=15 val=1 addr=8
  // values, flush clause, forward target, channel fields beside the branch
      {"IF Z = TRUE THEN GOTO BACK.", 0x9605FFFF},  // format 3: cond=5 val=1 addr=5
      {"IF Z = FALSE THEN GOTO BACK.", 0x9605FEFF},  // format 3: cond=5 val=0 addr=5
      {"IF C = 1 THEN GOTO FWD, FLUSH.", 0x9008FFFF},  // format 3: cond=4 val=1 addr=8 flush=0
      {"IF C = 1 THEN GOTO BACK, NO_FLUSH.", 0x9205FFFF},  // format 3: cond=4 val=1 addr=5 flush=1
      {"IF Z = 1 THEN GOTO BACK; CHAN PAC := HIGH, CLEAR FLAG1.", 0x9605F3D7},  // format 3: cond=5 val=1 addr=5 pac=1 flag=2
      {"CHAN TBS := OUT_M1_C2, DISABLE_MTSR; IF V = 0 THEN GOTO FWD.", 0x8A086EFD},  // format 3: cond=2 val=0 addr=8 tbs=6 mtsr=1
  // flow group
      {"GOTO BACK.", 0xD205FFFF},  // format 4: flow=0 addr=5
      {"GOTO FWD, FLUSH.", 0xD008FFFF},  // format 4: flow=0 addr=8 flush=0
      {"CALL BACK, NO_FLUSH.", 0xD605FFFF},  // format 4: flow=1 addr=5
      {"CALL FWD.", 0xD608FFFF},  // format 4: flow=1 addr=8
      {"RETURN.", 0xDBFFFFFF},  // format 4: flow=2
      {"RETURN, FLUSH.", 0xD9FFFFFF},  // format 4: flow=2 flush=0
      {"RAM P -> PRM4; GOTO BACK.", 0xD205F013},  // format 4: dir=1 mode=0 raddr=4 flow=0 addr=5
      {"GOTO FWD; REPEAT.", 0xD208FFFD},  // format 4: flow=0 addr=8 end=1
      {"CALL BACK; CHAN SET FLAG2, NEG_LSL.", 0xD605AFFF},  // format 4: flow=1 addr=5 flag=5 nlsl=0
      {"RETURN; RAM DIOB <- (1, 2); DEC_RETURN.", 0xCBFFFC28},  // format 4: flow=2 dir=0 mode=6 raddr=10 end=0
  };
  for (const WordCase& c : cases) {
    SCOPED_TRACE(c.statement);
    auto result = Assemble(std::string("%TYPE VEP2, 512.\n%ORG 5.\nBACK: NOP.\n") +
                           c.statement + "\nAU A := P.\nFWD: NOP.\n");
    EXPECT_EQ(result->fatal, 0u);
    EXPECT_EQ(result->ErrorsOf(), std::vector<Diagnostic>{});
    EXPECT_EQ(result->WordAt(5), kEmptyWord);
    EXPECT_EQ(result->WordAt(6), c.word) << std::hex << "got " << result->WordAt(6);
    EXPECT_EQ(result->WordAt(7), kFollowerWord);
    EXPECT_EQ(result->WordAt(8), kEmptyWord);
  }
}

TEST(MicroStatement, MalformedStatementsAreRefusedAtTheFaultyToken) {
  const ErrorCase cases[] = {
  // statement level
      {"NOP; END.", 23, 3},
      {"NOP END.", 64, 4},
      {"AU A := P;.", 314, 10},
      {"AU A := P; NOP.", 23, 11},
      {"AU A := P; P := A.", 329, 11},
      {"AU A := P; A := P.", 327, 11},
      {"AU A := P; CIR.", 326, 11},
      {"AU A := P; PIN := HIGH.", 326, 11},
      {"AU A := P; THEN.", 18, 11},
      {"AU A := P, RAM P <- PRM0.", 324, 11},
      {"RAM P <- PRM0; RAM P <- PRM1.", 201, 15},
      {"RETURN; RETURN.", 315, 8},
      {"END; END.", 315, 5},
      {"END; GOTO L.", 317, 5},
      {"RETURN; END.", 317, 8},
      {"DEC_RETURN PRM0.", 65, 11},
  // RAM
      {"RAM X <- PRM0.", 140, 4},
      {"RAM P = PRM0.", 25, 6},
      {"RAM P < PRM0.", 25, 6},
      {"RAM P <- FOO.", 33, 9},
      {"RAM P <- 7.", 27, 9},
      {"RAM P <- 256.", 26, 9},
      {"RAM P <- $1G.", 6, 9},
      {"RAM P -> #0.", 142, 10},
      {"RAM P -> #1.", 33, 10},
      {"RAM P <- #1.", 141, 10},
      {"RAM P <- (16, 0).", 29, 10},
      {"RAM P <- (1 0).", 30, 12},
      {"RAM P <- (1, 8).", 32, 13},
      {"RAM P <- (1, 7.", 66, 14},
      {"RAM P <- (A, 1).", 79, 10},
      {"RAM P <- (1, A).", 79, 13},
      {"RAM P <- PRM0 PRM1.", 65, 14},
      {"RAM #1 -> PRM0.", 141, 5},
      {"RAM #0 <- PRM0.", 144, 7},
      {"RAM #0 -> 4.", 143, 10},
      {"RAM #0 -> (1, 2).", 143, 10},
      {"RAM #0 -> P.", 33, 10},
      {"RAM #0 -> PRM0 PRM1.", 65, 15},
  // IF
      {"IF Q = 1 THEN GOTO L.", 40, 3},
      {"IF Z 1 THEN GOTO L.", 42, 5},
      {"IF Z = 2 THEN GOTO L.", 43, 7},
      {"IF Z = HIGH THEN GOTO L.", 43, 7},
      {"IF Z = 1 GOTO L.", 44, 9},
      {"IF Z = 1 THEN CALL L.", 45, 14},
      {"IF Z = 1 THEN GOTO 5.", 78, 19},
      {"IF Z = 1 THEN GOTO X1$.", 334, 19},
      {"IF Z = 1 THEN GOTO L, FAST.", 48, 22},
      {"IF Z = 1 THEN GOTO L, FLUSH L.", 65, 28},
      {"IF Z = 1 THEN GOTO L L.", 313, 21},
  // flow group
      {"GOTO 5.", 78, 5},
      {"CALL L, FAST.", 48, 8},
      {"RETURN L.", 313, 7},
      {"RETURN, FLUSH, FLUSH.", 65, 13},
  // CHAN
      {"CHAN.", 325, 4},
      {"CHAN CIR,.", 325, 9},
      {"CHAN FOO.", 39, 5},
      {"CHAN PIN = HIGH.", 37, 9},
      {"CHAN PIN := TOGGLE.", 38, 12},
      {"CHAN PAC := IN_M1_C1.", 68, 12},
      {"CHAN TBS := HIGH.", 69, 12},
      {"CHAN CONFIG := A.", 319, 15},
      {"CHAN CLEAR FLAG3.", 70, 11},
      {"CHAN CIR CIR.", 313, 9},
      {"CHAN CIR, CIR.", 315, 10},
      {"CHAN CIR; CHAN CIR.", 315, 15},
      {"CHAN CLEAR FLAG0, SET FLAG1.", 200, 18},
      {"CHAN ENABLE_MTSR, DISABLE_MTSR.", 315, 18},
      {"CHAN MATCH_EQUAL; CHAN MATCH_GTE.", 315, 23},
      {"CHAN TBS := IN_M1_C1, CONFIG := P.", 101, 33},
  };
  for (const ErrorCase& c : cases) ExpectError(c);
}

TEST(MicroStatement, Vep1LacksZeroLocationPinBranchFlag2AndMatchType) {
  const ErrorCase cases[] = {
      {"RAM X <- PRM0.", 321, 4},
      {"RAM P <- #0.", 151, 9},
      {"RAM #0 -> PRM0.", 151, 4},
      {"IF PIN = 1 THEN GOTO L.", 149, 3},
      {"IF FLAG2 = 1 THEN GOTO L.", 153, 3},
      {"CHAN MATCH_EQUAL.", 150, 5},
      {"CHAN SET FLAG2.", 153, 9},
  };
  for (const ErrorCase& c : cases) ExpectError(c, "VEP1, 512");
  // The same statements are fine on the larger types.
  ExpectWord({"RAM #0 -> PRM0.", 0x3FFFF903u}, "VEP3, 512");  // format 1: dir=1 mode=4 addr=64
  ExpectWord({"CHAN SET FLAG2.", 0x7FFFFFEFu}, "VEP3, 512");  // format 2: flag=5
}

// Every row of the control-word table as the parser, the packer and the decoder all read
// it: the word alone assembles to a word that decodes back to the same statement; given
// twice it is refused at the second with its group's message; a word VEP1 lacks is
// refused there with the message of its row, any other assembles on VEP1 as well.
TEST(MicroStatement, EveryControlWordRoundTripsAndIsTakenOnce) {
  for (const CControlWord& control : kControlWords) {
    const bool au = control.group == EControlGroup::kAu;
    const std::string head = au ? "AU " : "CHAN ";
    const std::string word = control.spelling;
    const std::string alone = head + word + ".";
    SCOPED_TRACE(alone);
    const auto result = AssembleOne(alone);
    ASSERT_EQ(result->ErrorsOf(), std::vector<Diagnostic>{});
    EXPECT_EQ(DecodeWord(result->WordAt(0), false).statement, alone);

    const std::string twice = head + word + ", " + word + ".";
    const auto second = static_cast<int32_t>(head.size() + word.size() + 2);
    const EMessage again = au ? kErrAuOperationAgain : kErrSubinstructionAgain;
    ExpectError({twice.c_str(), static_cast<int32_t>(again), second});

    if (control.vep1Refusal != kMsgNone) {
      ExpectError({alone.c_str(), static_cast<int32_t>(control.vep1Refusal),
                   static_cast<int32_t>(head.size())},
                  "VEP1, 512");
    } else {
      EXPECT_EQ(AssembleOne(alone, "VEP1, 512")->ErrorsOf(), std::vector<Diagnostic>{});
    }
  }
}

// Labels belong to their bank: the same name in two banks is two labels, and a branch
// sees only the label of its own bank.
TEST(MicroStatement, BranchTargetsAreLookedUpInTheCurrentBank) {
  auto result = Assemble(
      "%TYPE VEP2, 1024.\n"
      "%ORG 0, 10.\nL: NOP.\n"
      "%ORG 1, 20.\nL: NOP.\nGOTO L.\nCALL M.\n"
      "%ORG 0, 30.\nGOTO L.\nM: NOP.\n");
  EXPECT_EQ(result->fatal, 0u);
  // CALL M in bank 1 stays unresolved: M exists only in bank 0. Line 7, column of M.
  EXPECT_EQ(result->ErrorsOf(), (std::vector<Diagnostic>{{47, 7, 5}}));
  EXPECT_EQ(result->WordAt(512 + 21), 0xD214FFFFu);  // format 4: flow=0 addr=20
  EXPECT_EQ(result->WordAt(512 + 22), kEmptyWord);   // invalidated reference
  EXPECT_EQ(result->WordAt(30), 0xD20AFFFFu);        // format 4: flow=0 addr=10
}

// Every use of a label that is never defined is reported on its own line with the column
// of the name, and its word becomes the empty word.
TEST(MicroStatement, UndefinedLabelsAreReportedAtEveryUse) {
  auto result = Assemble(
      "%TYPE VEP2, 512.\n"
      "GOTO NOWHERE.\n"
      "  IF Z = 1 THEN GOTO NOWHERE.\n"
      "AU A := P.\n"
      "CALL NOWHERE, FLUSH.\n");
  EXPECT_EQ(result->fatal, 0u);
  EXPECT_EQ(result->ErrorsOf(),
            (std::vector<Diagnostic>{{47, 2, 5}, {47, 3, 21}, {47, 5, 5}}));
  EXPECT_EQ(result->WordAt(0), kEmptyWord);
  EXPECT_EQ(result->WordAt(1), kEmptyWord);
  EXPECT_EQ(result->WordAt(2), kFollowerWord);
  EXPECT_EQ(result->WordAt(3), kEmptyWord);
}

// A statement may run over several lines: its word hangs on the line of its '.', carries
// the line of its first word, and a forward reference made on a middle line still finds it.
TEST(MicroStatement, StatementOverSeveralLinesKeepsItsFirstLineAndItsForwardReference) {
  auto result = Assemble(
      "%TYPE VEP2, 512.\n"
      "IF C = 0\n"
      "  THEN GOTO LATER;\n"
      "  CHAN ENABLE_MTSR\n"
      "  .\n"
      "NOP.\n"
      "LATER: NOP.\n");
  EXPECT_EQ(result->fatal, 0u);
  EXPECT_EQ(result->ErrorsOf(), std::vector<Diagnostic>{});
  EXPECT_EQ(result->WordAt(0), 0x9202FEFCu);  // format 3: cond=4 val=0 addr=2 mtsr=0
  ASSERT_NE(result->assembly->romIndex[0], nullptr);
  const CMicroInstruction& micro = *result->assembly->romIndex[0];
  EXPECT_EQ(micro.sourceLine, 2);
  EXPECT_EQ(result->assembly->source.programList.GetAt(micro.lineRecord).lineNumber, 5);
}

// A word the allocator refuses is recorded all the same and raised afterwards; the
// statement must still take exactly one word, so nothing after it moves.
TEST(MicroStatement, AWordRefusedByTheAllocatorTakesExactlyOneWord) {
  auto result = Assemble("%TYPE VEP2, 512.\n%ORG 511.\nNOP.\nAU A := P.\nRETURN.\n");
  EXPECT_EQ(result->fatal, 0u);
  EXPECT_EQ(result->Numbers(), (std::vector<int32_t>{97, 97}));
  EXPECT_EQ(result->Placed(), (std::vector<std::pair<uint32_t, uint32_t>>{
                                  {511, kEmptyWord},
                                  {512, kFollowerWord},
                                  {513, 0xDBFFFFFFu},  // format 4: flow=2
                              }));

  auto again = Assemble("%TYPE VEP2, 512.\nNOP.\nNOP.\n%ORG 0.\nAU A := P.\nNOP.\nRETURN.\n");
  EXPECT_EQ(again->Numbers(), (std::vector<int32_t>{98, 98}));
  EXPECT_EQ(again->WordAt(0), kFollowerWord);
  EXPECT_EQ(again->WordAt(2), 0xDBFFFFFFu);  // format 4: flow=2
  EXPECT_EQ(again->Placed().size(), 5u);
}

}  // namespace
}  // namespace parsertest
