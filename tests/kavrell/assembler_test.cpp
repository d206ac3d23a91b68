#include "kavrell/assembler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/kavrell.h"
#include "diagnostics/messages.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;

// A fresh directory under the test's temporary folder, removed with the fixture.
class AssemblerTest : public ::testing::Test {
 protected:
  // The unnamed stream is closed at the end of the statement, so the text is on disk before an
  // assembler opens it. Binary mode keeps "\n" a single byte on platforms that would translate it.
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  static std::string Read(const fs::path& path) { return support::CTempDir::Read(path); }

  // Must stay declared above dir_: members are initialized in declaration order, and dir_ takes
  // its value from temp_.Path().
  support::CTempDir temp_{"kavrell_api"};
  fs::path dir_{temp_.Path()};
};

// The jump to the undefined MISSING stands on the last line, so appending a "MISSING: NOP." line
// is enough to make this text valid.
constexpr const char* kMain =
    "%TYPE VEP2, 512.\n"
    "%INCLUDE 'lib.inc'.\n"
    "%ENTRY COND HSR1 = 0, HSR0 = 1; FUNCTION = 1; BANK = 0; NAME = GO;\n"
    "       START_ADDRESS GO.\n"
    "GO: NOP.\n"
    "    GOTO MISSING.\n";
// The "*" of the third line draws error 56. A run that must succeed writes its own lib.inc instead
// of this one.
constexpr const char* kLib =
    "%MACRO TWICE 'NOP. NOP.'.\n"
    "LIB: NOP.\n"
    "  AU P := 1 * P.\n";

TEST_F(AssemblerTest, ReadsBuffersAgainstTheWorkingDirectoryAndPlacesEveryDiagnostic) {
  // Nothing of this is on disk: the include is found in the buffers under the working
  // directory, as the command line would find it started there.
  CBufferReader reader;
  // The keys are full paths, while Assemble gets the bare "prog.asc" and the source says
  // 'lib.inc'. Both are found only if the working directory of the options is put in front.
  reader.Set((dir_ / "prog.asc").string(), kMain);
  reader.Set((dir_ / "lib.inc").string(), kLib);
  CStringConsole console;
  CAssembler assembler(console, &reader);
  CAssemblerOptions options;
  options.workingDirectory = dir_.string();
  assembler.Assemble("prog.asc", options);

  // Status 5 goes together with a completed pass: errors 56 and 47 are collected and the run goes
  // on to the end, unlike the fatal stop with status 3.
  EXPECT_EQ(assembler.Status(), 5);
  EXPECT_TRUE(assembler.PassComplete());
  const auto files = assembler.Files();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[1].fullPath, (dir_ / "lib.inc").string());
  EXPECT_EQ(files[1].nameAsWritten, "lib.inc");
  EXPECT_EQ(files[1].parentIndex, 0);

  struct Expected {
    uint32_t number;
    CDiagnostic::Kind kind;
    int32_t file;
    int32_t line;
    int32_t column;
  };
  // 56 at the "*" of line 3 of the include; 47 at the label of the main file's last line;
  // the entry table's 503 names the main file and no line.
  const std::vector<Expected> expected = {{56, CDiagnostic::Kind::kError, 1, 3, 12},
                                          {47, CDiagnostic::Kind::kError, 0, 6, 9},
                                          {503, CDiagnostic::Kind::kWarning, 0, -1, -1}};
  const auto diagnostics = assembler.Diagnostics();
  // An assertion, because the loop indexes diagnostics by the length of expected and would read
  // past the end of a shorter list.
  ASSERT_EQ(diagnostics.size(), expected.size()) << console.Text();
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(diagnostics[i].number, expected[i].number);
    EXPECT_EQ(diagnostics[i].kind, expected[i].kind);
    EXPECT_EQ(diagnostics[i].fileIndex, expected[i].file);
    EXPECT_EQ(diagnostics[i].line, expected[i].line);
    EXPECT_EQ(diagnostics[i].column, expected[i].column);
    EXPECT_EQ(diagnostics[i].text, MessageText(expected[i].number));
  }
  // Of the three diagnostics only 56 and 47 count; warning 503 does not.
  EXPECT_EQ(assembler.ErrorCount(), 2);
  // The console says the same, file and line included.
  EXPECT_NE(console.Text().find("ERROR 56 in " + (dir_ / "lib.inc").string() + ", line 3"),
            std::string::npos)
      << console.Text();
  // Assemble by itself leaves no listing on disk; output files come from WriteOutputs.
  EXPECT_FALSE(fs::exists(dir_ / "prog.lst"));
}

