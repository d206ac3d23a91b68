#include "source/atomicfilewriter.h"
#include "source/wholefilereader.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/kavrellexception.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;

class MapFileTest : public ::testing::Test {
 protected:

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  static std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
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

  support::CTempDir temp_{"kavrell-mapfile"};
  fs::path dir_{temp_.Path()};
};

TEST_F(MapFileTest, AppendsAreLittleEndianAndTheLengthIsExact) {
  CAtomicFileWriter file;
  file.Open(Path("out.bin"));
  file.AppendText("AB");
  file.AppendText("");
  file.AppendByte(0x00);
  file.AppendWord(0x1234);
  file.AppendDWord(0xA1B2C3D4u);
  EXPECT_EQ(file.Size(), 9u);
  file.Close();
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(Slurp(Path("out.bin")), std::string("AB\0\x34\x12\xD4\xC3\xB2\xA1", 9));
}

TEST_F(MapFileTest, PatchesBytesBothWrittenOutAndStillBuffered) {
  // More than the writer's buffer of 1 MiB, so the first bytes have gone to the file
  // before the patch.
  const std::string block(3000000, 'x');
  CAtomicFileWriter file;
  file.Open(Path("big.bin"));
  file.AppendText(block);
  file.AppendText("tail");
  file.PatchBytes(0, "HEAD", 4);
  file.PatchBytes(static_cast<uint32_t>(block.size()), "TA", 2);
  Expect(400, "", [&] { file.PatchBytes(file.Size() - 1, "zz", 2); });
  file.Close();
  std::string expected = "HEAD" + block.substr(4) + "TAil";
  const std::string actual = Slurp(Path("big.bin"));
  EXPECT_EQ(actual.size(), expected.size());
  EXPECT_TRUE(actual == expected);
}

// Bytes made in place in the buffer follow the text appended before them and come before
// what is appended after, also where the room asked for is more than the buffer has left,
// and where fewer bytes are kept than the room held.
TEST_F(MapFileTest, BytesMadeInPlaceStandInTheirOrder) {
  CAtomicFileWriter file;
  file.Open(Path("room.bin"));
  std::string expected;
  for (int i = 0; i < 100000; ++i) {
    const std::string text = "text " + std::to_string(i) + "\n";
    file.AppendText(text);
    expected += text;
    const std::span<char> room = file.Room(100);
    ASSERT_GE(room.size(), 100u);
    const std::string made = "made " + std::to_string(i) + "\n";
    std::memcpy(room.data(), made.data(), made.size());
    std::memset(room.data() + made.size(), '#', 100 - made.size());
    file.Commit(made.size());
    expected += made;
  }
  EXPECT_EQ(file.Size(), expected.size());
  file.Close();
  EXPECT_TRUE(Slurp(Path("room.bin")) == expected);
}

// Spaces filled in out of order, a patch across the end of what went out to the file, and
// a space at the very end whose last bytes are never patched: the file is exactly as long
// as everything appended, and what was never patched reads as zeros.
TEST_F(MapFileTest, SpacesArePatchedAtTheirPlaceAndKeepTheLengthExact) {
  const std::string block(100000, 'x');
  CAtomicFileWriter file;
  file.Open(Path("spaces.bin"));
  file.AppendText("head");
  const uint64_t first = file.AppendSpace(6);
  file.AppendText(block);
  const uint64_t second = file.AppendSpace(block.size());
  const uint64_t last = file.AppendSpace(8);
  EXPECT_EQ(first, 4u);
  EXPECT_EQ(second, 4u + 6u + block.size());
  EXPECT_EQ(last, second + block.size());
  EXPECT_EQ(file.Size(), last + 8);
  file.PatchBytes(second + 10, "later", 5);
  file.PatchBytes(first, "abcdef", 6);
  file.PatchBytes(last, "end", 3);
  file.Close();
  std::string expected = "headabcdef" + block + std::string(block.size(), '\0') +
                         std::string("end\0\0\0\0\0", 8);
  expected.replace(second + 10, 5, "later");
  const std::string actual = Slurp(Path("spaces.bin"));
  EXPECT_EQ(actual.size(), expected.size());
  EXPECT_TRUE(actual == expected);

  // A patch that begins in the bytes written out and ends in the buffered ones.
  CAtomicFileWriter across;
  across.Open(Path("across.bin"));
  across.AppendText(block);
  across.AppendSpace(3);
  across.AppendText("tail");
  across.PatchBytes(block.size() - 2, "ABCDEFG", 7);
  across.Close();
  EXPECT_TRUE(Slurp(Path("across.bin")) == block.substr(0, block.size() - 2) + "ABCDEFGil");
}

