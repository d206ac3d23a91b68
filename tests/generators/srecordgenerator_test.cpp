/*
 * Checks the S-record output of CSRecordGenerator in two independent ways. Each entry of Cases()
 * is a small program with its settings and expected records; Generate() builds the program and
 * writes the file. One parameterized test compares the lines exactly and decodes the header
 * records, and the other lets objcopy read the file and compares the binary image with one
 * computed from the same words. The remaining tests call the record writer directly or check that
 * bad settings, bad record kinds and an unwritable file raise the right diagnostic.
 */
#include "generators/srecordgenerator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>

#include "diagnostics/kavrellexception.h"
#include "diagnostics/messages.h"
#include "generator_fixture.h"

namespace {

using gentest::CHandAssembly;
using gentest::CScratchDir;

// A microinstruction and its place. Its byte address in the file is base + 4 * (512 * bank +
// address), so bank 1 address 0 is hex 0800.
struct PlacedWord {
  int32_t bank;
  int32_t address;
  uint32_t word;
};

// An entry table word with the names of its two halves. An empty name on either side keeps the
// whole word out of the file.
struct EntryWord {
  int32_t bank;
  int32_t address;  // within the bank
  uint32_t word;
  const char* even;
  const char* odd;
};

struct SRecCase {
  // Also used as test name and file name, so it must be unique and made of letters, digits and
  // underscores only.
  const char* name;
  std::vector<PlacedWord> words;
  std::vector<EntryWord> entries;
  // The longest line allowed, in characters. A type 1 record spends 10 of them on kind, count,
  // address and checksum, so 66 leaves 28 data bytes and 80 leaves 35. Type 3 spends 14, so 16
  // leaves a single byte.
  uint32_t width;
  // Selects the address size: types 1, 2 and 3 use 2, 3 and 4 bytes, and the file ends with S9, S8
  // or S7 in turn.
  uint32_t type;
  // Added to each byte address, and the sum is cut to the address size. Base hex 10000 with bank 1
  // gives 10800, which type 1 writes as 0800 and type 2 as 010800.
  uint32_t base;
  // Every line after the header, termination included. Checksums worked out by hand.
  std::vector<std::string> tail;
};

// GoogleTest finds this by argument type and prints the case name in messages instead of the raw
// bytes of the struct.
void PrintTo(const SRecCase& c, std::ostream* out) { *out << c.name; }

// The local static is built on the first call, so the table is ready when the test suite is
// registered during program start-up.
const std::vector<SRecCase>& Cases() {
  // As an example of the checksums, S107000012345678E4 has count 7 for 2 address, 4 data and 1
  // checksum bytes. 07 + 12 + 34 + 56 + 78 is hex 11B, and the complement of its low byte 1B is
  // E4. Words at neighbouring addresses share a block, and a gap starts a new one.
  static const std::vector<SRecCase> cases = {
      {"EmptyProgram", {}, {}, 66, 1, 0, {"S9030000FC"}},
      {"OneWordAtSlot0", {{0, 0, 0x12345678}}, {}, 66, 1, 0,
       {"S107000012345678E4", "S9030000FC"}},
      {"Bank1IsAddress0800", {{1, 0, 0x12345678}}, {}, 66, 1, 0,
       {"S107080012345678DC", "S9030000FC"}},
      {"BaseCutTo16BitsWithType1", {{1, 0, 0x12345678}}, {}, 66, 1, 0x10000,
       {"S107080012345678DC", "S9030000FC"}},
      {"BaseKeptWithType2", {{1, 0, 0x12345678}}, {}, 66, 2, 0x10000,
       {"S20801080012345678DA", "S804000000FB"}},
      {"RunOf8WordsSplit28And4",
       {{0, 0, 0x00112233}, {0, 1, 0x01122334}, {0, 2, 0x02132435}, {0, 3, 0x03142536},
        {0, 4, 0x04152637}, {0, 5, 0x05162738}, {0, 6, 0x06172839}, {0, 7, 0x0718293A}},
       {}, 66, 1, 0,
       {"S11F000000112233011223340213243503142536041526370516273806172839C2",
        "S107001C0718293A5A", "S9030000FC"}},
      {"Width16Type3OneBytePerLine", {{0, 0, 0x12345678}}, {}, 16, 3, 0,
       {"S3060000000012E7", "S3060000000134C4", "S3060000000256A1", "S30600000003787E",
        "S70500000000FA"}},
      {"Width80Type1Has35BytesPerLine",
       {{0, 8, 0xDEAD0000}, {0, 9, 0xDEAD0001}, {0, 10, 0xDEAD0002}, {0, 11, 0xDEAD0003},
        {0, 12, 0xDEAD0004}, {0, 13, 0xDEAD0005}, {0, 14, 0xDEAD0006}, {0, 15, 0xDEAD0007},
        {0, 16, 0xDEAD0008}, {0, 17, 0xDEAD0009}},
       {}, 80, 1, 0,
       {"S1260020DEAD0000DEAD0001DEAD0002DEAD0003DEAD0004DEAD0005DEAD0006DEAD0007DEAD00BA",
        "S108004308DEAD000918", "S9030000FC"}},
      {"GapGivesTwoBlocks", {{0, 0, 0xAABBCCDD}, {0, 2, 0x11223344}}, {}, 66, 1, 0,
       {"S1070000AABBCCDDEA", "S10700081122334446", "S9030000FC"}},
      // Entry words follow the microcode; one with an empty odd name is left out and
      // the next one starts a block of its own.
      {"EntryWithEmptyOddNameIsSkipped",
       {{0, 0, 0xAABBCCDD}},
       {{0, 384, 0x10203040, "E0", "E1"},
        {0, 385, 0xFFFFFFFF, "E2", ""},
        {0, 386, 0x50607080, "E4", "E5"},
        {0, 387, 0x90A0B0C0, "E6", "E7"}},
       66, 1, 0,
       {"S1070000AABBCCDDEA", "S10706001020304052", "S10B06085060708090A0B0C0A6",
        "S9030000FC"}},
  };
  return cases;
}

// Splits the file into lines and insists that the last one ends in CR LF too. An empty file gives
// no lines.
std::vector<std::string> SplitCrLf(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "last line has no CR LF: " << bytes.substr(start);
      break;
    }
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// Decodes a record and checks its count and checksum independently of the writer.
struct Decoded {
  // Stays -1 when the record is malformed, which matches no real kind.
  int type = -1;
  uint32_t address = 0;
  std::string data;
};

// The caller passes the address size, because the record kind alone is not used to derive it.
Decoded Decode(const std::string& line, size_t addressBytes) {
  Decoded d;
  EXPECT_GE(line.size(), 10u) << line;
  EXPECT_EQ(line[0], 'S') << line;
  // Ten characters are the least for a record with a 2-byte address, and an odd length can't be
  // split into byte pairs. Returning here keeps the accesses below within the vector.
  if (line.size() < 10 || line.size() % 2 != 0) {
    ADD_FAILURE() << "malformed record " << line;
    return d;
  }
  d.type = line[1] - '0';
  std::vector<uint8_t> bytes;
  for (size_t i = 2; i < line.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoul(line.substr(i, 2), nullptr, 16)));
  }
  // The count covers everything after itself: address, data and checksum.
  EXPECT_EQ(bytes[0], bytes.size() - 1) << "count of " << line;
  unsigned sum = 0;
  // The sum includes the count byte but leaves out the checksum at the end.
  for (size_t i = 0; i + 1 < bytes.size(); ++i) sum += bytes[i];
  EXPECT_EQ(static_cast<uint8_t>(0xFF - (sum & 0xFF)), bytes.back()) << "checksum of " << line;
  // The address is stored high byte first.
  for (size_t i = 0; i < addressBytes; ++i) d.address = (d.address << 8) | bytes[1 + i];
  for (size_t i = 1 + addressBytes; i + 1 < bytes.size(); ++i) {
    d.data.push_back(static_cast<char>(bytes[i]));
  }
  return d;
}

