// The statement loop: the first phase before %TYPE, the dispatch on the first token of a
// statement, labels, and every path of the error recovery.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/assemble.h"

namespace {

using parsertest::Assemble;
using parsertest::Diagnostic;

constexpr uint32_t kEmpty = 0xFFFFFFFFu;
// AU A := P: format 1 with destination A, A source P and B zero (the record's own layout
// tests pin the bits); it marks where a statement landed.
constexpr uint32_t kAuAP = 0x301FFFFFu;
const std::string kType = "%TYPE VEP2, 512.\n";

std::vector<uint32_t> WordsOf(const parsertest::Assembled& a) {
  std::vector<uint32_t> words;
  uint32_t expected = 0;
  for (const auto& [address, word] : a.Placed()) {
    EXPECT_EQ(address, expected) << "words are not consecutive from 0";
    ++expected;
    words.push_back(word);
  }
  return words;
}

// ---- first phase ----

struct FirstPhaseCase {
  const char* name;
  std::string source;
  std::vector<Diagnostic> diagnostics;
  uint32_t fatal;
  std::vector<uint32_t> words;
};

// Failures name the case rather than dumping its bytes.
void PrintTo(const FirstPhaseCase& c, std::ostream* out) { *out << c.name; }

class FirstPhase : public testing::TestWithParam<FirstPhaseCase> {};

TEST_P(FirstPhase, DiagnosticsFatalAndWords) {
  const FirstPhaseCase& c = GetParam();
  auto a = Assemble(c.source);
  EXPECT_EQ(a->ErrorsOf(), c.diagnostics);
  EXPECT_EQ(a->fatal, c.fatal);
  if (c.fatal == 0) {
    EXPECT_EQ(WordsOf(*a), c.words);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FirstPhase,
    testing::Values(
        FirstPhaseCase{"OnlyComments", "// nothing here\n{ nor here }\n", {}, 330, {}},
        FirstPhaseCase{"StatementBeforeType", "NOP.\n%TYPE VEP2, 512.\n", {}, 330, {}},
        FirstPhaseCase{"DirectiveBeforeType", "%ORG 5.\n%TYPE VEP2, 512.\n", {}, 330, {}},
        // The label is refused, its ':' is skipped as a delimiter and %TYPE is still
        // looked for.
        FirstPhaseCase{"LabelBeforeType",
                       "LAB: %TYPE VEP2, 512.\nAU A := P.\n",
                       {{340, 1, 0}},
                       0,
                       {kAuAP}},
        FirstPhaseCase{"StrayFullStop", ". %TYPE VEP2, 512.\nAU A := P.\n", {{303, 1, 0}}, 0,
                       {kAuAP}},
        FirstPhaseCase{"IllegalWordBeforeType", "THEN\n%TYPE VEP2, 512.\nAU A := P.\n",
                       {{18, 1, 0}}, 0, {kAuAP}},
        FirstPhaseCase{"TypeErrorIsFatal", "%TYPE VEP1, 1024.\nNOP.\n", {{212, 1, 12}}, 338,
                       {}},
        FirstPhaseCase{"TypeWithoutFullStop", "%TYPE VEP2, 512\n", {{64, 1, 16}}, 338, {}},
        // A malformed size keeps its own lexical message and is not fatal; the next
        // %TYPE is then accepted.
        FirstPhaseCase{"MalformedSizeIsNotFatal",
                       "%TYPE VEP2, $1G.\n%TYPE VEP2, 512.\nAU A := P.\n",
                       {{6, 1, 12}},
                       0,
                       {kAuAP}},
        FirstPhaseCase{"SecondTypeIsAnError",
                       "%TYPE VEP2, 512.\n%TYPE VEP2, 1024.\nAU A := P.\n",
                       {{122, 2, 0}},
                       0,
                       {kAuAP}}),
    [](const testing::TestParamInfo<FirstPhaseCase>& info) { return info.param.name; });

// ---- recovery: one malformed line between %TYPE and a marker statement ----

struct RecoveryCase {
  const char* name;
  std::string line;  // line 2
  std::vector<Diagnostic> diagnostics;
  std::vector<uint32_t> words;  // from ROM address 0, the marker AU A := P (line 3) last
};

void PrintTo(const RecoveryCase& c, std::ostream* out) { *out << c.name; }

class Recovery : public testing::TestWithParam<RecoveryCase> {};

TEST_P(Recovery, DiagnosticsAndAddresses) {
  const RecoveryCase& c = GetParam();
  auto a = Assemble(kType + c.line + "\nAU A := P.\n");
  EXPECT_EQ(a->fatal, 0u);
  EXPECT_EQ(a->ErrorsOf(), c.diagnostics);
  EXPECT_EQ(a->parserErrors, static_cast<int>(c.diagnostics.size()));
  EXPECT_EQ(WordsOf(*a), c.words);
}

INSTANTIATE_TEST_SUITE_P(
    Statements, Recovery,
    testing::Values(
        RecoveryCase{"EmptyStatement", ".", {{303, 2, 0}}, {kAuAP}},
        // In the middle of a statement the rest of it is skipped through its '.'.
        RecoveryCase{"TypeRedefined", "%TYPE VEP2, 512.", {{122, 2, 0}}, {kAuAP}},
        // A statement that lacks its first word still takes one (empty) ROM word.
        RecoveryCase{"RegisterWithoutAuOrRam", "P := A.", {{329, 2, 0}}, {kEmpty, kAuAP}},
        RecoveryCase{"AuOperandWithoutAu", "A := P.", {{327, 2, 0}}, {kEmpty, kAuAP}},
        RecoveryCase{"ChannelWordWithoutChan", "PAC := HIGH.", {{326, 2, 0}},
                     {kEmpty, kAuAP}},
        RecoveryCase{"PinWithoutChan", "PIN := LOW.", {{326, 2, 0}}, {kEmpty, kAuAP}},
        RecoveryCase{"ErrorInsideMicroinstruction", "AU A := P; RAM P <- 7.", {{27, 2, 20}},
                     {kEmpty, kAuAP}},
        // An illegal first word only skips to the next delimiter: the statement after
        // it on the same line is assembled.
        RecoveryCase{"IllegalFirstWord", "THEN AU A := P.", {{18, 2, 0}}, {kAuAP, kAuAP}},
        RecoveryCase{"SeveralErrorsInARow", "P. A. THEN. .", {{329, 2, 0}, {327, 2, 3},
                     {18, 2, 6}, {303, 2, 12}}, {kEmpty, kEmpty, kAuAP}},
        RecoveryCase{"ErrorAfterLabel", "L1: THEN AU A := P.", {{18, 2, 4}}, {kAuAP, kAuAP}},
        // A lexical error in the first token: its own message, then the statement after
        // the next delimiter.
        RecoveryCase{"IllegalSymbolFirst", "> AU A := P.", {{1, 2, 0}}, {kAuAP, kAuAP}},
        RecoveryCase{"IllegalDirectiveFirst", "%FOO AU A := P.", {{318, 2, 0}},
                     {kAuAP, kAuAP}},
        // A malformed number cannot begin a statement: that is reported as such.
        RecoveryCase{"MalformedNumberFirst", "$1G AU A := P.", {{18, 2, 0}}, {kAuAP, kAuAP}},
        // After a possible label the skip also stops at ':'.
        RecoveryCase{"LabelWithoutColonStopsAtColon", "XYZ Q: AU A := P.", {{67, 2, 4}},
                     {kAuAP, kAuAP}},
        RecoveryCase{"LabelWithoutColonStopsAtFullStop", "XYZ AU A := P.", {{67, 2, 4}},
                     {kAuAP}},
        // Inside a microinstruction a ':' is no stop: the rest goes up to the '.'.
        RecoveryCase{"MicroinstructionSkipsPastColon", "P Q: AU A := P.", {{329, 2, 0}},
                     {kEmpty, kAuAP}},
        // A duplicate label is reported at its ':' and nothing is skipped.
        RecoveryCase{"DuplicateLabel", "LAB: LAB: AU A := P.", {{16, 2, 8}},
                     {kAuAP, kAuAP}},
        // A malformed identifier may have been a label: recovery resumes after its ':'.
        RecoveryCase{"TooLongLabel",
                     "A12345678901234567890123456789012345678901: AU A := P.",
                     {{301, 2, 0}},
                     {kAuAP, kAuAP}}),
    [](const testing::TestParamInfo<RecoveryCase>& info) { return info.param.name; });

// ---- labels ----

TEST(Labels, LabelTakesTheCurrentLocation) {
  auto a = Assemble(kType + "NOP.\nL1: L2:\nNOP.\nGOTO L1.\n");
  EXPECT_TRUE(a->ErrorsOf().empty());
  EXPECT_EQ(a->assembly->symbols.GetLabelAddress("L1", 0), 1);
  EXPECT_EQ(a->assembly->symbols.GetLabelAddress("L2", 0), 1);
}

TEST(Labels, LabelOutsideTheRomIsAWarningAndNotDefined) {
  // %ORG 511 leaves room for one word; the label after it would stand at 512.
  auto a = Assemble(kType + "%ORG 511.\nNOP.\nL: NOP.\n");
  ASSERT_EQ(a->ErrorsOf(), (std::vector<Diagnostic>{{514, 4, 1}, {97, 4, 6}}));
  EXPECT_EQ(a->assembly->symbols.GetLabelAddress("L", 0), 4096);
  EXPECT_EQ(a->parserErrors, 1);  // the warning is not counted
}

// ---- recovery details ----

TEST(Recovery, UnterminatedStringSkipsNothing) {
  // The string has consumed the rest of its line; the next line is a statement again.
  auto a = Assemble(kType + "%MACRO M 'NOP\nAU A := P.\n");
  ASSERT_EQ(a->Numbers(), std::vector<int32_t>{12});
  EXPECT_EQ(WordsOf(*a), std::vector<uint32_t>{kAuAP});
}

TEST(Recovery, ErrorAtEndOfIncludedFileDoesNotSkipInTheIncludingFile) {
  // The included file ends in the middle of a statement: the error is raised at the end
  // of that file and the including file goes on with the statement after %INCLUDE.
  auto a = Assemble(kType + "%INCLUDE '{DIR}/inc.asc'.\nAU A := P.\n",
                    {{"inc.asc", "NOP\n"}});
  EXPECT_EQ(a->parserErrors, 1);
  EXPECT_EQ(WordsOf(*a), (std::vector<uint32_t>{kEmpty, kAuAP}));
}

TEST(Recovery, OpenCommentDuringTheSkipIsOneMoreError) {
  // The skip meets a comment that is never closed: counted as an error of its own, and
  // the pass ends normally at the end of the file.
  auto a = Assemble(kType + "P (* never closed\nNOP.\n");
  EXPECT_EQ(a->fatal, 0u);
  EXPECT_EQ(a->Numbers(), (std::vector<int32_t>{329, 4}));
  EXPECT_EQ(a->parserErrors, 2);
  EXPECT_EQ(WordsOf(*a), std::vector<uint32_t>{kEmpty});
}

// The skip passes the character the analyzer had looked ahead at. When the skip runs into
// a comment left open to the end of the file, that character must not come back as a token
// of its own: the file ends with the two errors and nothing else, with or without a line
// end after its last line.
struct OpenCommentCase {
  const char* name;
  std::string source;
  std::vector<Diagnostic> diagnostics;
  std::string console;  // with {P} for the path of the source
};
void PrintTo(const OpenCommentCase& c, std::ostream* out) { *out << c.name; }

class OpenCommentSkip : public testing::TestWithParam<OpenCommentCase> {};

TEST_P(OpenCommentSkip, LeavesNoLookAheadBehind) {
  const OpenCommentCase& c = GetParam();
  auto a = Assemble(kType + c.source);
  EXPECT_EQ(a->fatal, 0u);
  EXPECT_EQ(a->ErrorsOf(), c.diagnostics);
  EXPECT_EQ(a->errors, 2);  // the driver ends with status 5
  std::string console = c.console;
  for (size_t at = console.find("{P}"); at != std::string::npos; at = console.find("{P}")) {
    console.replace(at, 3, a->mainPath);
  }
  EXPECT_EQ(a->ConsoleText(), console);
}

const std::string kAfterAssignment =
    "ERROR 53 in {P}, line 2, Illegal assignment\n"
    "ERROR 4 in {P}, line 3, Unexpected end of file\n"
    "WARNING 504 in {P}, No entry points found\n";
const std::string kAfterSymbol =
    "ERROR 1 in {P}, line 2, Illegal Symbol\n"
    "ERROR 4 in {P}, line 3, Unexpected end of file\n"
    "WARNING 504 in {P}, No entry points found\n";

INSTANTIATE_TEST_SUITE_P(
    Recovery, OpenCommentSkip,
    testing::Values(
        // ':=>' wants a second '>': 53 leaves the ')' in the look-ahead.
        OpenCommentCase{"AfterAssignment", "AU A :=>) #(*67.\nNOP.\n",
                        {{53, 2, 5}, {4, 3, 5}}, kAfterAssignment},
        OpenCommentCase{"AfterAssignmentNoFinalLineEnd", "AU A :=>) #(*67.\nNOP.",
                        {{53, 2, 5}, {4, 3, 4}}, kAfterAssignment},
        // The illegal '/' stays in the look-ahead for the skip.
        OpenCommentCase{"AfterIllegalSymbol", "NOP.  /(*/ note\nNOP.\n",
                        {{1, 2, 6}, {4, 3, 5}}, kAfterSymbol},
        OpenCommentCase{"AfterIllegalSymbolNoFinalLineEnd", "NOP.  /(*/ note\nNOP.",
                        {{1, 2, 6}, {4, 3, 4}}, kAfterSymbol}),
    [](const testing::TestParamInfo<OpenCommentCase>& info) { return info.param.name; });

TEST(Recovery, AbandonedWordKeepsTheLineItBeganOn) {
  // The statement begins on line 2 and fails at its '.' on line 3: the empty word hangs
  // on line 3 but names line 2 as its statement's line.
  auto a = Assemble(kType + "AU A := P; RAM\n.\n");
  ASSERT_EQ(a->ErrorsOf(), (std::vector<Diagnostic>{{140, 3, 0}}));
  EXPECT_TRUE(a->assembly->source.programList.GetAt(1).micros.empty());
  const CLineRecord& line3 = a->assembly->source.programList.GetAt(2);
  ASSERT_EQ(line3.micros.size(), 1u);
  EXPECT_EQ(line3.micros[0].word, kEmpty);
  EXPECT_EQ(line3.micros[0].sourceLine, 2);
}

TEST(Recovery, StatementWithoutItsFirstWordKeepsItsOwnLine) {
  // The word of a statement refused at its first token must name that statement's line,
  // not the line of the microinstruction before it: the debugger shows the statement
  // from that line.
  struct Case {
    const char* line;
    int32_t number;
  };
  const Case cases[] = {{"P := A.", 329}, {"A := P.", 327}, {"CIR.", 326}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    auto a = Assemble(kType + "NOP.\n\n" + c.line + "\n");
    ASSERT_EQ(a->ErrorsOf(), (std::vector<Diagnostic>{{c.number, 4, 0}}));
    const CLineRecord& line4 = a->assembly->source.programList.GetAt(3);
    ASSERT_EQ(line4.micros.size(), 1u);
    EXPECT_EQ(line4.micros[0].word, kEmpty);
    EXPECT_EQ(line4.micros[0].sourceLine, 4);
  }
}

TEST(Recovery, AbandonedEntryIsDiscarded) {
  // The first declaration fails after its name was given; the second one has no NAME, so
  // its slot is named by its condition, not by the discarded FIRST.
  auto a = Assemble(kType +
                    "%ENTRY NAME = FIRST; COND HSR1 = 1, HSR0 = 1; START_ADDRESS *; "
                    "FUNCTION = 16.\n"
                    "%ENTRY COND HSR1 = 1, HSR0 = 1; START_ADDRESS *; FUNCTION = 0.\n");
  ASSERT_EQ(a->Numbers(), (std::vector<int32_t>{80, 510}));
  ASSERT_EQ(a->assembly->entryIndex.size(), 2048u);
  const CEntryPoint* entry = a->assembly->entryIndex[385];
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->oddName, "11XXXX");
  EXPECT_EQ(entry->word, 0x0000F800u);  // '*': bank 0, address 0
}

// ---- placement refused by the allocator ----

TEST(Placement, RefusedWordTakesExactlyOneRomWord) {
  // 512-word ROM: the second and third words lie beyond it (97) and each is still
  // recorded once, so the listing shows every statement with one word.
  auto a = Assemble(kType + "%ORG 511.\nNOP.\nNOP.\nAU A := P.\n");
  EXPECT_EQ(a->ErrorsOf(), (std::vector<Diagnostic>{{97, 4, 3}, {97, 5, 9}}));
  const auto placed = a->Placed();
  ASSERT_EQ(placed.size(), 3u);
  EXPECT_EQ(placed[0], std::make_pair(511u, kEmpty));
  EXPECT_EQ(placed[2].second, kAuAP);
}

TEST(Placement, OccupiedWordIsReportedOnce) {
  auto a = Assemble(kType + "NOP.\n%ORG 0.\nAU A := P.\nNOP.\n");
  EXPECT_EQ(a->Numbers(), std::vector<int32_t>{98});
  EXPECT_EQ(a->Placed().size(), 3u);
  EXPECT_EQ(a->WordAt(0), kAuAP);  // the later word replaces the earlier in the index
}

TEST(Placement, RefusedEmptyWordIsCountedAndTheAssemblyGoesOn) {
  // The abandoned statement's empty word lies beyond the ROM: one more error on the same
  // line, and the statements after it are still parsed.
  auto a = Assemble(kType + "%ORG 511.\nNOP.\nP.\n%ORG 3.\nAU A := P.\n");
  EXPECT_EQ(a->fatal, 0u);
  EXPECT_EQ(a->ErrorsOf(), (std::vector<Diagnostic>{{329, 4, 0}, {97, 4, 0}}));
  EXPECT_EQ(a->parserErrors, 2);
  EXPECT_EQ(a->WordAt(3), kAuAP);
}

TEST(Placement, RefusedEmptyWordCountsTowardsTheLimit) {
  auto a = Assemble(kType + "%ORG 511.\nNOP.\nP.\nAU A := P.\n", 2);
  EXPECT_EQ(a->fatal, 225u);
  EXPECT_EQ(a->Numbers(), (std::vector<int32_t>{329, 97}));
}

// ---- error limit ----

struct LimitCase {
  const char* name;
  int maxErrors;
  size_t reported;
  size_t words;  // empty words of the abandoned statements before the stop
};

void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }

