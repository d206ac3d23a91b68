#include "program/programlist.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

CErrorInfo Error(int32_t column, int32_t number) {
  CErrorInfo e;
  e.column = column;
  e.number = number;
  return e;
}

CMicroInstruction Word(uint32_t word) {
  CMicroInstruction m;
  m.word = word;
  return m;
}

// Every operation on "the last record", by the field it changes.
struct LastRecordCase {
  const char* name;
  std::function<void(CProgramList&)> apply;
  std::function<bool(const CLineRecord&)> changed;
};

std::vector<LastRecordCase> LastRecordCases() {
  return {
      {"SetFileIndex", [](CProgramList& l) { l.SetFileIndex(3); },
       [](const CLineRecord& r) { return r.fileIndex == 3; }},
      {"SetLineNumber", [](CProgramList& l) { l.SetLineNumber(12); },
       [](const CLineRecord& r) { return r.lineNumber == 12; }},
      {"SetIncludeLevel", [](CProgramList& l) { l.SetIncludeLevel(2); },
       [](const CLineRecord& r) { return r.includeLevel == 2; }},
      {"SetLength", [](CProgramList& l) { l.SetLength(40); },
       [](const CLineRecord& r) { return r.length == 40; }},
      // A line of 280 million tabs expands to more than 2 GiB.
      {"SetLength past 2 GiB", [](CProgramList& l) { l.SetLength(int64_t{9} << 28); },
       [](const CLineRecord& r) { return r.length == int64_t{9} << 28; }},
      {"SetPageBreak", [](CProgramList& l) { l.SetPageBreak(true); },
       [](const CLineRecord& r) { return r.pageBreak; }},
      {"AddError", [](CProgramList& l) { l.AddError(Error(4, 18)); },
       [](const CLineRecord& r) { return r.errors.size() == 1; }},
      {"AddMicro", [](CProgramList& l) { l.AddMicro(Word(0x301FFFFF)); },
       [](const CLineRecord& r) { return r.micros.size() == 1; }},
  };
}

// A diagnostic can be raised before the scanner has read any line (a bad command line,
// the main file that cannot be opened): it must be dropped, not written through a record
// that does not exist. Once lines exist, only the newest one changes.
TEST(ProgramList, OperationsOnTheLastRecordTouchOnlyTheNewestLine) {
  for (const LastRecordCase& c : LastRecordCases()) {
    CProgramList list;
    c.apply(list);
    EXPECT_TRUE(list.IsEmpty()) << c.name;
    EXPECT_EQ(list.GetTailPosition(), kNoPosition) << c.name;

    list.AddLine("first");
    list.AddLine("second");
    c.apply(list);
    EXPECT_FALSE(c.changed(list.GetAt(0))) << c.name;
    EXPECT_TRUE(c.changed(list.GetAt(1))) << c.name;
    EXPECT_EQ(list.GetTailPosition(), 1u) << c.name;
  }
}

// Two diagnostics of one line and two words of one line keep the order they came in; a
// position taken before the list grew names the same record afterwards (the generators
// and the label resolution hold on to positions while lines are added).
TEST(ProgramList, KeepsAttachmentOrderAndStablePositions) {
  CProgramList list;
  list.AddLine("NOP. NOP.");
  const CListPosition first = list.GetTailPosition();
  list.AddError(Error(0, 64));
  list.AddError(Error(5, 23));
  list.AddMicro(Word(1));
  list.AddMicro(Word(2));
  for (int n = 0; n < 100000; ++n) list.AddLine("line " + std::to_string(n));

  const CLineRecord record = list.GetAt(first);
  EXPECT_EQ(record.text, "NOP. NOP.");
  EXPECT_EQ(list.GetAt(99999 + first + 1).text, "line 99999");
  ASSERT_EQ(record.errors.size(), 2u);
  EXPECT_EQ(record.errors[0].number, 64);
  EXPECT_EQ(record.errors[1].number, 23);
  ASSERT_EQ(record.micros.size(), 2u);
  EXPECT_EQ(record.micros[0].word, 1u);
  EXPECT_EQ(record.micros[1].word, 2u);
}

TEST(ProgramList, WalksEndInNoPosition) {
  CProgramList list;
  EXPECT_EQ(list.GetHeadPosition(), kNoPosition);
  for (const char* text : {"a", "b", "c"}) list.AddLine(text);

  std::string forward;
  for (CListPosition pos = list.GetHeadPosition(); pos != kNoPosition;) {
    forward += list.GetNext(pos).text;
  }
  std::string backward;
  for (CListPosition pos = list.GetTailPosition(); pos != kNoPosition;) {
    backward += list.GetPrev(pos).text;
  }
  EXPECT_EQ(forward, "abc");
  EXPECT_EQ(backward, "cba");
  list.RemoveAll();
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(list.GetTailPosition(), kNoPosition);
}

