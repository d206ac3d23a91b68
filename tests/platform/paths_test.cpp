#include "platform/paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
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

TEST(PathsTest, RemovedCurrentDirectoryLeavesTheNameRelative) {
  // With the working directory gone there is no absolute path to make. Pretending the
  // name lies in the root would point the deletion of old outputs at files there.
  char pattern[] = "/tmp/kavrell-paths-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::filesystem::path previous = std::filesystem::current_path();
  ASSERT_EQ(::chdir(pattern), 0);
  ASSERT_EQ(::rmdir(pattern), 0);
  const std::string names[] = {"prog", "sub/../prog.asc", "./prog.lst"};
  std::string results[std::size(names)];
  for (size_t i = 0; i < std::size(names); ++i) results[i] = FullPath(names[i]);
  const std::string absolute = FullPath("/tmp/x/../y.asc");
  std::filesystem::current_path(previous);
  for (size_t i = 0; i < std::size(names); ++i) EXPECT_EQ(results[i], names[i]);
  EXPECT_EQ(absolute, "/tmp/y.asc");
}

}  // namespace
