/*
 * Checks the readers of the assembler's .sym and .tab files and the text and JSON dumps of the
 * same bytes. Tables from the end-to-end cases are read and dumped, the dumps are compared with
 * golden files, and the JSON is parsed again to hold its counts against the reader's. Damaged
 * inputs are then made from sound bytes. The readers report damage in the result's error and
 * errorOffset, not by throwing, and keep the records read before it.
 */
#include "dump/dumper.h"
#include "symbytes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "image/symfile.h"
#include "image/tabfile.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty string, so a missing input shows only in the checks
// that follow.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The output compared with its golden in tests/dump/golden; KAVRELL_DUMP_BLESS=1 writes
// the goldens instead (read them by hand before committing).
void ExpectGolden(const std::string& actual, const std::string& name) {
  const fs::path golden = fs::path(KAVRELL_TEST_DATA) / name;
  // The variable only has to exist: even the value 0 writes the goldens, and nothing is compared
  // in such a run.
  if (std::getenv("KAVRELL_DUMP_BLESS") != nullptr) {
    std::ofstream(golden, std::ios::binary) << actual;
    return;
  }
  // This ASSERT leaves only ExpectGolden; the calling test goes on with its next dump.
  ASSERT_TRUE(fs::exists(golden)) << golden;
  EXPECT_EQ(actual, ReadBytes(golden)) << name;
}

// The tables of the examples and of the end-to-end cases with banks and small ROMs, as
// the assembler wrote them for the goldens of those cases.
const std::vector<std::string>& Cases() {
  static const std::vector<std::string> cases = {
      "ex-banked/expected/banked", "ex-dio/expected/dio",       "ex-oneshot/expected/oneshot",
      "ex-period/expected/period", "ex-pwm/expected/pwm",       "out-vep1-256/expected/prog",
      "out-vep2-banks/expected/prog", "out-vep3-width16/expected/prog"};
  return cases;
}

// "ex-pwm/expected/pwm" with the kind "sym.txt" gives "ex-pwm.sym.txt". Only the directory tells
// the goldens apart, since three cases share the file name prog.
std::string GoldenName(const std::string& c, const std::string& kind) {
  return c.substr(0, c.find('/')) + "." + kind;
}

TEST(Dumper, SymbolFilesMatchTheirGoldens) {
  for (const std::string& c : Cases()) {
    SCOPED_TRACE(c);
    const fs::path path = fs::path(KAVRELL_SOURCE_DIR) / "tests/e2e/cases" / (c + ".sym");
    const std::string bytes = ReadBytes(path);
    const CSymFile file = ReadSymFile(bytes);
    EXPECT_EQ(file.error, "");
    ExpectGolden(SymText(bytes), GoldenName(c, "sym.txt"));
    ExpectGolden(SymJson(bytes), GoldenName(c, "sym.json"));
    // The JSON is valid and holds every record.
    const nlohmann::json json = nlohmann::json::parse(SymJson(bytes));
    EXPECT_EQ(json["labels"].size(), file.labels.size());
    EXPECT_EQ(json["macros"].size(), file.macros.size());
  }
}

TEST(Dumper, DebuggerTablesMatchTheirGoldens) {
  for (const std::string& c : Cases()) {
    SCOPED_TRACE(c);
    const fs::path path = fs::path(KAVRELL_SOURCE_DIR) / "tests/e2e/cases" / (c + ".tab");
    const std::string bytes = ReadBytes(path);
    const CTabFile file = ReadTabFile(bytes);
    EXPECT_EQ(file.error, "");
    ExpectGolden(TabText(bytes), GoldenName(c, "tab.txt"));
    ExpectGolden(TabJson(bytes), GoldenName(c, "tab.json"));
    const nlohmann::json json = nlohmann::json::parse(TabJson(bytes));
    EXPECT_EQ(json["words"].size(), file.wordCount);
    EXPECT_EQ(json["entryMasks"].size(), 4u);
  }
}

using dumptest::Label;
using dumptest::Macro;

// The record counts are checked for symbol files only; the cases for debugger tables leave them at
// 0.
struct Damage {
  const char* name;
  std::string bytes;
  size_t offset;
  const char* error;
  size_t labels;  // records read before the damage
  size_t macros;
};

