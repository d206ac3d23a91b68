/*
 * Runs the assembler in-process through RunKavrell and checks its exit status, its console text
 * and the files it leaves. The statuses seen here are 0 for a finished assembly, 1 for a refused
 * command line, 2 for a call without arguments and 3 for an interrupted run. Tests that assemble
 * make a scratch directory the current one for the run and go back afterwards. An interrupt is the
 * global g_kavrellRunFlag at 0, so a test that causes one must set it back to 1 or the next runs
 * would stop too.
 */
#include "driver/kavrell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/messages.h"
#include "platform/interrupt.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;

TEST(KavrellTest, NoArgumentPrintsBannerAndUsageAndEndsWithTwo) {
  CStringConsole console;
  const char* argv[] = {"kavrell"};
  // The count of 1 covers the program name alone. Options without a source name are a different
  // case: they end with 1 and an error message instead of the usage text.
  EXPECT_EQ(RunKavrell(1, argv, console), 2);
  EXPECT_EQ(console.Text(), BannerText() + "\n" + UsageText());
}

TEST(KavrellTest, RejectedCommandLineEndsWithOne) {
  struct Case {
    std::vector<const char*> argv;
    std::string console;
  };
  // Each row holds only the text between the banner and the closing "Assembly stopped". One of the
  // two blanks before NOLIST belongs to the exception's extra text, which starts with a blank.
  const Case cases[] = {
      {{"kavrell", "/NOLIST"}, "There is no source file name in command line\n"},
      {{"kavrell", "/nolist", "/NOLIST"}, "Repeated parameter not allowed:  NOLIST\n"},
      {{"kavrell", "prog.sym"}, "Illegal file extension:  sym\n"},
  };
  for (const auto& c : cases) {
    CStringConsole console;
    EXPECT_EQ(RunKavrell(static_cast<int>(c.argv.size()), c.argv.data(), console), 1);
    EXPECT_EQ(console.Text(), BannerText() + "\n" + c.console + "Assembly stopped\n");
  }
}

TEST(KavrellTest, DeleteGeneratedFilesRemovesTheFourOutputsOnly) {
  const support::CTempDir temp("kavrell-driver");
  const fs::path dir = temp.Path();
  struct Name {
    const char* name;
    bool deleted;
  };
  // prog2.lst shares only the beginning of the name and prog.LST differs only in case, so the
  // match must be exact. The test needs a file system that tells prog.lst from prog.LST, or the
  // two rows would be one file.
  const Name names[] = {{"prog.s19", true},  {"prog.sym", true},   {"prog.tab", true},
                        {"prog.lst", true},  {"prog.asc", false},  {"prog.bak", false},
                        {"prog2.lst", false}, {"prog.LST", false}};
  for (const auto& n : names) std::ofstream(dir / n.name) << "x";
  DeleteGeneratedFiles((dir / "prog").string());
  // The parser leaves the base path empty when no file is named, so an empty argument has to be
  // accepted too.
  DeleteGeneratedFiles("");
  for (const auto& n : names) EXPECT_EQ(fs::exists(dir / n.name), !n.deleted) << n.name;
}

TEST(KavrellTest, OutputsWrittenOverTheOldOnesHoldJustTheNewRun) {
  // The second run writes its listing and its .sym over the first one's files (same
  // inodes), and they are byte for byte what a run without old outputs writes: nothing of
  // the longer old files shows past their end. A run that writes neither leaves no old
  // one, hidden or not.
  const support::CTempDir temp("kavrell-driver");
  const fs::path dir = temp.Path();
  const fs::path previous = fs::current_path();
  // The runs name their source just "prog", which is resolved against the current directory.
  fs::current_path(dir);
  const auto run = [](std::vector<const char*> argv) {
    CStringConsole console;
    return RunKavrell(static_cast<int>(argv.size()), argv.data(), console);
  };
  const auto slurp = [&](const std::string& name) {
    std::ifstream in(dir / name, std::ios::binary);
    return std::string{std::istreambuf_iterator<char>(in), {}};
  };
  const auto names = [&] {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir)) {
      found.push_back(entry.path().filename().string());
    }
    std::sort(found.begin(), found.end());
    return found;
  };
  // A missing file gives 0, so the comparison with the first inode fails if the second run left no
  // file.
  const auto inode = [&](const std::string& name) {
    struct stat st {};
    return ::stat((dir / name).c_str(), &st) == 0 ? st.st_ino : 0;
  };

  // The labels OLD0 to OLD4999 make the first .sym long and mark it at the same time: "OLD" found
  // later means that old bytes have survived. The 20000 comment lines define no symbols and are
  // there for the length of the listing.
  std::string longSource = "%TYPE VEP2, 512.\n";
  for (int i = 0; i < 20000; ++i) longSource += "// an old comment line\n";
  for (int i = 0; i < 5000; ++i) longSource += "OLD" + std::to_string(i) + ":\n";
  std::ofstream(dir / "prog.asc", std::ios::binary) << longSource << "NOP.\n";
  EXPECT_EQ(run({"kavrell", "prog"}), 0);
  // Each round starts with the long outputs in place, the first time from the run above and then
  // from the run that ends the round. The short source is assembled over them, then the file is
  // removed and the same source assembled once more, as the reference without an old file.
  for (const std::string name : {"prog.lst", "prog.sym"}) {
    const ino_t first = inode(name);
    const std::string old = slurp(name);
    std::ofstream(dir / "prog.asc", std::ios::binary) << "%TYPE VEP2, 512.\nNEW:\nNOP.\n";
    EXPECT_EQ(run({"kavrell", "prog"}), 0);
    EXPECT_EQ(inode(name), first) << name;
    const std::string over = slurp(name);
    fs::remove(dir / name);
    EXPECT_EQ(run({"kavrell", "prog"}), 0);
    const std::string fresh = slurp(name);
    // The new file must be the shorter one, or no old tail could show and the checks below would
    // prove nothing.
    EXPECT_LT(over.size(), old.size()) << name;
    EXPECT_EQ(over.size(), fresh.size()) << name;
    EXPECT_EQ(over.find("OLD"), std::string::npos) << name;
    // Old bytes left behind would stand at the end of the file, so the second half is the part
    // compared.
    EXPECT_EQ(over.substr(over.size() / 2), fresh.substr(fresh.size() / 2)) << name;
    std::ofstream(dir / "prog.asc", std::ios::binary) << longSource << "NOP.\n";
    EXPECT_EQ(run({"kavrell", "prog"}), 0);
  }

  // The listing and the .sym of the last long run are still there, so their absence afterwards
  // shows that this run deleted them. names() returns every entry of the directory and would also
  // reveal a leftover under another name.
  EXPECT_EQ(run({"kavrell", "prog", "/NOLIST", "/NOTABLES"}), 0);
  fs::current_path(previous);
  EXPECT_EQ(names(), (std::vector<std::string>{"prog.asc", "prog.s19"}));
}