// The caller owns the scratch directory, so the file is still there when objcopy has to read it.
std::string Generate(const SRecCase& c, CScratchDir& dir) {
  CHandAssembly hand;
  hand.Line("%TYPE VEP3; ROMSIZE = 2048.", 1);
  for (const PlacedWord& w : c.words) hand.Micro(gentest::Word(w.bank, w.address, w.word));
  for (const EntryWord& e : c.entries) {
    hand.AddEntry(gentest::Entry(e.bank, e.address, e.word, e.even, e.odd));
  }
  hand.BuildIndexes();
  CSRecordGenerator generator(hand.assembly);
  generator.SetWidth(c.width);
  generator.SetType(c.type);
  generator.SetBase(c.base);
  return gentest::Run(generator, dir.File(std::string(c.name) + ".s19"));
}

class SRecordFileTest : public testing::TestWithParam<SRecCase> {};

TEST_P(SRecordFileTest, LinesAreExact) {
  const SRecCase& c = GetParam();
  CScratchDir dir;
  const std::vector<std::string> lines = SplitCrLf(Generate(c, dir));
  // The least possible file has the S5 line, one header record and the termination.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "S5030001FB");
  // The header: the banner in S0 records of at most width / 2 - 5 bytes at address 0.
  const size_t headerMax = c.width / 2 - 5;
  std::string header;
  size_t i = 1;
  // Stops at the first line that isn't S0; from there on the lines must match the expected tail.
  for (; i < lines.size() && lines[i].rfind("S0", 0) == 0; ++i) {
    Decoded d = Decode(lines[i], 2);
    EXPECT_EQ(d.address, 0u) << lines[i];
    EXPECT_LE(d.data.size(), headerMax) << lines[i];
    if (i + 1 < lines.size() && lines[i + 1].rfind("S0", 0) == 0) {
      EXPECT_EQ(d.data.size(), headerMax) << "only the last header record is short";
    }
    header += d.data;
  }
  EXPECT_EQ(header, BannerText());
  const std::vector<std::string> tail(lines.begin() + static_cast<std::ptrdiff_t>(i), lines.end());
  EXPECT_EQ(tail, c.tail);
  for (const std::string& line : lines) EXPECT_LE(line.size(), c.width) << line;
}

