// The one table of word meanings: it explains every reserved word and directive, nothing
// else, and the README's list of them is this table.

#include "lsp/worddocs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "lexer/keywordtable.h"

namespace {

// Checks WordDocs() against the keyword table plus a fixed set of directives, then against the
// README text. The first comparison ignores order; the second is one exact string, so row order
// and spacing count.
TEST(WordDocs, EveryReservedWordAndDirectiveHasItsMeaning) {
  std::set<std::string> expected = {"%TYPE", "%ORG", "%PAGE", "%ENTRY", "%INCLUDE", "%MACRO"};
  for (const std::string_view word : CKeywordTable::Words()) expected.emplace(word);
  std::set<std::string> documented;
  for (const CWordDoc& doc : WordDocs()) {
    // The set comparison below cannot see a duplicate, so a failed insertion reports it here.
    EXPECT_TRUE(documented.emplace(doc.word).second) << doc.word << " twice";
    EXPECT_FALSE(doc.text.empty()) << doc.word;
  }
  EXPECT_EQ(documented, expected);
}

TEST(WordDocs, TheReadmeListsTheTable) {
  std::ifstream in(KAVRELL_SOURCE_DIR "/README.md");
  std::stringstream text;
  text << in.rdbuf();
  const std::string readme = text.str();
  const std::string begin = "<!-- word table: begin -->\n| Word | Meaning |\n|---|---|\n";
  const size_t from = readme.find(begin);
  const size_t to = readme.find("<!-- word table: end -->");
  // An unreadable README gives an empty string; both markers are then missing and the test stops
  // before substr.
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  std::string rows;
  for (const CWordDoc& doc : WordDocs()) {
    std::string meaning;
    for (const char c : doc.text) {
      // A bare pipe would end the Markdown cell: "a|b" is written "a\|b".
      if (c == '|') meaning += '\\';
      meaning += c;
    }
    rows += "| `" + std::string(doc.word) + "` | " + meaning + " |\n";
  }
  EXPECT_EQ(readme.substr(from + begin.size(), to - from - begin.size()), rows);
}

}  // namespace
