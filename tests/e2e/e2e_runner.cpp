// Runs the real kavrell binary on one case directory and compares what it did with the
// goldens of the case: console text, exit status, the bytes of every output file, and
// the files that must not exist. See README.md beside this file for the layout of a case.
//
//   e2e_runner [--wine WINE [--against POSIX-KAVRELL]] <kavrell binary> [<argument>...]
//              <case directory> <case name>
//
// The arguments before the case directory are the command that runs kavrell: the binary
// alone, or an interpreter with its arguments (node build/wasm/src/kavrell.js).
//
// With KAVRELL_E2E_BLESS=1 in the environment the actual results are written into the
// case's expected/ directory instead of being compared.
//
// With --wine the binary is a Windows program, run by WINE against the same goldens. The
// work directory is then named as Windows names it (drive Z: is the root of the file
// system, '\\' separates), in the arguments and wherever the program prints or writes a
// path; the runner turns those names back into the POSIX ones before it compares. The
// debugger table's file table holds each source's short path, which the system makes
// (its aliases are its own); the runner asks the system for the short form of the work
// directory (winepath -s, through GetShortPathNameW) and expects exactly that.
//
// With --against as well, the goldens are not the case's own: the POSIX build named
// runs the case first, in the same work directory, and what it printed and wrote is
// what the Windows program must print and write.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kWorkRoot = "/tmp/kavrell-e2e";
// The Windows runs have a root of their own, so that both may run at once.
const std::string kWineWorkRoot = "/tmp/kavrell-e2e-wine";
// Where the listing's page header has its date and time line, this stands instead, so
// that goldens do not depend on the day they were made.
const std::string kBannerMark = "$             KAVRELL ";
const std::string kMaskedDate = "$             <date>";

// Nullopt means the file could not be opened, while an empty file gives an empty string; main
// relies on this to tell a missing golden from an empty one. Binary mode keeps CR LF pairs as they
// are.
std::optional<std::string> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Missing parent directories are created first, so a golden for an output in a subdirectory can be
// written directly.
bool WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  return static_cast<bool>(out);
}

// Splits on line feeds; a final line feed ends the last line and opens no new one.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // Empty lines in the middle are kept: "a\n\nb\n" gives "a", "" and "b", while an empty text
  // gives no lines at all. A CR before the line feed stays in the line.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  // An empty search text is found at every position, so without this return the loop below would
  // never end.
  if (from.empty()) return text;
  size_t at = 0;
  while ((at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), to);
    // The search goes on behind the inserted text, so a replacement that itself contains the
    // searched text is not replaced again and the loop ends.
    at += to.size();
  }
  return text;
}

// The work directory becomes $DIR, and each page header's date line is masked.
std::string NormaliseListing(const std::string& text, const std::string& workDir) {
  std::string in = ReplaceAll(text, workDir, "$DIR");
  std::string out;
  out.reserve(in.size());
  size_t start = 0;
  bool maskNext = false;
  // Lines are copied one by one with their own endings, and a last line without a line feed gets
  // none, so a difference there survives the masking.
  while (start < in.size()) {
    size_t end = in.find('\n', start);
    const bool hasEnd = end != std::string::npos;
    if (!hasEnd) end = in.size();
    std::string line = in.substr(start, end - start);
    if (maskNext) {
      // The CR of the masked line is kept, so a listing with CR LF endings still differs from one
      // with bare line feeds.
      const bool cr = !line.empty() && line.back() == '\r';
      line = kMaskedDate + (cr ? "\r" : "");
      maskNext = false;
    } else if (line.find(kBannerMark) != std::string::npos) {
      // The line after a banner is masked whatever it contains, and is not itself searched for a
      // banner.
      maskNext = true;
    }
    out += line;
    if (hasEnd) out += '\n';
    start = end + 1;
  }
  return out;
}

bool IsListing(const fs::path& path) { return path.extension() == ".lst"; }
bool IsDebuggerTable(const fs::path& path) { return path.extension() == ".tab"; }

// How Windows under wine names a POSIX path: drive Z: is the root, '\\' separates.
std::string WindowsName(const std::string& posixPath) {
  std::string name = "Z:" + posixPath;
  for (char& c : name) {
    if (c == '/') c = '\\';
  }
  return name;
}

