// Running out of memory at every point of a run. This program replaces the global
// allocation functions: from a chosen allocation on, every allocation fails, as when the
// address space is exhausted and nothing is freed. Each run is made in a child process
// (the countdown is the child's own) and must end the way a run out of memory ends:
// status 3 (1 while the command line is read), "Insufficient system memory" and "Assembly stopped" once each as the last
// console lines, never killed by a signal, and every output file left whole (equal to
// the file of a run with memory enough) or not there at all, with no temporary file.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <new>
#include <regex>
#include <set>
#include <string>

#include "driver/kavrell.h"
#include "platform/console.h"

namespace {

// Allocations still allowed; negative: no limit. Only the child of a run sets it.
std::atomic<long long> g_allocationsLeft{-1};
std::atomic<long long> g_allocationsMade{0};

void* Allocate(std::size_t size) {
  // One allowance taken at a time, whichever thread of the run asks: the outputs are
  // written on threads of their own.
  long long left = g_allocationsLeft.load(std::memory_order_relaxed);
  while (left > 0 &&
         !g_allocationsLeft.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
  }
  if (left == 0) throw std::bad_alloc();
  g_allocationsMade.fetch_add(1, std::memory_order_relaxed);
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;
  int signal = 0;
  std::string console;
  long long allocations = 0;
  std::map<std::string, std::string> files;  // everything the run left beside its inputs
};

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The listing's page headers carry the time of the run.
std::string WithoutClock(const std::string& text) {
  static const std::regex clock("[0-9]+:[0-9][0-9]:[0-9][0-9]");
  return std::regex_replace(text, clock, "<time>");
}

std::string ReadAll(int fd) {
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return out;
}

// Runs `kavrell source` in `dir` in a child whose allocations fail from number `allowed`
// on (counted from the start of the run; negative: never). Files named in `inputs` stay;
// anything else is removed first.
Outcome RunLimited(const fs::path& dir, const std::string& source,
                   const std::set<std::string>& inputs, long long allowed) {
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (inputs.count(entry.path().filename().string()) == 0) fs::remove_all(entry.path());
  }
  const char* argv[] = {"kavrell", source.c_str(), nullptr};
  int console[2];
  int count[2];
  if (::pipe(console) != 0 || ::pipe(count) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(console[0]);
    ::close(count[0]);
    ::dup2(console[1], STDOUT_FILENO);
    if (::chdir(dir.c_str()) != 0) ::_exit(98);
    CStdoutConsole out;
    g_allocationsMade = 0;
    g_allocationsLeft = allowed;
    const int status = RunKavrell(2, argv, out);
    g_allocationsLeft = -1;
    const long long made = g_allocationsMade;
    if (::write(count[1], &made, sizeof made) != sizeof made) ::_exit(99);
    ::_exit(status);
  }
  ::close(console[1]);
  ::close(count[1]);
  Outcome outcome;
  outcome.console = ReadAll(console[0]);
  const std::string made = ReadAll(count[0]);
  if (made.size() == sizeof outcome.allocations) {
    std::copy(made.begin(), made.end(), reinterpret_cast<char*>(&outcome.allocations));
  }
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  if (WIFEXITED(wstatus)) outcome.status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) outcome.signal = WTERMSIG(wstatus);
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (inputs.count(name) == 0) outcome.files[name] = WithoutClock(Slurp(entry.path()));
  }
  return outcome;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

struct SourceCase {
  const char* name;
  const char* directory;  // its .asc and .inc files are copied
  const char* main;
};

// A ctest line names the case, not the bytes of its pointers.
void PrintTo(const SourceCase& c, std::ostream* out) { *out << c.name; }

class AllocationFailure : public testing::TestWithParam<SourceCase> {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kavrell-oom-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    for (const auto& entry : fs::directory_iterator(fs::path(KAVRELL_SOURCE_DIR) / GetParam().directory)) {
      const std::string extension = entry.path().extension().string();
      if (extension != ".asc" && extension != ".inc") continue;
      fs::copy_file(entry.path(), dir_ / entry.path().filename());
      inputs_.insert(entry.path().filename().string());
    }
  }
  void TearDown() override { fs::remove_all(dir_); }

  Outcome Run(long long allowed) { return RunLimited(dir_, GetParam().main, inputs_, allowed); }

  fs::path dir_;
  std::set<std::string> inputs_;
};

TEST_P(AllocationFailure, AtAnyAllocationEndsWithStatusThreeAndWholeFilesOnly) {
  const Outcome full = Run(-1);
  ASSERT_EQ(full.signal, 0);
  ASSERT_TRUE(full.status == 0 || full.status == 5) << full.console;
  ASSERT_GT(full.allocations, 0);
  ASSERT_FALSE(full.files.empty());
  // A run of these sources makes about a thousand allocations: each one fails once.
  for (long long n = 0; n < full.allocations; ++n) {
    const Outcome cut = Run(n);
    SCOPED_TRACE("allocations allowed: " + std::to_string(n) + "\n" + cut.console);
    ASSERT_EQ(cut.signal, 0);
    // While the command line is read the status is 1, and it stays 1; then nothing but
    // the banner can come before the report.
    ASSERT_TRUE(cut.status == 3 || cut.status == 1) << "status " << cut.status;
    const std::string ending = "Insufficient system memory\nAssembly stopped\n";
    ASSERT_GE(cut.console.size(), ending.size());
    EXPECT_EQ(cut.console.substr(cut.console.size() - ending.size()), ending);
    if (cut.status == 1) {
      const std::string banner = full.console.substr(0, full.console.find('\n') + 1);
      EXPECT_TRUE(cut.console == ending || cut.console == banner + ending);
    }
    EXPECT_EQ(Count(cut.console, "Insufficient system memory"), 1u);
    EXPECT_EQ(Count(cut.console, "Assembly stopped"), 1u);
    for (const auto& [name, content] : cut.files) {
      const auto same = full.files.find(name);
      ASSERT_NE(same, full.files.end()) << "a file the full run does not leave: " << name;
      EXPECT_TRUE(content == same->second) << name << " is not the whole file";
    }
  }
  // With memory enough the run is the full one again.
  const Outcome enough = Run(full.allocations);
  EXPECT_EQ(enough.status, full.status);
  EXPECT_EQ(enough.console, full.console);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, AllocationFailure,
    testing::Values(SourceCase{"CleanSource", "examples/pwm", "pwm.asc"},
                    SourceCase{"IncludeWithDefaults", "examples/oneshot", "oneshot.asc"},
                    SourceCase{"MacrosAndIncludeOnVep1", "tests/e2e/cases/out-vep1-256", "prog.asc"},
                    SourceCase{"SourceWithErrors", "tests/e2e/cases/run_errors_write_listing_only",
                               "prog.asc"}),
    [](const testing::TestParamInfo<SourceCase>& info) { return std::string(info.param.name); });

}  // namespace