// The program yields four words: NOP of GO at address 0 of bank 0, the two NOPs of the macro after
// it, and the GOTO at address 7 of bank 1, where %ORG moved the output.
TEST_F(AssemblerTest, ModelOfACleanRun) {
  CBufferReader reader;
  reader.Set((dir_ / "prog.asc").string(),
             "%TYPE VEP2, 1024.\n"
             "%MACRO TWICE 'NOP. NOP.'.\n"
             "%ENTRY COND HSR1 = 0, HSR0 = 1; FUNCTION = 1; BANK = 0; NAME = GO;\n"
             "       START_ADDRESS GO.\n"
             "GO: NOP.\n"
             "    @TWICE\n"
             "%ORG 1, 7.\n"
             "FAR: GOTO FAR.\n");
  CStringConsole console;
  CAssembler assembler(console, &reader);
  CAssemblerOptions options;
  options.workingDirectory = dir_.string();
  assembler.Assemble("prog.asc", options);
  // A warning does not change the status, so 0 is expected although diagnostic 503 follows.
  ASSERT_EQ(assembler.Status(), 0) << console.Text();
  // One entry declared of sixteen: only the table's warning, on no line.
  const auto diagnostics = assembler.Diagnostics();
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_EQ(diagnostics[0].number, 503u);
  EXPECT_EQ(diagnostics[0].line, -1);

  const auto words = assembler.Words();
  ASSERT_EQ(words.size(), 4u);
  EXPECT_EQ(words[0].romAddress, 0u);
  EXPECT_EQ(words[0].firstLine, 5);
  EXPECT_EQ(words[1].lastLine, 6);  // the macro's words stand on the call's line
  EXPECT_EQ(words[3].bank, 1);
  EXPECT_EQ(words[3].address, 7);
  // A bank takes 512 words in the ROM image, so address 7 of bank 1 lies at 1 * 512 + 7 = 519.
  EXPECT_EQ(words[3].romAddress, 512u + 7u);
  // The nine bits from bit 16 up hold the jump target within the bank (0 to 511). FAR jumps to
  // itself, hence 7 and not 519.
  EXPECT_EQ((words[3].word >> 16) & 0x1FF, 7u) << std::hex << words[3].word;

  const auto labels = assembler.Labels();
  ASSERT_EQ(labels.size(), 2u);
  // The names are looked at inside the loop so that the test does not depend on the order of
  // Labels().
  for (const auto& label : labels) {
    if (label.name == "GO") {
      EXPECT_EQ(label.bank, 0);
      EXPECT_EQ(label.address, 0);
    } else {
      EXPECT_EQ(label.name, "FAR");
      EXPECT_EQ(label.bank, 1);
      EXPECT_EQ(label.address, 7);
    }
  }
  const auto macros = assembler.Macros();
  ASSERT_EQ(macros.size(), 1u);
  EXPECT_EQ(macros[0].name, "TWICE");
  EXPECT_FALSE(assembler.EntryWords().empty());
  // The eight lines of the source; the expansion of TWICE adds none.
  EXPECT_EQ(assembler.Lines().size(), 8u);
}

