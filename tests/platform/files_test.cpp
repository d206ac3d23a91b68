#include "platform/files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// A file in a folder of its own, removed at the end.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("kavrell-files-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  std::filesystem::path dir_;
};

// Bytes that differ from one position to the next, so that a piece read twice, dropped or
// read into the wrong place shows.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  uint32_t state = 12345;
  for (char& byte : bytes) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<char>(state >> 24);
  }
  return bytes;
}

// Small files, and files large enough to be read at their offsets into a buffer whose pages
// are had first, of sizes that end inside a page, on a page and on a 2 MiB boundary.
TEST_F(FilesTest, ReadsWholeFilesOfEverySizeByteForByte) {
  const size_t sizes[] = {1, 4095, 4096, (size_t{8} << 20) - 1, size_t{8} << 20,
                          (size_t{9} << 20) + 12345, size_t{12} << 20};
  for (const size_t size : sizes) {
    SCOPED_TRACE(size);
    const std::string bytes = Pattern(size);
    const std::string path = Write("whole.bin", bytes);
    std::string content;
    const CReadOutcome outcome = ReadWholeFile(path, UINT32_MAX, content);
    ASSERT_TRUE(outcome.Read()) << outcome.systemText;
    EXPECT_TRUE(content == bytes);
    // One byte over the limit is refused, and leaves nothing behind.
    EXPECT_EQ(ReadWholeFile(path, size - 1, content).failure, EReadFailure::kTooLong);
    EXPECT_TRUE(content.empty());

    // The same into bytes of their own (a large file's not filled before the read), and
    // out of them as a string.
    CFileBytes unfilled;
    const CReadOutcome bytesOutcome = ReadWholeFile(path, UINT32_MAX, unfilled);
    ASSERT_TRUE(bytesOutcome.Read()) << bytesOutcome.systemText;
    EXPECT_TRUE(unfilled.View() == bytes);
    EXPECT_TRUE(unfilled.TakeText() == bytes);
    EXPECT_TRUE(unfilled.empty());
    EXPECT_EQ(ReadWholeFile(path, size - 1, unfilled).failure, EReadFailure::kTooLong);
    EXPECT_TRUE(unfilled.empty());
  }
}

}  // namespace
