#include "source/scaner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assembly/assembly.h"
#include "diagnostics/kavrellexception.h"
#include "lexer/lexhelper.h"
#include "parser/parser.h"

namespace {

// A scanner over a text, outside any source table, with the program list it fills.
struct Scanned {
  explicit Scanned(const std::string& text) : assembly(console, &runFlag) {
    scaner = std::make_unique<CScaner>(assembly.source, text, path);
    scaner->SetFileIndex(0);
  }

  // Every character up to the end of the file: a line end shows as '|', everything else
  // as itself (a comment, and a run of blanks or tabs, is the one blank that stands for
  // it; the columns the tabs take show in the recorded lines and the lexer's columns).
  std::string Chars() {
    std::string out;
    CCharacter c;
    for (;;) {
      scaner->GetChar(c);
      if (c.cls == kClsEndOfFile) return out;
      out.push_back(c.cls == kClsEndOfLine ? '|' : static_cast<char>(c.ch));
    }
  }
  std::vector<int32_t> Classes() {
    std::vector<int32_t> out;
    CCharacter c;
    do {
      scaner->GetChar(c);
      out.push_back(c.cls);
    } while (c.cls != kClsEndOfFile);
    return out;
  }

  volatile std::sig_atomic_t runFlag = 1;
  CStringConsole console;
  CAssembly assembly;
  const std::string path = "/src/t.asc";  // the file the scanner names; outlives it
  std::unique_ptr<CScaner> scaner;
};

struct Line {
  std::string text;
  int32_t number;
  int64_t length;
  bool operator==(const Line&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Line& l) {
  return out << "{\"" << l.text << "\", " << l.number << ", " << l.length << "}";
}

std::vector<Line> Lines(const CAssembly& assembly) {
  std::vector<Line> out;
  for (const CLineRecord& r : assembly.source.programList) {
    out.push_back({r.ExpandedText(), r.lineNumber, r.length});
  }
  return out;
}

struct LineCase {
  const char* name;
  std::string text;
  std::string chars;
  std::vector<Line> lines;
};

std::ostream& operator<<(std::ostream& out, const LineCase& c) { return out << c.name; }

class LineTable : public testing::TestWithParam<LineCase> {};

TEST_P(LineTable, DeliversCharactersAndRecordsEveryLine) {
  Scanned s(GetParam().text);
  EXPECT_EQ(s.Chars(), GetParam().chars);
  EXPECT_EQ(Lines(s.assembly), GetParam().lines);
  // The end of the file is delivered for ever.
  CCharacter c;
  s.scaner->GetChar(c);
  EXPECT_EQ(c.cls, kClsEndOfFile);
}

INSTANTIATE_TEST_SUITE_P(LineEnds, LineTable, testing::Values(
    LineCase{"CrLf", "A\r\nB", "A|B", {{"A", 1, 3}, {"B", 2, 1}}},
    LineCase{"Cr", "A\rB\r", "A|B|", {{"A", 1, 2}, {"B", 2, 2}}},
    LineCase{"Lf", "A\nB\n", "A|B|", {{"A", 1, 2}, {"B", 2, 2}}},
    LineCase{"LfCrEndsTwoLines", "A\n\rB", "A||B", {{"A", 1, 2}, {"", 2, 1}, {"B", 3, 1}}},
    LineCase{"FinalCrLfAddsNoLine", "A\r\n", "A|", {{"A", 1, 3}}},
    LineCase{"NoFinalLineEnd", "AB", "AB", {{"AB", 1, 2}}},
    LineCase{"OnlyLineFeed", "\n", "|", {{"", 1, 1}}},
    LineCase{"EmptyLines", "\r\n\r\n", "||", {{"", 1, 2}, {"", 2, 2}}}));

INSTANTIATE_TEST_SUITE_P(Tabs, LineTable, testing::Values(
    LineCase{"TabInColumnZero", "\tX", " X", {{"        X", 1, 9}}},
    LineCase{"TabAfterTwoCharacters", "ab\tX\n", "ab X|", {{"ab      X", 1, 10}}},
    LineCase{"TabAtColumnEight", "12345678\tX", "12345678 X",
             {{"12345678        X", 1, 17}}},
    LineCase{"TwoTabs", "\t\tX", " X", {{std::string(16, ' ') + "X", 1, 17}}},
    LineCase{"BlanksAndTabsMixed", "a \t  \tb", "a b", {{"a" + std::string(15, ' ') + "b", 1, 17}}},
    LineCase{"BlanksInQuotesStay", "'a  \tb'", "'a      b'", {{"'a      b'", 1, 10}}}));

INSTANTIATE_TEST_SUITE_P(Comments, LineTable, testing::Values(
    LineCase{"ParenStar", "A(*x*)B", "A B", {{"A(*x*)B", 1, 7}}},
    LineCase{"ShortestComment", "A(*)B", "A B", {{"A(*)B", 1, 5}}},
    LineCase{"StarsInside", "A(** x **)B", "A B", {{"A(** x **)B", 1, 11}}},
    LineCase{"SpanningLinesCountsThem", "A(*1\n2\n3*)B\n", "A B|",
             {{"A(*1", 1, 5}, {"2", 2, 2}, {"3*)B", 3, 5}}},
    LineCase{"StarAndParenOnTwoLinesDoNotClose", "(**\n)*)X", " X", {{"(**", 1, 4}, {")*)X", 2, 4}}},
    LineCase{"Brace", "A{x}B", "A B", {{"A{x}B", 1, 5}}},
    LineCase{"BraceSpanningLines", "{\n}B", " B", {{"{", 1, 2}, {"}B", 2, 2}}},
    LineCase{"LineCommentKeepsLineEnd", "// c\nB", " |B", {{"// c", 1, 5}, {"B", 2, 1}}},
    LineCase{"CommentPairsInQuotes", "'(*//{'", "'(*//{'", {{"'(*//{'", 1, 7}}},
    LineCase{"QuoteReopensAfterClose", "'a'(*x*)", "'a' ", {{"'a'(*x*)", 1, 8}}}));

// Line ends and tabs at every offset of lines up to past the short-line search: a line
// end in the first, the middle or the last byte of an eight-byte step, a tab before or
// after it in the same step, and control codes that end no line (VT, FF, NUL) beside it.
TEST(Scaner, LineEndsAndTabsAtEveryOffset) {
  // The columns as the program list's own expansion of the text makes them.
  const auto expand = [](const std::string& raw) {
    CLineRecord record;
    record.text = raw;
    return record.ExpandedText();
  };
  for (const std::string end : {"\r\n", "\n", "\r"}) {
    for (size_t length = 0; length <= 140; ++length) {
      for (const int tab : {-1, 0, 1, 2}) {  // none, first byte, last byte, after the end
        std::string first(length, 'x');
        for (size_t i = 3; i < length; i += 11) first[i] = "\v\f"[i % 2];
        if (length > 5) first[5] = '\0';
        if (tab == 0 && length > 0) first[0] = '\t';
        if (tab == 1 && length > 0) first[length - 1] = '\t';
        const std::string second = tab == 2 ? "\ty" : "y";
        SCOPED_TRACE(testing::Message() << "length " << length << " tab " << tab << " end "
                                        << end.size() << (end == "\r" ? " CR" : ""));
        Scanned s(first + end + second + end);
        s.Chars();
        const std::vector<Line> expected = {
            {expand(first), 1, static_cast<int64_t>(expand(first).size() + end.size())},
            {expand(second), 2, static_cast<int64_t>(expand(second).size() + end.size())}};
        ASSERT_EQ(Lines(s.assembly), expected);
      }
    }
  }
}

TEST(Scaner, ClassesFollowTheTable) {
  Scanned s(std::string("*/!\\_ '#$%-:=<>@.9z,()+;}\"&?[]^`|~", 34) + std::string(1, '\0') +
            "\x7f\xc8");
  const std::vector<int32_t> expected = {1, 2, 3, 5, 5, 6, 9, 11, 12, 13, 14, 15, 16, 17, 18,
                                         19, 20, 21, 22, 23, 24, 25, 26, 27, 4, 4, 4, 4, 4,
                                         4, 4, 4, 4, 4, 4, 4, 4, 8};
  EXPECT_EQ(s.Classes(), expected);
}

TEST(Scaner, InsideQuotesCommentOpenersAreOrdinary) {
  // In a quote "(" before "*" and "{" come as blanks of their own character, so the
  // string keeps them; "/" stays a slash.
  Scanned s("'(*{//'");
  CCharacter c;
  const std::vector<std::pair<int32_t, char>> expected = {
      {9, '\''}, {6, '('}, {1, '*'}, {6, '{'}, {2, '/'}, {2, '/'}, {9, '\''}};
  for (const auto& [cls, ch] : expected) {
    s.scaner->GetChar(c);
    EXPECT_EQ(c.cls, cls);
    EXPECT_EQ(c.ch, static_cast<uint8_t>(ch));
  }
}

TEST(Scaner, ProgramListRecordsLevelAndFileOfEveryLine) {
  Scanned s("A\nB");
  s.scaner->SetIncludeLevel(2);
  s.scaner->SetFileIndex(7);
  s.Chars();
  ASSERT_EQ(s.assembly.source.programList.GetCount(), 2u);
  for (const CLineRecord& r : s.assembly.source.programList) {
    EXPECT_EQ(r.includeLevel, 2);
    EXPECT_EQ(r.fileIndex, 7);
  }
}

TEST(Scaner, OpenCommentAtEndOfFileIsError4) {
  for (const char* text : {"AB(* x", "AB{\n x", "(*\n"}) {
    Scanned s(text);
    try {
      s.Chars();
      ADD_FAILURE() << "no error for " << text;
    } catch (const CKavrellException& e) {
      EXPECT_EQ(e.Number(), 4u) << text;
      EXPECT_FALSE(e.IsFatal());
    }
    CCharacter c;
    s.scaner->GetChar(c);
    EXPECT_EQ(c.cls, kClsEndOfFile) << text;
  }
}

TEST(Scaner, PeekTextStopsBeforeTheLineEnd) {
  Scanned s("M/TSR+\nAB\r\n");
  CCharacter c;
  s.scaner->GetChar(c);
  s.scaner->GetChar(c);
  EXPECT_EQ(s.scaner->PeekText(), "TSR+");
  s.scaner->Advance();
  s.scaner->Advance();
  EXPECT_EQ(s.scaner->PeekText(), "R+");
  s.scaner->GetChar(c);
  EXPECT_EQ(c.ch, 'R');
  s.scaner->GetChar(c);
  s.scaner->GetChar(c);
  s.scaner->GetChar(c);
  EXPECT_EQ(c.ch, 'A');
  EXPECT_EQ(s.scaner->PeekText(), "B");
}

struct SkipCase {
  const char* name;
  std::string text;
  int read;  // characters delivered before the skip
  std::string delimiters;
  std::string rest;  // what comes after the skip
};

std::ostream& operator<<(std::ostream& out, const SkipCase& c) { return out << c.name; }

class SkipTable : public testing::TestWithParam<SkipCase> {};

TEST_P(SkipTable, StopsBehindTheNextDelimiter) {
  Scanned s(GetParam().text);
  CCharacter c;
  for (int i = 0; i < GetParam().read; ++i) s.scaner->GetChar(c);
  s.scaner->SkipTo(GetParam().delimiters);
  EXPECT_EQ(s.Chars(), GetParam().rest);
}

INSTANTIATE_TEST_SUITE_P(Scaner, SkipTable, testing::Values(
    SkipCase{"SkipsComments", "AB(*.*)C.D", 1, ".", "D"},
    SkipCase{"ParenInSet", "X(.Y", 1, "(", ".Y"},
    SkipCase{"ParenNotInSet", "X(.Y", 1, ".", "Y"},
    SkipCase{"LineCommentAndItsLineEnd", "X//.\n.Z", 1, ".", "Z"},
    SkipCase{"SingleSlash", "X/.Z", 1, "./", "Z"},
    SkipCase{"ColonOfAssignmentDoesNotCount", "X:=Y:Z", 1, ":", "Z"},
    SkipCase{"BraceComment", "X{.}.Q", 1, ".", "Q"},
    SkipCase{"CommentOverLines", "X(*.\n*).Q", 1, ".", "Q"},
    SkipCase{"StringsAreNotRecognised", "X'.'Y", 1, ".", "'Y"},
    SkipCase{"LastCharacterIsExaminedAgain", "AB.C", 3, ".", "C"},
    SkipCase{"LineEndInSet", "A B\nC", 1, "\r", "C"},
    SkipCase{"StopsAtEndOfFile", "AB", 1, ".", ""}));

TEST(Scaner, SkipIntoOpenCommentIsError4) {
  // The error stands where the text ran out: behind the last character of the last line.
  Scanned s("X(* .\n  .");
  CCharacter c;
  s.scaner->GetChar(c);
  try {
    s.scaner->SkipTo(".");
    FAIL() << "no error";
  } catch (const CKavrellException& e) {
    EXPECT_EQ(e.Number(), 4u);
    EXPECT_FALSE(e.IsFatal());
  }
  EXPECT_EQ(s.scaner->LineNumber(), 2);
  EXPECT_EQ(s.scaner->Column(), 3);
  s.scaner->GetChar(c);
  EXPECT_EQ(c.cls, kClsEndOfFile);
}

TEST(Scaner, FixtureWithMixedLineEndsTabsAndNul) {
  lextest::Lexed lexed("");
  lexed.mainPath = KAVRELL_TEST_DATA "/mixed.asc";  // in place of the written text
  // The NUL byte glues to RAM: one bad identifier, then recovery behind the '.'.
  EXPECT_EQ(lexed.Tokens(true), "10@0 114@3 110@8 114@11 106@0 E334@0 105@0 133@2");
  const std::vector<Line> expected = {{"NOP.", 1, 6},
                                      {"        END.", 2, 13},
                                      {"AU", 3, 3},
                                      {"", 4, 1},
                                      {std::string("RAM\0.", 5), 5, 6},
                                      {"IF", 6, 2}};
  EXPECT_EQ(Lines(lexed.assembly), expected);
}

// The run flag is looked at before every line and every few thousand characters: once it
// is cleared, the assembly ends with 229 before the next line is read, and every source
// text is released.
TEST(Scaner, InterruptReleasesAllTextsAndRaises229) {
  lextest::Lexed lexed("NOP. END.");
  const std::string inc = lexed.dir.Write("inc.asc", "RAM. AU.\nIF.");
  lexed.Next();
  lexed.Next();
  lexed.lexer->Include(inc, -1, 0);
  EXPECT_EQ(lexed.Next(), "104@0");
  lexed.runFlag = 0;
  std::string tokens;
  try {
    for (int i = 0; i < 10; ++i) tokens += lexed.Next() + " ";
    FAIL() << "no 229";
  } catch (const CKavrellException& e) {
    EXPECT_EQ(e.Number(), 229u);
    EXPECT_TRUE(e.IsFatal());
  }
  // The rest of the first line at most; IF on the next line is never read.
  EXPECT_EQ(tokens.find("@0 ", 1), std::string::npos) << tokens;
  ASSERT_EQ(lexed.assembly.source.sources.size(), 2u);
  for (const auto& source : lexed.assembly.source.sources) {
    EXPECT_TRUE(source->Scanner().TextReleased()) << source->fullPath;
  }
}

// Inside one long line the flag is looked at every few thousand characters, so a line of
// a hundred thousand words is not read to its end first.
TEST(Scaner, InterruptStopsInsideALongLine) {
  std::string line;
  for (int i = 0; i < 100000; ++i) line += "AB ";
  Scanned s(line);
  CCharacter c;
  for (int i = 0; i < 10; ++i) s.scaner->GetChar(c);
  s.runFlag = 0;
  size_t delivered = 0;
  try {
    for (; delivered < 2 * line.size(); ++delivered) s.scaner->GetChar(c);
    FAIL() << "no 229";
  } catch (const CKavrellException& e) {
    EXPECT_EQ(e.Number(), 229u);
  }
  EXPECT_LE(delivered, 8192u);
}

TEST(Scaner, InterruptDuringParseReleasesTextsThroughTheParser) {
  lextest::TempDir dir;
  const std::string file = dir.Write("p.asc", "%TYPE VEP2, 512.\nNOP.\n");
  volatile std::sig_atomic_t flag = 0;
  CStringConsole console;
  CAssembly assembly(console, &flag);
  auto parser = std::make_unique<CParser>(assembly, file, 100);
  try {
    parser->Parse();
    FAIL() << "no 229";
  } catch (const CKavrellException& e) {
    EXPECT_EQ(e.Number(), 229u);
    EXPECT_TRUE(e.IsFatal());
  }
  ASSERT_EQ(assembly.source.sources.size(), 1u);
  EXPECT_TRUE(assembly.source.sources[0]->Scanner().TextReleased());
  parser.reset();
}

}  // namespace