// Every place the source names something, with the line and the caret column of its token,
// across the include and the banks; places inside a macro expansion are the call's.
TEST_F(AssemblerTest, PlacesOfLabelsMacrosEntriesAndIncludes) {
  CBufferReader reader;
  reader.Set((dir_ / "prog.asc").string(),
             "%TYPE VEP2, 1024.\n"
             "%INCLUDE 'lib.inc'.\n"
             "%ENTRY COND HSR1 = 0, HSR0 = 1; FUNCTION = 1; BANK = 0; NAME = GO_E;\n"
             "       START_ADDRESS GO.\n"
             "GO:\tGOTO LIB.\n"
             "GO: NOP.\n"
             "    @JUMP.\n"
             "%ORG 1, 7.\n"
             "FAR: IF Z = 1 THEN GOTO FAR.\n");
  reader.Set((dir_ / "lib.inc").string(), "%MACRO JUMP 'GOTO GO'.\nLIB: NOP.\n");
  CStringConsole console;
  CAssembler assembler(console, &reader);
  CAssemblerOptions options;
  options.workingDirectory = dir_.string();
  assembler.Assemble("prog.asc", options);

  using Kind = CSourcePlace::Kind;
  struct Expected {
    Kind kind;
    const char* name;
    int32_t bank;
    int32_t file;
    int32_t line;
    int32_t column;
    // Index in Files() of the file that an %INCLUDE brought in; -1 for the other kinds.
    int32_t target;
  };
  // The second GO is refused (16) and is no definition; the tab puts GOTO at column 8;
  // the label of the expansion stands at the name of the call.
  const std::vector<Expected> expected = {
      {Kind::kType, "", -1, 0, 1, 0, -1},
      {Kind::kInclude, "lib.inc", -1, 0, 2, 9, 1},
      {Kind::kMacroDefinition, "JUMP", -1, 1, 1, 7, -1},
      {Kind::kLabelDefinition, "LIB", 0, 1, 2, 0, -1},
      {Kind::kEntry, "GO_E", -1, 0, 3, 0, -1},
      {Kind::kLabelReference, "GO", 0, 0, 4, 21, -1},
      {Kind::kLabelDefinition, "GO", 0, 0, 5, 0, -1},
      {Kind::kLabelReference, "LIB", 0, 0, 5, 13, -1},
      {Kind::kLabelReference, "GO", 0, 0, 7, 5, -1},
      {Kind::kLabelDefinition, "FAR", 1, 0, 9, 0, -1},
      {Kind::kLabelReference, "FAR", 1, 0, 9, 24, -1},
  };
  // Places come in the order of reading, so those of lib.inc stand between the %INCLUDE and the
  // %ENTRY of the main file.
  const auto places = assembler.Places();
  ASSERT_EQ(places.size(), expected.size()) << console.Text();
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(places[i].kind, expected[i].kind);
    EXPECT_EQ(places[i].name, expected[i].name);
    EXPECT_EQ(places[i].bank, expected[i].bank);
    EXPECT_EQ(places[i].fileIndex, expected[i].file);
    EXPECT_EQ(places[i].line, expected[i].line);
    EXPECT_EQ(places[i].column, expected[i].column);
    EXPECT_EQ(places[i].target, expected[i].target);
  }
}

// A main file that cannot be read ends the run with status 3 and an incomplete pass, yet callers
// that look only at Diagnostics() still learn of it.
TEST_F(AssemblerTest, AFatalStopBeforeAnyLineIsStillADiagnostic) {
  CBufferReader reader;  // holds nothing, reads nothing from disk
  CStringConsole console;
  CAssembler assembler(console, &reader);
  CAssemblerOptions options;
  options.workingDirectory = dir_.string();
  assembler.Assemble("absent.asc", options);
  EXPECT_EQ(assembler.Status(), 3);
  EXPECT_FALSE(assembler.PassComplete());
  EXPECT_EQ(assembler.FatalNumber(), 2u);
  const auto diagnostics = assembler.Diagnostics();
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_EQ(diagnostics[0].kind, CDiagnostic::Kind::kFatal);
  EXPECT_EQ(diagnostics[0].line, -1);
  // The name is given as the caller wrote it, without the working directory.
  EXPECT_EQ(diagnostics[0].extra, "absent.asc");
  // The console gets two lines, but the closing message 225 is not a diagnostic of its own, which
  // is why the list above has one entry.
  EXPECT_EQ(console.Text(), MessageText(2) + " absent.asc\n" + MessageText(225) + "\n");
}