// The Windows name of the work directory back to its POSIX name, with the separators of
// the path that follows it, which ends at a blank, a comma, a quote or the line end.
std::string PosixRendering(const std::string& text, const std::string& windowsWork,
                           const std::string& posixWork) {
  std::string out;
  size_t at = 0;
  for (;;) {
    const size_t found = text.find(windowsWork, at);
    if (found == std::string::npos) break;
    out.append(text, at, found - at);
    out += posixWork;
    size_t end = found + windowsWork.size();
    while (end < text.size() && std::string_view(" ,'\"\r\n\t").find(text[end]) == std::string_view::npos) {
      out.push_back(text[end] == '\\' ? '/' : text[end]);
      ++end;
    }
    at = end;
  }
  out.append(text, at, std::string::npos);
  return out;
}

// The debugger table's file table as the Windows program writes it for the same sources:
// each directory field "/TMP/KAVREL~1/<case alias>/<rest>" of the golden (the POSIX
// stand-in's short form of the work directory) becomes the system's short form of the
// work directory followed by <rest> with '\\', in upper case, filled with blanks. The
// layout: a 41-byte header whose bytes 0-1 count the 14-byte word records and bytes 2-3
// the 92-byte file records (12 bytes of name, 80 of directory).
std::optional<std::string> TableForWindows(std::string table, const std::string& shortWork,
                                           std::string& problem) {
  constexpr size_t kHeader = 41, kWordRecord = 14, kFileRecord = 92, kName = 12, kDir = 80;
  if (table.empty()) return table;  // a stale file of the setup, left untouched
  if (table.size() < kHeader) {
    problem = "golden too short for a debugger table";
    return std::nullopt;
  }
  auto word = [&](size_t at) {
    return static_cast<size_t>(static_cast<unsigned char>(table[at])) |
           static_cast<size_t>(static_cast<unsigned char>(table[at + 1])) << 8;
  };
  const size_t files = kHeader + word(0) * kWordRecord;
  if (files + word(2) * kFileRecord > table.size()) {
    problem = "golden file table runs past its end";
    return std::nullopt;
  }
  for (size_t i = 0; i < word(2); ++i) {
    const size_t dirAt = files + i * kFileRecord + kName;
    std::string dir = table.substr(dirAt, kDir);
    dir.erase(dir.find_last_not_of(' ') + 1);
    if (dir.empty()) continue;  // a path without a short form
    const std::string stem = "/TMP/KAVREL~1/";
    const size_t caseEnd = dir.find('/', stem.size());
    if (dir.rfind(stem, 0) != 0 || caseEnd == std::string::npos) {
      problem = "golden directory field outside the work directory: " + dir;
      return std::nullopt;
    }
    std::string windows = shortWork;
    for (char c : dir.substr(caseEnd + 1)) windows.push_back(c == '/' ? '\\' : c);
    for (char& c : windows) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (windows.size() > kDir) {
      problem = "the work directory's short form is too long for the field: " + windows;
      return std::nullopt;
    }
    windows.resize(kDir, ' ');
    table.replace(dirAt, kDir, windows);
  }
  return table;
}