TEST_F(MapFileTest, ReadModeTakesEveryByteAndClosesAtOnce) {
  const std::string bytes("a\0b\r\n\x1A", 6);
  { std::ofstream(Path("in.asc"), std::ios::binary) << bytes; }
  CWholeFileReader file;
  EXPECT_EQ(file.Open(Path("in.asc")), 6u);
  EXPECT_EQ(std::string(file.Contents()), bytes);
  EXPECT_EQ(file.TakeContents(), bytes);
}

TEST_F(MapFileTest, FilesThatCannotBeOpenedRaiseTwoWithTheirName) {
  { std::ofstream(Path("empty.asc"), std::ios::binary); }
  fs::create_directory(Path("adir"));
  for (const std::string& name : {Path("missing.asc"), Path("empty.asc"), Path("adir")}) {
    CWholeFileReader file;
    Expect(2, name, [&] { file.Open(name); });
  }
  CAtomicFileWriter out;
  Expect(2, Path("no/such/dir.lst"), [&] { out.Open(Path("no/such/dir.lst")); });
}

// What the directory holds, temporary files included, as "name" or "name -> target".
std::vector<std::string> Listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::string shown = entry.path().filename().string();
    if (entry.is_symlink()) shown += " -> " + fs::read_symlink(entry.path()).string();
    names.push_back(shown);
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(MapFileTest, WritingReplacesWhateverStandsAtTheNameOnlyOnClose) {
  // An old longer file, a link to a file elsewhere, and a FIFO: each is replaced by a
  // plain file with exactly the new bytes, and neither the old file nor the link's target
  // is written into. Before Close the name still shows what was there.
  fs::create_directory(Path("elsewhere"));
  { std::ofstream(Path("elsewhere/target"), std::ios::binary) << "precious"; }
  struct Case {
    const char* name;
    std::function<void(const std::string&)> plant;
  };
  const Case cases[] = {
      {"old file", [](const std::string& at) { std::ofstream(at, std::ios::binary) << "OLD CONTENT\r\n"; }},
      {"link", [&](const std::string& at) { fs::create_symlink(Path("elsewhere/target"), at); }},
      {"dangling link", [](const std::string& at) { fs::create_symlink("/nonexistent/x", at); }},
      {"fifo", [](const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0); }},
  };
  for (const Case& c : cases) {
    const std::string at = Path("prog.s19");
    c.plant(at);
    const auto before = fs::symlink_status(at).type();
    CAtomicFileWriter file;
    file.Open(at);
    file.AppendText("NEW\r\n");
    EXPECT_EQ(fs::symlink_status(at).type(), before) << c.name;
    file.Close();
    EXPECT_EQ(fs::symlink_status(at).type(), fs::file_type::regular) << c.name;
    EXPECT_EQ(Slurp(at), "NEW\r\n") << c.name;
    EXPECT_EQ(Slurp(Path("elsewhere/target")), "precious") << c.name;
    EXPECT_EQ(Listing(dir_), (std::vector<std::string>{"elsewhere", "prog.s19"})) << c.name;
    fs::remove(at);
  }
}

