#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "dis/disassembler.h"
#include "dis/programgen.h"
#include "dis/roundtrip.h"
#include "image/symfile.h"
#include "microcode/formatdecoder.h"
#include "microcode/formats.h"

namespace fs = std::filesystem;

namespace {

struct RomType {
  int type = 0;
  uint32_t size = 0;
};

// The %TYPE of a source text.
RomType TypeOf(const std::string& text) {
  static const std::regex pattern(R"(%TYPE\s+VEP([123])\s*,\s*([0-9]+))", std::regex::icase);
  std::smatch match;
  if (!std::regex_search(text, match, pattern)) return {};
  return {std::stoi(match[1]), static_cast<uint32_t>(std::stoul(match[2]))};
}

uint32_t Number(const std::string& text) {
  return text.rfind('$', 0) == 0 ? static_cast<uint32_t>(std::stoul(text.substr(1), nullptr, 16))
                                 : static_cast<uint32_t>(std::stoul(text));
}

// The S-record options of an end-to-end case's command line, as given.
std::vector<std::string> SRecordOptions(const std::vector<std::string>& args, uint32_t& base) {
  std::vector<std::string> out;
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    std::string upper;
    for (char c : args[i]) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper == "/SRECWIDTH" || upper == "/SRECTYPE" || upper == "/SRECBASE") {
      out.push_back(args[i]);
      out.push_back(args[i + 1]);
      if (upper == "/SRECBASE") base = Number(args[i + 1]);
    }
  }
  return out;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      out.push_back(line);
      line.clear();
    } else if (c != '\r') {
      line += c;
    }
  }
  if (!line.empty()) out.push_back(line);
  return out;
}

// Every end-to-end case that writes an S-record file: its golden image, read back with
// the case's own type and S-record options and with its golden .sym, reassembles to
// itself.
TEST(RoundTrip, EveryEndToEndImage) {
  int images = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(KAVRELL_SOURCE_DIR) / "tests/e2e/cases")) {
    const fs::path dir = entry.path();
    if (distest::ReadBytes(dir / "expected/status") != "0\n") continue;
    for (const auto& file : fs::directory_iterator(dir / "expected")) {
      if (file.path().extension() != ".s19" || fs::file_size(file.path()) == 0) continue;
      SCOPED_TRACE(file.path().string());
      RomType rom;
      for (const auto& source : fs::recursive_directory_iterator(dir)) {
        if (source.path().extension() == ".asc" && rom.type == 0) {
          rom = TypeOf(distest::ReadBytes(source.path()));
        }
      }
      ASSERT_NE(rom.type, 0) << "no %TYPE in the case's sources";
      uint32_t base = 0;
      const std::vector<std::string> options =
          SRecordOptions(Lines(distest::ReadBytes(dir / "args")), base);
      CDisOptions dis;
      dis.type = rom.type;
      dis.romSize = rom.size;
      dis.base = base;
      dis.imageName = file.path().filename().string();
      CSymFile sym;
      const fs::path symPath = fs::path(file.path()).replace_extension(".sym");
      if (fs::exists(symPath)) {
        sym = ReadSymFile(distest::ReadBytes(symPath));
        ASSERT_EQ(sym.error, "");
        dis.sym = &sym;
      }
      distest::ExpectRoundTrip(distest::ReadBytes(file.path()), dis, options);
      // Without the symbol file the labels are generated, and the image still comes back.
      dis.sym = nullptr;
      distest::ExpectRoundTrip(distest::ReadBytes(file.path()), dis, options);
      ++images;
    }
  }
  EXPECT_GE(images, 13);
}

// Every bundled example, assembled here from its source.
TEST(RoundTrip, EveryBundledExample) {
  int examples = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(KAVRELL_SOURCE_DIR) / "examples")) {
    if (!entry.is_directory()) continue;
    for (const auto& file : fs::directory_iterator(entry.path())) {
      if (file.path().extension() != ".asc") continue;
      SCOPED_TRACE(file.path().string());
      const support::CTempDir scratch("kavrell_dis");
      for (const auto& input : fs::directory_iterator(entry.path())) {
        fs::copy_file(input.path(), fs::path(scratch.Path()) / input.path().filename());
      }
      const fs::path source = fs::path(scratch.Path()) / file.path().filename();
      const distest::CAssemblerRun run = distest::RunAssembler(source, {});
      ASSERT_EQ(run.status, 0) << run.console;
      const RomType rom = TypeOf(distest::ReadBytes(source));
      CDisOptions dis;
      dis.type = rom.type;
      dis.romSize = rom.size;
      const CSymFile sym =
          ReadSymFile(distest::ReadBytes(fs::path(source).replace_extension(".sym")));
      dis.sym = &sym;
      dis.imageName = source.filename().string();
      distest::ExpectRoundTrip(distest::ReadBytes(fs::path(source).replace_extension(".s19")),
                               dis, {});
      ++examples;
    }
  }
  EXPECT_GE(examples, 5);
}

