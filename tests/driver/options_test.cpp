// The option table is the one description of the command line: the usage text, the README
// and the manual page must name every option it holds, with its value where it takes one,
// and list no option it lacks.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "diagnostics/messages.h"
#include "driver/comlineparser.h"
#include "platform/ascii.h"

namespace {

std::string ReadProjectFile(const std::string& relative) {
  const auto root = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
  std::ifstream in(root / relative, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// "/srecwidth n" or "/nolist": how the usage text and the documents write an option.
std::string Written(const COptionRow& option, bool upper) {
  std::string name(option.name);
  if (!upper) name = ToLowerAscii(name);
  return option.TakesValue() ? name + " n" : name;
}

TEST(OptionTable, UsageTextListsExactlyTheOptionsMarkedForIt) {
  const std::string usage = UsageText();
  size_t listed = 0;
  for (const COptionRow& option : kOptions) {
    const bool found = usage.find("\n" + Written(option, false) + "\t") != std::string::npos;
    EXPECT_EQ(found, option.InUsage()) << option.name;
    if (option.InUsage()) ++listed;
  }
  // Every usage line that starts with '/' is one of those.
  std::istringstream lines(usage);
  size_t optionLines = 0;
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line[0] == '/') ++optionLines;
  }
  EXPECT_EQ(optionLines, listed);
}

TEST(OptionTable, UsageTextIsExact) {
  const std::string expected =
      std::string(75, '-') + "\n" +
      "Syntax is: kavrell filename.ext [<options>]\n"
      "\n"
      "Where <options> may be any combination of:\n"
      "/nolist\t\tinhibits creation of listing file\n"
      "/nosrec\t\tinhibits creation of S-Record file\n"
      "/notables\tinhibits ROM map and symbol table in list file\n"
      "/srecwidth n\tdefines width of S-Record file (n ASCII characters)\n"
      "/srectype n\tdefines type of S-Record created (type Sn)\n"
      "/srecbase n\tdefines base load address of S-Record\n"
      "/pagelength n\tdefines length of listing page (n lines per page)\n"
      "/maxerrors n\tdefines the first n errors to be detected\n"
      "\n"
      "Default file extension is .ASC\n"
      "Listing file has extension .LST\n"
      "Symbol table file has extension .SYM\n"
      "Debugger table file has extension .TAB\n"
      "S-Record file has extension .S19\n";
  EXPECT_EQ(UsageText(), expected);
}

TEST(OptionTable, ReadmeAndManualPageDescribeEveryOption) {
  const std::string readme = ReadProjectFile("README.md");
  const std::string manual = ReadProjectFile("doc/kavrell.1.in");
  ASSERT_FALSE(readme.empty());
  ASSERT_FALSE(manual.empty());
  for (const COptionRow& option : kOptions) {
    EXPECT_NE(readme.find("| `" + Written(option, true) + "` |"), std::string::npos)
        << option.name;
    const std::string entry = option.TakesValue()
                                  ? ".BI " + std::string(option.name) + " \" n\"\n"
                                  : ".B " + std::string(option.name) + "\n";
    EXPECT_NE(manual.find(".TP\n" + entry), std::string::npos) << option.name;
  }
}

}  // namespace