// The inode of the file at the name: tells a file written over from a new one.
ino_t InodeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST_F(MapFileTest, AnEarlierFileSetAsideIsWrittenOverOnlyWhereItCanStandForANewOne) {
  // The old listing is moved aside at once (its name is free, as if deleted) and written
  // over only where nothing but its content would tell it from a new file; its old bytes
  // never show through, whether the new file is shorter, longer or holds a space.
  const std::string at = Path("prog.lst");
  const std::string old(300000, 'O');  // longer than the buffer: old pages past the end
  struct Case {
    const char* name;
    std::function<void()> plant;  // after the old file is written at the name
    bool movedAside;
    bool writtenOver;
  };
  const Case cases[] = {
      {"plain old file", [] {}, true, true},
      {"other permissions",
       [&] { fs::permissions(at, fs::perms::owner_write, fs::perm_options::remove); }, true,
       false},
      {"a second name", [&] { fs::create_hard_link(at, Path("backup.lst")); }, false, false},
      {"held open by a reader", [] {}, true, false},
  };
  for (const Case& c : cases) {
    { std::ofstream(at, std::ios::binary) << old; }
    c.plant();
    const ino_t oldInode = InodeOf(at);
    // A reader that opened the old file before the run keeps reading the old bytes.
    std::ifstream reader;
    if (std::string_view(c.name) == "held open by a reader") reader.open(at, std::ios::binary);
    CSetAsideFile aside;
    EXPECT_EQ(aside.MoveAside(at), c.movedAside) << c.name;
    EXPECT_FALSE(fs::exists(at)) << c.name;
    for (const std::string& text : {std::string("NEW\r\n"), std::string(400000, 'n')}) {
      CAtomicFileWriter file;
      file.Open(at, &aside);
      file.AppendText(text);
      file.AppendSpace(3);  // never patched: zeros, not the old bytes
      file.Close();
      EXPECT_EQ(Slurp(at), text + std::string(3, '\0')) << c.name;
      // Only the first writer can take the old file; the second makes a new one.
      EXPECT_EQ(InodeOf(at) == oldInode, c.writtenOver && text.size() == 5) << c.name;
      // A file written over keeps the permissions a new one gets.
      EXPECT_TRUE((fs::status(at).permissions() & fs::perms::owner_write) != fs::perms::none)
          << c.name;
    }
    if (reader.is_open()) {
      const std::string seen{std::istreambuf_iterator<char>(reader), {}};
      EXPECT_EQ(seen, old) << c.name;
    }
    aside.Remove();
    std::vector<std::string> left = {"prog.lst"};
    if (fs::exists(Path("backup.lst"))) {
      EXPECT_EQ(Slurp(Path("backup.lst")), old) << c.name;
      left.insert(left.begin(), "backup.lst");
    }
    EXPECT_EQ(Listing(dir_), left) << c.name;  // no hidden file stays behind
    fs::remove(at);
    fs::remove(Path("backup.lst"));
  }

  // A link at the name is deleted, never followed; its target is untouched.
  { std::ofstream(Path("target"), std::ios::binary) << "precious"; }
  fs::create_symlink(Path("target"), at);
  CSetAsideFile aside;
  EXPECT_FALSE(aside.MoveAside(at));
  EXPECT_FALSE(fs::exists(fs::symlink_status(at)));
  EXPECT_EQ(Slurp(Path("target")), "precious");
  // A writer destroyed unclosed removes the old file it took.
  { std::ofstream(at, std::ios::binary) << old; }
  ASSERT_TRUE(aside.MoveAside(at));
  {
    CAtomicFileWriter file;
    file.Open(at, &aside);
    file.AppendText("cut short");
  }
  EXPECT_FALSE(aside.IsHeld());
  EXPECT_EQ(Listing(dir_), std::vector<std::string>{"target"});
}