// Diagnostics found after the pass (a label never defined, an entry start) go to lines read
// long before; each line still shows its own diagnostics in the order they were raised,
// whatever the order of the lines they were raised for.
TEST(ProgramList, LateDiagnosticsJoinTheirLinesInOrder) {
  CProgramList list;
  for (const char* text : {"a", "b", "c"}) list.AddLine(text);
  list.AddError(Error(0, 1));
  list.AddErrorAt(0, Error(0, 2));
  list.AddErrorAt(2, Error(0, 3));
  list.AddErrorAt(0, Error(0, 4));
  list.AddErrorAt(7, Error(0, 5));  // no such line: dropped

  std::vector<std::vector<int32_t>> numbers;
  for (const CLineRecord line : list) {
    numbers.emplace_back();
    for (const CErrorInfo& e : line.errors) numbers.back().push_back(e.number);
  }
  EXPECT_EQ(numbers, (std::vector<std::vector<int32_t>>{{2, 4}, {}, {1, 3}}));
  EXPECT_EQ(list.GetAt(2).errors.size(), 2u);
  EXPECT_EQ(list.AllErrors().size(), 4u);
}

// Lines of a source text keep only where they lie in it: the length after tab expansion and
// the line end (CR LF 2, CR or LF 1, none at the end of the text) are read off the text,
// and the line numbers, file and level come from the run of lines they belong to.
TEST(ProgramList, SourceLinesReadTheirLengthOffTheText) {
  const std::string text = "a\tb\r\n\t\r12345678\tx\nlast";
  struct Expect {
    std::string_view line;
    int32_t length;
    std::string expanded;
  };
  const std::vector<Expect> expected = {{"a\tb", 9 + 2, "a       b"},
                                        {"\t", 8 + 1, "        "},
                                        {"12345678\tx", 17 + 1, "12345678        x"},
                                        {"last", 4, "last"}};
  CProgramList list;
  size_t at = 0;
  int32_t number = 1;
  for (const Expect& e : expected) {
    at = text.find(e.line, at);
    ASSERT_NE(at, std::string::npos);
    list.AddSourceLine(std::string_view(text).substr(at, e.line.size()), text, 3, number++, 1,
                       e.line.find('\t') != std::string_view::npos, e.expanded.size());
    at += e.line.size();
  }
  // An include in between: a line of another file starts a run of its own.
  const std::string other = "INC.\n";
  list.AddSourceLine(std::string_view(other).substr(0, 4), other, 4, 1, 2, false, 4);
  list.AddSourceLine(std::string_view(text).substr(0, 1), text, 3, 5, 1, false, 1);

  ASSERT_EQ(list.GetCount(), 6u);
  for (size_t i = 0; i < expected.size(); ++i) {
    const CLineRecord line = list.GetAt(i);
    EXPECT_EQ(line.text, expected[i].line) << i;
    EXPECT_EQ(line.length, expected[i].length) << i;
    EXPECT_EQ(line.ExpandedText(), expected[i].expanded) << i;
    EXPECT_EQ(line.lineNumber, static_cast<int32_t>(i + 1));
    EXPECT_EQ(line.fileIndex, 3);
    EXPECT_EQ(line.includeLevel, 1);
  }
  const CLineRecord include = list.GetAt(4);
  EXPECT_EQ(include.fileIndex, 4);
  EXPECT_EQ(include.lineNumber, 1);
  EXPECT_EQ(include.includeLevel, 2);
  EXPECT_EQ(include.length, 5);
  EXPECT_EQ(list.LineNumberAt(5), 5);
  EXPECT_EQ(list.FileIndexAt(5), 3);
}

// The label resolution asks for the words of the first line at or after a reference that
// has any: a line without words is passed over, and the end of the list gives none.
TEST(ProgramList, WordsFromTheFirstLineThatHasAny) {
  CProgramList list;
  list.AddLine("GOTO L;");  // 0: no word yet, the statement goes on
  list.AddLine("");         // 1
  list.AddLine(".");        // 2: the word of the statement
  list.AddMicro(Word(7));
  list.AddMicro(Word(8));
  list.AddLine("tail");  // 3
  EXPECT_EQ(list.WordsFrom(0).size(), 2u);
  EXPECT_EQ(list.WordsFrom(2)[1].word, 8u);
  list.WordsFrom(1)[0].word = 9;
  EXPECT_EQ(list.GetAt(2).micros[0].word, 9u);
  EXPECT_TRUE(list.WordsFrom(3).empty());
  EXPECT_TRUE(list.WordsFrom(4).empty());
}

