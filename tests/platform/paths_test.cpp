#include "platform/paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace {

std::string Cwd() {
  char buf[4096];
  return ::getcwd(buf, sizeof buf) != nullptr ? std::string(buf) : std::string();
}

struct PathCase {
  std::string name;
  std::string expected;  // "$CWD" stands for the current directory
};

TEST(PathsTest, FullPathFromTheCurrentDirectory) {
  const PathCase cases[] = {
      {"prog.asc", "$CWD/prog.asc"},
      {"", "$CWD"},
      {"./sub/../prog", "$CWD/prog"},
      {"a//b/./c", "$CWD/a/b/c"},
      {"/tmp/x/../y.asc", "/tmp/y.asc"},
      {"/", "/"},
      {"//", "/"},
      {"Mixed/Case.ASC", "$CWD/Mixed/Case.ASC"},
      // A name that ends in a separator names something inside that directory: the
      // output names are made by appending ".lst" and the like, which must stay inside.
      {"sub/", "$CWD/sub/"},
      {"/tmp/sub/", "/tmp/sub/"},
      {"sub//", "$CWD/sub/"},
      {"sub/x/../", "$CWD/sub/"},
  };
  const std::string cwd = Cwd();
  ASSERT_FALSE(cwd.empty());
  for (const auto& c : cases) {
    std::string expected = c.expected;
    if (expected.rfind("$CWD", 0) == 0) expected = (cwd == "/" ? "" : cwd) + expected.substr(4);
    if (expected.empty()) expected = "/";
    EXPECT_EQ(FullPath(c.name), expected) << '"' << c.name << '"';
  }
}

}  // namespace