// Makes control and non-ASCII bytes visible in a report, for example 0x0C as \x0C. The loop
// variable is unsigned so that bytes from 0x80 up compare as large values and print as two hex
// digits.
std::string Printable(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c >= 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

// A readable account of the first difference, or empty when equal.
std::string DescribeTextDifference(const std::string& expected, const std::string& actual) {
  if (expected == actual) return {};
  const auto e = SplitLines(expected);
  const auto a = SplitLines(actual);
  size_t i = 0;
  while (i < e.size() && i < a.size() && e[i] == a[i]) ++i;
  std::ostringstream out;
  out << "  first difference at line " << (i + 1) << "\n";
  out << "    expected: " << (i < e.size() ? "\"" + Printable(e[i]) + "\"" : "<end>") << "\n";
  out << "    actual:   " << (i < a.size() ? "\"" + Printable(a[i]) + "\"" : "<end>") << "\n";
  // The texts are unequal, yet all their lines match, as with "a\n" and "a": SplitLines gives the
  // same single line for both, so only the final line feed can differ.
  if (i >= e.size() && i >= a.size()) {
    out << "    (the texts differ only in the line end of the last line)\n";
  }
  return out.str();
}

// Empty when equal, like the text version. If one file is a prefix of the other, the offset is the
// shorter size: "AB" against "ABC" reports offset 2, <end> and 43.
std::string DescribeByteDifference(const std::string& expected, const std::string& actual) {
  if (expected == actual) return {};
  size_t i = 0;
  while (i < expected.size() && i < actual.size() && expected[i] == actual[i]) ++i;
  std::ostringstream out;
  out << "  first difference at byte offset " << i << " (expected size " << expected.size()
      << ", actual size " << actual.size() << ")\n";
  auto byteAt = [](const std::string& s, size_t k) {
    if (k >= s.size()) return std::string("<end>");
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned char>(s[k]));
    return std::string(buf);
  };
  out << "    expected: " << byteAt(expected, i) << "\n";
  out << "    actual:   " << byteAt(actual, i) << "\n";
  return out.str();
}

// The status stays -1 unless the child exits normally. When failure is not empty, main reports it
// and compares nothing.
struct RunResult {
  std::string stdoutText;
  int status = -1;
  std::string failure;  // why the run itself failed
};

// Runs `command` (a program and the first arguments, looked up on the PATH when it names
// no directory) with `args` after it, in `workDir`.
RunResult RunProgram(const std::vector<std::string>& command,
                     const std::vector<std::string>& args, const fs::path& workDir) {
  const std::string& program = command.front();
  RunResult result;
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) {
    result.failure = std::string("pipe: ") + std::strerror(errno);
    return result;
  }
  std::vector<std::string> argvStore = command;
  argvStore.insert(argvStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argvStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid < 0) {
    result.failure = std::string("fork: ") + std::strerror(errno);
    return result;
  }
  if (pid == 0) {
    ::close(pipeFds[0]);
    ::dup2(pipeFds[1], STDOUT_FILENO);
    ::close(pipeFds[1]);
    const int devNull = ::open("/dev/null", O_RDONLY);
    if (devNull >= 0) ::dup2(devNull, STDIN_FILENO);
    if (::chdir(workDir.c_str()) != 0) ::_exit(126);
    ::execvp(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.stdoutText.append(buf, static_cast<size_t>(n));
  }
  ::close(pipeFds[0]);
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0) {
    if (errno != EINTR) {
      result.failure = std::string("waitpid: ") + std::strerror(errno);
      return result;
    }
  }
  if (WIFEXITED(wstatus)) {
    result.status = WEXITSTATUS(wstatus);
    if (result.status == 127) result.failure = "could not start " + program;
  } else if (WIFSIGNALED(wstatus)) {
    result.failure = "killed by signal " + std::to_string(WTERMSIG(wstatus));
  }
  return result;
}

// Files below dir, as paths relative to it.
std::set<fs::path> ListFiles(const fs::path& dir) {
  std::set<fs::path> files;
  // A case that has no expected/ directory yet gives an empty set, which lets a first blessing go
  // through.
  if (!fs::is_directory(dir)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    // Relative paths let sets taken from the work directory and from expected/ be compared with
    // each other. Directories themselves are not listed.
    if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), dir));
  }
  return files;
}

// Only names directly in expected/ match; a golden such as sub/status is compared as an ordinary
// output.
bool IsControlFile(const fs::path& relative) {
  return relative == "stdout" || relative == "status" || relative == "absent";
}

std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  const size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

