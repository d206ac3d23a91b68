/*
 * Checks how CComLineParser turns an argument list into options and file names. Each test gives a
 * fresh parser its arguments through ParseArgs, which puts the program name in front, and then
 * reads the parser's public fields. A refused command line arrives as a thrown CKavrellException,
 * whose number and extra text are compared with what the case expects. The tests create no files:
 * the expected names follow from the argument text and the current directory.
 */
#include "driver/comlineparser.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "diagnostics/kavrellexception.h"
#include "platform/paths.h"

namespace {

// An empty result means that getcwd failed, as it does when the path with its closing null needs
// more than 4096 bytes.
std::string Cwd() {
  char buf[4096];
  return ::getcwd(buf, sizeof buf) != nullptr ? std::string(buf) : std::string();
}

// Runs Parse on "kavrell" followed by args.
void ParseArgs(CComLineParser& parser, const std::vector<std::string>& args) {
  // The pointers borrow the text of args and hold only while that vector lives. No null pointer
  // closes argv, so the count is the only limit Parse gets.
  std::vector<const char*> argv{"kavrell"};
  for (const auto& a : args) argv.push_back(a.c_str());
  parser.Parse(static_cast<int>(argv.size()), argv.data());
}

// The extra text is compared exactly: the leading blank of " NOLIST" counts, while the second file
// name of error 234 comes without one.
struct RefusedCase {
  const char* name;
  std::vector<std::string> args;
  uint32_t number;
  std::string extra;
};

TEST(ComLineParserTest, RefusedCommandLines) {
  // A missing or malformed value and a value out of range have different numbers: for the width
  // "3x" gives 218, but 65 gives 219. The base splits further, into 221 for malformed, 302 for too
  // large and 220 for odd. $FFFFFFFF is odd as well, yet 302 is expected, so that check has to
  // come before the one for odd values.
  const RefusedCase cases[] = {
      {"abbreviated option", {"/NOL"}, 216, ""},
      {"option with equals", {"/SRECWIDTH=32"}, 216, ""},
      {"unknown option after name", {"prog", "/XYZ"}, 216, ""},
      {"repeated flag", {"/NOLIST", "prog", "/nolist"}, 233, " NOLIST"},
      {"repeated halt", {"/halt", "/HALT"}, 233, " HALT"},
      {"repeated value option", {"/maxerrors", "5", "/MAXERRORS", "6"}, 233, " MAXERRORS"},
      {"two file names", {"prog", "Other.asc"}, 234, "Other.asc"},
      {"listing extension", {"prog.LST"}, 217, " LST"},
      {"s-record extension", {"dir/prog.s19"}, 217, " s19"},
      {"symbol extension", {"prog.Sym"}, 217, " Sym"},
      {"table extension", {"prog.tab"}, 217, " tab"},
      {"width missing", {"prog", "/SRECWIDTH"}, 218, ""},
      {"width malformed", {"/srecwidth", "3x"}, 218, ""},
      {"width trailing blank", {"/srecwidth", "32 "}, 218, ""},
      {"width odd", {"/srecwidth", "65"}, 219, ""},
      {"width too small", {"/srecwidth", "14"}, 219, ""},
      {"width too large", {"/srecwidth", "82"}, 219, ""},
      {"width overflow", {"/srecwidth", "4294967296"}, 219, ""},
      {"width empty is zero", {"/srecwidth", ""}, 219, ""},
      {"type missing", {"/SRECTYPE"}, 223, ""},
      {"type malformed", {"/SRECTYPE", "$G"}, 223, ""},
      {"type zero", {"/SRECTYPE", "0"}, 222, ""},
      {"type four", {"/SRECTYPE", "4"}, 222, ""},
      {"type overflow", {"/SRECTYPE", "$100000000"}, 222, ""},
      {"base missing", {"/SRECBASE"}, 221, ""},
      {"base malformed", {"/SRECBASE", "-2"}, 221, ""},
      {"base all ones", {"/SRECBASE", "$FFFFFFFF"}, 302, ""},
      {"base overflow", {"/SRECBASE", "%111111111111111111111111111111111"}, 302, ""},
      {"base odd", {"/SRECBASE", "3"}, 220, ""},
      {"page length missing", {"/PAGELENGTH"}, 214, ""},
      {"page length nine", {"/PAGELENGTH", "9"}, 215, ""},
      {"page length 256", {"/PAGELENGTH", "256"}, 215, ""},
      {"page length overflow", {"/PAGELENGTH", "99999999999"}, 215, ""},
      {"max errors missing", {"/MAXERRORS"}, 238, ""},
      {"max errors octal malformed", {"/MAXERRORS", "@8"}, 238, ""},
      {"max errors zero", {"/MAXERRORS", "0"}, 237, ""},
      {"max errors 32768", {"/MAXERRORS", "32768"}, 237, ""},
      {"first problem wins", {"/NOL", "/PAGELENGTH", "9"}, 216, ""},
  };
  for (const auto& c : cases) {
    CComLineParser parser;
    // Only CKavrellException is caught. Any other exception leaves the loop and fails the test,
    // and the rows after it are not run.
    try {
      ParseArgs(parser, c.args);
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const CKavrellException& e) {
      EXPECT_EQ(e.Number(), c.number) << c.name;
      EXPECT_EQ(e.Extra(), c.extra) << c.name;
      EXPECT_TRUE(e.IsFatal()) << c.name;
    }
  }
}

// The defaults are written out as literals, so a default changed in the parser must be changed
// here too.
TEST(ComLineParserTest, DefaultsWithoutOptions) {
  CComLineParser parser;
  ParseArgs(parser, {"prog"});
  EXPECT_EQ(parser.options.noList, false);
  EXPECT_EQ(parser.options.noSrec, false);
  EXPECT_EQ(parser.options.noTables, false);
  EXPECT_EQ(parser.options.halt, false);
  EXPECT_EQ(parser.options.srecWidth, 66u);
  EXPECT_EQ(parser.options.srecType, 1u);
  EXPECT_EQ(parser.options.srecBase, 0u);
  EXPECT_EQ(parser.options.pageLength, 58u);
  EXPECT_EQ(parser.options.maxErrors, 100u);
}

TEST(ComLineParserTest, OptionsInAnyCaseAndEveryNumberForm) {
  CComLineParser parser;
  // $20 is hexadecimal for 32, %11 binary for 3 and @776 octal for 510, which is even as a base
  // must be. Blanks before a number are skipped, though the trailing one in "32 " is refused
  // above. 10 and 32767 are the last values accepted, next to the refused 9 and 32768.
  ParseArgs(parser, {"/NoList", "/nosrec", "/NOTABLES", "/Halt", "/srecwidth", "$20",
                     "/SRECTYPE", "%11", "/srecbase", "@776", "/PageLength", "  10",
                     "/maxerrors", "32767", "prog"});
  EXPECT_EQ(parser.options.noList, true);
  EXPECT_EQ(parser.options.noSrec, true);
  EXPECT_EQ(parser.options.noTables, true);
  EXPECT_EQ(parser.options.halt, true);
  EXPECT_EQ(parser.options.srecWidth, 32u);
  EXPECT_EQ(parser.options.srecType, 3u);
  EXPECT_EQ(parser.options.srecBase, 0776u);
  EXPECT_EQ(parser.options.pageLength, 10u);
  EXPECT_EQ(parser.options.maxErrors, 32767u);
  EXPECT_EQ(parser.sourceName, "prog.asc");
}

// The empty argument must be consumed as the option's value. Read as an argument of its own it
// would end the command line, and prog would be lost. Zero is even and so a legal base, while the
// same empty value is out of range for /srecwidth.
TEST(ComLineParserTest, EmptyValueIsZeroForTheBase) {
  CComLineParser parser;
  ParseArgs(parser, {"/SRECBASE", "", "prog"});
  EXPECT_EQ(parser.options.srecBase, 0u);
  EXPECT_EQ(parser.sourceName, "prog.asc");
}

TEST(ComLineParserTest, EmptyArgumentEndsTheCommandLine) {
  CComLineParser parser;
  // Whatever follows the empty argument would show if it were read: prog would set the names, and
  // /NOL would throw 216. The /NOLIST before it still counts.
  ParseArgs(parser, {"/NOLIST", "", "prog", "/NOL", "/NOLIST"});
  EXPECT_EQ(parser.options.noList, true);
  EXPECT_EQ(parser.sourceName, "");
  EXPECT_EQ(parser.fullBasePath, "");
}

// A missing file name is no error for the parser. It leaves the names empty, and RunKavrell is the
// one that reports it.
TEST(ComLineParserTest, OptionsWithoutFileNamePass) {
  CComLineParser parser;
  ParseArgs(parser, {"/NOSREC"});
  EXPECT_EQ(parser.sourceName, "");
  EXPECT_EQ(parser.baseName, "");
}

struct NameCase {
  std::string argument;
  std::string sourceName;
  std::string baseName;
};

TEST(ComLineParserTest, SourceAndBaseNames) {
  // The extension .asc is added only when the file-name part holds no point, and points in
  // directories do not count, with either slash. The base name loses the last extension, but
  // "prog." keeps its bare point. Extensions are compared whole, so .lst2 passes where .lst is
  // refused. In the last row 252 letters, the point and "ls" fill the 255 characters, so the
  // extension seen is "ls" and the name is accepted.
  const NameCase cases[] = {
      {"prog", "prog.asc", "prog"},
      {"prog.", "prog.", "prog."},
      {"prog.src", "prog.src", "prog"},
      {"Prog.ASC", "Prog.ASC", "Prog"},
      {"a.b.c", "a.b.c", "a.b"},
      {"dir.x/prog", "dir.x/prog.asc", "dir.x/prog"},
      {"dir.x\\prog", "dir.x\\prog.asc", "dir.x\\prog"},
      {"c:prog", "c:prog.asc", "c:prog"},
      {"-NOLIST", "-NOLIST.asc", "-NOLIST"},
      {"prog.lst2", "prog.lst2", "prog"},
      // Only the first 255 characters of the file-name part are looked at: a point
      // beyond them is no extension, and an extension is cut where they end.
      {std::string(255, 'a') + ".src", std::string(255, 'a') + ".src.asc",
       std::string(255, 'a') + ".src"},
      {"d.x/" + std::string(252, 'a') + ".lst", "d.x/" + std::string(252, 'a') + ".lst",
       "d.x/" + std::string(252, 'a')},
  };
  for (const auto& c : cases) {
    CComLineParser parser;
    ParseArgs(parser, {c.argument});
    EXPECT_EQ(parser.sourceName, c.sourceName) << c.argument;
    EXPECT_EQ(parser.baseName, c.baseName) << c.argument;
  }
}

TEST(ComLineParserTest, FullPathsAreAbsoluteFromTheCurrentDirectory) {
  CComLineParser parser;
  // The test creates neither sub nor work, so resolving the path must not depend on their
  // existence.
  ParseArgs(parser, {"./sub/../work/prog"});
  EXPECT_EQ(FullPath(parser.sourceName), Cwd() + "/work/prog.asc");
  EXPECT_EQ(parser.fullBasePath, Cwd() + "/work/prog");

  CComLineParser absolute;
  ParseArgs(absolute, {"/NOLIST", "x.asc"});
  EXPECT_EQ(absolute.fullBasePath, Cwd() + "/x");
}

TEST(ComLineParserTest, DirectoryNameKeepsTheOutputsInsideIt) {
  // "sub/" has an empty file-name part: the source is sub/.asc and the outputs sub/.lst
  // and so on, never sub.lst beside the directory, which belongs to another source.
  CComLineParser parser;
  ParseArgs(parser, {"sub/"});
  EXPECT_EQ(parser.sourceName, "sub/.asc");
  EXPECT_EQ(FullPath(parser.sourceName), Cwd() + "/sub/.asc");
  // The closing slash alone separates the two outcomes, so resolving the path must not strip it.
  EXPECT_EQ(parser.fullBasePath, Cwd() + "/sub/");
}

TEST(ComLineParserTest, AbsolutePathIsAFileNameAndOtherSlashWordsAreOptions) {
  // No option name holds a second '/', so an absolute path cannot be mistaken for one;
  // a single word after '/' is still an option and refused when unknown.
  CComLineParser parser;
  ParseArgs(parser, {"/tmp/work/../prog", "/NOLIST"});
  // The source name keeps the path as it was typed; only FullPath and fullBasePath drop "work/..".
  EXPECT_EQ(parser.sourceName, "/tmp/work/../prog.asc");
  EXPECT_EQ(parser.baseName, "/tmp/work/../prog");
  EXPECT_EQ(FullPath(parser.sourceName), "/tmp/prog.asc");
  EXPECT_EQ(parser.fullBasePath, "/tmp/prog");
  EXPECT_EQ(parser.options.noList, true);

  // Neither argument has a second slash, so both count as unknown options although each is also a
  // valid path.
  for (const char* argument : {"/tmp", "/"}) {
    CComLineParser refused;
    try {
      ParseArgs(refused, {argument});
      ADD_FAILURE() << argument << " accepted";
    } catch (const CKavrellException& e) {
      EXPECT_EQ(e.Number(), 216u) << argument;
    }
  }
}

}  // namespace
