#include "platform/shortpath.h"

#include <gtest/gtest.h>

namespace {

struct NameCase {
  const char* component;
  const char* shortName;
};

// Valid 8.3 names are only upper-cased; every other name gets the first alias an 8.3
// file system would give it.
TEST(ShortPathTest, ComponentAliases) {
  const NameCase cases[] = {
      {"prog.asc", "PROG.ASC"},
      {"PROGRAM1.ASC", "PROGRAM1.ASC"},
      {"Program.Asc", "PROGRAM.ASC"},
      {"noext", "NOEXT"},
      {"lib", "LIB"},
      {"$dir~x", "$DIR~X"},
      {"longprogram.asc", "LONGPR~1.ASC"},
      {"abcdefghi", "ABCDEF~1"},
      {"file.html", "FILE~1.HTM"},
      {"my source.asc", "MYSOUR~1.ASC"},
      {"a b", "AB~1"},
      {".hidden", "HIDDEN~1"},
      {"..x.asc", "X~1.ASC"},
      {"a+b,c;d=e[f]g.txt", "A_B_C_~1.TXT"},
      {"x[1].a", "X_1_~1.A"},
      {"archive.tar.gz", "ARCHIV~1.GZ"},
      {"x.y.z", "XY~1.Z"},
      {"ab.c d", "AB~1.CD"},
      {"abc.", "ABC~1"},
      {"12345678.1234", "123456~1.123"},
      // Characters that POSIX names may hold and 8.3 names cannot: a short name holding
      // one is no valid 8.3 name, and every one of them becomes '_' in the alias.
      {"a>b", "A_B~1"},
      {"a*b?c.t<x", "A_B_C~1.T_X"},
      {"q\"r|s:t\\u", "Q_R_S_~1"},
      {"tab\there", "TAB_HE~1"},
  };
  for (const NameCase& c : cases) {
    const std::string alias = ShortName(c.component);
    EXPECT_EQ(alias, c.shortName) << c.component;
    EXPECT_LE(alias.size(), 12u) << c.component;
  }
}

TEST(ShortPathTest, WholePaths) {
  const NameCase cases[] = {
      {"/home/user/My Project/main source.asc", "/HOME/USER/MYPROJ~1/MAINSO~1.ASC"},
      {"/work/src/prog.asc", "/WORK/SRC/PROG.ASC"},
      {"rel/a.asc", "REL/A.ASC"},
      {"/", "/"},
      {"", ""},
  };
  for (const NameCase& c : cases) EXPECT_EQ(ShortPath(c.component), c.shortName) << c.component;
}

}  // namespace
