// Coverage-guided fuzzing of the command line: the input is the argument list, one
// argument a line, after the program name. Each run is a whole run of the assembler in
// this process, in a private working directory made below the current one, which holds
// a few sources: prog.asc (the PWM example), err.asc (a source with errors), oneshot.asc
// with the evtlib.inc it includes. The run must end with a status of the command line
// (0, 1, 2, 3 or 5) and leave no temporary file behind.
//
// The run deletes and writes the outputs of the name it is given, so a name must not
// reach outside the working directory: an input with an argument that holds a '/' after
// its first character (an absolute or relative path), or that begins with '.' (".", "..",
// hidden names), is not run. Options begin with '/' and hold no second one.

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "driver/kavrell.h"
#include "platform/console.h"

namespace {

class CNullConsole final : public CConsole {
 public:
  void Write(std::string_view) override {}
};

bool Copy(const std::string& from, const std::string& to) {
  std::ifstream in(std::string(KAVRELL_SOURCE_DIR) + "/" + from, std::ios::binary);
  std::ofstream out(to, std::ios::binary);
  out << in.rdbuf();
  return in.good() && out.good();
}

// A directory of its own, two levels below a new one in the current directory (a name
// that slipped through would still land inside it), made the working directory once for
// the whole session.
bool EnterWorkingDirectory() {
  char pattern[] = "kavrell-cmdline-fuzz-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return false;
  const std::string work = std::string(pattern) + "/a/b";
  if (::mkdir((std::string(pattern) + "/a").c_str(), 0700) != 0 ||
      ::mkdir(work.c_str(), 0700) != 0 || ::chdir(work.c_str()) != 0) {
    return false;
  }
  return Copy("examples/pwm/pwm.asc", "prog.asc") &&
         Copy("tests/e2e/cases/run_errors_write_listing_only/prog.asc", "err.asc") &&
         Copy("examples/oneshot/oneshot.asc", "oneshot.asc") &&
         Copy("examples/oneshot/evtlib.inc", "evtlib.inc");
}

bool LeftTemporaryFile() {
  DIR* dir = ::opendir(".");
  if (dir == nullptr) return false;
  bool found = false;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::string_view(entry->d_name).rfind(".kavrell-", 0) == 0) found = true;
  }
  ::closedir(dir);
  return found;
}

// The session moves to its own directory before libFuzzer reads its arguments: relative
// corpus directories become absolute, and crashes are written where the session began.
void MakeArgumentsAbsolute(int* argc, char*** argv) {
  char here[4096];
  if (::getcwd(here, sizeof here) == nullptr) return;
  // They must outlive the session: libFuzzer keeps the pointers.
  static std::vector<std::string> storage;
  static std::vector<char*> pointers;
  std::vector<std::string>* arguments = &storage;
  bool prefix = false;
  for (int i = 0; i < *argc; ++i) {
    std::string a = (*argv)[i];
    if (i > 0 && !a.empty() && a[0] != '-' && a[0] != '/') a = std::string(here) + "/" + a;
    for (const char* flag : {"-dict=", "-artifact_prefix=", "-exact_artifact_path="}) {
      const size_t n = std::strlen(flag);
      if (a.rfind(flag, 0) == 0 && a.size() > n && a[n] != '/') {
        a = std::string(flag) + here + "/" + a.substr(n);
      }
    }
    if (a.rfind("-artifact_prefix=", 0) == 0) prefix = true;
    arguments->push_back(a);
  }
  if (!prefix) arguments->push_back("-artifact_prefix=" + std::string(here) + "/");
  for (std::string& a : storage) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  *argc = static_cast<int>(storage.size());
  *argv = pointers.data();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  MakeArgumentsAbsolute(argc, argv);
  if (!EnterWorkingDirectory()) {
    std::fprintf(stderr, "cannot make the working directory\n");
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> arguments{"kavrell"};
  std::string current;
  for (size_t i = 0; i < size; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == '\n') {
      arguments.push_back(current);
      current.clear();
    } else if (c == '\0') {
      return -1;  // no argument holds a NUL
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) arguments.push_back(current);
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    if (a.find('/', 1) != std::string::npos || (!a.empty() && a[0] == '.')) return -1;
  }
  std::vector<const char*> argv;
  for (const std::string& a : arguments) argv.push_back(a.c_str());
  argv.push_back(nullptr);

  CNullConsole console;
  const int status = RunKavrell(static_cast<int>(arguments.size()), argv.data(), console);
  if (status != 0 && status != 1 && status != 2 && status != 3 && status != 5) {
    std::fprintf(stderr, "exit status %d\n", status);
    std::abort();
  }
  if (LeftTemporaryFile()) {
    std::fprintf(stderr, "a temporary output file was left behind\n");
    std::abort();
  }
  return 0;
}