// Microcode in an entry region: after entry words of a lower bank the image goes back to
// them, so the split is certain; without any entries the tail in the region may be read
// either way, and the image comes back all the same.
TEST(RoundTrip, MicrocodeInAnEntryRegion) {
  const std::vector<std::string> sources = {
      "%TYPE VEP2, 1024.\n"
      "%ENTRY COND HSR1 = 1; FUNCTION = 0; BANK = 0; START_ADDRESS 0, GO.\n"
      "GO: AU A := P.\n"
      "%ORG 1, 400.\n"
      "AU A := P + 1; END.\nAU DIOB := A.\n",
      "%TYPE VEP2, 1024.\n"
      "GO: AU A := P.\n"
      "%ORG 1, 390.\n"
      "AU A := P + 1; END.\nAU DIOB := A.\n",
      "%TYPE VEP1, 256.\n"
      "%ORG 500.\n"
      "GO: AU A := P; END.\n"
      "%ENTRY COND HSR1 = 0, HSR0 = 1; FUNCTION = 15; START_ADDRESS GO.\n",
  };
  for (const std::string& text : sources) {
    SCOPED_TRACE(text);
    const support::CTempDir scratch("kavrell_dis");
    const fs::path source = fs::path(scratch.Path()) / "region.asc";
    distest::WriteBytes(source, text);
    const distest::CAssemblerRun run = distest::RunAssembler(source, {});
    ASSERT_EQ(run.status, 0) << run.console;
    CDisOptions dis;
    const RomType rom = TypeOf(text);
    dis.type = rom.type;
    dis.romSize = rom.size;
    dis.imageName = "region.s19";
    distest::ExpectRoundTrip(distest::ReadBytes(fs::path(scratch.Path()) / "region.s19"), dis, {});
  }
}

// A program without words: the image is the S5, S0 and end records; the end record gives
// the record type, and the output's header names it.
TEST(RoundTrip, AnImageWithoutWords) {
  const support::CTempDir scratch("kavrell_dis");
  const fs::path source = fs::path(scratch.Path()) / "empty.asc";
  distest::WriteBytes(source, "%TYPE VEP3, 1536.\n");
  const std::vector<std::string> options = {"/SRECTYPE", "2"};
  ASSERT_EQ(distest::RunAssembler(source, options).status, 0);
  CDisOptions dis;
  dis.type = 3;
  dis.romSize = 1536;
  dis.imageName = "empty.s19";
  const CDisResult result =
      distest::ExpectRoundTrip(distest::ReadBytes(fs::path(scratch.Path()) / "empty.s19"), dis, options);
  EXPECT_NE(result.output.find("with: kavrell '<this file>' /SRECTYPE 2\n"), std::string::npos)
      << result.output;
}

// The names of every field of every format, to check the random programs reach them all.
std::set<std::string> AllFields() {
  std::set<std::string> out;
  for (uint32_t word : {0x00000000u, 0x40000000u, 0x80000000u, 0xC0000000u, 0xE0000000u}) {
    for (const CDecodedField& field : DecodeWord(word, false).fields) {
      out.insert(std::to_string(FormatOf(word)) + " " + field.name);
    }
  }
  return out;
}

struct RandomCase {
  int type;
  uint32_t size;
  std::vector<std::string> options;
  uint32_t base;
};

// Random programs of every format and field in all four banks (and on the other types):
// assemble, read back, reassemble, compare bytes.
TEST(RoundTrip, RandomPrograms) {
  const std::vector<RandomCase> cases = {
      {3, 2048, {}, 0},
      {2, 1024, {"/SRECTYPE", "2", "/SRECBASE", "$10000"}, 0x10000},
      {1, 256, {"/SRECWIDTH", "40"}, 0},
      {3, 2048, {"/SRECTYPE", "3", "/SRECWIDTH", "80", "/SRECBASE", "$80000000"}, 0x80000000u},
      {1, 512, {}, 0},
      {2, 512, {"/SRECWIDTH", "16"}, 0},
  };
  std::set<std::string> seen;
  std::set<uint32_t> banks;
  int formats[6] = {};
  for (uint32_t seed = 1; seed <= 24; ++seed) {
    const RandomCase& c = cases[seed % cases.size()];
    SCOPED_TRACE(testing::Message() << "seed " << seed << " VEP" << c.type << ", " << c.size);
    distest::CProgramGenerator generator(seed, c.type, c.size);
    const std::string program = distest::ValidProgram(generator.Program(60));
    ASSERT_FALSE(program.empty());

    const support::CTempDir scratch("kavrell_dis");
    const fs::path source = fs::path(scratch.Path()) / "random.asc";
    distest::WriteBytes(source, program);
    const distest::CAssemblerRun run = distest::RunAssembler(source, c.options);
    ASSERT_EQ(run.status, 0) << run.console << program;
    const std::string image = distest::ReadBytes(fs::path(scratch.Path()) / "random.s19");

    CDisOptions dis;
    dis.type = c.type;
    dis.romSize = c.size;
    dis.base = c.base;
    dis.imageName = "random.s19";
    const CSymFile sym = ReadSymFile(distest::ReadBytes(fs::path(scratch.Path()) / "random.sym"));
    dis.sym = seed % 2 == 0 ? &sym : nullptr;
    const CDisResult result = distest::ExpectRoundTrip(image, dis, c.options);
    if (testing::Test::HasFailure()) {
      ADD_FAILURE() << program;
      return;
    }

    // What the program covered: fields of the words it placed, and the banks.
    dis.listing = true;
    for (const std::string& line : Lines(Disassemble(image, dis).output)) {
      std::smatch match;
      static const std::regex word(R"(^([0-3]):([0-9A-F]{3})  ([0-9A-F]{8})  ([1-5])  )");
      if (!std::regex_search(line, match, word)) continue;
      const uint32_t value = static_cast<uint32_t>(std::stoul(match[3], nullptr, 16));
      banks.insert(static_cast<uint32_t>(std::stoul(match[1])));
      ++formats[FormatOf(value)];
      for (const CDecodedField& field : DecodeWord(value, c.type == 1).fields) {
        seen.insert(std::to_string(FormatOf(value)) + " " + field.name);
      }
    }
  }
  for (const std::string& field : AllFields()) {
    EXPECT_EQ(seen.count(field), 1u) << "no random word sets field " << field;
  }
  EXPECT_EQ(banks.size(), 4u);
  for (int f = 1; f <= 5; ++f) EXPECT_GE(formats[f], 50) << "format " << f;
}

}  // namespace
