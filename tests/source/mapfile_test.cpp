/*
 * Checks CMapFile against real files on disk. Output goes through Open with true, the Append
 * calls, PatchBytes and Close, and is then read back with an independent stream; Open with false
 * must load a whole input file. The fixture gives every test a fresh temporary directory and
 * deletes it afterwards. Failures must arrive as a fatal CKavrellException with the expected
 * number and extra text.
 */
#include "source/mapfile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "driver/kavrellexception.h"

namespace {

namespace fs = std::filesystem;

class MapFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X's in place, so this must be a writable array, not a pointer to a
    // literal.
    char pattern[] = "/tmp/kavrell-mapfile-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  static std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  // An action that returns normally fails the test; an exception of another type is not caught
  // here.
  static void Expect(uint32_t number, const std::string& extra, auto&& action) {
    try {
      action();
      ADD_FAILURE() << "no diagnostic, expected " << number;
    } catch (const CKavrellException& e) {
      EXPECT_EQ(e.Number(), number);
      EXPECT_EQ(e.Extra(), extra);
      EXPECT_TRUE(e.IsFatal());
    }
  }

  fs::path dir_;
};

TEST_F(MapFileTest, AppendsAreLittleEndianAndTheLengthIsExact) {
  CMapFile file;
  EXPECT_EQ(file.Open(Path("out.bin"), true), 0u);
  file.AppendText("AB");
  file.AppendText("");
  file.AppendByte(0x00);
  file.AppendWord(0x1234);
  file.AppendDWord(0xA1B2C3D4u);
  // 2 + 0 + 1 + 2 + 4 bytes; the empty text adds nothing.
  EXPECT_EQ(file.Size(), 9u);
  file.Close();
  EXPECT_FALSE(file.IsOpen());
  // The explicit length keeps the bytes after the embedded zero.
  EXPECT_EQ(Slurp(Path("out.bin")), std::string("AB\0\x34\x12\xD4\xC3\xB2\xA1", 9));
}

TEST_F(MapFileTest, PatchesBytesBothWrittenOutAndStillBuffered) {
  // More than one 64 KiB step, so the first bytes have gone to the file before the patch.
  const std::string block(200000, 'x');
  CMapFile file;
  file.Open(Path("big.bin"), true);
  file.AppendText(block);
  file.AppendText("tail");
  file.PatchBytes(0, "HEAD", 4);
  file.PatchBytes(static_cast<uint32_t>(block.size()), "TA", 2);
  // Size is 200004, so two bytes from 200003 would run one past the end. The refusal must leave
  // the file usable for Close.
  Expect(400, "", [&] { file.PatchBytes(file.Size() - 1, "zz", 2); });
  file.Close();
  std::string expected = "HEAD" + block.substr(4) + "TAil";
  const std::string actual = Slurp(Path("big.bin"));
  EXPECT_EQ(actual.size(), expected.size());
  EXPECT_TRUE(actual == expected);
}

TEST_F(MapFileTest, ReadModeTakesEveryByteAndClosesAtOnce) {
  const std::string bytes("a\0b\r\n\x1A", 6);
  { std::ofstream(Path("in.asc"), std::ios::binary) << bytes; }
  CMapFile file;
  EXPECT_EQ(file.Open(Path("in.asc"), false), 6u);
  EXPECT_FALSE(file.IsOpen());
  // Compared through a copy before TakeContents is called.
  EXPECT_EQ(std::string(file.Contents()), bytes);
  EXPECT_EQ(file.TakeContents(), bytes);
}

TEST_F(MapFileTest, FilesThatCannotBeOpenedRaiseTwoWithTheirName) {
  { std::ofstream(Path("empty.asc"), std::ios::binary); }
  fs::create_directory(Path("adir"));
  // An empty file is refused just like a missing one or a directory.
  for (const std::string& name : {Path("missing.asc"), Path("empty.asc"), Path("adir")}) {
    CMapFile file;
    Expect(2, name, [&] { file.Open(name, false); });
  }
  CMapFile out;
  Expect(2, Path("no/such/dir.lst"), [&] { out.Open(Path("no/such/dir.lst"), true); });
}

TEST_F(MapFileTest, CloseTwiceIsHarmless) {
  CMapFile file;
  file.Open(Path("twice.txt"), true);
  file.AppendText("x\r\n");
  file.Close();
  file.Close();
  EXPECT_EQ(Slurp(Path("twice.txt")), "x\r\n");
}

}  // namespace