// The command line is a client of the same API: its files are exactly WriteOutputs'.
TEST_F(AssemblerTest, WriteOutputsGivesTheCommandLinesFiles) {
  // The appended label resolves GOTO MISSING, and the new lib.inc drops the faulty AU line, so the
  // run can end with status 0.
  Write("prog.asc", std::string(kMain) + "MISSING: NOP.\n");
  Write("lib.inc", "%MACRO TWICE 'NOP. NOP.'.\nLIB: NOP.\n  @TWICE\n");
  // The command line's run, started in the directory.
  const fs::path previous = fs::current_path();
  // "prog" is a relative name and the command line resolves it from the current directory, which
  // belongs to the whole process.
  fs::current_path(dir_);
  CStringConsole cliConsole;
  const char* argv[] = {"kavrell", "prog", "/nolist"};
  const int status = RunKavrell(3, argv, cliConsole);
  // Restored before the assertion, since a failing ASSERT leaves the function at once and later
  // tests would start in a removed directory.
  fs::current_path(previous);
  ASSERT_EQ(status, 0) << cliConsole.Text();
  const std::string s19 = Read(dir_ / "prog.s19");
  const std::string sym = Read(dir_ / "prog.sym");
  const std::string tab = Read(dir_ / "prog.tab");
  // An empty file here would let the comparison further down succeed without proving anything.
  ASSERT_FALSE(s19.empty());
  // Removed so that the second reading can only find what WriteOutputs has written.
  for (const char* ext : {"s19", "sym", "tab"}) fs::remove(dir_ / (std::string("prog.") + ext));

  CStringConsole console;
  // Without a reader the sources are read from disk.
  CAssembler assembler(console);
  CAssemblerOptions options;
  options.noList = true;
  options.workingDirectory = dir_.string();
  assembler.Assemble((dir_ / "prog.asc").string(), options);
  assembler.WriteOutputs((dir_ / "prog").string());
  EXPECT_EQ(assembler.Status(), 0);
  EXPECT_EQ(Read(dir_ / "prog.s19"), s19);
  EXPECT_EQ(Read(dir_ / "prog.sym"), sym);
  EXPECT_EQ(Read(dir_ / "prog.tab"), tab);
  EXPECT_FALSE(fs::exists(dir_ / "prog.lst"));
}

// Old outputs must not survive a failed run, or they could be taken for the result of the current
// source.
TEST_F(AssemblerTest, ARunWithErrorsDeletesTheOldOutputsAndWritesOnlyTheListing) {
  Write("prog.asc", "%TYPE VEP2, 512.\nGOTO NOWHERE.\n");
  // Stale copies of all four files make both effects visible: three must vanish and the listing
  // must be replaced.
  for (const char* ext : {"s19", "sym", "tab", "lst"}) Write(std::string("prog.") + ext, "old");
  CStringConsole console;
  CAssembler assembler(console);
  CAssemblerOptions options;
  assembler.Assemble((dir_ / "prog.asc").string(), options);
  assembler.WriteOutputs((dir_ / "prog").string());
  EXPECT_EQ(assembler.Status(), 5);
  EXPECT_FALSE(fs::exists(dir_ / "prog.s19"));
  EXPECT_FALSE(fs::exists(dir_ / "prog.sym"));
  EXPECT_FALSE(fs::exists(dir_ / "prog.tab"));
  ASSERT_TRUE(fs::exists(dir_ / "prog.lst"));
  // "old" does not contain NOWHERE, so finding it shows that the listing was written anew.
  EXPECT_NE(Read(dir_ / "prog.lst").find("NOWHERE"), std::string::npos);
}