// The listing and the debugger table walk the list once with ForEachLine: every line must
// come with the fields, diagnostics and words GetAt gives it, across runs of several files,
// tabs, each kind of line end, a length set by hand, page breaks, diagnostics added out of
// line order and lines with several words or none.
TEST(ProgramList, AWalkOfEveryLineGivesWhatGetAtGives) {
  const std::string text = "a\tb\r\n\t\r12345678\tx\nGOTO L.\n\n.\nlast";
  const std::string other = "INC.\n\tX.\r\n";
  CProgramList list;
  size_t at = 0;
  int32_t number = 1;
  const auto addLine = [&](const std::string& from, size_t& place, std::string_view line,
                           int32_t file, int32_t level) {
    place = from.find(line, place);
    ASSERT_NE(place, std::string::npos);
    const std::string_view view = std::string_view(from).substr(place, line.size());
    list.AddSourceLine(view, from, file, number++, level,
                       line.find('\t') != std::string_view::npos, ExpandedLength(view));
    place += line.size();
  };
  addLine(text, at, "a\tb", 3, 1);
  addLine(text, at, "\t", 3, 1);
  list.AddMicro(Word(1));
  addLine(text, at, "12345678\tx", 3, 1);
  list.SetLength(100);
  list.SetPageBreak(true);
  list.AddError(Error(2, 40));
  size_t inner = 0;
  const int32_t resume = number;
  number = 1;
  addLine(other, inner, "INC.", 4, 2);
  list.AddMicro(Word(2));
  list.AddMicro(Word(3));
  addLine(other, inner, "\tX.", 4, 2);
  list.AddMicro(Word(4));
  number = resume;
  addLine(text, at, "GOTO L.", 3, 1);
  list.AddMicro(Word(5));
  addLine(text, at, "", 3, 1);
  list.AddError(Error(-1, 41));
  list.AddError(Error(0, 42));
  list.AddErrorAt(0, Error(1, 43));
  list.SetPageBreak(true);
  addLine(text, at, ".", 3, 1);
  list.AddLine("made by hand\t!");
  list.AddMicro(Word(6));
  addLine(text, at, "last", 3, 1);
  list.AddMicro(Word(7));

  std::vector<CListPosition> seen;
  list.ForEachLine([&](CListPosition pos, const CProgramList::CLineFacts& facts) {
    seen.push_back(pos);
    const CLineRecord line = list.GetAt(pos);
    EXPECT_EQ(facts.fileIndex, line.fileIndex) << pos;
    EXPECT_EQ(facts.lineNumber, line.lineNumber) << pos;
    EXPECT_EQ(facts.length, line.length) << pos;
    EXPECT_EQ(facts.includeLevel, line.includeLevel) << pos;
    EXPECT_EQ(facts.text, line.text) << pos;
    EXPECT_EQ(facts.text.data(), line.text.data()) << pos;
    EXPECT_EQ(facts.hasTabs, line.hasTabs) << pos;
    EXPECT_EQ(facts.pageBreak, line.pageBreak) << pos;
    std::vector<int32_t> walkedErrors;
    for (const CErrorInfo& e : facts.errors) walkedErrors.push_back(e.number * 100 + e.column);
    std::vector<int32_t> madeErrors;
    for (const CErrorInfo& e : line.errors) madeErrors.push_back(e.number * 100 + e.column);
    EXPECT_EQ(walkedErrors, madeErrors) << pos;
    std::vector<uint32_t> walked;
    for (const CMicroInstruction& m : facts.words) walked.push_back(m.word);
    std::vector<uint32_t> made;
    for (const CMicroInstruction& m : line.micros) made.push_back(m.word);
    EXPECT_EQ(walked, made) << pos;
  });
  std::vector<CListPosition> all(list.GetCount());
  for (size_t i = 0; i < all.size(); ++i) all[i] = i;
  EXPECT_EQ(seen, all);
  // The lengths themselves, so that a fault shared by both reads shows too.
  EXPECT_EQ(list.GetAt(0).length, 9 + 2);
  EXPECT_EQ(list.GetAt(2).length, 100);
  EXPECT_EQ(list.GetAt(4).length, 10 + 2);
  EXPECT_EQ(list.GetAt(8).length, 17);
  EXPECT_EQ(list.GetAt(9).length, 4);
  // And the diagnostics and page breaks themselves, in the order they came to each line.
  ASSERT_EQ(list.GetAt(0).errors.size(), 1u);
  EXPECT_EQ(list.GetAt(0).errors[0].number, 43);
  ASSERT_EQ(list.GetAt(6).errors.size(), 2u);
  EXPECT_EQ(list.GetAt(6).errors[0].number, 41);
  EXPECT_EQ(list.GetAt(6).errors[1].number, 42);
  EXPECT_TRUE(list.GetAt(2).pageBreak);
  EXPECT_TRUE(list.GetAt(6).pageBreak);
  EXPECT_FALSE(list.GetAt(7).pageBreak);
}

}  // namespace
