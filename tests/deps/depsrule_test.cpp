#include "deps/depsrule.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "driver/kavrell.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;

struct NameCase {
  const char* behaviour;
  std::string name;
  std::optional<std::string> written;
};

// Each escape here was read back by GNU make 4.3 and Ninja 1.11 (the build-tools test and
// the dependency fuzzer's read-back check hold them to it); a name one of them misreads
// is refused.
TEST(MakeRuleName, EscapesWhatMakeAndNinjaReadSpecially) {
  const NameCase cases[] = {
      {"plain name unchanged", "lib/evtlib.inc", "lib/evtlib.inc"},
      {"blank escaped", "my dir/prog.asc", "my\\ dir/prog.asc"},
      {"dollar doubled", "$x/a$$.inc", "$$x/a$$$$.inc"},
      {"hash escaped", "#1.inc", "\\#1.inc"},
      {"colon escaped", "c:/a:b.inc", "c\\:/a\\:b.inc"},
      {"backslashes before a blank doubled", "a\\\\ b", "a\\\\\\\\\\ b"},
      {"a backslash run ends at the next character", "a\\b c", "a\\b\\ c"},
      {"backslash elsewhere unchanged", "a\\b\\c.inc", "a\\b\\c.inc"},
      {"characters both take literally", "x!,+@~[]{}).%-_\xE9.inc", "x!,+@~[]{}).%-_\xE9.inc"},
      {"percent in a prerequisite as it is", "50%.inc", "50%.inc"},
      {"line feed refused", "a\nb", std::nullopt},
      {"carriage return refused", "a\rb", std::nullopt},
      {"tab refused (Ninja ends the name)", "a\tb", std::nullopt},
      {"other control character refused", "a\x01" "b", std::nullopt},
      {"delete refused", "a\x7F" "b", std::nullopt},
      {"semicolon refused (make: a recipe)", "a;b.inc", std::nullopt},
      {"bar refused (make: order-only)", "a|b.inc", std::nullopt},
      {"equals refused (make: a variable)", "a=b.inc", std::nullopt},
      {"parenthesis refused (make: an archive member)", "lib(a).inc", std::nullopt},
      {"star refused (Ninja ends the name)", "a*.inc", std::nullopt},
      {"question mark refused", "a?.inc", std::nullopt},
      {"quote refused", "a\"b.inc", std::nullopt},
      {"apostrophe refused", "a'b.inc", std::nullopt},
      {"ampersand refused", "a&b.inc", std::nullopt},
      {"angle bracket refused", "a<b.inc", std::nullopt},
      {"caret refused", "a^b.inc", std::nullopt},
      {"backquote refused", "a`b.inc", std::nullopt},
      {"backslash before a dollar refused", "a\\$b", std::nullopt},
      {"backslash before a hash refused", "a\\#b", std::nullopt},
      {"backslash before a colon refused", "a\\:b", std::nullopt},
      {"tilde at the start refused (make: a home folder)", "~p.inc", std::nullopt},
      {"tilde alone refused", "~", std::nullopt},
      {"backslash at the end refused", "dir\\", std::nullopt},
      {"blank at the end refused (make drops it)", "a.inc ", std::nullopt},
      {"colon at the end refused (Ninja keeps its backslash)", "b:", std::nullopt},
      {"blank and colon inside kept", " a: b", "\\ a\\:\\ b"},
      {"empty name refused", "", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MakeRuleName(c.name), c.written) << c.behaviour;
  }
  // A target with '%' would make the rule a pattern rule.
  EXPECT_EQ(MakeRuleName("50%.s19", true), std::nullopt);
  EXPECT_EQ(MakeRuleName("plain.s19", true), "plain.s19");
}

// A fresh directory; its path holds a blank, '$' and '#', which every name in the rule
// then carries.
class DependencyRuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(temp_.Path().empty());
    dir_ = fs::path(temp_.Path()) / "my src $1 #2";
    fs::create_directory(dir_);
  }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  // The same path as the rule writes it, escaped by hand: the temporary directory's own
  // path needs no escape, the folder's blanks, '$' and '#' do.
  std::string Escaped(const std::string& name) const {
    const std::string top = temp_.Path();
    EXPECT_EQ(top.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/_.-"),
              std::string::npos) << top;
    return top + "/my\\ src\\ $$1\\ \\#2/" + name;
  }

  CDependencyRule Run(const std::vector<std::string>& arguments, CStringConsole& console) {
    std::vector<const char*> argv{"kavrell-deps"};
    for (const auto& a : arguments) argv.push_back(a.c_str());
    return MakeDependencyRule(static_cast<int>(argv.size()), argv.data(), CRulePaths::kAsWritten,
                              console);
  }
  static int RunAssembler(const std::vector<std::string>& arguments, CStringConsole& console) {
    std::vector<const char*> argv{"kavrell"};
    for (const auto& a : arguments) argv.push_back(a.c_str());
    return RunKavrell(static_cast<int>(argv.size()), argv.data(), console);
  }

  support::CTempDir temp_{"kavrell_deps"};
  fs::path dir_;
};

