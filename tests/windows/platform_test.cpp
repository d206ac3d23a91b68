// The platform layer on Windows, as the assembler uses it: paths with drive letters, UNC
// roots and the system's short names, file identity, the replacing rename, files read and
// written in binary, the command line in UTF-8, the console control handler and the fault
// filter. Run under wine in CI.
//
// Some cases start this program again as a child (see main) to watch from outside what
// only a whole process shows: its exit status and the bytes it writes.

#include <windows.h>

#include <gtest/gtest.h>

// <windows.h> names the system's DeleteFileA/W "DeleteFile"; the platform's is meant here.
#undef DeleteFile

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/arguments.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/interrupt.h"
#include "platform/paths.h"
#include "platform/shortpath.h"
#include "platform/wide_win32.h"


namespace {

// A fresh directory under the system's temporary directory, removed with its files.
class CScratch {
 public:
  CScratch() {
    wchar_t temp[MAX_PATH + 1];
    const DWORD n = ::GetTempPathW(MAX_PATH + 1, temp);
    dir_ = Narrow(std::wstring(temp, n)) + "kavrell-platform-" +
           std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++count_);
    ::CreateDirectoryW(Widen(dir_).c_str(), nullptr);
  }
  ~CScratch() {
    for (const std::string& file : made_) ::DeleteFileW(Widen(file).c_str());
    ::RemoveDirectoryW(Widen(dir_ + "\\sub").c_str());
    ::RemoveDirectoryW(Widen(dir_).c_str());
  }
  const std::string& Dir() const { return dir_; }
  std::string Path(const std::string& name) {
    made_.push_back(dir_ + "\\" + name);
    return made_.back();
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = Path(name);
    const HANDLE file = ::CreateFileW(Widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    if (file != INVALID_HANDLE_VALUE) {
      ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
      ::CloseHandle(file);
    }
    return path;
  }

 private:
  static inline int count_ = 0;
  std::string dir_;
  std::vector<std::string> made_;
};

std::string Read(const std::string& path) {
  std::string content;
  if (!ReadRegularFile(path, UINT32_MAX, content)) return "<unreadable>";
  return content;
}

bool Exists(const std::string& path) {
  return ::GetFileAttributesW(Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string EveryByteValue() {
  std::string bytes;
  for (int round = 0; round < 2; ++round) {
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  }
  // What text mode changes: LF, CR LF, a lone CR, and Ctrl+Z, its end of file.
  bytes += "\n\r\n\r\x1A\n";
  return bytes;
}

struct CChildResult {
  DWORD status = 0;
  std::string output;
};

// This program again, with `arguments` after its name, its standard output collected.
CChildResult RunChild(const std::wstring& arguments) {
  wchar_t self[MAX_PATH + 1];
  ::GetModuleFileNameW(nullptr, self, MAX_PATH + 1);
  std::wstring commandLine = L"\"" + std::wstring(self) + L"\" " + arguments;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  CChildResult result;
  result.status = 0xFFFFFFFF;
  if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return result;
  ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = writeEnd;
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION child{};
  const BOOL started = ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &startup, &child);
  ::CloseHandle(writeEnd);
  if (started) {
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) {
      result.output.append(buffer, got);
    }
    ::WaitForSingleObject(child.hProcess, INFINITE);
    ::GetExitCodeProcess(child.hProcess, &result.status);
    ::CloseHandle(child.hProcess);
    ::CloseHandle(child.hThread);
  }
  ::CloseHandle(readEnd);
  return result;
}

// ---------------------------------------------------------------------------------------
// Paths

struct CFullPathCase {
  const char* label;
  const char* name;
  const char* base;
  const char* expected;
};

class FullPathTest : public ::testing::TestWithParam<CFullPathCase> {};

TEST_P(FullPathTest, IsTheSystemsAbsolutePath) {
  const CFullPathCase& c = GetParam();
  EXPECT_EQ(FullPath(c.name, c.base), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FullPathTest,
    ::testing::Values(
        CFullPathCase{"DriveLetterWithDotDot", "C:\\a\\b\\..\\c.asc", "", "C:\\a\\c.asc"},
        CFullPathCase{"ForwardSlashesAndDotsFolded", "C:/a/./b//d.asc", "", "C:\\a\\b\\d.asc"},
        CFullPathCase{"RelativeAgainstTheBase", "..\\y.asc", "Z:\\tmp\\x", "Z:\\tmp\\y.asc"},
        CFullPathCase{"RelativeWithSlashAgainstTheBase", "sub/p.asc", "C:\\w\\", "C:\\w\\sub\\p.asc"},
        CFullPathCase{"OtherDriveIgnoresTheBase", "D:\\abs.asc", "C:\\w", "D:\\abs.asc"},
        CFullPathCase{"UncRootKeepsServerAndShare", "\\\\server\\share\\a\\..\\b.asc", "",
                      "\\\\server\\share\\b.asc"},
        CFullPathCase{"DotDotStopsAtTheUncRoot", "\\\\server\\share\\..\\..\\b.asc", "",
                      "\\\\server\\share\\b.asc"},
        CFullPathCase{"TrailingSeparatorKept", "sub/", "C:\\w", "C:\\w\\sub\\"}),
    [](const ::testing::TestParamInfo<CFullPathCase>& info) { return std::string(info.param.label); });

TEST(PathsTest, ARelativeNameIsTakenAgainstTheCurrentDirectory) {
  CScratch scratch;
  wchar_t before[MAX_PATH + 1];
  ::GetCurrentDirectoryW(MAX_PATH + 1, before);
  ASSERT_TRUE(::SetCurrentDirectoryW(Widen(scratch.Dir()).c_str()));
  const std::string full = FullPath("prog.asc");
  ::SetCurrentDirectoryW(before);
  EXPECT_EQ(full, scratch.Dir() + "\\prog.asc");
}

TEST(PathsTest, TheLastComponentTakesTheLetterCaseOfTheFile) {
  CScratch scratch;
  scratch.Write("MixedCase.Asc", "NOP.\n");
  EXPECT_EQ(FullPath("mixedcase.ASC", scratch.Dir()), scratch.Dir() + "\\MixedCase.Asc");
  // A name that stands for no file keeps the case it was written in.
  EXPECT_EQ(FullPath("Absent.ASC", scratch.Dir()), scratch.Dir() + "\\Absent.ASC");
}

TEST(PathsTest, NonAsciiNamesReachTheDiskInUtf8) {
  CScratch scratch;
  const std::string name = "\xC3\x9C" "bung-\xCE\xA9.asc";  // "Übung-Ω.asc"
  const std::string path = scratch.Path(name);
  CTemporaryFile file;
  ASSERT_TRUE(file.CreateBeside(path));
  ASSERT_TRUE(file.WriteAt(0, "NOP.\n", 5));
  ASSERT_TRUE(file.CloseOnto(path));
  EXPECT_NE(::GetFileAttributesW((Widen(scratch.Dir()) + L"\\\u00DCbung-\u03A9.asc").c_str()),
            INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(FullPath(name, scratch.Dir()), path);
  EXPECT_EQ(Read(path), "NOP.\n");
}

TEST(PathsTest, ALongNameHasAShortFormThatNamesTheSameFile) {
  CScratch scratch;
  const std::string path = scratch.Write("a long source file name.asc", "NOP.\n");
  const std::string shortPath = ShortPath(path);
  ASSERT_FALSE(shortPath.empty());
  EXPECT_EQ(shortPath.find('/'), std::string::npos) << shortPath;
  const std::string last = shortPath.substr(shortPath.rfind('\\') + 1);
  EXPECT_LE(last.size(), 12u) << shortPath;
  EXPECT_EQ(last.find(' '), std::string::npos) << shortPath;
  EXPECT_NE(last, "a long source file name.asc");
  const auto longId = FileIdentity(path);
  const auto shortId = FileIdentity(shortPath);
  ASSERT_TRUE(longId && shortId);
  EXPECT_EQ(*longId, *shortId);
  // The full path of the short name is the short name: it is an existing file's name.
  EXPECT_TRUE(Exists(FullPath(shortPath)));
}

TEST(PathsTest, AnEightThreeNameIsItsOwnShortFormAndAMissingFileHasNone) {
  CScratch scratch;
  const std::string path = scratch.Write("PROG.ASC", "NOP.\n");
  const std::string shortPath = ShortPath(path);
  EXPECT_EQ(shortPath.substr(shortPath.rfind('\\') + 1), "PROG.ASC");
  EXPECT_EQ(ShortPath(scratch.Dir() + "\\absent.asc"), "");
}

TEST(PathsTest, OneFileUnderSeveralNamesHasOneIdentity) {
  CScratch scratch;
  const std::string path = scratch.Write("lib.inc", "NOP.\n");
  const std::string other = scratch.Write("other.inc", "NOP.\n");
  const std::string link = scratch.Path("hardlink.inc");
  ASSERT_TRUE(::CreateHardLinkW(Widen(link).c_str(), Widen(path).c_str(), nullptr));
  const auto id = FileIdentity(path);
  ASSERT_TRUE(id.has_value());
  // The same file: in other letters, through "..", by its hard link.
  EXPECT_EQ(FileIdentity(scratch.Dir() + "\\LIB.INC"), id);
  EXPECT_EQ(FileIdentity(scratch.Dir() + "\\sub\\..\\lib.inc"), id);
  EXPECT_EQ(FileIdentity(link), id);
  // Another file, and none.
  EXPECT_NE(FileIdentity(other), id);
  EXPECT_FALSE(FileIdentity(scratch.Dir() + "\\absent.inc").has_value());
  // Names that differ only in case are one file here, whatever the identity says.
  EXPECT_TRUE(FileNamesIgnoreCase());
}

TEST(PathsTest, DeleteFileLeavesNoFileBehind) {
  CScratch scratch;
  const std::string path = scratch.Write("prog.s19", "S9");
  EXPECT_TRUE(DeleteFile(path));
  EXPECT_FALSE(Exists(path));
  EXPECT_TRUE(DeleteFile(path));  // none there
  ::CreateDirectoryW(Widen(scratch.Dir() + "\\sub").c_str(), nullptr);
  EXPECT_TRUE(DeleteFile(scratch.Dir() + "\\sub"));  // a directory is no file
}

// ---------------------------------------------------------------------------------------
// Files

TEST(FilesTest, EveryByteValueComesBackAsWritten) {
  CScratch scratch;
  const std::string bytes = EveryByteValue();
  const std::string target = scratch.Path("prog.tab");
  CTemporaryFile file;
  ASSERT_TRUE(file.CreateBeside(target));
  ASSERT_TRUE(file.WriteAt(0, bytes.data(), bytes.size()));
  // A patch of bytes written before, as the debugger table fills in its header last.
  ASSERT_TRUE(file.WriteAt(1, "\n\n", 2));
  ASSERT_TRUE(file.CloseOnto(target));
  std::string expected = bytes;
  expected[1] = '\n';
  expected[2] = '\n';
  EXPECT_EQ(Read(target), expected);
}

TEST(FilesTest, TheTemporaryStandsBesideTheTargetUntilItReplacesIt) {
  CScratch scratch;
  const std::string target = scratch.Write("prog.lst", "the old listing\r\n");
  CTemporaryFile file;
  ASSERT_TRUE(file.CreateBeside(target));
  const std::string temporary = file.Path();
  EXPECT_EQ(temporary.substr(0, temporary.rfind('\\')), scratch.Dir());
  EXPECT_EQ(temporary.substr(temporary.rfind('\\') + 1, 9), ".kavrell-");
  ASSERT_TRUE(file.WriteAt(0, "new\r\n", 5));
  // Replacing an existing file is what a plain rename refuses on Windows.
  ASSERT_TRUE(file.CloseOnto(target));
  EXPECT_EQ(Read(target), "new\r\n");
  EXPECT_FALSE(Exists(temporary));
}

TEST(FilesTest, AnUnfinishedTemporaryLeavesNothing) {
  CScratch scratch;
  const std::string target = scratch.Write("prog.sym", "old");
  std::string temporary;
  {
    CTemporaryFile file;
    ASSERT_TRUE(file.CreateBeside(target));
    temporary = file.Path();
    ASSERT_TRUE(file.WriteAt(0, "new", 3));
  }
  EXPECT_FALSE(Exists(temporary));
  EXPECT_EQ(Read(target), "old");
}

TEST(FilesTest, RenameReplacingPutsTheFileOverAnExistingOne) {
  CScratch scratch;
  const std::string from = scratch.Write("new.s19", "S1 new");
  const std::string to = scratch.Write("prog.s19", "S1 old");
  ASSERT_TRUE(RenameReplacing(from, to));
  EXPECT_EQ(Read(to), "S1 new");
  EXPECT_FALSE(Exists(from));
  // Nothing to move: the target stays as it was.
  EXPECT_FALSE(RenameReplacing(scratch.Dir() + "\\absent.s19", to));
  EXPECT_EQ(Read(to), "S1 new");
}

TEST(FilesTest, OnlyRegularFilesAreRead) {
  CScratch scratch;
  std::string content = "untouched";
  EXPECT_FALSE(ReadRegularFile(scratch.Dir(), UINT32_MAX, content));
  EXPECT_FALSE(ReadRegularFile(scratch.Dir() + "\\absent.asc", UINT32_MAX, content));
  EXPECT_FALSE(ReadRegularFile("NUL", UINT32_MAX, content));  // a device
  const std::string path = scratch.Write("big.asc", "0123456789");
  EXPECT_FALSE(ReadRegularFile(path, 9, content));
  ASSERT_TRUE(ReadRegularFile(path, 10, content));
  EXPECT_EQ(content, "0123456789");
  EXPECT_TRUE(IsDirectoryEntry(scratch.Dir()));
  EXPECT_FALSE(IsDirectoryEntry(path));
}

TEST(FilesTest, AFileBeingReadCannotBeWrittenMeanwhile) {
  CScratch scratch;
  const std::string path = scratch.Write("prog.asc", "NOP.\n");
  // Held open for writing by someone else: the read is refused, not torn.
  const HANDLE writer = ::CreateFileW(Widen(path).c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  std::string content;
  EXPECT_FALSE(ReadRegularFile(path, UINT32_MAX, content));
  ::CloseHandle(writer);
  EXPECT_TRUE(ReadRegularFile(path, UINT32_MAX, content));
}

// ---------------------------------------------------------------------------------------
// The process: command line, standard output, console events, faults

TEST(ProcessTest, ArgumentsArriveInUtf8) {
  const CChildResult child = RunChild(L"--print-arguments \u00DCbung.asc \"two words\" /NOLIST");
  ASSERT_EQ(child.status, 0u);
  EXPECT_EQ(child.output, "\xC3\x9C" "bung.asc|two words|/NOLIST|");
}

TEST(ProcessTest, StandardOutputCarriesLineFeedsUntranslated) {
  const CChildResult child = RunChild(L"--print-lines");
  ASSERT_EQ(child.status, 0u);
  EXPECT_EQ(child.output, "console\r\nlisting\nprintf\nstream\n");
}

struct CFaultCase {
  const char* label;
  const wchar_t* kind;
  const char* text;
};

class FaultTest : public ::testing::TestWithParam<CFaultCase> {};

TEST_P(FaultTest, PrintsItsTextAndEndsWithStatusThree) {
  const CFaultCase& c = GetParam();
  const CChildResult child = RunChild(std::wstring(L"--fault ") + c.kind);
  EXPECT_EQ(child.status, 3u);
  EXPECT_EQ(child.output, c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FaultTest,
    ::testing::Values(CFaultCase{"AccessViolation", L"access", "Insufficient system memory\n"},
                      CFaultCase{"StackOverflow", L"stack", "Insufficient system memory\n"},
                      CFaultCase{"DivisionByZero", L"divide", "Unexpected error\n"}),
    [](const ::testing::TestParamInfo<CFaultCase>& info) { return std::string(info.param.label); });

TEST(ConsoleEventTest, CtrlCOnlyClearsTheRunFlag) {
  // The event is sent to every process of this console; there has to be one (under
  // wine: a terminal).
  ASSERT_NE(::GetConsoleCP(), 0u) << "no console: run this test in a terminal";
  g_kavrellRunFlag = 1;
  const CSavedInterruptHandlers saved = InstallInterruptHandler();
  ASSERT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << ::GetLastError();
  // The system runs the handler on a thread of its own.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (g_kavrellRunFlag != 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(g_kavrellRunFlag, 0);
  RemoveInterruptHandler(saved);
  g_kavrellRunFlag = 1;
}

// ---------------------------------------------------------------------------------------
// What the child does.

int PrintArguments(int argc, char** argv) {
  CArguments arguments(argc, argv);
  std::string text;
  for (int i = 2; i < arguments.Count(); ++i) text += std::string(arguments.Values()[i]) + "|";
  CStdoutConsole().Write(text);
  return 0;
}

int PrintLines() {
  UseBinaryStdio();
  CStdoutConsole().Write("console\r\n");
  CStdoutConsole().Write("listing\n");
  std::printf("printf\n");
  std::fflush(stdout);
  std::fputs("stream\n", stdout);
  std::fflush(stdout);
  return 0;
}

volatile int g_zero = 0;
volatile int g_seven = 7;

// Recurses until the stack is gone; the limit only keeps the compiler from calling the
// recursion endless, as it is far beyond any stack.
int Overflow(int depth) {
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  if (depth > (1 << 30)) return frame[0];
  return Overflow(depth + 1) + frame[0];
}

int Fault(const std::string& kind) {
  CFaultGuard guard;
  if (kind == "access") {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
  } else if (kind == "stack") {
    return Overflow(0);
  } else if (kind == "divide") {
    // Both operands unknown, or the compiler turns 1 / x into comparisons.
    return g_seven / g_zero;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "--print-arguments") return PrintArguments(argc, argv);
  if (argc == 2 && std::string(argv[1]) == "--print-lines") return PrintLines();
  if (argc == 3 && std::string(argv[1]) == "--fault") return Fault(argv[2]);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
