#include "generators/tabgenerator.h"

#include <gtest/gtest.h>

#include "diagnostics/kavrellexception.h"
#include "generator_fixture.h"

namespace {

using gentest::CHandAssembly;
using gentest::CScratchDir;
using gentest::Le16;
using gentest::Le32;

const std::string kTitle = "VEP Micro Assembler Interface Table";

std::string Header(uint16_t records, uint16_t files) {
  return Le16(records) + Le16(files) + Le16(500) + kTitle;
}

std::string WordRecord(uint16_t address, uint32_t word, uint8_t file, uint32_t offset,
                       uint16_t length, uint8_t lines) {
  return Le16(address) + Le32(word) + std::string(1, static_cast<char>(file)) + Le32(offset) +
         Le16(length) + std::string(1, static_cast<char>(lines));
}

std::string FileEntry(const std::string& name, const std::string& directory) {
  return name + std::string(12 - name.size(), ' ') + directory +
         std::string(80 - directory.size(), ' ');
}

const std::string kNoMasks(128, '\0');

// A source table entry needs a real file behind it; the path shown in the table is set
// by the test.
class TabTest : public testing::Test {
 protected:
  CSource& Source(CHandAssembly& hand, const std::string& shownPath) {
    const std::string real = dir_.File("src" + std::to_string(hand.assembly.source.sources.size()) + ".asc");
    gentest::WriteBytes(real, "NOP.\r\n");
    return hand.Source(real, shownPath);
  }
  std::string Generate(CHandAssembly& hand) {
    hand.BuildIndexes();
    CTabGenerator generator(hand.assembly);
    return gentest::Run(generator, dir_.File("prog.tab"));
  }
  uint32_t GenerateError(CHandAssembly& hand) {
    hand.BuildIndexes();
    CTabGenerator generator(hand.assembly);
    generator.Open(dir_.File("bad.tab"));
    try {
      generator.Generate();
    } catch (const CKavrellException& e) {
      EXPECT_TRUE(e.IsFatal());
      return e.Number();
    }
    return 0;
  }