class ErrorLimit : public testing::TestWithParam<LimitCase> {};

TEST_P(ErrorLimit, StopsAtTheLimit) {
  const LimitCase& c = GetParam();
  auto a = Assemble(kType + "P.\nP.\nP.\nP.\n", c.maxErrors);
  EXPECT_EQ(a->fatal, 225u);
  EXPECT_EQ(a->ErrorsOf().size(), c.reported);
  EXPECT_EQ(a->parserErrors, static_cast<int>(c.reported));
  // The limit stops before the abandoned statement's word is emitted.
  EXPECT_EQ(a->Placed().size(), c.words);
}

INSTANTIATE_TEST_SUITE_P(Cases, ErrorLimit,
                         testing::Values(LimitCase{"Halt", 0, 1, 0},
                                         LimitCase{"One", 1, 1, 0},
                                         LimitCase{"Three", 3, 3, 2}),
                         [](const testing::TestParamInfo<LimitCase>& info) {
                           return info.param.name;
                         });

TEST(ErrorLimit, BelowTheLimitEverythingIsReported) {
  auto a = Assemble(kType + "P.\nP.\nP.\nP.\n", 5);
  EXPECT_EQ(a->fatal, 0u);
  EXPECT_EQ(a->parserErrors, 4);
  EXPECT_EQ(a->Placed().size(), 4u);
}