// The listing is written while the images are; an image that then cannot be written is a
// diagnostic the listing must show, so the listing in place is the one written after it,
// whichever image failed.
TEST_F(AssemblerTest, AnImageThatCannotBeWrittenShowsInTheListing) {
  for (const char* failing : {"s19", "sym", "tab"}) {
    SCOPED_TRACE(failing);
    for (const char* ext : {"s19", "sym", "tab", "lst"}) {
      fs::remove_all(dir_ / (std::string("prog.") + ext));
    }
    Write("prog.asc", std::string(kMain) + "MISSING: NOP.\n");
    Write("lib.inc", "%MACRO TWICE 'NOP. NOP.'.\nLIB: NOP.\n  @TWICE\n");
    const fs::path blocked = dir_ / (std::string("prog.") + failing);
    fs::create_directory(blocked);
    CStringConsole console;
    CAssembler assembler(console);
    CAssemblerOptions options;
    options.workingDirectory = dir_.string();
    assembler.Assemble((dir_ / "prog.asc").string(), options);
    assembler.WriteOutputs((dir_ / "prog").string());
    EXPECT_EQ(assembler.Status(), 3);
    const std::string report = "Can not open file:  " + blocked.string();
    EXPECT_NE(console.Text().find(report + "\nAssembly stopped\n"), std::string::npos)
        << console.Text();
    for (const char* ext : {"s19", "sym", "tab"}) {
      EXPECT_FALSE(fs::is_regular_file(dir_ / (std::string("prog.") + ext))) << ext;
    }
    ASSERT_TRUE(fs::is_regular_file(dir_ / "prog.lst"));
    EXPECT_NE(Read(dir_ / "prog.lst").find("$ ERROR 2                " + report + "\r\n"),
              std::string::npos);
    fs::remove_all(blocked);
  }
}

// With no error before the images, the listing is written beside them; when the debugger
// table then fails (a statement of more than 255 lines), the listing in place must be the
// one written after that failure, not the one written beside the images, which said
// "No errors" for a run that ends with status 3.
TEST_F(AssemblerTest, AnImageThatFailsWhileTheListingIsWrittenShowsInTheListing) {
  Write("prog.asc", "%TYPE VEP2, 512.\nSTART: AU A :=\n" + std::string(300, '\n') +
                        "  P.\n  GOTO START.\n");
  CStringConsole console;
  CAssembler assembler(console);
  assembler.Assemble((dir_ / "prog.asc").string(), CAssemblerOptions());
  assembler.WriteOutputs((dir_ / "prog").string());
  EXPECT_EQ(assembler.Status(), 3);
  EXPECT_NE(console.Text().find("more 255 lines\nAssembly stopped\n"), std::string::npos)
      << console.Text();
  for (const char* ext : {"s19", "sym", "tab"}) {
    EXPECT_FALSE(fs::exists(dir_ / (std::string("prog.") + ext))) << ext;
  }
  ASSERT_TRUE(fs::is_regular_file(dir_ / "prog.lst"));
  const std::string listing = Read(dir_ / "prog.lst");
  EXPECT_NE(listing.find("$ ERROR 337 "), std::string::npos);
  EXPECT_NE(listing.find("$ 2 error(s)\r\n"), std::string::npos);
  EXPECT_EQ(listing.find("No errors"), std::string::npos);
}

// A label table large enough to be sorted on threads of its own while the listing is
// written beside the images: every label once, in the order of the names.
TEST_F(AssemblerTest, ALargeLabelTableIsListedInNameOrder) {
  std::string source = "%TYPE VEP3, 2048.\n";
  std::vector<std::string> names;
  for (uint32_t i = 0; i < 6000; ++i) {
    const uint32_t n = (i * 3571u) % 6000u;  // every number once, scrambled
    names.push_back("L" + std::to_string(n));
    source += names.back() + ":\n";
  }
  source += "NOP.\n";
  Write("prog.asc", source);
  CStringConsole console;
  CAssembler assembler(console);
  assembler.Assemble((dir_ / "prog.asc").string(), CAssemblerOptions());
  assembler.WriteOutputs((dir_ / "prog").string());
  ASSERT_EQ(assembler.Status(), 0) << console.Text();
  std::sort(names.begin(), names.end());
  const std::string listing = Read(dir_ / "prog.lst");
  const std::string heading = "$ -----                --- ---\r\n";
  size_t at = listing.find(heading);
  ASSERT_NE(at, std::string::npos);
  at += heading.size();
  std::vector<std::string> listed;
  while (listing.compare(at, 3, "$ L") == 0) {
    const size_t end = listing.find(' ', at + 2);
    listed.push_back(listing.substr(at + 2, end - at - 2));
    at = listing.find("\r\n", at) + 2;
    // A page break may fall inside the table.
    if (listing.compare(at, 1, "\f") == 0) at = listing.find("$\r\n", at) + 3;
  }
  EXPECT_EQ(listed, names);
}

}  // namespace