TEST(Dumper, DamagedSymbolFilesStopAtTheOffset) {
  // Each of these label records takes 28 bytes, so LOOP fills 0 to 27, DONE fills 28 to 55 and
  // whatever is appended starts at 56. A cut at 40 leaves DONE incomplete, and the error points to
  // its start at 28. A wrong value is reported where it stands: the lost CR LF at 54, the kind at
  // 58. Strings with null bytes are built with their length, as they would otherwise end at the
  // first null.
  const std::string two = Label("LOOP", 1, 7) + Label("DONE", 0, 0x1FF);
  const std::vector<Damage> cases = {
      {"sound", two + Macro("M", "AU A := P") + Macro("EMPTY", ""), 0, "", 2, 2},
      {"cut inside a label", two.substr(0, 40), 28, "the file ends inside a label record", 1, 0},
      {"cut inside a header", two + std::string("\0\0", 2), 56, "the file ends inside a record header", 2, 0},
      {"label without CR LF", two.substr(0, 54) + "XX", 54, "a label record does not end with CR LF", 1, 0},
      {"unknown kind", two + std::string("\0\0\7", 3) + "rest", 58,
       "record kind 7 is neither 1 (label) nor 0 (macro)", 2, 0},
      {"not a record start", two + "garbage", 56, "a record starts with 6167, not 0000", 2, 0},
      {"macro without its end", two + Macro("M", "AU A := P").substr(0, 30), 56,
       "a macro record has no CR LF at its end", 2, 0},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.name);
    const CSymFile file = ReadSymFile(c.bytes);
    EXPECT_EQ(file.error, c.error);
    EXPECT_EQ(file.errorOffset, c.offset);
    EXPECT_EQ(file.labels.size(), c.labels);
    EXPECT_EQ(file.macros.size(), c.macros);
  }
  // The rows are used by position here and below: the sound one must stay first and the one cut
  // inside a label second.
  const CSymFile sound = ReadSymFile(cases[0].bytes);
  EXPECT_EQ(sound.labels[0].name, "LOOP");
  EXPECT_EQ(sound.labels[0].bank, 1u);
  EXPECT_EQ(sound.labels[0].address, 7u);
  EXPECT_EQ(sound.labels[1].address, 0x1FFu);
  EXPECT_EQ(sound.macros[0].body, "AU A := P");
  EXPECT_EQ(sound.macros[1].body, "");
  EXPECT_NE(SymText(cases[1].bytes).find("damaged at offset 28 ($001C): the file ends inside a label record"),
            std::string::npos);
}

TEST(Dumper, DamagedDebuggerTablesStopAtTheOffset) {
  const std::string pwm = ReadBytes(fs::path(KAVRELL_SOURCE_DIR) /
                                    "tests/e2e/cases/ex-pwm/expected/pwm.tab");
  // A 41-byte header, 22 word records of 14 bytes, one file entry of 92 and 128 bytes of entry
  // masks make 569 bytes. The offsets below rely on this layout, so the test stops here if the
  // golden has changed.
  ASSERT_EQ(pwm.size(), 41 + 22 * 14 + 92 + 128u);
  std::string badConstant = pwm;
  // 500 is $01F4. With its low byte, at offset 4, set to 1 it becomes $0101, the 257 of the
  // message.
  badConstant[4] = 1;
  std::string badFile = pwm;
  badFile[41 + 3 * 14 + 6] = 2;  // the fourth word names file 2 of 1
  // Messages count records from 1, so the record at index 3 is word record 4. In the cut word
  // records 41 + 70 + 3 bytes leave five whole and three bytes of the sixth, whose start, 111, is
  // the offset reported. One byte less at the end is enough to refuse the entry masks, and the
  // offset is again the start of the block.
  const std::vector<Damage> cases = {
      {"header cut", pwm.substr(0, 20), 20, "the file ends inside the 41-byte header", 0, 0},
      {"constant", badConstant, 4, "the header constant is 257, not 500", 0, 0},
      {"word records cut", pwm.substr(0, 41 + 14 * 5 + 3), 41 + 14 * 5,
       "the file ends inside word record 6 of 22", 0, 0},
      {"file number", badFile, 41 + 3 * 14 + 6, "word record 4 names file 2 of 1", 0, 0},
      {"file table cut", pwm.substr(0, 41 + 22 * 14 + 50), 41 + 22 * 14,
       "the file ends inside file entry 1 of 1", 0, 0},
      {"masks cut", pwm.substr(0, pwm.size() - 1), 41 + 22 * 14 + 92,
       "the file ends inside the entry masks", 0, 0},
      {"bytes after the masks", pwm + "xy", pwm.size(), "2 bytes follow the entry masks", 0, 0},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.name);
    const CTabFile file = ReadTabFile(c.bytes);
    EXPECT_EQ(file.error, c.error);
    EXPECT_EQ(file.errorOffset, c.offset);
  }
  // The dump of a damaged table is still valid JSON: it names the damage and keeps the three words
  // before the bad fourth one.
  const nlohmann::json json = nlohmann::json::parse(TabJson(badFile));
  EXPECT_EQ(json["damage"]["offset"], 41 + 3 * 14 + 6);
  EXPECT_EQ(json["words"].size(), 3u);
}

}  // namespace