  CScratchDir dir_;
};

TEST_F(TabTest, NoMicroinstructionsGivesHeaderAndMasks) {
  CHandAssembly hand;
  Source(hand, "/work/src/prog.asc");
  hand.Line("%TYPE VEP1.", 1);
  const std::string bytes = Generate(hand);
  EXPECT_EQ(bytes, Header(0, 0) + kNoMasks);
  EXPECT_EQ(bytes.size(), 41u + 128u);
}

TEST_F(TabTest, OneLineStatementOffsetAndLength) {
  CHandAssembly hand;
  Source(hand, "/work/src/prog.asc");
  hand.Line("%TYPE VEP1.", 1, 0, 0, 10);
  hand.Line("NOP.", 2, 0, 0, 12);
  hand.Line("AU A := P.", 3, 0, 0, 20);
  hand.Micro(gentest::Word(0, 5, 0x301FFFFF, 3));
  EXPECT_EQ(Generate(hand), Header(1, 1) + WordRecord(5, 0x301FFFFF, 1, 22, 20, 1) +
                                FileEntry("PROG.ASC", "/WORK/SRC/") + kNoMasks);
}

// Lines read off a file's text, as the scanner adds them: those between the words count
// with their tabs expanded and their line ends (CR LF, LF, CR), a stretch at a time.
TEST_F(TabTest, LinesOfAFileTextCountWithTheirTabsAndLineEnds) {
  CHandAssembly hand;
  Source(hand, "/p/a.asc");
  const std::string text = "\tA\r\nB\n\t\tC\rNOP.\r\n\tD\nE\r\nNOP.\n";
  CProgramList& list = hand.assembly.source.programList;
  int32_t number = 0;
  size_t at = 0;
  const auto line = [&](size_t size, size_t columns, size_t end) {
    const std::string_view body(text.data() + at, size);
    list.AddSourceLine(body, text, 0, ++number, 0, body.find('\t') != std::string_view::npos,
                       columns);
    at += size + end;
  };
  line(2, 9, 2);   // 11 bytes
  line(1, 1, 1);   // 2
  line(3, 17, 1);  // 18
  line(4, 4, 2);   // the word's line: 6
  hand.Micro(gentest::Word(0, 5, 0x301FFFFF, 4));
  line(2, 9, 1);  // 10
  line(1, 1, 2);  // 3
  line(4, 4, 1);  // 5
  hand.Micro(gentest::Word(0, 6, 0x301FFFFF, 7));
  ASSERT_EQ(at, text.size());
  EXPECT_EQ(Generate(hand), Header(2, 1) + WordRecord(5, 0x301FFFFF, 1, 31, 6, 1) +
                                WordRecord(6, 0x301FFFFF, 1, 50, 5, 1) +
                                FileEntry("A.ASC", "/P/") + kNoMasks);
}

// The word of a statement over lines 5 to 7 stands with line 7 and covers all three.
TEST_F(TabTest, MultiLineStatement) {
  CHandAssembly hand;
  Source(hand, "/p/a.asc");
  for (int32_t n = 1; n <= 7; ++n) hand.Line("x", n, 0, 0, 9 + n);
  hand.Micro(gentest::Word(0, 300, 0xCAFEF00D, 5));
  hand.Line("y", 8, 0, 0, 30);
  EXPECT_EQ(Generate(hand), Header(1, 1) +
                                WordRecord(300, 0xCAFEF00D, 1, 10 + 11 + 12 + 13, 14 + 15 + 16, 3) +
                                FileEntry("A.ASC", "/P/") + kNoMasks);
}

// Files are numbered by their first word: the include whose word comes first is file 1,
// the main file 2; an included file without words is not in the table. Offsets count
// only the lines of the word's own file. The address stored is the one within the bank.
TEST_F(TabTest, FileTableInOrderOfFirstWord) {
  CHandAssembly hand;
  hand.assembly.allocator.SetType(EVepType::kVep2);
  hand.assembly.allocator.SetROMSize(1024);
  Source(hand, "/home/user/My Project/main source.asc");
  Source(hand, "/home/user/My Project/lib/inc.asc");
  Source(hand, "/home/user/empty.asc");
  hand.Line("%TYPE VEP2; ROMSIZE = 1024.", 1, 0, 0, 29);
  hand.Line("%INCLUDE 'lib/inc.asc'.", 2, 0, 0, 25);
  hand.Line("NOP.", 1, 1, 1, 6);
  hand.Micro(gentest::Word(1, 0, 0x11111111, 1));
  hand.Line("", 2, 1, 1, 2);
  hand.Line("%INCLUDE 'empty.asc'.", 3, 0, 0, 23);
  hand.Line("; nothing", 1, 2, 1, 11);
  hand.Line("NOP. NOP.", 4, 0, 0, 11);
  hand.Micro(gentest::Word(1, 1, 0x22222222, 4));
  hand.Micro(gentest::Word(1, 2, 0x33333333, 4));
  EXPECT_EQ(Generate(hand),
            Header(3, 2) + WordRecord(0, 0x11111111, 1, 0, 6, 1) +
                WordRecord(1, 0x22222222, 2, 29 + 25 + 23, 11, 1) +
                WordRecord(2, 0x33333333, 2, 29 + 25 + 23, 11, 1) +
                FileEntry("INC.ASC", "/HOME/USER/MYPROJ~1/LIB/") +
                FileEntry("MAINSO~1.ASC", "/HOME/USER/MYPROJ~1/") + kNoMasks);
}

// Bit 15 - s of a function's mask is slot s; the even slot of an entry word is its high
// half. Banks the ROM does not have stay 0 even when the index holds words there.
TEST_F(TabTest, EntryMasks) {
  CHandAssembly hand;
  hand.assembly.allocator.SetType(EVepType::kVep2);
  hand.assembly.allocator.SetROMSize(1024);
  Source(hand, "/p/a.asc");
  hand.Line("%TYPE VEP2; ROMSIZE = 1024.", 1);
  hand.AddEntry(gentest::Entry(1, 384 + 2 * 8, 0xFE00FE00, "A", "B"));    // f2 slots 0, 1
  hand.AddEntry(gentest::Entry(0, 384 + 3, 0xFFFFFE00, "", "C"));         // f0 slot 7
  hand.AddEntry(gentest::Entry(0, 384 + 15 * 8 + 7, 0xFE00FFFF, "D", "")); // f15 slot 14
  hand.AddEntry(gentest::Entry(2, 384, 0xFE00FE00, "E", "F"));            // no bank 2
  std::string masks;
  for (int b = 0; b < 4; ++b) {
    for (int f = 0; f < 16; ++f) {
      uint16_t m = 0;
      if (b == 0 && f == 0) m = 0x0100;
      if (b == 0 && f == 15) m = 0x0002;
      if (b == 1 && f == 2) m = 0xC000;
      masks += Le16(m);
    }
  }
  EXPECT_EQ(Generate(hand), Header(0, 0) + masks);
}

// A directory of exactly 80 characters fits; one more is too large. Every component is
// at most 12 characters in short form, so only deep paths get there.
TEST_F(TabTest, DirectoryFieldLimit) {
  const std::string eighty = "/" + [] {
    std::string s;
    for (int i = 0; i < 8; ++i) s += "DIR12345/";
    return s;
  }() + "ABCDEF/";
  ASSERT_EQ(eighty.size(), 80u);
  {
    CHandAssembly hand;
    Source(hand, eighty + "a.asc");
    hand.Line("NOP.", 1, 0, 0, 6);
    hand.Micro(gentest::Word(0, 0, 0xFFFFFFFF, 1));
    EXPECT_EQ(Generate(hand), Header(1, 1) + WordRecord(0, 0xFFFFFFFF, 1, 0, 6, 1) +
                                  FileEntry("A.ASC", eighty) + kNoMasks);
  }
  {
    CHandAssembly hand;
    Source(hand, eighty.substr(0, 79) + "G/a.asc");
    hand.Line("NOP.", 1, 0, 0, 6);
    hand.Micro(gentest::Word(0, 0, 0xFFFFFFFF, 1));
    EXPECT_EQ(GenerateError(hand), 333u);
  }
}

// A file whose path has no short form (here: no path at all) still has its entry, with
// both fields blank.
TEST_F(TabTest, PathWithoutShortFormGivesBlankFields) {
  CHandAssembly hand;
  Source(hand, "");
  hand.Line("NOP.", 1, 0, 0, 6);
  hand.Micro(gentest::Word(0, 0, 0xFFFFFFFF, 1));
  EXPECT_EQ(Generate(hand), Header(1, 1) + WordRecord(0, 0xFFFFFFFF, 1, 0, 6, 1) +
                                std::string(92, ' ') + kNoMasks);
}

struct TabFailure {
  const char* name;
  int32_t lines;         // lines of the statement, all in file 0
  int64_t lineLength;
  uint32_t expected;
};

TEST_F(TabTest, OversizedStatementsAreFatal) {
  const TabFailure cases[] = {
      {"255 lines fit", 255, 3, 0},
      {"256 lines", 256, 3, 337},
      {"65535 bytes fit", 1, 65535, 0},
      {"65536 bytes", 2, 32768, 336},
      // Lengths past the 32 bits of the file offsets must not wrap into a small length.
      {"one line of 4 GiB and 10 bytes", 1, (int64_t{1} << 32) + 10, 336},
      {"two lines of 2 GiB and 8 bytes", 2, (int64_t{1} << 31) + 8, 336},
  };
  for (const TabFailure& c : cases) {
    CHandAssembly hand;
    Source(hand, "/p/a.asc");
    for (int32_t n = 1; n <= c.lines; ++n) hand.Line("x", n, 0, 0, c.lineLength);
    hand.Micro(gentest::Word(0, 0, 0, 1));
    EXPECT_EQ(GenerateError(hand), c.expected) << c.name;
  }
}

TEST_F(TabTest, EmptySourceTableIsUnexpected) {
  CHandAssembly hand;
  EXPECT_EQ(GenerateError(hand), 400u);
}

TEST(TabPathPartsTest, NameAndDirectory) {
  struct Case {
    const char* path;
    size_t n;
    const char* name;
    const char* directory;
  };
  const Case cases[] = {
      {"/A/B/C.ASC", 10, "C.ASC", "/A/B/"},
      {"/A/B/C.ASC", 4, "B", "/A/"},
      {"C.ASC", 5, "C.ASC", ""},
      {"/", 1, "", "/"},
      {"", 0, "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CTabGenerator::FileNamePart(c.path, c.n), c.name) << c.path << " " << c.n;
    EXPECT_EQ(CTabGenerator::DirectoryPart(c.path, c.n), c.directory) << c.path << " " << c.n;
  }
}

}  // namespace
