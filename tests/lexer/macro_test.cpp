// Macro calls: the scanner replaces "@NAME" in its line buffer by " body " and scans on;
// tokens from the body take the column of the outermost call's name, tokens after it their
// column in the line as written.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "lexer/lexhelper.h"

namespace {

using lextest::Lexed;
using Macros = std::vector<std::pair<std::string, std::string>>;

struct MacroCase {
  const char* name;
  Macros macros;
  std::string source;
  // With the parser's recovery after each error: the skip consumes the delimiter that
  // stops it, so a '.' right after a bad call is gone with the call.
  std::string tokens;
};

std::ostream& operator<<(std::ostream& out, const MacroCase& c) { return out << c.name; }

class MacroTable : public testing::TestWithParam<MacroCase> {};

TEST_P(MacroTable, ExpandsWithColumnsOfTheLineAsWritten) {
  Lexed lexed(GetParam().source);
  for (const auto& [name, body] : GetParam().macros) lexed.assembly.symbols.AddMacro(name, body);
  EXPECT_EQ(lexed.Tokens(true), GetParam().tokens);
}

const Macros kNop = {{"NP", "NOP"}};

INSTANTIATE_TEST_SUITE_P(Calls, MacroTable, testing::Values(
    MacroCase{"CallGivesBodyTokens", kNop, "@NP.", "10@1 114@3 133@6"},
    MacroCase{"NameInAnyCase", kNop, "@np.", "10@1 114@3 133@6"},
    MacroCase{"AtDigitIsOctal", kNop, "@1", "3=1@0 133@2"},
    MacroCase{"AtAfterLetterIsNoCall", kNop, "K@NP", "E334@0 133@4"},
    MacroCase{"AtAfterDigitIsNoCall", kNop, "5@NP", "E203@0 133@4"},
    MacroCase{"AtAfterDollarIsNoCall", kNop, "$@NP", "E6@0 133@4"},
    MacroCase{"AtAfterUnderscoreIsNoCall", kNop, "X_@NP.Q", "E334@0 1\"Q\"@6 133@7"},
    MacroCase{"AtAfterBackslashIsNoCall", kNop, "X\\@NP.Q", "E334@0 1\"Q\"@6 133@7"},
    // Comments are gone before calls are looked for: an unknown name there is no error.
    MacroCase{"CallsInCommentsStay", kNop, "NOP(*@ZZ*){@ZZ}//@ZZ", "10@0 133@20"},
    // A token whose rule reads the character after it opens the call with that read; its
    // column is taken afterwards and so is the call's.
    MacroCase{"LookAheadOpensTheCall", kNop, "'x'@NP -@NP", "2\"x\"@4 10@4 126@9 10@9 133@15"},
    MacroCase{"CallInsideStringStays", kNop, "'@NP' @NP", "2\"@NP\"@0 10@7 133@11"},
    MacroCase{"SideBySideCalls", kNop, "@NP @NP.", "10@1 10@5 114@7 133@12"},
    MacroCase{"TokensAfterExpansionKeepWrittenColumns", {{"ABC", "A := P"}}, "AU @ABC; >",
              "106@0 61@4 124@4 67@4 117@7 E1@9 133@14"},
    MacroCase{"ShorterBodyMovesColumnsBack", {{"LONGNAME", "P"}}, "@LONGNAME Q",
              "67@1 1\"Q\"@10 133@5"},
    MacroCase{"NestedCallTakesOutermostColumn", {{"NP", "NOP"}, {"TWO", "END @NP"}},
              "  @TWO.", "110@3 10@3 114@6 133@14"},
    MacroCase{"NamesExpandedOnEarlierLineAreForgotten", {{"NP", "NOP"}, {"TWO", "@NP"}},
              "@NP\n@TWO.", "10@1 10@1 114@4 133@8"},
    MacroCase{"EmptyBody", {{"NOTHING", ""}}, "NOP @NOTHING.", "10@0 114@12 133@7"}));

INSTANTIATE_TEST_SUITE_P(Errors, MacroTable, testing::Values(
    MacroCase{"Unknown", kNop, "@ZZ.", "E104@1 133@4"},
    MacroCase{"MutualRecursion", {{"A1", "@B1"}, {"B1", "@A1"}}, "@A1.", "E230@1 114@3 133@8"},
    MacroCase{"SelfRecursion", {{"A1", "NOP @A1"}}, "@A1.", "10@1 E230@1 114@3 133@10"},
    MacroCase{"SecondCallInOneBody", {{"NP", "NOP"}, {"TWICE", "@NP @NP"}}, "@TWICE.",
              "10@1 E230@1 114@6 133@12"},
    MacroCase{"NoName", kNop, "@ .", "E103@1 114@2 133@3"},
    MacroCase{"ReservedWordAsName", kNop, "@NOP.", "E335@1 133@5"},
    MacroCase{"NameGluedToDollar", kNop, "@NP$.", "E335@1 133@5"},
    MacroCase{"NameGluedToHash", kNop, "@NP#.", "E335@1 114@4 133@5"},
    MacroCase{"NameTooLong", kNop, "@" + std::string(41, 'L') + ".", "E339@1 133@43"},
    // Inside an expansion a name of more than 40 characters is too long, even when its
    // first 20 characters name a macro already expanded on the line.
    MacroCase{"TooLongNameInsideExpansionIsNotRecursion",
              {{"ABCDEFGHIJKLMNOPQRST", "@ABCDEFGHIJKLMNOPQRST" + std::string(21, 'U')}},
              "@ABCDEFGHIJKLMNOPQRST.", "E339@1 114@21 133@45"}));

// A failed call must not be met again by the recovery skip, which steps back one
// character: the scanner resumes past the '@' and the name for every call error.
INSTANTIATE_TEST_SUITE_P(RecoveryLeavesTheCallBehind, MacroTable, testing::Values(
    MacroCase{"StopCharacterAfterName", kNop, "NOP. @NP$\nNOP.",
              "10@0 114@3 E335@6 10@0 114@3 133@4"},
    MacroCase{"NameStartsWithUnderscore", kNop, "NOP. @_X\nNOP.",
              "10@0 114@3 E103@6 10@0 114@3 133@4"},
    MacroCase{"NameStartsWithBackslash", kNop, "NOP. @\\X.", "10@0 114@3 E103@6 133@9"},
    MacroCase{"AtIsLastCharacterOfFile", kNop, "NOP. @", "10@0 114@3 E103@6 133@6"}));

TEST(Macro, UnknownMacroNamesItself) {
  Lexed lexed("  @NOSUCH");
  try {
    lexed.Next();
    FAIL() << "no error for an unknown macro";
  } catch (const CKavrellException& e) {
    EXPECT_EQ(e.Number(), 104u);
    EXPECT_EQ(e.Extra(), "NOSUCH");
    EXPECT_FALSE(e.IsFatal());
  }
  EXPECT_EQ(lexed.lexer->GetPosition().column, 3);
}

TEST(Macro, LongNameIsCutWithWarningAtItsColumn) {
  Lexed lexed("  @ABCDEFGHIJKLMNOPQRSTUVW.");
  lexed.assembly.symbols.AddMacro("ABCDEFGHIJKLMNOPQRST", "NOP");
  EXPECT_EQ(lexed.Tokens(true), "10@3 114@26 133@8");
  EXPECT_NE(lexed.console.Text().find("WARNING 509 in " + lexed.mainPath + ", line 1, "),
            std::string::npos)
      << lexed.console.Text();
  const CLineRecord& line = lexed.assembly.source.programList.GetAt(0);
  ASSERT_EQ(line.errors.size(), 1u);
  EXPECT_EQ(line.errors[0].number, 509);
  EXPECT_EQ(line.errors[0].column, 3);
}

TEST(Macro, LongNameCallingItselfIsRecursionNotAnEndlessLine) {
  // The body calls the macro by a longer spelling of its name. Only 20 characters are
  // significant, so this is the same macro again.
  Lexed lexed("@ABCDEFGHIJKLMNOPQRST.");
  lexed.assembly.symbols.AddMacro("ABCDEFGHIJKLMNOPQRST", "@ABCDEFGHIJKLMNOPQRSTUVW");
  EXPECT_EQ(lexed.Tokens(true).substr(0, 6), "E230@1");
}

TEST(Macro, ListingKeepsTheLineAsWritten) {
  Lexed lexed("\t@NP.\n");
  lexed.assembly.symbols.AddMacro("NP", "NOP");
  EXPECT_EQ(lexed.Tokens(), "10@9 114@11 133@15");
  ASSERT_EQ(lexed.assembly.source.programList.GetCount(), 1u);
  EXPECT_EQ(lexed.assembly.source.programList.GetAt(0).text, "\t@NP.");
  EXPECT_EQ(lexed.assembly.source.programList.GetAt(0).ExpandedText(), "        @NP.");
}

}  // namespace