TEST(KavrellTest, InterruptBeforeTheFirstLineStopsWithThreeAndNoListing) {
  const support::CTempDir temp("kavrell-driver");
  const fs::path dir = temp.Path();
  std::ofstream(dir / "prog.asc") << "%TYPE VEP2, 512.\nNOP.\n";
  std::ofstream(dir / "prog.s19") << "stale";
  const fs::path previous = fs::current_path();
  fs::current_path(dir);

  CStringConsole console;
  const char* argv[] = {"kavrell", "prog"};
  // The flag is cleared before the run begins, so RunKavrell must not set it to 1 on its own, or
  // this interrupt would be lost.
  g_kavrellRunFlag = 0;
  const int status = RunKavrell(2, argv, console);
  g_kavrellRunFlag = 1;
  fs::current_path(previous);

  EXPECT_EQ(status, 3);
  // The interruption says by itself that the run has ended: no "Assembly stopped".
  EXPECT_EQ(console.Text(), BannerText() + "\nAssembly terminated by user\n");
  // An old S-record file has to go even though this run wrote none; left in place it would pass
  // for the output of the present source.
  EXPECT_FALSE(fs::exists(dir / "prog.s19"));
  EXPECT_FALSE(fs::exists(dir / "prog.lst"));
}

// Stands for the user who presses Ctrl+C while the console shows a given report.
class CInterruptingConsole final : public CConsole {
 public:
  explicit CInterruptingConsole(std::string trigger) : trigger_(std::move(trigger)) {}
  void Write(std::string_view text) override {
    text_.append(text);
    // Only the new text is searched, not all that was collected, so the trigger must arrive within
    // a single Write call.
    if (text.find(trigger_) != std::string_view::npos) g_kavrellRunFlag = 0;
  }
  const std::string& Text() const { return text_; }

 private:
  std::string trigger_;
  std::string text_;
};

TEST(KavrellTest, InterruptDuringTheParseStillWritesTheListingUpToThatLine) {
  const support::CTempDir temp("kavrell-driver");
  const fs::path dir = temp.Path();
  // The duplicate include prints a warning in the middle of the pass: the interrupt
  // comes while line 3 is the last one read.
  std::ofstream(dir / "prog.asc") << "%TYPE VEP2, 512.\nNOP.\n%INCLUDE 'prog.asc'.\n"
                                     "AU A := P.\nEND.\n";
  // All four outputs exist beforehand with known text. The checks can then tell a deleted file
  // from a listing that was written anew.
  for (const char* stale : {"prog.s19", "prog.sym", "prog.tab", "prog.lst"}) {
    std::ofstream(dir / stale) << "stale";
  }
  const fs::path previous = fs::current_path();
  fs::current_path(dir);

  CInterruptingConsole console("WARNING 501");
  const char* argv[] = {"kavrell", "prog"};
  const int status = RunKavrell(2, argv, console);
  g_kavrellRunFlag = 1;
  fs::current_path(previous);

  EXPECT_EQ(status, 3);
  const std::string& text = console.Text();
  const size_t stop = text.find("\nAssembly terminated by user\n");
  ASSERT_NE(stop, std::string::npos) << text;
  // A missing warning makes find return npos, which is not less than stop, so this check covers
  // both the presence and the order of the two messages.
  EXPECT_LT(text.find("WARNING 501 in " + (dir / "prog.asc").string() + ", line 3, "), stop);
  EXPECT_EQ(text.find("Assembly stopped"), std::string::npos) << text;
  for (const char* gone : {"prog.s19", "prog.sym", "prog.tab"}) {
    EXPECT_FALSE(fs::exists(dir / gone)) << gone;
  }
  std::ifstream in(dir / "prog.lst");
  const std::string listing{std::istreambuf_iterator<char>(in), {}};
  EXPECT_NE(listing.find("3 %INCLUDE 'prog.asc'."), std::string::npos) << listing;
  EXPECT_NE(listing.find("Assembly terminated by user"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("AU A := P."), std::string::npos) << listing;
  EXPECT_EQ(listing.find("stale"), std::string::npos);
}

}  // namespace
