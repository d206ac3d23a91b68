// Moving into and out of included files, and the duplicate test of %INCLUDE. The analyzer
// is driven the way the parser drives it: tokens up to the directive's '.', then Include.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "lexer/lexhelper.h"

namespace {

using lextest::Lexed;

// Relative names are resolved against the current directory, as on the command line.
class CurrentDirectory {
 public:
  // The initializer saves the current directory before the body changes it, so old_ holds the
  // earlier one. A path that does not exist makes current_path throw.
  explicit CurrentDirectory(const std::string& path) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(path);
  }
  // The current directory belongs to the whole process, so without this a later test would resolve
  // its relative names against the temporary directory.
  ~CurrentDirectory() { std::filesystem::current_path(old_); }

 private:
  std::filesystem::path old_;
};

std::string Upper(std::string text) {
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char above 0x7F can have.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Tokens are written as code@column. With NOP taken, the ',' at column 3 comes back as 115@3 only
// after the included tokens. The end of the include, 132, bears the column of the last token taken
// before Include, here 0 for NOP.
TEST(Include, ReturnsToTheIncludingFileAtTheNextToken) {
  // The ',' is the look-ahead when the file is included: it must survive the inclusion.
  Lexed lexed("NOP,END.\n");
  const std::string inc = lexed.dir.Write("inc.asc", "RAM.\r\n  AU.");
  EXPECT_EQ(lexed.Next(), "10@0");
  lexed.lexer->Include(inc, 3, 0x3);
  EXPECT_EQ(lexed.Tokens(), "104@0 114@3 106@2 114@4 132@0 115@3 110@4 114@7 133@9");
}

TEST(Include, PositionsNameTheIncludedFileAndItsLines) {
  Lexed lexed("NOP.\nEND.\n");
  const std::string inc = lexed.dir.Write("inc.asc", "\n\n   RAM.\n");
  CLexAnalyzer& lex = lexed.Open();
  lexed.Next();
  lexed.Next();
  // Function 3 and bank mask 0x5 go in with the file. They must be readable while it is being read
  // and fall back to -1 and 0 in the main file.
  lex.Include(inc, 3, 0x5);
  EXPECT_EQ(lex.CurrentSourceIndex(), 1);
  EXPECT_EQ(lexed.Next(), "104@3");
  CSourcePosition position = lex.GetPosition();
  EXPECT_EQ(position.file, inc);
  EXPECT_EQ(position.line, 3);
  EXPECT_EQ(position.column, 3);
  EXPECT_EQ(lex.CurrentFunction(), 3);
  EXPECT_EQ(lex.CurrentBanks(), 0x5);

  lexed.Next();
  EXPECT_EQ(lexed.Next(), "132@3");
  EXPECT_EQ(lexed.Next(), "110@0");
  position = lex.GetPosition();
  EXPECT_EQ(position.file, lexed.mainPath);
  EXPECT_EQ(position.line, 2);
  EXPECT_EQ(lex.CurrentFunction(), -1);
  EXPECT_EQ(lex.CurrentBanks(), 0);

  const auto& sources = lexed.assembly.source.sources;
  ASSERT_EQ(sources.size(), 2u);
  EXPECT_EQ(sources[1]->parentIndex, 0);
  EXPECT_EQ(sources[1]->nameAsWritten, inc);
  // A file's text is released as soon as the file has ended. The main file still has its last '.'
  // to deliver, so its text must stay.
  EXPECT_TRUE(sources[1]->Scanner().TextReleased());
  EXPECT_FALSE(sources[0]->Scanner().TextReleased());
}

TEST(Include, NestedFilesRecordTheirLevelsInTheProgramList) {
  Lexed lexed("NOP.\nEND.");
  const std::string a = lexed.dir.Write("a.asc", "AU.\nRAM.");
  const std::string b = lexed.dir.Write("b.asc", "IF.");
  CLexAnalyzer& lex = lexed.Open();
  lexed.Next();
  lexed.Next();
  lex.Include(a, -1, 0);
  lexed.Next();
  lexed.Next();
  lex.Include(b, 2, 0);
  // Each 132 returns one level: 132@2 goes back behind the '.' of AU in a.asc, 132@3 behind the
  // '.' of NOP in the main file.
  EXPECT_EQ(lexed.Tokens(), "105@0 114@2 132@2 104@0 114@3 132@3 110@0 114@3 133@4");

  struct Line {
    int32_t file, number, level;
    int64_t length;
    std::string text;
    bool operator==(const Line&) const = default;
  };
  std::vector<Line> lines;
  for (const CLineRecord& r : lexed.assembly.source.programList) {
    lines.push_back({r.fileIndex, r.lineNumber, r.includeLevel, r.length, std::string(r.text)});
  }
  // Lines stand in the order they were read, so b.asc's line falls between the two of a.asc. The
  // length counts the line end and the text does not: "NOP." gives 5 with its newline, "IF." gives
  // 3 without one.
  const std::vector<Line> expected = {
      {0, 1, 0, 5, "NOP."}, {1, 1, 1, 4, "AU."}, {2, 1, 2, 3, "IF."},
      {1, 2, 1, 4, "RAM."}, {0, 2, 0, 4, "END."}};
  EXPECT_TRUE(lines == expected);
  EXPECT_EQ(lexed.assembly.source.sources[2]->parentIndex, 1);
}

struct DuplicateCase {
  const char* name;
  // Makes the name to include a second time, given the temporary directory, the main
  // file and an included file that has already ended.
  std::string (*second)(const lextest::TempDir&, const std::string& main,
                        const std::string& inc);
};

// GoogleTest prints a parameter through this operator, so a failure shows the case's name.
std::ostream& operator<<(std::ostream& out, const DuplicateCase& c) { return out << c.name; }

class Duplicate : public testing::TestWithParam<DuplicateCase> {};

// The first Include runs to its end, then END is taken with ',' as the look-ahead. The refused
// second Include must add no source, give no 132 and keep that ',', so 115@3 follows at once.
TEST_P(Duplicate, IsIgnoredWithWarning501) {
  Lexed lexed("NOP.\nEND,AU.");
  const std::string inc = lexed.dir.Write("inc.asc", "RAM.");
  // The cases that return a relative name need this directory. Being declared after lexed, cd is
  // destroyed first, so the process leaves the directory before lexed goes.
  const CurrentDirectory cd(lexed.dir.Path());
  CLexAnalyzer& lex = lexed.Open();
  lexed.Next();
  lexed.Next();
  lex.Include(inc, -1, 0);
  EXPECT_EQ(lexed.Next(), "104@0");
  EXPECT_EQ(lexed.Next(), "114@3");
  EXPECT_EQ(lexed.Next(), "132@3");
  EXPECT_EQ(lexed.Next(), "110@0");

  lex.Include(GetParam().second(lexed.dir, lexed.mainPath, inc), -1, 0);
  EXPECT_EQ(lexed.assembly.source.sources.size(), 2u);
  EXPECT_EQ(lexed.Tokens(), "115@3 106@4 114@6 133@7");
  EXPECT_NE(lexed.console.Text().find("WARNING 501 in " + lexed.mainPath + ", line 2, "),
            std::string::npos)
      << lexed.console.Text();
  // The main file's second line was the last one read, so the warning belongs to the record at the
  // tail, not to the included line before it.
  const CLineRecord& line = lexed.assembly.source.programList.GetAt(lexed.assembly.source.programList.GetTailPosition());
  ASSERT_EQ(line.errors.size(), 1u);
  EXPECT_EQ(line.errors[0].number, 501);
}

INSTANTIATE_TEST_SUITE_P(Include, Duplicate, testing::Values(
    DuplicateCase{"MainFile", [](const lextest::TempDir&, const std::string& main,
                                 const std::string&) { return main; }},
    DuplicateCase{"FinishedFile", [](const lextest::TempDir&, const std::string&,
                                     const std::string& inc) { return inc; }},
    DuplicateCase{"OtherCase", [](const lextest::TempDir&, const std::string&,
                                  const std::string& inc) { return Upper(inc); }},
    DuplicateCase{"RelativePath", [](const lextest::TempDir&, const std::string&,
                                     const std::string&) {
      // The case creates no directory sub, so "sub/.." has to cancel out in the name; a POSIX
      // lookup through a missing directory would fail.
      return std::string("./sub/../inc.asc");
    }},
    DuplicateCase{"SymbolicLink", [](const lextest::TempDir& dir, const std::string&,
                                     const std::string& inc) {
      const std::string link = dir.Path() + "/link.asc";
      std::filesystem::create_symlink(inc, link);
      return link;
    }},
    DuplicateCase{"HardLink", [](const lextest::TempDir& dir, const std::string&,
                                 const std::string& inc) {
      const std::string link = dir.Path() + "/hard.asc";
      // A hard link has no target to follow, so resolving the path does not lead to inc.asc. The
      // match must come from the identity of the file, since equal content alone does not make a
      // duplicate.
      std::filesystem::create_hard_link(inc, link);
      return std::string("hard.asc");
    }}));

TEST(Include, OtherFileOfTheSameContentIsIncluded) {
  Lexed lexed("NOP.");
  const std::string a = lexed.dir.Write("a.asc", "RAM.");
  const std::string b = lexed.dir.Write("b.asc", "RAM.");
  CLexAnalyzer& lex = lexed.Open();
  lexed.Next();
  lex.Include(a, -1, 0);
  // No token is taken in between, so b.asc is included from a.asc while that file is still unread.
  lex.Include(b, -1, 0);
  EXPECT_EQ(lexed.assembly.source.sources.size(), 3u);
  EXPECT_EQ(lexed.console.Text().find("WARNING"), std::string::npos);
}

TEST(Include, NamesDifferingInCaseOfTwoDifferentFilesAreBothIncluded) {
  // On a volume that keeps case, a.asc and A.asc are two files: the second is no
  // duplicate, and its code must not go missing. Named again, either one is.
  Lexed lexed("NOP.");
  const std::string lower = lexed.dir.Write("a.asc", "RAM.");
  const std::string upper = lexed.dir.Write("A.asc", "AU.");
  CLexAnalyzer& lex = lexed.Open();
  lexed.Next();
  lex.Include(lower, -1, 0);
  lex.Include(upper, -1, 0);
  ASSERT_EQ(lexed.assembly.source.sources.size(), 3u);
  EXPECT_EQ(lexed.assembly.source.sources[2]->fullPath, upper);
  EXPECT_EQ(lexed.console.Text().find("WARNING"), std::string::npos) << lexed.console.Text();
  // Here the repeated file has not ended yet, unlike in the Duplicate cases; it must be refused
  // all the same, leaving three sources.
  lex.Include(upper, -1, 0);
  EXPECT_EQ(lexed.assembly.source.sources.size(), 3u);
  EXPECT_NE(lexed.console.Text().find("WARNING 501"), std::string::npos);
}

TEST(Include, EmptyOrMissingFileIsFatalWithItsName) {
  // An empty file and a missing one must end in the same fatal error 2, with the name as it was
  // passed.
  for (const bool create : {true, false}) {
    Lexed lexed("NOP.");
    const std::string name = lexed.dir.Path() + "/empty.asc";
    if (create) lexed.dir.Write("empty.asc", "");
    lexed.Next();
    try {
      lexed.lexer->Include(name, -1, 0);
      ADD_FAILURE() << "no error, create=" << create;
    } catch (const CKavrellException& e) {
      EXPECT_EQ(e.Number(), 2u);
      EXPECT_TRUE(e.IsFatal());
      EXPECT_EQ(e.Extra(), name);
    }
    // The failed file must leave no entry behind: only the main file remains in the list.
    EXPECT_EQ(lexed.assembly.source.sources.size(), 1u);
  }
}

TEST(Include, ReleaseTextsFreesEveryFile) {
  Lexed lexed("NOP.");
  const std::string inc = lexed.dir.Write("inc.asc", "RAM.");
  lexed.Next();
  lexed.lexer->Include(inc, -1, 0);
  // Neither file has been read to its end here, so the texts are freed by this call and not by the
  // release at the end of a file.
  lexed.lexer->ReleaseTexts();
  for (const auto& source : lexed.assembly.source.sources) {
    EXPECT_TRUE(source->Scanner().TextReleased()) << source->fullPath;
  }
}

}  // namespace