TEST_F(MapFileTest, ASpaceInAFileWrittenOverIsZerosWhereverNoPatchCame) {
  // Patches at a space's start, inside it, across two of them and at its end: the bytes
  // between them read as zeros, never as the old file's, and patches written twice keep
  // their last bytes.
  const std::string at = Path("prog.sym");
  { std::ofstream(at, std::ios::binary) << std::string(3000000, 'O'); }
  CSetAsideFile aside;
  ASSERT_TRUE(aside.MoveAside(at));
  CAtomicFileWriter file;
  file.Open(at, &aside);
  file.AppendText("head");
  const uint64_t first = file.AppendSpace(200000);
  const uint64_t second = file.AppendSpace(100000);
  file.AppendText("tail");
  std::string expected = "head" + std::string(300000, '\0') + "tail";
  const auto patch = [&](uint64_t offset, const std::string& bytes) {
    file.PatchBytes(offset, bytes.data(), bytes.size());
    expected.replace(static_cast<size_t>(offset), bytes.size(), bytes);
  };
  patch(first, "S");
  patch(first + 10, std::string(70000, 'p'));
  patch(first + 40, "again");
  patch(second - 3, "across");
  patch(second + 99990, std::string(10, 'e'));
  file.Close();
  EXPECT_EQ(Slurp(at), expected);
}

TEST_F(MapFileTest, AFileLeftUnclosedOrRefusedLeavesTheNameAsItWas) {
  { std::ofstream(Path("prog.lst"), std::ios::binary) << "old listing"; }
  {
    CAtomicFileWriter file;
    file.Open(Path("prog.lst"));
    file.AppendText(std::string(200000, 'x'));  // partly flushed already
  }
  EXPECT_EQ(Slurp(Path("prog.lst")), "old listing");
  EXPECT_EQ(Listing(dir_), std::vector<std::string>{"prog.lst"});

  // A directory at the name: refused at the open, or, when it appears during the
  // writing, at the close; no temporary file stays in either case.
  fs::create_directory(Path("taken.s19"));
  CAtomicFileWriter refused;
  Expect(2, Path("taken.s19"), [&] { refused.Open(Path("taken.s19")); });
  CAtomicFileWriter late;
  late.Open(Path("late.s19"));
  late.AppendText("S9030000FC\r\n");
  fs::create_directory(Path("late.s19"));
  fs::create_directory(Path("late.s19/inside"));
  Expect(210, Path("late.s19"), [&] { late.Close(); });
  EXPECT_FALSE(late.IsOpen());
  EXPECT_EQ(Listing(dir_), (std::vector<std::string>{"late.s19", "prog.lst", "taken.s19"}));
}

TEST_F(MapFileTest, TwoWritersOfOneNameNeverMix) {
  // Two runs on the same source at the same time: the file ends as one run's whole
  // output, never both appended or interleaved.
  CAtomicFileWriter first;
  CAtomicFileWriter second;
  first.Open(Path("prog.s19"));
  second.Open(Path("prog.s19"));
  const std::string one = "S0 first\r\n" + std::string(100000, '1') + "S9 first\r\n";
  const std::string two = "S0 second\r\n" + std::string(100000, '2') + "S9 second\r\n";
  first.AppendText(one);
  second.AppendText(two);
  first.Close();
  EXPECT_TRUE(Slurp(Path("prog.s19")) == one);
  second.Close();
  EXPECT_TRUE(Slurp(Path("prog.s19")) == two);
  EXPECT_EQ(Listing(dir_), std::vector<std::string>{"prog.s19"});
}

// Runs body in a child, so that an open that blocks cannot hang the test program: the
// alarm ends the child, which then counts as a failure.
int InChild(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(30);
    ::_exit(body());
  }
  int wstatus = 0;
  if (::waitpid(pid, &wstatus, 0) != pid) return -1;
  if (WIFSIGNALED(wstatus)) return 128 + WTERMSIG(wstatus);
  return WEXITSTATUS(wstatus);
}

