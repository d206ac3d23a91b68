// The texts of the table files as both dump forms show them, written out by hand: every
// byte is the Latin-1 character of its value; the text form shows the control characters
// (C0, DEL, C1) as \xNN and the backslash as \\, and writes the rest in UTF-8, the JSON
// escapes what JSON must. The columns are counted in characters.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "dump/dumper.h"
#include "symbytes.h"
#include "image/symfile.h"
#include "image/symrecords.h"

namespace {

using dumptest::Label;
using dumptest::Macro;

// DEL, backslash, Latin-1 letters, a C1 control (CSI, which a terminal would obey), a tab,
// a quote, a C0 control and y with diaeresis.
std::string OddSym() {
  return Label("A\x7F" "B", 0, 1) + Label("C\\D", 1, 0x1FF) + Label("\xE9T\xC9", 2, 0x10) +
         Label("\x9B" "X", 3, 0) + Macro("M", "x\ty\"\\z\x01\xFF");
}

TEST(DumpEscaping, SymbolTextShowsEveryByteByOneRule) {
  EXPECT_EQ(SymText(OddSym()),
            "labels: 4\n"
            "  NAME    BANK  ADDRESS\n"
            "  A\\x7FB     0     $001\n"
            "  C\\\\D       1     $1FF\n"
            "  \xC3\xA9T\xC3\x89        2     $010\n"
            "  \\x9BX      3     $000\n"
            "macros: 1\n"
            "  NAME  BODY\n"
            "  M     x\\x09y\"\\\\z\\x01\xC3\xBF\n");
}

TEST(DumpEscaping, SymbolJsonHoldsTheSameCharacters) {
  const std::string text = SymJson(OddSym());
  const nlohmann::ordered_json json = nlohmann::ordered_json::parse(text);
  EXPECT_EQ(json["labels"][0]["name"], "A\x7F" "B");
  EXPECT_EQ(json["labels"][1]["name"], "C\\D");
  EXPECT_EQ(json["labels"][2]["name"], "\xC3\xA9T\xC3\x89");
  EXPECT_EQ(json["labels"][3]["name"], "\xC2\x9B" "X");
  EXPECT_EQ(json["labels"][1]["bank"], 1);
  EXPECT_EQ(json["labels"][1]["address"], 0x1FF);
  EXPECT_EQ(json["macros"][0]["body"], "x\ty\"\\z\x01\xC3\xBF");
  // Written as the JSON library writes the same document, escapes included.
  EXPECT_EQ(text, json.dump(2) + "\n");
  EXPECT_NE(text.find(R"("body": "x\ty\"\\z\u0001)"), std::string::npos) << text;
}

TEST(DumpEscaping, DebuggerTableTextsByTheSameRule) {
  std::ifstream in(std::string(KAVRELL_SOURCE_DIR) + "/tests/e2e/cases/ex-pwm/expected/pwm.tab",
                   std::ios::binary);
  std::ostringstream read;
  read << in.rdbuf();
  std::string tab = read.str();
  ASSERT_EQ(tab.size(), 41 + 22 * 14 + 92 + 128u);
  // The title and the file entry (12-byte name, 80-byte directory) with bytes to escape.
  const std::string title = "T\\\x7F\xE9\x85";
  tab.replace(6, 35, (title + std::string(35, ' ')).substr(0, 35));
  const size_t entry = 41 + 22 * 14;
  tab.replace(entry, 12, std::string("N\xC4\\.ASC") + std::string(5, ' '));
  tab.replace(entry + 12, 80, std::string("C:\\D\x01/") + std::string(74, ' '));
  const std::string text = TabText(tab);
  // The title keeps its fill blanks; the columns count characters.
  EXPECT_NE(text.find("  title     T\\\\\\x7F\xC3\xA9\\x85" + std::string(30, ' ') + "\n"),
            std::string::npos) << text;
  EXPECT_NE(text.find("  FILE  NAME      DIRECTORY\n"
                      "     1  N\xC3\x84\\\\.ASC  C:\\\\D\\x01/\n"),
            std::string::npos) << text;
  const nlohmann::json json = nlohmann::json::parse(TabJson(tab));
  EXPECT_EQ(json["header"]["title"], "T\\\x7F\xC3\xA9\xC2\x85" + std::string(30, ' '));
  EXPECT_EQ(json["files"][0]["name"], "N\xC3\x84\\.ASC");
  EXPECT_EQ(json["files"][0]["directory"], "C:\\D\x01/");
}

// A word record that names file 0, or a file past the count, or an address past the
// 512 words of a bank, is damage at that record.
TEST(DumpEscaping, WordRecordsOutsideTheTablesAreDamage) {
  std::ifstream in(std::string(KAVRELL_SOURCE_DIR) + "/tests/e2e/cases/ex-pwm/expected/pwm.tab",
                   std::ios::binary);
  std::ostringstream read;
  read << in.rdbuf();
  const std::string pwm = read.str();
  struct Case {
    const char* name;
    size_t at;
    std::string bytes;
    size_t offset;
    const char* error;
  };
  const size_t second = 41 + 14;
  const Case cases[] = {
      {"file 0", second + 6, std::string(1, '\0'), second + 6, "word record 2 names file 0 of 1"},
      {"address 512", second, std::string("\x00\x02", 2), second,
       "word record 2 has address 512, beyond a bank of 512 words"},
      {"address 511", second, std::string("\xFF\x01", 2), 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string tab = pwm;
    tab.replace(c.at, c.bytes.size(), c.bytes);
    const CTabFile file = ReadTabFile(tab);
    EXPECT_EQ(file.error, c.error);
    EXPECT_EQ(file.errorOffset, c.offset);
    EXPECT_EQ(file.words.size(), c.error[0] != '\0' ? 1u : 22u);
  }
}

}  // namespace

namespace {

// A table of more labels than one chunk of rows holds (the rows are made in chunks on
// several threads), with macros between them and damage at its end: every row in file
// order, once, in both forms.
TEST(DumpLargeTable, EveryRowOnceInFileOrder) {
  constexpr int kLabels = 100000;
  std::string sym;
  std::string rows;
  for (int i = 0; i < kLabels; ++i) {
    const std::string name = "L" + std::to_string(i);
    sym += Label(name, static_cast<uint8_t>(i % 4), static_cast<uint16_t>(i % 512));
    if (i % 997 == 0) sym += Macro("M" + std::to_string(i), "NOP");
    char row[64];
    std::snprintf(row, sizeof row, "  %-6s  %4d     $%03X\n", name.c_str(), i % 4, i % 512);
    rows += row;
  }
  sym += std::string("\0\0\1", 3);  // a label record cut short
  const std::string text = SymText(sym);
  const std::string head = "labels: " + std::to_string(kLabels) + "\n  NAME    BANK  ADDRESS\n";
  ASSERT_EQ(text.substr(0, head.size()), head);
  EXPECT_TRUE(text.substr(head.size(), rows.size()) == rows) << "the label rows differ";
  EXPECT_EQ(text.substr(head.size() + rows.size(), 11), "macros: 101");
  EXPECT_NE(text.find("damaged at offset " + std::to_string(sym.size() - 3)), std::string::npos);

  const nlohmann::json json = nlohmann::json::parse(SymJson(sym));
  ASSERT_EQ(json["labels"].size(), static_cast<size_t>(kLabels));
  for (int i = 0; i < kLabels; ++i) {
    const nlohmann::json& label = json["labels"][static_cast<size_t>(i)];
    if (label["name"] != "L" + std::to_string(i) || label["bank"] != i % 4 ||
        label["address"] != i % 512) {
      ADD_FAILURE() << "label " << i << ": " << label.dump();
      break;
    }
  }
  EXPECT_EQ(json["macros"].size(), 101u);
  EXPECT_EQ(json["damage"]["offset"], sym.size() - 3);
}

}  // namespace

namespace {

// The reader stops at damage no later byte can mend, and only there: prefixes of a sound
// file (or of one cut short) never count as damaged; a foreign or broken record does as
// soon as it is there.
TEST(SymPrefixCheck, DamageOnlyWhereNoLaterByteMendsIt) {
  const std::string sound = Label("LOOP", 1, 7) + Macro("M", "AU A := P") + Label("DONE", 0, 3) +
                            Macro("LONG", std::string(3000, 'x') + "\r") + Label("END", 0, 4);
  CSymPrefixCheck check;
  for (size_t n = 0; n <= sound.size(); ++n) {
    ASSERT_FALSE(check.Damaged(std::string_view(sound).substr(0, n))) << n;
  }
  struct Case {
    const char* name;
    std::string bytes;
    size_t decidedAt;  // the shortest prefix that shows the damage
  };
  const Case cases[] = {
      {"a foreign file", "\x7F" "ELF and more", 3},
      {"an unknown kind", Label("A", 0, 0) + std::string("\0\0\7", 3) + "xx", 31},
      {"a label without CR LF", Label("A", 0, 0) + Label("B", 0, 1).substr(0, 26) + "XY", 56},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CSymPrefixCheck growing;
    size_t decided = 0;
    for (size_t n = 0; n <= c.bytes.size() && decided == 0; ++n) {
      if (growing.Damaged(std::string_view(c.bytes).substr(0, n))) decided = n;
    }
    EXPECT_EQ(decided, c.decidedAt);
    EXPECT_NE(ReadSymFile(c.bytes).error, "");
  }
}

}  // namespace
