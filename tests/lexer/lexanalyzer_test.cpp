#include "lexer/lexanalyzer.h"

#include <gtest/gtest.h>

#include <string>

#include "lexer/lexhelper.h"

namespace {

using lextest::Lexed;

// One row of a table: a source and the tokens it must give. A reserved word or sign is written
// code@column, so "NOP." gives 10@0 114@3 133@4, where 133 is the end of the file. Identifiers (1)
// and strings (2) add their text in quotes, numbers (3) add "=value", and E with a number is an
// error.
struct TokenCase {
  const char* name;
  // A std::string and not a char pointer, because one row holds a NUL byte in front of other text
  // and a pointer would end there.
  std::string source;
  // The end token's column is the length of the last line with its line end counted as one, even
  // for "\r\n": "NOP.\r\n" ends at 5, "NOP." at 4.
  std::string tokens;
};

// Lets GoogleTest print the name of the row instead of the bytes of the struct.
std::ostream& operator<<(std::ostream& out, const TokenCase& c) { return out << c.name; }

// Shared by all the tables of this file, each of which is instantiated under a prefix of its own;
// two tables with the same prefix would clash.
class TokenTable : public testing::TestWithParam<TokenCase> {};

// Columns are those on the screen, with tab stops at every eighth column: in "ab\tQ" the Q stands
// at 8, and in "ABCDEFGH\tQ", where the tab itself is at 8, it stands at 16.
TEST_P(TokenTable, GivesExactTokens) {
  Lexed lexed(GetParam().source);
  // Without an argument Tokens ends at the first error, so a row that expects an error has nothing
  // after it.
  EXPECT_EQ(lexed.Tokens(), GetParam().tokens);
}

// Reserved words, identifiers and the slash rule.
INSTANTIATE_TEST_SUITE_P(Words, TokenTable, testing::Values(
    TokenCase{"ReservedWordsInAnyCase", "goto Goto GOTO", "111@0 111@5 111@10 133@14"},
    TokenCase{"LabelAndColon", "LABEL: x_1\\b", "1\"LABEL\"@0 116@5 1\"X_1\\B\"@7 133@12"},
    TokenCase{"DirectiveWordsAreIdentifiers", "TYPE page", "1\"TYPE\"@0 1\"PAGE\"@5 133@9"},
    TokenCase{"DollarGluedToIdentifier", "LABEL: X1$", "1\"LABEL\"@0 116@5 E334@7"},
    TokenCase{"AtGluedToIdentifier", "A@B", "E334@0"},
    TokenCase{"QuoteGluedToIdentifier", "AB'x'", "E334@0"},
    TokenCase{"MTsrBySlashRule", "m/tsr M_TSR M/TSR.", "92@0 92@6 92@12 114@17 133@18"},
    TokenCase{"MTsrFollowedByDigit", "M/TSR1", "E334@0"},
    TokenCase{"MTsrFollowedByUnderscore", "M/TSR_", "E334@0"},
    TokenCase{"SlashAfterOtherWord", "AM/TSR", "E334@0"},
    TokenCase{"MSlashOtherWord", "M/TXR", "E334@0"},
    TokenCase{"IdentifierOf20Characters", "ABCDEFGHIJKLMNOPQRST",
              "1\"ABCDEFGHIJKLMNOPQRST\"@0 133@20"},
    TokenCase{"IdentifierOf41Characters", std::string(41, 'K'), "E301@0"}));

// Strings and operator tokens.
INSTANTIATE_TEST_SUITE_P(StringsAndOperators, TokenTable, testing::Values(
    TokenCase{"DoubledQuote", "'it''s' ''", "2\"it's\"@0 2\"\"@8 133@10"},
    TokenCase{"StringKeepsCaseAndBlanks", "'a B'.", "2\"a B\"@0 114@5 133@6"},
    TokenCase{"StringWithoutClosingQuote", "'abc\nX", "E12@0"},
    TokenCase{"CommentPairsInsideStrings", "'(*x*)' '//' '{y}'",
              "2\"(*x*)\"@0 2\"//\"@8 2\"{y}\"@13 133@18"},
    TokenCase{"MacroCallInsideString", "'@N'", "2\"@N\"@0 133@4"},
    TokenCase{"AssignmentForms", ":=r> := :=>> :=<< :=R>",
              "123@0 124@5 122@8 121@13 123@18 133@22"},
    TokenCase{"AssignFollowedByOtherLetter", ":=RX", "124@0 1\"RX\"@2 133@4"},
    TokenCase{"ShiftRightNeedsTwoGreater", ":=> x", "E53@0"},
    TokenCase{"ShiftLeftNeedsTwoLess", ":=<x", "E53@0"},
    TokenCase{"Arrows", "<- -> -5", "119@0 120@3 126@6 3=5@7 133@8"},
    TokenCase{"LessWithoutMinus", "< x", "E75@0"},
    TokenCase{"LoneGreater", ">", "E1@0"},
    TokenCase{"LoneSlash", "/ x", "E1@0"},
    TokenCase{"SingleCharacterOperators", ".,;=+#!()*:",
              "114@0 115@1 117@2 118@3 125@4 127@5 128@6 129@7 130@8 131@9 116@10 133@11"},
    TokenCase{"ClosingBraceIsIllegal", "}", "E1@0"}));

// Numbers in the four radixes, their limits and their stop characters.
INSTANTIATE_TEST_SUITE_P(Numbers, TokenTable, testing::Values(
    TokenCase{"HexInBothCases", "$FFFFFFFF $ff $FF", "3=4294967295@0 3=255@10 3=255@14 133@17"},
    TokenCase{"HexTooLarge", "$100000000", "E5@0"},
    TokenCase{"DecimalLimit", "4294967295 4294967296", "3=4294967295@0 E5@11"},
    TokenCase{"DollarAlone", "$", "E6@0"},
    TokenCase{"HexWithBadLetter", "$1G", "E6@0"},
    TokenCase{"HexFollowedByPercent", "$1%", "E6@0"},
    TokenCase{"BinaryWithDigitTwo", "%102", "E11@0"},
    TokenCase{"BinaryFollowedByLetter", "%1A", "E11@0"},
    TokenCase{"PercentFollowedByBlank", "% TYPE", "E11@0"},
    TokenCase{"Binary", "%1 %101", "3=1@0 3=5@3 133@7"},
    TokenCase{"OctalWithDigitEight", "@78", "E7@0"},
    TokenCase{"Octal", "@17", "3=15@0 133@3"},
    TokenCase{"DecimalFollowedByLetter", "12AB", "E203@0"},
    TokenCase{"DecimalFollowedByUnderscore", "12_", "E203@0"},
    TokenCase{"DecimalThenSemicolon", "12;", "3=12@0 117@2 133@3"},
    TokenCase{"LeadingZeroIsDecimal", "0 007", "3=0@0 3=7@2 133@5"}));

// Directives after '%'.
INSTANTIATE_TEST_SUITE_P(Directives, TokenTable, testing::Values(
    TokenCase{"AllDirectivesAnyCase", "%include %Include %INCLUDE %PAGE %ORG %MACRO %TYPE",
              "4@0 4@9 4@18 5@27 6@33 7@38 9@45 133@50"},
    TokenCase{"EntryThenDigit", "%ENTRY5", "8@0 3=5@6 133@7"},
    TokenCase{"UnknownDirective", "%INCLUDEX", "E318@0"},
    TokenCase{"DirectiveGluedToAt", "%ORG@", "E318@0"},
    TokenCase{"DirectiveGluedToUnderscore", "%ORG_X", "E318@0"},
    TokenCase{"BlankAfterPercent", "% TYPE", "E11@0"}));

// White space: blanks, tabs, comments and line ends between tokens.
INSTANTIATE_TEST_SUITE_P(WhiteSpace, TokenTable, testing::Values(
    TokenCase{"TabInColumnZero", "\tNOP", "10@8 133@11"},
    TokenCase{"TabAfterTwoCharacters", "ab\tQ", "1\"AB\"@0 1\"Q\"@8 133@9"},
    TokenCase{"TabAtColumnEight", "ABCDEFGH\tQ", "1\"ABCDEFGH\"@0 1\"Q\"@16 133@17"},
    TokenCase{"CommentSeparatesWords", "K(*c*)B", "1\"K\"@0 1\"B\"@6 133@7"},
    TokenCase{"ShortestComment", "K(*)B", "1\"K\"@0 1\"B\"@4 133@5"},
    TokenCase{"BraceComment", "K{c}B", "1\"K\"@0 1\"B\"@4 133@5"},
    TokenCase{"CommentOverTwoLines", "(* one\n two *)Q", "1\"Q\"@7 133@8"},
    TokenCase{"LineComment", "NOP // x\nEND", "10@0 110@0 133@3"},
    TokenCase{"OnlyLineComment", "// only\n", "133@8"},
    TokenCase{"LoneCarriageReturnEndsLine", "K\rB", "1\"K\"@0 1\"B\"@0 133@1"},
    TokenCase{"EndColumnCountsLineEnd", "NOP.\r\n", "10@0 114@3 133@5"},
    TokenCase{"EndColumnWithoutLineEnd", "NOP.", "10@0 114@3 133@4"},
    TokenCase{"OpenCommentAtEnd", "(* x\nabc", "E4@3"},
    TokenCase{"OpenBraceCommentAtEnd", "{ x", "E4@3"}));

// Lines that hold only blanks and comments closed on them are passed over whole; a
// comment left open, anything after a closed one, and quotes and calls keep a line as it
// is. Each case gives the same tokens and columns as taking such a line a character at a
// time.
INSTANTIATE_TEST_SUITE_P(BlankAndCommentLines, TokenTable, testing::Values(
    TokenCase{"EveryKindBetweenTwoWords", "A\n  { c }  \n\t(* d *) // e\n\n(*)\r\nB",
              "61@0 1\"B\"@0 133@1"},
    TokenCase{"WordAfterAClosedComment", "A\n{ c } B\n", "61@0 1\"B\"@6 133@8"},
    TokenCase{"BraceLeftOpen", "A\n { open\n } B", "61@0 1\"B\"@3 133@4"},
    TokenCase{"BlockLeftOpen", "A\n (* open *\n *) B", "61@0 1\"B\"@4 133@5"},
    TokenCase{"StarParenAfterAClosedComment", "A\n(* c *) *)\nB", "61@0 131@8 130@9 1\"B\"@0 133@1"},
    TokenCase{"SingleSlash", "A\n  /\nB", "61@0 E1@2"},
    TokenCase{"QuotedSlashes", "A\n'//'\nB", "61@0 2\"//\"@0 1\"B\"@0 133@1"},
    TokenCase{"CommentLinesAtTheEnd", "A\n\n  \n// x", "61@0 133@4"}));

// Bytes the language does not know become diagnostics.
INSTANTIATE_TEST_SUITE_P(BadBytes, TokenTable, testing::Values(
    TokenCase{"NulByte", std::string("\0X", 2), "E1@0"},
    TokenCase{"HighByte", "\xC8", "E1@0"},
    TokenCase{"HighByteAfterWord", "A\xC8", "E334@0"},
    TokenCase{"ControlCharacter", "\x01", "E1@0"}));

// A line end is only white space within a statement: the codes of both texts agree and only the
// columns start again at 0 on each new line.
TEST(LexAnalyzer, StatementOverThreeLinesGivesTheTokensOfOneLine) {
  Lexed oneLine("AU A := P; RAM P <- PRM0.");
  Lexed threeLines("AU A\n  := P;\n RAM P <- PRM0.");
  EXPECT_EQ(oneLine.Tokens(), "106@0 61@3 124@5 67@8 117@9 104@11 67@15 119@17 34@20 114@24 133@25");
  EXPECT_EQ(threeLines.Tokens(), "106@0 61@3 124@2 67@5 117@6 104@1 67@5 119@7 34@10 114@14 133@15");
}

// The lines passed over are recorded all the same: the word after them stands on its own
// line, and the program list holds every line.
TEST(LexAnalyzer, LinesPassedOverAreRecorded) {
  Lexed lexed("NOP\n  { c }\n\n(* d *) // e\n  END\n");
  EXPECT_EQ(lexed.Next(), "10@0");
  EXPECT_EQ(lexed.Next(), "110@2");
  EXPECT_EQ(lexed.lexer->GetPosition().line, 5);
  EXPECT_EQ(lexed.assembly.source.programList.GetCount(), 5u);
  EXPECT_EQ(lexed.assembly.source.programList.GetAt(4).text, "  END");
}

// The comments a line begins with are passed over a block at a time, block comments over
// several lines included. GetChar alone, which takes them a character at a time, is the
// reference: every one-letter word must come on the same line and column, a comment left
// open must fail at the same place, and the same lines must be recorded. Each shape is
// tried with its comment text k bytes long for every k from 0 to 140, so that a close or
// a line end falls at every offset of a block, and a line is exactly the block size.
struct CommentShape {
  const char* name;
  std::string (*source)(const std::string& fill);
};

std::ostream& operator<<(std::ostream& out, const CommentShape& c) { return out << c.name; }

// k bytes of comment text: tabs, blanks, Latin-1, quotes, and every opener and lone half
// of a closer, but neither '}' nor ')', so no "*)" either.
std::string Fill(size_t k) {
  static const std::string kPattern = "a\t*b{ (c/\xE9'*d(*//e";
  std::string out;
  for (size_t i = 0; i < k; ++i) out.push_back(kPattern[i % kPattern.size()]);
  return out;
}

// Lines of comment text, n bytes in all with their line ends.
std::string Lines(size_t n) {
  std::string out;
  while (out.size() + 100 <= n) out += std::string(99, 'x') + "\n";
  return out + std::string(n - out.size(), 'y');
}

// The file text is searched for a close a mebibyte at a time: a close whose '*' ends one
// block and whose ')' begins the next comes at one of the lengths, counted from the opener.
constexpr size_t kNearBlockEnd = 1024 * 1024 - 72;

std::string Position(CScaner& s) {
  return std::to_string(s.LineNumber()) + ":" + std::to_string(s.Column());
}

std::string RecordedLines(const CAssembly& assembly) {
  std::string out;
  for (const CLineRecord& r : assembly.source.programList) {
    out += std::to_string(r.lineNumber) + "/" + std::to_string(r.length) + "[" +
           r.ExpandedText() + "] ";
  }
  return out;
}

// Each character GetChar delivers that is neither a blank nor a line end, with its line and
// column, then the end of the file or the first error; and the lines recorded.
std::string ByCharacters(const std::string& text) {
  // The scanner of an analyzer that has not read from it yet: the same file, macros and
  // reserved words as the lexer's own.
  Lexed lexed(text);
  lexed.Open();
  CScaner& scaner = lexed.assembly.source.sources.back()->Scanner();
  std::string out;
  CCharacter c;
  for (;;) {
    try {
      scaner.GetChar(c);
    } catch (const CKavrellException& e) {
      out += "E" + std::to_string(e.Number()) + "@" + Position(scaner);
      break;
    }
    if (c.cls == kClsEndOfFile) {
      out += "end@" + std::to_string(scaner.LineNumber()) + ":" +
             std::to_string(scaner.LastLineLength());
      break;
    }
    if (c.cls == kClsBlank || c.cls == kClsEndOfLine) continue;
    scaner.MarkTokenStart();
    out += std::string(1, static_cast<char>(c.ch)) + "@" + Position(scaner) + " ";
  }
  return out + " | " + RecordedLines(lexed.assembly);
}

// The same through the lexer, whose words here are the one-letter identifiers.
std::string ByTokens(const std::string& text) {
  Lexed lexed(text);
  CLexAnalyzer& lex = lexed.Open();
  std::string out;
  CLexema lexeme;
  for (;;) {
    try {
      lex.GetLexema(lexeme);
    } catch (const CKavrellException& e) {
      out += "E" + std::to_string(e.Number()) + "@" + std::to_string(lex.GetPosition().line) +
             ":" + std::to_string(lex.GetPosition().column);
      break;
    }
    const std::string line = std::to_string(lex.GetPosition().line);
    if (lexeme.code == kTokEndOfFile) {
      out += "end@" + line + ":" + std::to_string(lexeme.column);
      break;
    }
    out += (lexeme.code == kTokIdentifier ? lexeme.text : "?" + std::to_string(lexeme.code)) +
           "@" + line + ":" + std::to_string(lexeme.column) + " ";
  }
  return out + " | " + RecordedLines(lexed.assembly);
}

class CommentShapeTable : public testing::TestWithParam<CommentShape> {};

TEST_P(CommentShapeTable, GivesWhatGetCharGivesAtEveryLength) {
  for (size_t k = 0; k <= 140; ++k) {
    const std::string source = GetParam().source(Fill(k));
    const std::string expected = ByCharacters(source);
    ASSERT_EQ(ByTokens(source), expected) << "comment text of " << k << " bytes";
  }
}

INSTANTIATE_TEST_SUITE_P(CommentLines, CommentShapeTable, testing::Values(
    CommentShape{"BraceOverTwoLines",
                 [](const std::string& f) { return "Q\n{" + f + "\n" + f + "} B { c } K\n"; }},
    CommentShape{"StarParenOverTwoLines",
                 [](const std::string& f) { return "Q\n(*" + f + "\n" + f + "*) B (* c *) K\n"; }},
    CommentShape{"CloseAtTheLineEnd",
                 [](const std::string& f) {
                   return "Q\n  {\n" + f + "}\n(*" + f + "\n" + f + "*)\nB";
                 }},
    CommentShape{"CrLfAndTabs",
                 [](const std::string& f) {
                   return "Q\r\n\t{\t" + f + "\r\n\t" + f + "\t}\t B\t{x}\r\n\t(*\r\n*)\tK";
                 }},
    CommentShape{"LoneCr",
                 [](const std::string& f) {
                   return "Q\r{" + f + "\r" + f + "}\rB\r(*\r" + f + "*)K";
                 }},
    CommentShape{"NulBytes",
                 [](const std::string& f) {
                   return "Q\n{" + std::string(f.size(), '\0') + std::string("\n\0", 2) + f +
                          "} B";
                 }},
    CommentShape{"CloseRightAfterTheOpener",
                 [](const std::string& f) { return "Q\n{}B\n(*)K\n{\n}W\n(*\n*)J\n// " + f; }},
    CommentShape{"StarAtALineEndThenParen",
                 [](const std::string& f) { return "Q\n(* " + f + "*\n)*) B"; }},
    CommentShape{"CommentsOneAfterAnother",
                 [](const std::string& f) {
                   return "Q\n{" + f + "\n} (* x\n" + f + "*) { y } { z\n" + f + "\n}\t// w\nB";
                 }},
    CommentShape{"CallRightAfterAComment",
                 [](const std::string& f) { return "Q\n{" + f + "\n} B\n{\n" + f + "}@X K"; }},
    CommentShape{"BraceOverAMebibyteOfLines",
                 [](const std::string& f) {
                   return "Q\n{" + Lines(kNearBlockEnd) + f + "} B { c } K\n";
                 }},
    CommentShape{"StarParenOverAMebibyteOfLines",
                 [](const std::string& f) {
                   return "Q\n(*" + Lines(kNearBlockEnd - 1) + f + "*) B (* c *) K\n";
                 }},
    CommentShape{"BraceLeftOpenAtTheEnd",
                 [](const std::string& f) { return "Q\n  {" + f + "\n" + f; }},
    CommentShape{"StarParenLeftOpenAfterAClosedOne",
                 [](const std::string& f) { return "Q\n{\n} (*" + f + "\n" + f + "*"; }},
    // Lines passed over are recorded several hundred at once: runs longer than that, each
    // kind of line among them, the word after them, and the file ending on such lines
    // with and without a line end, its last line blank with a tab.
    CommentShape{"MoreLinesThanOneRecordingHolds",
                 [](const std::string& f) {
                   std::string lines;
                   for (int i = 0; i < 70; ++i) {
                     lines += "// " + f + "\n\r\n\t{" + f + "}\r(*\n" + f + "*)\n \t\n";
                   }
                   return "Q\n" + lines + "B\n" + lines + "\t";
                 }},
    CommentShape{"EndsOnLinesPassedOverWithALineEnd",
                 [](const std::string& f) {
                   std::string lines;
                   for (int i = 0; i < 300; ++i) lines += "  // " + f + "\r\n";
                   return "Q\n" + lines + "\tW\r\n" + lines;
                 }}));

// Words are taken eight bytes at a time: every length across those steps, in mixed case,
// ended by each kind of byte that may stop or continue one, at the end of the text too
// (within the 20 characters that count).
TEST(LexAnalyzer, WordsOfEveryLengthEndWhereTheirLastLetterOrDigitIs) {
  const std::string letters = "aZ0b9Yc1XdW2eV8f";
  const std::string upper = "AZ0B9YC1XDW2EV8F";
  for (size_t n = 1; n <= letters.size(); ++n) {
    const std::string word = "Q" + letters.substr(0, n - 1);
    const std::string up = "Q" + upper.substr(0, n - 1);
    const std::string at = std::to_string(n);
    const struct {
      std::string tail;
      std::string tokens;
    } cases[] = {
        {"", "1\"" + up + "\"@0 133@" + at},
        {":", "1\"" + up + "\"@0 116@" + at + " 133@" + std::to_string(n + 1)},
        {"_k\\", "1\"" + up + "_K\\\"@0 133@" + std::to_string(n + 3)},
        {"\n", "1\"" + up + "\"@0 133@" + std::to_string(n + 1)},
        {"\r\nr", "1\"" + up + "\"@0 1\"R\"@0 133@1"},
        {" qq", "1\"" + up + "\"@0 1\"QQ\"@" + std::to_string(n + 1) + " 133@" +
                    std::to_string(n + 3)},
        {"{c}", "1\"" + up + "\"@0 133@" + std::to_string(n + 3)},
        {"\x80", "E334@0"},
        {"\xe1x", "E334@0"},
    };
    for (const auto& c : cases) {
      Lexed lexed(word + c.tail);
      EXPECT_EQ(lexed.Tokens(), c.tokens) << "word " << word << " then " << c.tail;
    }
  }
}

// A caller may go on asking after the end, and even skip for a delimiter that will not come: it
// gets the same end token and no error or endless loop.
TEST(LexAnalyzer, EndOfFileRepeats) {
  Lexed lexed("NOP\n");
  EXPECT_EQ(lexed.Next(), "10@0");
  EXPECT_EQ(lexed.Next(), "133@4");
  EXPECT_EQ(lexed.Next(), "133@4");
  lexed.Open().SkipTo(lextest::kTokenDelimiters);
  EXPECT_EQ(lexed.Next(), "133@4");
}

TEST(LexAnalyzer, LongIdentifierIsCutWithWarning) {
  Lexed lexed("Q\n  ABCDEFGHIJKLMNOPQRSTU ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  EXPECT_EQ(lexed.Tokens(), "1\"Q\"@0 1\"ABCDEFGHIJKLMNOPQRST\"@2 1\"ABCDEFGHIJKLMNOPQRST\"@24 133@50");
  const std::string warning = "WARNING 509 in " + lexed.mainPath + ", line 2, ";
  const std::string& text = lexed.console.Text();
  ASSERT_NE(text.find(warning), std::string::npos) << text;
  EXPECT_NE(text.find(warning, text.find(warning) + 1), std::string::npos) << text;
  const CLineRecord& line2 = lexed.assembly.source.programList.GetAt(1);
  ASSERT_EQ(line2.errors.size(), 2u);
  EXPECT_EQ(line2.errors[0].number, 509);
  EXPECT_EQ(line2.errors[0].column, 2);
  EXPECT_EQ(line2.errors[1].column, 24);
}

TEST(LexAnalyzer, UnterminatedStringSkipsNothingOnRecovery) {
  // The bad string has eaten its line; recovery must not eat the next one too.
  Lexed lexed("'abc\nQ.");
  // With true, Tokens recovers after an error and goes on, where it would otherwise end at E12.
  EXPECT_EQ(lexed.Tokens(true), "E12@0 1\"Q\"@0 114@1 133@2");
}

TEST(LexAnalyzer, DroppedStopCharacterDoesNotStartTheNextToken) {
  // The '$' that spoiled the identifier is gone: recovery resumes behind it.
  Lexed lexed("X$. Y");
  // The '.' at column 2 is missing from the result because recovery skips up to and over it; Y at
  // column 4 is the next token.
  EXPECT_EQ(lexed.Tokens(true), "E334@0 1\"Y\"@4 133@5");
}

TEST(LexAnalyzer, ExpectEndOfLineAcceptsBlanksAndComments) {
  Lexed lexed("'x'.  (* c *) // d\nNOP");
  EXPECT_EQ(lexed.Next(), "2\"x\"@0");
  EXPECT_EQ(lexed.Next(), "114@3");
  EXPECT_NO_THROW(lexed.lexer->ExpectEndOfLine());
  EXPECT_EQ(lexed.Next(), "10@0");
  EXPECT_EQ(lexed.lexer->GetPosition().line, 2);
}

// Further tokens on the line raise error 172, which is not fatal. "NOP END" is then dropped as a
// whole, so that the next token is the AU of the following line.
TEST(LexAnalyzer, ExpectEndOfLineDropsTheRestOfTheLine) {
  Lexed lexed("'x'. NOP END\nAU");
  lexed.Next();
  lexed.Next();
  try {
    lexed.lexer->ExpectEndOfLine();
    FAIL() << "no 172";
  } catch (const CKavrellException& e) {
    EXPECT_EQ(e.Number(), 172u);
    EXPECT_FALSE(e.IsFatal());
  }
  // The position is that of the first surplus word, NOP, behind the four characters of "'x'." and
  // a blank.
  EXPECT_EQ(lexed.lexer->GetPosition().column, 5);
  EXPECT_EQ(lexed.Next(), "106@0");
}

// The end of the file serves as the end of the line when the last line has none.
TEST(LexAnalyzer, ExpectEndOfLineAtEndOfFile) {
  Lexed lexed("'x'.");
  lexed.Next();
  lexed.Next();
  EXPECT_NO_THROW(lexed.lexer->ExpectEndOfLine());
  EXPECT_EQ(lexed.Next(), "133@4");
}

// The position belongs to the token returned last, here END. The empty line counts, and the line
// starts at 1 while the column starts at 0.
TEST(LexAnalyzer, PositionNamesFileLineAndTokenColumn) {
  Lexed lexed("NOP.\n\n   END.");
  lexed.Next();
  lexed.Next();
  lexed.Next();
  const CSourcePosition position = lexed.lexer->GetPosition();
  EXPECT_EQ(position.file, lexed.mainPath);
  EXPECT_EQ(position.line, 3);
  EXPECT_EQ(position.column, 3);
  EXPECT_EQ(lexed.lexer->CurrentFunction(), -1);
  EXPECT_EQ(lexed.lexer->CurrentBanks(), 0);
}

TEST(LexAnalyzer, KeywordTableLivesWithTheAnalyzer) {
  lextest::TempDir dir;
  const std::string file = dir.Write("k.asc", "NOP");
  CStringConsole console;
  volatile std::sig_atomic_t flag = 1;
  CAssembly assembly(console, &flag);
  {
    CLexAnalyzer lexer(assembly.source, assembly.keywords, file);
    EXPECT_EQ(assembly.keywords.Size(), 105u);
    ASSERT_NE(assembly.keywords.Lookup("M/TSR"), nullptr);
    EXPECT_EQ(assembly.keywords.Lookup("M/TSR")->code, kTokMTsr);
    EXPECT_EQ(assembly.keywords.Lookup("M_TSR")->code, kTokMTsr);
    EXPECT_EQ(assembly.keywords.Lookup("RETURN")->code, kTokReturn);
    EXPECT_EQ(assembly.keywords.Lookup("return"), nullptr);
    EXPECT_TRUE(lexer.IsReservedWord("START_ADDRESS"));
    EXPECT_FALSE(lexer.IsReservedWord("TYPE"));
  }
  EXPECT_EQ(assembly.keywords.Size(), 0u);
}

TEST(LexAnalyzer, EveryCodeFrom10To113HasAWord) {
  CKeywordTable table;
  table.Build();
  const char* words[] = {"NOP", "MAX", "THEN", "X", "FALSE", "TRUE", "FLUSH", "NO_FLUSH",
      "NO_CHANGE", "HIGH", "LOW", "TOGGLE", "NO_DETECT", "LOW_HIGH", "HIGH_LOW", "ANY_TRANS",
      "IN_M1_C1", "IN_M2_C1", "IN_M1_C2", "IN_M2_C2", "OUT_M1_C1", "OUT_M2_C1", "OUT_M1_C2",
      "OUT_M2_C2", "PRM0", "PRM1", "PRM2", "PRM3", "PRM4", "PRM5", "PRM6", "PRM7", "BY_DIOB",
      "VEP1", "VEP2", "VEP3", "LESS_THAN", "LOW_SAME", "V", "N", "C", "Z", "TDL", "MRL", "LSL",
      "HSQ1", "HSQ0", "PSL", "CCL", "SHIFT", "READ_MER", "A", "SR", "ERT", "DIOB", "P_HIGH",
      "P_LOW", "P", "LINK", "CHAN_REG", "DEC", "CHAN_DEC", "TCR1", "TCR2", "NIL", "PAC", "TBS",
      "CONFIG", "WRITE_MER", "NEG_TDL", "NEG_MRL", "NEG_LSL", "CIR", "ENABLE_MTSR",
      "DISABLE_MTSR", "MATCH_EQUAL", "MATCH_GTE", "CLEAR", "SET", "HSR1", "HSR0", "LSR",
      "M_TSR", "PIN", "FLAG0", "FLAG1", "FLAG2", "COND", "BANK", "START_ADDRESS", "NAME",
      "ENABLE_MATCH", "DISABLE_MATCH", "FUNCTION", "RAM", "IF", "AU", "CHAN", "DEC_RETURN",
      "REPEAT", "END", "GOTO", "CALL", "RETURN"};
  int expected = 10;
  for (const char* word : words) {
    const CLexema* lexeme = table.Lookup(word);
    ASSERT_NE(lexeme, nullptr) << word;
    EXPECT_EQ(lexeme->code, expected) << word;
    ++expected;
  }
  // Words that begin like a keyword, or like none, and are none.
  for (const char* other : {"NO", "NOPE", "PRM8", "RETURNS", "XY", "L0000000", "Q", "_"}) {
    EXPECT_EQ(table.Lookup(other), nullptr) << other;
  }
}

TEST(LexAnalyzer, EmptyMainFileIsFatalWithItsName) {
  lextest::TempDir dir;
  const std::string file = dir.Write("empty.asc", "");
  CStringConsole console;
  volatile std::sig_atomic_t flag = 1;
  CAssembly assembly(console, &flag);
  try {
    CLexAnalyzer lexer(assembly.source, assembly.keywords, file);
    FAIL() << "no error for an empty file";
  } catch (const CKavrellException& e) {
    EXPECT_EQ(e.Number(), 2u);
    EXPECT_TRUE(e.IsFatal());
    EXPECT_EQ(e.Extra(), file);
  }
  EXPECT_TRUE(assembly.source.sources.empty());
}

// A single word of ten million letters must end in one error 301 at its start, not in a flood of
// messages or a cut identifier, and reading must go on with the END of the next line.
TEST(LexAnalyzer, TenMegabyteLineGivesOneDiagnostic) {
  std::string source = "NOP " + std::string(10 * 1024 * 1024, 'Q') + "\nEND";
  Lexed lexed(source);
  EXPECT_EQ(lexed.Tokens(true), "10@0 E301@4 110@0 133@3");
}

}  // namespace