// A reader that no one here wrote must accept the file and find every word at its
// address: objcopy turns the records into a binary image starting at the lowest address.
TEST_P(SRecordFileTest, ObjcopyReadsTheWordsBack) {
  const SRecCase& c = GetParam();
  CScratchDir dir;
  Generate(c, dir);
  const std::string s19 = dir.File(std::string(c.name) + ".s19");
  const std::string bin = dir.File(std::string(c.name) + ".bin");
  if (c.words.empty() && c.entries.empty()) {
    // objcopy makes no binary of a file without data records; the reader must still
    // recognise the file as S-records.
    const std::string probe = "objdump -h '" + s19 + "' > /dev/null";
    EXPECT_EQ(std::system(probe.c_str()), 0) << probe;
    return;
  }
  const std::string command = "objcopy -I srec -O binary '" + s19 + "' '" + bin + "'";
  // Stops the test here, since without the binary there is nothing to compare.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  const uint32_t addressMask = c.type == 1 ? 0xFFFFu : c.type == 2 ? 0xFFFFFFu : 0xFFFFFFFFu;
  std::map<uint32_t, uint8_t> image;
  // Builds the expected image byte by byte, with the high byte of a word at the lowest address.
  // The mask repeats the cut to the address size.
  auto put = [&](int32_t bank, int32_t address, uint32_t word) {
    const uint32_t at = (c.base + 4 * static_cast<uint32_t>(bank * 512 + address)) & addressMask;
    for (uint32_t k = 0; k < 4; ++k) image[at + k] = static_cast<uint8_t>(word >> (24 - 8 * k));
  };
  for (const PlacedWord& w : c.words) put(w.bank, w.address, w.word);
  for (const EntryWord& e : c.entries) {
    if (*e.even != '\0' && *e.odd != '\0') put(e.bank, e.address, e.word);
  }
  const std::string actual = gentest::ReadBytes(bin);
  // Reading the first or last element of an empty map would be undefined, so the test must end
  // here in that case.
  ASSERT_FALSE(image.empty());
  const uint32_t low = image.begin()->first;
  const uint32_t high = image.rbegin()->first;
  std::string expected(high - low + 1, '\0');  // objcopy fills gaps with zeros
  for (const auto& [address, byte] : image) expected[address - low] = static_cast<char>(byte);
  EXPECT_EQ(actual, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SRecordFileTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<SRecCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(SRecordRecordTest, HeaderRecordChecksum) {
  CHandAssembly hand;
  CScratchDir dir;
  CSRecordGenerator generator(hand.assembly);
  generator.Open(dir.File("h.s19"));
  const uint8_t text[] = {'H', 'D', 'R'};
  // The arguments are address class, record kind, most data bytes per record, address, data and
  // size. Three bytes at two per record give two records: both S0 lines keep address 0000, while
  // the S1 lines go from 0010 to 0012.
  generator.WriteRecords(1, 0, 2, 0, text, 3);  // header records keep their address
  generator.WriteRecords(1, 1, 2, 0x10, text, 3);  // data records advance theirs
  // No data still gives one record. Class 2 has a 3-byte address, so the count is 4 and the
  // checksum FB.
  generator.WriteRecords(2, 2, 28, 0, nullptr, 0);
  generator.Close();
  EXPECT_EQ(gentest::ReadBytes(dir.File("h.s19")),
            "S005000048446E\r\nS004000052A9\r\n"
            "S105001048445E\r\nS10400125297\r\n"
            "S204000000FB\r\n");
}

struct BadSettings {
  const char* name;
  uint32_t width;
  uint32_t type;
  uint32_t number;
};

TEST(SRecordRecordTest, BadSettingsAreFatal) {
  // Both widths leave no room for data: 10 is just the overhead of a type 1 record and 14 that of
  // type 3.
  const BadSettings cases[] = {
      {"type 0", 66, 0, 222}, {"type 4", 66, 4, 222}, {"width 10", 10, 1, 219},
      {"width 14 type 3", 14, 3, 219},
  };
  for (const BadSettings& c : cases) {
    CHandAssembly hand;
    CScratchDir dir;
    CSRecordGenerator generator(hand.assembly);
    generator.SetWidth(c.width);
    generator.SetType(c.type);
    // Opening must succeed even with bad settings; the diagnostic is expected from Generate().
    generator.Open(dir.File("bad.s19"));
    try {
      generator.Generate();
      ADD_FAILURE() << c.name << ": no diagnostic";
    } catch (const CKavrellException& e) {
      EXPECT_EQ(e.Number(), c.number) << c.name;
      EXPECT_TRUE(e.IsFatal()) << c.name;
    }
  }
}

TEST(SRecordRecordTest, BadRecordKindsAreFatal) {
  CHandAssembly hand;
  CScratchDir dir;
  CSRecordGenerator generator(hand.assembly);
  generator.Open(dir.File("bad.s19"));
  // Pairs of address class and record kind. The first two have a class outside 1 to 3, the others
  // a kind, 4 or 6, for which there is no record.
  const std::pair<uint32_t, uint32_t> cases[] = {{0, 1}, {4, 1}, {1, 4}, {1, 6}};
  for (auto [addressClass, recordType] : cases) {
    try {
      generator.WriteRecord(addressClass, recordType, 0, nullptr, 0);
      ADD_FAILURE() << addressClass << "/" << recordType << ": no diagnostic";
    } catch (const CKavrellException& e) {
      EXPECT_EQ(e.Number(), 222u);
    }
  }
}

TEST(SRecordRecordTest, UnwritableFileIsFatal) {
  CHandAssembly hand;
  CScratchDir dir;
  CSRecordGenerator generator(hand.assembly);
  // The directory doesn't exist, so the file can't be created. The diagnostic must carry the full
  // name as its extra text.
  const std::string name = dir.File("no-such-dir/x.s19");
  try {
    generator.Open(name);
    ADD_FAILURE() << "opened " << name;
  } catch (const CKavrellException& e) {
    EXPECT_EQ(e.Number(), 2u);
    EXPECT_EQ(e.Extra(), name);
    EXPECT_TRUE(e.IsFatal());
  }
}

}  // namespace
