#include "program/innerformat.h"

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
  std::function<void(CInnerFormatList&)> apply;
  std::function<bool(const CInnerFormat&)> changed;
};

std::vector<LastRecordCase> LastRecordCases() {
  return {
      {"SetFileIndex", [](CInnerFormatList& l) { l.SetFileIndex(3); },
       [](const CInnerFormat& r) { return r.fileIndex == 3; }},
      {"SetLineNumber", [](CInnerFormatList& l) { l.SetLineNumber(12); },
       [](const CInnerFormat& r) { return r.lineNumber == 12; }},
      {"SetIncludeLevel", [](CInnerFormatList& l) { l.SetIncludeLevel(2); },
       [](const CInnerFormat& r) { return r.includeLevel == 2; }},
      {"SetLength", [](CInnerFormatList& l) { l.SetLength(40); },
       [](const CInnerFormat& r) { return r.length == 40; }},
      // A line of 280 million tabs expands to more than 2 GiB.
      {"SetLength past 2 GiB", [](CInnerFormatList& l) { l.SetLength(int64_t{9} << 28); },
       [](const CInnerFormat& r) { return r.length == int64_t{9} << 28; }},
      {"SetPageBreak", [](CInnerFormatList& l) { l.SetPageBreak(true); },
       [](const CInnerFormat& r) { return r.pageBreak; }},
      {"AddError", [](CInnerFormatList& l) { l.AddError(Error(4, 18)); },
       [](const CInnerFormat& r) { return r.errors.size() == 1; }},
      {"AddMicro", [](CInnerFormatList& l) { l.AddMicro(Word(0x301FFFFF)); },
       [](const CInnerFormat& r) { return r.micros.size() == 1; }},
  };
}

// A diagnostic can be raised before the scanner has read any line (a bad command line,
// the main file that cannot be opened): it must be dropped, not written through a record
// that does not exist. Once lines exist, only the newest one changes.
TEST(ProgramList, OperationsOnTheLastRecordTouchOnlyTheNewestLine) {
  for (const LastRecordCase& c : LastRecordCases()) {
    CInnerFormatList list;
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
// record taken before the list grew is still the same record afterwards (the generators
// and the label resolution hold on to records while lines are added).
TEST(ProgramList, KeepsAttachmentOrderAndStablePositions) {
  CInnerFormatList list;
  list.AddLine("NOP. NOP.");
  const CListPosition first = list.GetTailPosition();
  list.AddError(Error(0, 64));
  list.AddError(Error(5, 23));
  list.AddMicro(Word(1));
  list.AddMicro(Word(2));
  const CInnerFormat& record = list.GetAt(first);
  for (int n = 0; n < 1000; ++n) list.AddLine("line " + std::to_string(n));

  EXPECT_EQ(&list.GetAt(first), &record);
  EXPECT_EQ(record.text, "NOP. NOP.");
  ASSERT_EQ(record.errors.size(), 2u);
  EXPECT_EQ(record.errors[0].number, 64);
  EXPECT_EQ(record.errors[1].number, 23);
  ASSERT_EQ(record.micros.size(), 2u);
  EXPECT_EQ(record.micros[0].word, 1u);
  EXPECT_EQ(record.micros[1].word, 2u);
}

TEST(ProgramList, WalksEndInNoPosition) {
  CInnerFormatList list;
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

}  // namespace
