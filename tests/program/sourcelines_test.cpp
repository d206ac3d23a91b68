#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "program/programlist.h"

namespace {

// The lines of a text as the scanner finds them: CR LF, CR and LF each end one.
std::vector<CProgramList::CSourceLine> SplitLines(std::string_view text) {
  std::vector<CProgramList::CSourceLine> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = std::min(text.find_first_of("\r\n", at), text.size());
    const std::string_view line = text.substr(at, end - at);
    const bool tabs = line.find('\t') != std::string_view::npos;
    lines.push_back({line, ExpandedLength(line), tabs});
    at = end;
    if (at < text.size()) at += text.compare(at, 2, "\r\n") == 0 ? 2 : 1;
  }
  return lines;
}

// Each line as the listing's walk and a record made on request see it.
std::vector<std::string> Facts(const CProgramList& list) {
  std::vector<std::string> out;
  list.ForEachLine([&](CListPosition pos, const CProgramList::CLineFacts& facts) {
    const CLineRecord record = list.GetAt(pos);
    out.push_back(std::to_string(facts.fileIndex) + "/" + std::to_string(facts.lineNumber) + "/" +
           std::to_string(facts.includeLevel) + "/" + std::to_string(facts.length) + "/" +
           (facts.hasTabs ? "t" : "-") + "[" + std::string(facts.text) + "]" +
           std::to_string(record.lineNumber) + "/" + std::to_string(record.length));
  });
  return out;
}

// Lines added a run at a time are the lines added one by one: the same text, numbers,
// file, level, lengths after tab expansion and line ends, and the same count of source
// bytes. The runs come in many sizes, one line included, the first of them after a line
// of another file (an include), and some of them over the end of a chunk of records
// (65,536 of them), so that one run fills a chunk and goes on in the next.
TEST(ProgramList, LinesAddedARunAtATimeAreTheLinesAddedOneByOne) {
  std::string text;
  const char* const kinds[] = {"// a comment", "", "\t\t{ tabs }", "   ", "(* over", "two *)",
                               "\tx\ty"};
  const char* const ends[] = {"\r\n", "\n", "\r", "\r\n", "\n"};
  for (size_t i = 0; i < 70000; ++i) text += std::string(kinds[i % 7]) + ends[i % 5];
  text += "last\twithout a line end";
  const std::string other = "INCLUDED.\n";
  const std::vector<CProgramList::CSourceLine> lines = SplitLines(text);

  CProgramList one;
  CProgramList runs;
  const auto addOne = [](CProgramList& list, const CProgramList::CSourceLine& line,
                         std::string_view from, int32_t file, int32_t number, int32_t level) {
    list.AddSourceLine(line.text, from, file, number, level, line.hasTabs, line.columns);
  };
  const CProgramList::CSourceLine include{std::string_view(other).substr(0, 9), 9, false};
  addOne(one, include, other, 4, 1, 2);
  addOne(runs, include, other, 4, 1, 2);
  const size_t sizes[] = {1, 2, 256, 255, 3, 4000, 60000, 1};
  size_t at = 0;
  for (size_t k = 0; at < lines.size(); ++k) {
    const size_t n = std::min(sizes[k % std::size(sizes)], lines.size() - at);
    for (size_t i = at; i < at + n; ++i) {
      addOne(one, lines[i], text, 3, static_cast<int32_t>(i + 1), 1);
    }
    runs.AddSourceLines(std::span(lines).subspan(at, n), text, 3, static_cast<int32_t>(at + 1),
                        1);
    at += n;
  }
  ASSERT_EQ(runs.GetCount(), lines.size() + 1);
  EXPECT_EQ(runs.SourceBytes(), one.SourceBytes());
  EXPECT_EQ(runs.SourceBytes(), text.size() + other.size());
  const std::vector<std::string> expected = Facts(one);
  const std::vector<std::string> seen = Facts(runs);
  ASSERT_EQ(seen.size(), expected.size());
  for (size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i], expected[i]) << "line " << i;
  // Read backwards, each line is searched for in the tables rather than walked to.
  for (size_t pos = lines.size(); pos > 997; pos -= 997) {
    ASSERT_EQ(runs.GetAt(pos).length, one.GetAt(pos).length) << "line " << pos;
    ASSERT_EQ(runs.GetAt(pos).text, one.GetAt(pos).text) << "line " << pos;
  }
  EXPECT_EQ(runs.GetAt(lines.size()).text, "last\twithout a line end");
  EXPECT_EQ(runs.GetAt(lines.size()).length, 26);  // the tab takes 4 columns
}

}  // namespace