TEST_F(MapFileTest, AnUnwritableDirectoryRefusesTheOpen) {
  // A read-only directory does not stop root, and CI runs as root: the open is then tried
  // by a child that has given root up for the user "nobody", who owns the directory.
  constexpr uid_t kNobody = 65534;
  const bool root = ::geteuid() == 0;
  fs::create_directory(Path("ro"));
  { std::ofstream(Path("ro/prog.lst"), std::ios::binary) << "old listing"; }
  if (root) {
    fs::permissions(dir_, fs::perms::others_exec, fs::perm_options::add);
    ASSERT_EQ(::chown(Path("ro").c_str(), kNobody, kNobody), 0);
  }
  fs::permissions(Path("ro"), fs::perms::owner_read | fs::perms::owner_exec);
  const std::string name = Path("ro/prog.lst");
  const int rc = InChild([&] {
    if (root && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
      return 10;
    }
    if (root && ::geteuid() == 0) return 10;
    try {
      CAtomicFileWriter file;
      file.Open(name);
      return 1;
    } catch (const CKavrellException& e) {
      return e.Number() == 2 && e.Extra() == name && e.IsFatal() ? 0 : 2;
    }
  });
  fs::permissions(Path("ro"), fs::perms::owner_all);
  EXPECT_EQ(rc, 0) << "1: the open went through; 2: another diagnostic; 10: root could not be "
                      "given up";
  EXPECT_EQ(Slurp(name), "old listing");
}

TEST_F(MapFileTest, ReadingTakesOnlyRegularFilesAndNeverWaits) {
  // A FIFO without a writer would block the open for ever; a device is no source. Both
  // are refused at once with the open diagnostic.
  ASSERT_EQ(::mkfifo(Path("pipe.asc").c_str(), 0666), 0);
  for (const std::string& name : {Path("pipe.asc"), std::string("/dev/null"), std::string("/dev/zero")}) {
    const int rc = InChild([&] {
      try {
        CWholeFileReader file;
        file.Open(name);
      } catch (const CKavrellException& e) {
        return e.Number() == 2 && e.Extra() == name ? 0 : 1;
      }
      return 1;
    });
    EXPECT_EQ(rc, 0) << name;
  }
  // Standard input redirected from a file still reads as that file.
  { std::ofstream(Path("in.asc"), std::ios::binary) << "NOP.\r\n"; }
  const int rc = InChild([&] {
    const int fd = ::open(Path("in.asc").c_str(), O_RDONLY);
    if (fd < 0 || ::dup2(fd, STDIN_FILENO) < 0) return 2;
    CWholeFileReader file;
    file.Open("/dev/stdin");
    return file.Contents() == "NOP.\r\n" ? 0 : 1;
  });
  EXPECT_EQ(rc, 0);
}

TEST_F(MapFileTest, SizesPastFourGibibytes) {
  // Writes 4 GiB: only when asked for, as it needs that much free disk.
  if (std::getenv("KAVRELL_LARGE_FILE_TESTS") == nullptr) {
    GTEST_SKIP() << "set KAVRELL_LARGE_FILE_TESTS=1 to write a file of 4 GiB";
  }
  const std::string block(1 << 20, 'L');
  CAtomicFileWriter file;
  file.Open(Path("huge.lst"));
  for (int i = 0; i < 4096; ++i) file.AppendText(block);
  file.AppendText("end\r\n");
  EXPECT_EQ(file.Size(), (uint64_t{4} << 30) + 5);
  file.PatchBytes(file.Size() - 5, "END", 3);
  file.Close();
  EXPECT_EQ(fs::file_size(Path("huge.lst")), (uint64_t{4} << 30) + 5);
  std::ifstream in(Path("huge.lst"), std::ios::binary);
  in.seekg(-5, std::ios::end);
  std::string tail(5, '\0');
  in.read(tail.data(), 5);
  EXPECT_EQ(tail, "END\r\n");
}

TEST_F(MapFileTest, CloseTwiceIsHarmless) {
  CAtomicFileWriter file;
  file.Open(Path("twice.txt"));
  file.AppendText("x\r\n");
  file.Close();
  file.Close();
  EXPECT_EQ(Slurp(Path("twice.txt")), "x\r\n");
}

}  // namespace
