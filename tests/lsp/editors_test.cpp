// The editor files against the language they describe: the TextMate grammar and the Vim
// syntax file name every reserved word, and the VS Code problem matcher reads every
// diagnostic line of the command line's real console.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>

#include "lexer/keywordtable.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened comes back as an empty string. The JSON parses below then throw,
// while the Vim check reports every word as missing.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

const fs::path kEditors = fs::path(KAVRELL_SOURCE_DIR) / "editors";

TEST(EditorFiles, GrammarAndSyntaxFileNameEveryReservedWord) {
  const auto grammar = nlohmann::json::parse(
      ReadFile(kEditors / "textmate/kavrell.tmLanguage.json"));
  // Each match is wrapped in bars, so its first and last words are delimited like the inner ones:
  // A|B becomes |A|B|.
  std::string alternatives;
  for (const auto& pattern : grammar["repository"]["keywords"]["patterns"]) {
    alternatives += "|" + pattern["match"].get<std::string>() + "|";
  }
  const std::string vim = ReadFile(kEditors / "vim/syntax/kavrell.vim");
  for (const std::string_view word : CKeywordTable::Words()) {
    const std::string w(word);
    // A word at either edge of a parenthesised group has a bar on one side only, hence the two
    // extra forms.
    const bool inGrammar = alternatives.find("|" + w + "|") != std::string::npos ||
                           alternatives.find("(" + w + "|") != std::string::npos ||
                           alternatives.find("|" + w + ")") != std::string::npos;
    EXPECT_TRUE(inGrammar) << w << " is missing from the TextMate grammar";
    // A keyword list entry stands between blanks; M/TSR has a match of its own.
    bool inVim = w.find('/') != std::string::npos && vim.find(w) != std::string::npos;
    // A hit inside a longer word does not end the search: for GOTO in " GOTOX GOTO " the first hit
    // is followed by X, so the loop moves on to the second.
    for (size_t at = vim.find(" " + w); at != std::string::npos && !inVim;
         at = vim.find(" " + w, at + 1)) {
      // The hit begins at the blank, so the extra 1 steps over it to the character behind the
      // word.
      const size_t after = at + 1 + w.size();
      inVim = after < vim.size() && (vim[after] == ' ' || vim[after] == '\n');
    }
    EXPECT_TRUE(inVim) << w << " is missing from the Vim syntax file";
  }
}

TEST(EditorFiles, ProblemMatcherReadsTheConsole) {
  const auto package = nlohmann::json::parse(ReadFile(kEditors / "vscode/package.json"));
  const auto& pattern = package["contributes"]["problemMatchers"][0]["pattern"];
  const std::regex matcher(pattern["regexp"].get<std::string>());

  std::string dirName = (fs::temp_directory_path() / "kavrell_editors_XXXXXX").string();
  // mkdtemp replaces the X characters in place, so the path may be copied into dir only after this
  // call.
  ASSERT_NE(mkdtemp(dirName.data()), nullptr);
  const fs::path dir = dirName;
  // An error with a detail after its text, one without, and a warning without a line.
  std::ofstream(dir / "prog.asc") << "%TYPE VEP2, 512.\n  @NO_SUCH.\n  GOTO NOWHERE.\n";
  const std::string command = "cd '" + dir.string() + "' && '" KAVRELL_BIN "' prog > console.txt";
  // Only a failure to launch counts here; a non-zero exit status is accepted, since the program
  // holds errors on purpose.
  ASSERT_NE(std::system(command.c_str()), -1);
  std::istringstream console(ReadFile(dir / "console.txt"));
  struct Expected {
    const char* severity;
    const char* code;
    const char* line;
  };
  // The entries stand in the order in which the console prints them.
  const std::vector<Expected> expected = {
      {"ERROR", "104", "2"}, {"WARNING", "504", ""}, {"ERROR", "47", "3"}};
  size_t seen = 0;
  for (std::string text; std::getline(console, text);) {
    if (text.rfind("ERROR", 0) != 0 && text.rfind("WARNING", 0) != 0) continue;
    SCOPED_TRACE(text);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(text, m, matcher));
    // Keeps the indexing below within bounds when the console prints more diagnostics than
    // expected.
    ASSERT_LT(seen, expected.size());
    // The group numbers come from the package itself, so reordering groups in the regexp needs
    // matching numbers there.
    EXPECT_EQ(m[pattern["severity"].get<int>()], expected[seen].severity);
    EXPECT_EQ(m[pattern["code"].get<int>()], expected[seen].code);
    EXPECT_EQ(m[pattern["file"].get<int>()], (dir / "prog.asc").string());
    // A group that took no part in the match compares as empty text, which suits the warning
    // without a line.
    EXPECT_EQ(m[pattern["line"].get<int>()], expected[seen].line);
    EXPECT_FALSE(m[pattern["message"].get<int>()].str().empty());
    ++seen;
  }
  // Without this count, an empty console would pass, as the loop would check nothing.
  EXPECT_EQ(seen, expected.size());
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

}  // namespace