int Fail(const std::string& caseName, const std::string& message) {
  std::cerr << "e2e " << caseName << ": " << message << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string wine;
  std::string against;
  while (argc >= 4 && (std::string(argv[1]) == "--wine" || std::string(argv[1]) == "--against")) {
    (std::string(argv[1]) == "--wine" ? wine : against) = argv[2];
    argv += 2;
    argc -= 2;
  }
  if (argc < 4 || (!against.empty() && wine.empty())) {
    std::cerr << "usage: e2e_runner [--wine WINE [--against POSIX-KAVRELL]] <kavrell> "
                 "[<argument>...] <case directory> <case name>\n";
    return 2;
  }
  const bool windows = !wine.empty();
  // The run starts in the work directory, so a path in the command is made absolute first;
  // a bare name is looked up on the PATH. A Windows program is named as Windows names it,
  // after the WINE that runs it.
  std::vector<std::string> command;
  if (windows) command.push_back(wine);
  for (int i = 1; i < argc - 2; ++i) {
    const std::string word = argv[i];
    if (word.find('/') == std::string::npos) {
      command.push_back(word);
    } else {
      const std::string path = fs::absolute(word).string();
      command.push_back(windows ? WindowsName(path) : path);
    }
  }
  const fs::path caseDir = fs::absolute(argv[argc - 2]);
  const std::string caseName = argv[argc - 1];
  // Against a POSIX build, that build's results of the same case are the goldens.
  const fs::path expectedDir = against.empty()
                                   ? caseDir / "expected"
                                   : fs::path(kWineWorkRoot) / (caseName + ".posix-results");
  const fs::path workDir = fs::path(windows ? kWineWorkRoot : kWorkRoot) / caseName;
  const std::string workText = workDir.string();
  // The work directory as the program names it.
  const std::string programWork = windows ? WindowsName(workText) : workText;
  const char* blessEnv = std::getenv("KAVRELL_E2E_BLESS");
  const bool bless = blessEnv != nullptr && std::string(blessEnv) == "1";
  if (bless && windows) return Fail(caseName, "goldens are blessed from the POSIX build only");

  // A fresh work directory holding a copy of the inputs; an empty text when it is ready.
  std::set<fs::path> inputs;
  auto prepare = [&]() -> std::string {
    std::error_code ec;
    fs::remove_all(workDir, ec);
    fs::create_directories(workDir);
    for (const auto& entry : fs::directory_iterator(caseDir)) {
      const fs::path name = entry.path().filename();
      if (name == "args" || name == "setup" || name == "expected") continue;
      fs::copy(entry.path(), workDir / name, fs::copy_options::recursive);
    }
    inputs = ListFiles(workDir);
    if (auto setup = ReadFile(caseDir / "setup")) {
      for (const std::string& raw : SplitLines(*setup)) {
        const std::string line = Trim(raw);
        if (line.empty()) continue;
        if (line.rfind("touch ", 0) != 0) {
          return "setup: only \"touch NAME\" lines are allowed: " + line;
        }
        const fs::path target = workDir / Trim(line.substr(6));
        fs::create_directories(target.parent_path());
        std::ofstream touch(target, std::ios::binary | std::ios::app);
        if (!touch) return "setup: cannot create " + target.string();
      }
    }
    return {};
  };
  // The arguments, with the work directory named as `work`.
  auto arguments = [&](const std::string& work) -> std::optional<std::vector<std::string>> {
    const auto argsText = ReadFile(caseDir / "args");
    if (!argsText) return std::nullopt;
    std::vector<std::string> args;
    for (std::string line : SplitLines(*argsText)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      args.push_back(ReplaceAll(line, "$DIR", work));
    }
    return args;
  };
  // Everything the run left that was not copied in: its outputs, and stale files of the
  // setup that it did not delete.
  auto producedFiles = [&]() {
    std::set<fs::path> produced;
    for (const fs::path& file : ListFiles(workDir)) {
      if (!inputs.count(file)) produced.insert(file);
    }
    return produced;
  };
  // Writes a run's results as goldens: console text, status and every file it left.
  auto writeGoldens = [&](const fs::path& dir, const RunResult& run) {
    for (const fs::path& old : ListFiles(dir)) {
      if (old != "absent") fs::remove(dir / old);
    }
    WriteFile(dir / "stdout", ReplaceAll(run.stdoutText, workText, "$DIR"));
    WriteFile(dir / "status", std::to_string(run.status) + "\n");
    for (const fs::path& file : producedFiles()) {
      std::string bytes = *ReadFile(workDir / file);
      if (IsListing(file)) bytes = ReplaceAll(bytes, workText, "$DIR");
      WriteFile(dir / file, bytes);
    }
  };

  if (!against.empty()) {
    if (const std::string problem = prepare(); !problem.empty()) return Fail(caseName, problem);
    const auto args = arguments(workText);
    if (!args) return Fail(caseName, "the case has no args file");
    const RunResult posixRun = RunProgram({fs::absolute(against).string()}, *args, workDir);
    if (!posixRun.failure.empty()) return Fail(caseName, "POSIX build: " + posixRun.failure);
    std::error_code ec;
    fs::remove_all(expectedDir, ec);
    writeGoldens(expectedDir, posixRun);
    if (auto absent = ReadFile(caseDir / "expected" / "absent")) {
      WriteFile(expectedDir / "absent", *absent);
    }
  }

  if (const std::string problem = prepare(); !problem.empty()) return Fail(caseName, problem);
  const auto args = arguments(programWork);
  if (!args) return Fail(caseName, "the case has no args file");
  const RunResult run = RunProgram(command, *args, workDir);
  if (!run.failure.empty()) {
    std::cerr << run.stdoutText;
    return Fail(caseName, run.failure);
  }
  // What the Windows program prints and lists names the work directory its own way.
  auto posix = [&](const std::string& text) {
    return windows ? PosixRendering(text, programWork, workText) : text;
  };
  const std::string actualStdout = ReplaceAll(posix(run.stdoutText), workText, "$DIR");

  const std::set<fs::path> produced = producedFiles();

  if (bless) {
    writeGoldens(expectedDir, run);
    std::cout << "e2e " << caseName << ": blessed; check expected/ by hand\n";
    return 0;
  }

  std::ostringstream failures;
  const auto expectedStdout = ReadFile(expectedDir / "stdout");
  if (!expectedStdout) {
    failures << "expected/stdout is missing\n";
  } else if (auto diff = DescribeTextDifference(*expectedStdout, actualStdout); !diff.empty()) {
    failures << "console text differs\n" << diff;
  }

  const auto expectedStatus = ReadFile(expectedDir / "status");
  if (!expectedStatus) {
    failures << "expected/status is missing\n";
  } else if (Trim(*expectedStatus) != std::to_string(run.status)) {
    failures << "exit status: expected " << Trim(*expectedStatus) << ", actual " << run.status
             << "\n";
  }

  for (const fs::path& file : ListFiles(expectedDir)) {
    if (IsControlFile(file)) continue;
    const auto actual = ReadFile(workDir / file);
    if (!actual) {
      failures << file.string() << ": expected, but the run did not leave it\n";
      continue;
    }
    std::string expected = *ReadFile(expectedDir / file);
    if (windows && IsDebuggerTable(file)) {
      // The system's short form of the work directory, once per case that needs it.
      static std::optional<std::string> shortWork;
      if (!shortWork) {
        const RunResult probe = RunProgram({wine, "winepath"}, {"-s", programWork + "\\"}, workDir);
        shortWork = Trim(probe.stdoutText);
        if (!probe.failure.empty() || probe.status != 0 || shortWork->empty()) {
          failures << "winepath -s " << programWork << " failed: " << probe.failure << "\n";
          continue;
        }
      }
      std::string problem;
      const auto rewritten = TableForWindows(expected, *shortWork, problem);
      if (!rewritten) {
        failures << file.string() << ": " << problem << "\n";
        continue;
      }
      expected = *rewritten;
    }
    const std::string diff =
        IsListing(file) ? DescribeTextDifference(NormaliseListing(expected, workText),
                                                 NormaliseListing(posix(*actual), workText))
                        : DescribeByteDifference(expected, *actual);
    if (!diff.empty()) failures << file.string() << " differs\n" << diff;
  }

  for (const fs::path& file : produced) {
    if (!fs::exists(expectedDir / file)) {
      failures << file.string() << ": left by the run but has no golden in expected/\n";
    }
  }

  if (auto absent = ReadFile(expectedDir / "absent")) {
    for (const std::string& raw : SplitLines(*absent)) {
      const std::string name = Trim(raw);
      if (name.empty()) continue;
      if (fs::exists(workDir / name)) failures << name << ": must not exist after the run\n";
    }
  }

  const std::string report = failures.str();
  if (!report.empty()) {
    std::cerr << "--- console text of the run ---\n" << run.stdoutText << "---\n";
    return Fail(caseName, "\n" + report);
  }
  return 0;
}
