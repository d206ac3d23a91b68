#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "dis/disassembler.h"
#include "dis/roundtrip.h"
#include "image/srecordfile.h"

namespace fs = std::filesystem;

namespace {

// A sound record line: "S", type, count, address, data, checksum, CR LF.
std::string Record(int type, uint32_t address, const std::vector<uint8_t>& data) {
  const int addressBytes = type == 0 || type == 1 || type == 5 || type == 9 ? 2
                           : type == 2 || type == 8                         ? 3
                                                                            : 4;
  char buffer[8];
  const uint32_t count = static_cast<uint32_t>(data.size()) + 1 + static_cast<uint32_t>(addressBytes);
  uint32_t sum = count;
  std::snprintf(buffer, sizeof buffer, "S%d%02X", type, count);
  std::string out = buffer;
  for (int i = addressBytes - 1; i >= 0; --i) {
    const uint32_t b = address >> (8 * i) & 0xFF;
    std::snprintf(buffer, sizeof buffer, "%02X", b);
    out += buffer;
    sum += b;
  }
  for (uint8_t b : data) {
    std::snprintf(buffer, sizeof buffer, "%02X", b);
    out += buffer;
    sum += b;
  }
  std::snprintf(buffer, sizeof buffer, "%02X", 255 - (sum & 255));
  return out + buffer + "\r\n";
}

std::string PwmImage() {
  return distest::ReadBytes(std::string(KAVRELL_SOURCE_DIR) +
                            "/tests/e2e/cases/ex-pwm/expected/pwm.s19");
}

// The pwm image with its line n (1-based) replaced.
std::string WithLine(const std::string& image, int n, const std::string& line) {
  std::string out;
  int at = 1;
  size_t start = 0;
  while (start < image.size()) {
    const size_t end = image.find('\n', start);
    const std::string current = image.substr(start, end - start + 1);
    out += at == n ? line : current;
    start = end + 1;
    ++at;
  }
  return out;
}

// The lines of the pwm image: 1 S5, 2-3 S0, 4-7 code, 8-9 entries, 10 S9.
std::string Line(const std::string& image, int n) {
  size_t start = 0;
  for (int at = 1; at < n; ++at) start = image.find('\n', start) + 1;
  return image.substr(start, image.find('\n', start) - start + 1);
}

CDisResult Dis(const std::string& image, int type = 2, uint32_t size = 512) {
  CDisOptions options;
  options.type = type;
  options.romSize = size;
  options.imageName = "pwm.s19";
  return Disassemble(image, options);
}

struct DamageCase {
  const char* name;
  std::string image;
  std::vector<std::string> messages;
  const char* comment;  // a line the output must hold, showing the damaged word
};

TEST(DamagedImage, EachDamageIsReportedWithLineAndAddress) {
  const std::string pwm = PwmImage();
  std::string flipped = Line(pwm, 4);
  flipped[flipped.size() - 3] = flipped[flipped.size() - 3] == '0' ? '1' : '0';
  const std::string cut = Line(pwm, 5).substr(0, 30) + "\r\n";
  std::string garbage = Line(pwm, 6);
  garbage[12] = '\x01';
  const std::vector<DamageCase> cases = {
      {"flipped checksum", WithLine(pwm, 4, flipped),
       {"pwm.s19:4: address $0000: damaged S1 record: checksum 00, the bytes give 0D"},
       "// line 4 (damaged): 5C 5C 35 FE"},
      {"cut line", WithLine(pwm, 5, cut),
       {"pwm.s19:5: address $001C: damaged S1 record: count 31 but 13 bytes follow it"},
       "// line 5 (damaged): 96 09 FF FF"},
      {"garbage byte", WithLine(pwm, 6, garbage),
       {"pwm.s19:6: address $0038: damaged S1 record: character '\\x01' in column 13 is no "
        "hexadecimal digit"},
       "// line 6 (damaged): BF FF\n"},
      {"overlapping records", WithLine(pwm, 7, Line(pwm, 7) + Record(1, 0x54, {0x12, 0x34})),
       {"pwm.s19:8: address $0054: record overlaps the record on line 7; its bytes there are "
        "left out"},
       nullptr},
      {"word no statement gives",
       WithLine(pwm, 7, Line(pwm, 7) + Record(1, 0x100, {0x7F, 0xFF, 0xFF, 0xFF})),
       {"pwm.s19:8: address $0100: no statement gives the word 7FFFFFFF at 0:040: the "
        "assembler puts these fields into format 5, not 2"},
       "// 0:040 7FFFFFFF: the assembler puts these fields into format 5, not 2"},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    const CDisResult result = Dis(c.image);
    EXPECT_TRUE(result.readable);
    EXPECT_FALSE(result.reassembles);
    EXPECT_EQ(result.messages, c.messages);
    if (c.comment) {
      EXPECT_NE(result.output.find(c.comment), std::string::npos) << result.output;
    }
    EXPECT_NE(result.output.find("Does NOT reassemble"), std::string::npos);
  }
}

TEST(DamagedImage, WordsOutsideTheNamedRom) {
  const std::string pwm = PwmImage();
  // Slot 600 is bank 1, which a ROM of 512 words does not have.
  const std::string image = WithLine(pwm, 7, Line(pwm, 7) + Record(1, 4 * 600, {0x30, 0x1F, 0xFF, 0xFF}));
  const CDisResult result = Dis(image);
  ASSERT_FALSE(result.messages.empty());
  EXPECT_EQ(result.messages[0],
            "pwm.s19:8: address $0960: word 301FFFFF at 1:058 lies outside the ROM of VEP2, 512");
  EXPECT_FALSE(result.reassembles);
  // On a VEP1 with 256 words the code below 256 lies outside the ROM as well.
  const CDisResult vep1 = Dis(pwm, 1, 256);
  ASSERT_FALSE(vep1.messages.empty());
  EXPECT_EQ(vep1.messages[0],
            "pwm.s19:4: address $0000: word 5C5C35FE at 0:000 lies outside the ROM of VEP1, 256");
}

TEST(DamagedImage, LayoutTheAssemblerDoesNotWrite) {
  const std::string pwm = PwmImage();
  std::string lf;
  for (char c : pwm) {
    if (c != '\r') lf += c;
  }
  const CDisResult result = Dis(lf);
  EXPECT_TRUE(result.readable);
  EXPECT_FALSE(result.reassembles);
  ASSERT_EQ(result.messages.size(), 1u);
  EXPECT_EQ(result.messages[0].rfind("pwm.s19:1: the records are not laid out", 0), 0u);

  // Another banner in the header: the reassembly writes this assembler's own.
  const CDisResult foreign = Dis(WithLine(pwm, 2, Record(0, 0, {'X', 'Y'})));
  ASSERT_FALSE(foreign.messages.empty());
  EXPECT_EQ(foreign.messages[0].rfind("pwm.s19: the S0 header holds \"XY", 0), 0u)
      << foreign.messages[0];
  EXPECT_FALSE(foreign.reassembles);
}

TEST(DamagedImage, InputThatIsNoSRecordFile) {
  for (const std::string& input : {std::string(), std::string("hello\nworld\n"),
                                   std::string("\x7F" "ELF\x02\x01\x01\0\0\0", 10),
                                   std::string(5000, '\0')}) {
    const CDisResult result = Dis(input);
    EXPECT_FALSE(result.readable);
    EXPECT_FALSE(result.reassembles);
    EXPECT_EQ(result.messages,
              std::vector<std::string>{
                  "pwm.s19: not an S-record file (no line starts with S and a digit)"});
  }
  // Stray lines in an S-record file are named, and the rest is still read.
  const std::string pwm = PwmImage();
  const CDisResult stray = Dis(WithLine(pwm, 7, Line(pwm, 7) + "hello\r\n"));
  EXPECT_TRUE(stray.readable);
  EXPECT_FALSE(stray.reassembles);
  ASSERT_FALSE(stray.messages.empty());
  EXPECT_EQ(stray.messages[0], "pwm.s19:8: not an S-record: \"hello\"");
}

// A symbol file from elsewhere may hold names no source can define, or a macro twice:
// those are left out with a note, and the image still comes back.
TEST(DamagedImage, SymbolNamesASourceCannotDefine) {
  CSymFile sym;
  sym.labels = {
      {{"END", 0, 0}, 0}, {{"loop", 0, 1}, 28}, {{"GOOD", 0, 1}, 56}, {{"FAR", 1, 3}, 84}};
  sym.macros = {{"M", "CHAN CIR", 112}, {"M", "AU A := P", 140}, {"NOP", "x", 168}};
  CDisOptions options;
  options.type = 2;
  options.romSize = 512;
  options.imageName = "pwm.s19";
  options.sym = &sym;
  const CDisResult result = distest::ExpectRoundTrip(PwmImage(), options, {});
  EXPECT_EQ(result.messages,
            (std::vector<std::string>{
                "pwm.s19: label \"END\" of the symbol file is no name a source can define; left out",
                "pwm.s19: label \"loop\" of the symbol file is no name a source can define; left out",
                "pwm.s19: label FAR of the symbol file (1:003) lies outside the ROM of VEP2, 512; left out"}));
  EXPECT_NE(result.output.find("\nGOOD:\n"), std::string::npos);
  EXPECT_NE(result.output.find("%MACRO M 'CHAN CIR'.\n// macro M stands twice"), std::string::npos);
  EXPECT_NE(result.output.find("// macro \"NOP\" of the symbol file has no name"), std::string::npos);
}

// A data record that holds no data places nothing, at base 0 and at another base alike;
// it is named, and the image does not count as reproduced (the assembler never writes
// one).
TEST(DamagedImage, ADataRecordWithoutData) {
  for (const uint32_t base : {0u, 0x100u}) {
    SCOPED_TRACE(base);
    CDisOptions options;
    options.type = 2;
    options.romSize = 512;
    options.base = base;
    options.imageName = "empty.s19";
    const std::string image = Record(1, base, {});
    ASSERT_EQ(image.substr(0, 10), base == 0 ? "S1030000FC" : "S1030100FB");
    const CDisResult result = Disassemble(image, options);
    EXPECT_TRUE(result.readable);
    EXPECT_FALSE(result.reassembles);
    ASSERT_FALSE(result.messages.empty());
    EXPECT_EQ(result.messages[0], "empty.s19:1: address $" + std::string(base == 0 ? "0000" : "0100") +
                                      ": S1 data record without data");
    // Amid the records of a real image it is the same.
    const std::string pwm = PwmImage();
    options.base = 0;
    const CDisResult amid = Disassemble(WithLine(pwm, 8, Record(1, 0x40, {}) + Line(pwm, 8)), options);
    EXPECT_FALSE(amid.reassembles);
    EXPECT_EQ(amid.messages.at(0), "empty.s19:8: address $0040: S1 data record without data");
  }
}

// Names from a symbol file, and the image's own name, stand in comments of the output:
// whatever bytes they hold, no line of the output that is not a comment comes from them,
// and the output still reassembles to the image.
TEST(DamagedImage, TextsFromFilesCannotLeaveTheirComments) {
  CSymFile sym;
  sym.macros = {{"X\nNOP.\n//", "CHAN CIR", 0},
                {"X\nNOP.\n//", "CHAN CIR", 30},
                {"M", "CHAN\tCIR", 60},
                {"MM", std::string("AU A := P\x1A", 10), 90},
                {"Q", "it's \\ fine", 120}};
  CDisOptions options;
  options.type = 2;
  options.romSize = 512;
  options.imageName = "odd\nNOP.\nname.s19";
  options.sym = &sym;
  const CDisResult result = distest::ExpectRoundTrip(PwmImage(), options, {});
  EXPECT_EQ(result.output.find("\nNOP."), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("// odd\\x0ANOP.\\x0Aname.s19 read back"), std::string::npos);
  EXPECT_NE(result.output.find("// macro \"X\\x0ANOP.\\x0A//\" of the symbol file has no name"),
            std::string::npos) << result.output;
  EXPECT_NE(result.output.find("// macro X\\x0ANOP.\\x0A// stands twice"), std::string::npos);
  EXPECT_NE(result.output.find("// macro M has a control character in its body"), std::string::npos);
  EXPECT_NE(result.output.find("// macro MM has a control character in its body"), std::string::npos);
  EXPECT_NE(result.output.find("%MACRO Q 'it''s \\ fine'.\n"), std::string::npos);
}

// A file of many damaged records: the messages and the comment lines stop at a fixed
// number, and the last message counts the rest.
TEST(DamagedImage, ManyDamagedRecordsGiveABoundedReport) {
  std::string image;
  for (int i = 0; i < 3000; ++i) image += "S1FF\r\n";
  const CDisResult result = Dis(image);
  EXPECT_FALSE(result.reassembles);
  ASSERT_LE(result.messages.size(), 60u);
  // 3,000 damaged records and the missing banner.
  EXPECT_EQ(result.messages.back(), "pwm.s19: and " + std::to_string(3001 - result.messages.size() + 1) +
                                        " more messages left out");
  size_t lines = 0;
  for (const char c : result.output) lines += c == '\n';
  EXPECT_LE(lines, 70u) << result.output.substr(0, 2000);
}

// Random damage never crashes the reader, and whenever the result still claims that the
// output reassembles to the input, it really does. Half of the edits keep the records
// sound (a bit of a data byte flipped and the checksum made right again), so that the
// claim is really put to the test; the other half are raw byte edits.
TEST(DamagedImage, RandomDamageNeverClaimsAFalseRoundTrip) {
  const std::string pwm = PwmImage();
  std::mt19937 random(7);
  int claimed = 0;
  int refused = 0;
  for (int i = 0; i < 300; ++i) {
    std::string image = pwm;
    if (i % 2 == 0) {
      const int n = 4 + static_cast<int>(random() % 6);  // a code or entry record
      CSRecordFile file = ReadSRecords(Line(pwm, n));
      ASSERT_EQ(file.records.size(), 1u);
      CSRecord& record = file.records[0];
      record.data[random() % record.data.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
      image = WithLine(pwm, n, Record(record.type, record.address, record.data));
    } else {
      const int edits = 1 + static_cast<int>(random() % 3);
      for (int e = 0; e < edits; ++e) {
        const size_t at = random() % image.size();
        switch (random() % 3) {
          case 0: image[at] = static_cast<char>(random()); break;
          case 1: image.erase(at, 1 + random() % 8); break;
          default: image.insert(at, 1, "0123456789ABCDEFS\r\n"[random() % 19]); break;
        }
      }
    }
    const CDisResult result = Dis(image);
    if (!result.reassembles) {
      ++refused;
      continue;
    }
    ++claimed;
    const support::CTempDir scratch("kavrell_dis");
    distest::WriteBytes(fs::path(scratch.Path()) / "back.asc", result.output);
    const distest::CAssemblerRun run = distest::RunAssembler(fs::path(scratch.Path()) / "back.asc", {});
    EXPECT_EQ(distest::ReadBytes(fs::path(scratch.Path()) / "back.s19"), image) << result.output;
  }
  EXPECT_GE(claimed, 20);
  EXPECT_GE(refused, 150);
}

}  // namespace