TEST(ErrorLimit, LimitReachedInTheFirstPhase) {
  auto a = Assemble(". . %TYPE VEP2, 512.\n", 2);
  EXPECT_EQ(a->fatal, 225u);
  EXPECT_EQ(a->Numbers(), (std::vector<int32_t>{303, 303}));
}

// ---- bad macro calls are reported once (the scanner moves past them) ----

struct BadCallCase {
  const char* name;
  std::string line;
  int32_t number;
};

void PrintTo(const BadCallCase& c, std::ostream* out) { *out << c.name; }

class BadMacroCall : public testing::TestWithParam<BadCallCase> {};

TEST_P(BadMacroCall, ReportedOnceWithoutStopping) {
  const BadCallCase& c = GetParam();
  auto a = Assemble(kType + c.line + "\nAU A := P.\n");
  EXPECT_EQ(a->fatal, 0u);
  EXPECT_EQ(a->Numbers(), std::vector<int32_t>{c.number});
  EXPECT_EQ(a->errors, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadMacroCall,
                         testing::Values(BadCallCase{"StopCharacter", "NOP. @M$", 335},
                                         BadCallCase{"LeadingUnderscore", "NOP. @_X", 103},
                                         BadCallCase{"AtEndOfLine", "NOP. @", 103}),
                         [](const testing::TestParamInfo<BadCallCase>& info) {
                           return info.param.name;
                         });

// ---- console reports ----

TEST(Console, ErrorIsPrintedWithFileAndLine) {
  auto a = Assemble(kType + "NOP.\n.\n");
  EXPECT_NE(a->ConsoleText().find("ERROR 303 in " + a->mainPath +
                                  ", line 3, Statement expected\n"),
            std::string::npos)
      << a->ConsoleText();
}

TEST(Console, WarningIsPrintedAndRecorded) {
  auto a = Assemble(kType + "%ORG 511.\nNOP.\nL:\n");
  EXPECT_NE(a->ConsoleText().find("WARNING 514 in " + a->mainPath + ", line 4, "
                                  "Label is not defined because address is illegal\n"),
            std::string::npos)
      << a->ConsoleText();
}

}  // namespace