// A program over three files: prog includes a.inc twice (the second time refused with
// warning 501) and a.inc includes b.inc; every include names its file by its full path,
// as the rule then does.
TEST_F(DependencyRuleTest, ListsEveryFileReadOnceInReadingOrder) {
  Write("prog.asc", "%TYPE VEP2, 512.\n%INCLUDE '" + Path("a.inc") + "'.\n%INCLUDE '" +
                        Path("a.inc") + "'.\nNOP.\n");
  Write("a.inc", "%INCLUDE '" + Path("b.inc") + "'.\nNOP.\n");
  Write("b.inc", "NOP.\n");
  Write("unread.inc", "NOP.\n");
  CStringConsole console;
  const CDependencyRule rule = Run({Path("prog")}, console);
  ASSERT_EQ(rule.status, 0) << console.Text();
  const std::string base = Escaped("prog");
  EXPECT_EQ(rule.rule, base + ".s19 " + base + ".lst " + base + ".sym " + base + ".tab: " +
                           Escaped("prog.asc") + " \\\n  " + Escaped("a.inc") + " \\\n  " +
                           Escaped("b.inc") + "\n");
  // Nothing is written: no output file, and the directory holds the sources only.
  for (const char* ext : {".s19", ".lst", ".sym", ".tab"}) {
    EXPECT_FALSE(fs::exists(Path(std::string("prog") + ext))) << ext;
  }
}

TEST_F(DependencyRuleTest, TargetsAreTheOutputsTheOptionsLeave) {
  Write("prog.asc", "%TYPE VEP2, 512.\nNOP.\n");
  const std::string base = Escaped("prog");
  struct OptionsCase {
    std::vector<std::string> options;
    std::vector<const char*> extensions;
  };
  const OptionsCase cases[] = {
      {{}, {".s19", ".lst", ".sym", ".tab"}},
      {{"/NOLIST"}, {".s19", ".sym", ".tab"}},
      {{"/nosrec"}, {".lst", ".sym", ".tab"}},
      {{"/NoTables"}, {".s19", ".lst"}},
      {{"/nolist", "/notables"}, {".s19"}},
      {{"/nosrec", "/notables", "/srecwidth", "20"}, {".lst"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.begin() + static_cast<long>(arguments.size() / 2), Path("prog"));
    CStringConsole console;
    const CDependencyRule rule = Run(arguments, console);
    ASSERT_EQ(rule.status, 0) << console.Text();
    std::string targets;
    for (const char* ext : c.extensions) targets += (targets.empty() ? "" : " ") + base + ext;
    EXPECT_EQ(rule.rule, targets + ": " + Escaped("prog.asc") + "\n") << c.options.size();
  }

  // With all three, nothing would be written, and no rule has a target.
  CStringConsole console;
  const CDependencyRule none = Run({Path("prog"), "/nosrec", "/nolist", "/notables"}, console);
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.rule, "");
  EXPECT_EQ(none.error, "the options leave no output file to name as a target");
}

// Where the assembly fails, the status and the console text are kavrell's own for the
// same command line, and no rule is made; unlike kavrell, the old outputs stay.
TEST_F(DependencyRuleTest, AFailingAssemblyEndsAsKavrellWouldAndDeletesNothing) {
  Write("errors.asc", "%TYPE VEP2, 512.\nSTART: RAM P <- 7.\n  @NOSUCH.\n");
  Write("noinclude.asc", "%TYPE VEP2, 512.\n%INCLUDE 'no such file.inc'.\n");
  Write("good.asc", "%TYPE VEP2, 512.\nNOP.\n");
  struct FailureCase {
    const char* behaviour;
    std::vector<std::string> arguments;
    int status;
  };
  const FailureCase cases[] = {
      {"errors in the source", {Path("errors")}, 5},
      {"an include that cannot be opened", {Path("noinclude")}, 3},
      {"the error limit", {Path("errors"), "/maxerrors", "1"}, 3},
      {"an option refused after the file name", {Path("good"), "/nolsit"}, 1},
      {"an option refused before the file name", {"/nolsit", Path("good")}, 1},
      {"an output extension", {Path("good.lst")}, 1},
      {"no file name", {"/halt"}, 1},
  };
  const std::vector<std::string> olds{Path("errors.s19"), Path("noinclude.lst"),
                                      Path("good.s19"), Path("good.tab")};
  for (const auto& c : cases) {
    for (const auto& old : olds) std::ofstream(old) << "old\n";
    CStringConsole depsConsole;
    const CDependencyRule rule = Run(c.arguments, depsConsole);
    EXPECT_EQ(rule.status, c.status) << c.behaviour;
    EXPECT_EQ(rule.rule, "") << c.behaviour;
    EXPECT_EQ(rule.error, "") << c.behaviour;
    for (const auto& old : olds) EXPECT_TRUE(fs::exists(old)) << c.behaviour << ": " << old;

    CStringConsole kavrellConsole;
    EXPECT_EQ(RunAssembler(c.arguments, kavrellConsole), c.status) << c.behaviour;
    EXPECT_EQ(depsConsole.Text(), kavrellConsole.Text()) << c.behaviour;
  }
}

// Only the main file's own name can hold what a rule cannot (a string cannot span lines;
// the other refusals are tried the same way): refused after the assembly, with the name.
TEST_F(DependencyRuleTest, ANameNoRuleCanHoldIsRefusedAfterTheAssembly) {
  for (const std::string name : {"line\nend", "semi;colon", "per%cent", "star*", "a=b"}) {
    Write(name + ".asc", "%TYPE VEP2, 512.\nNOP.\n");
    CStringConsole console;
    const CDependencyRule rule = Run({Path(name)}, console);
    EXPECT_EQ(rule.status, 1) << name << console.Text();
    EXPECT_EQ(rule.rule, "") << name;
    EXPECT_NE(rule.error.find("cannot both read back"), std::string::npos) << rule.error;
  }
}

}  // namespace
