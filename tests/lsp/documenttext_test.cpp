// Positions: the protocol's UTF-16 characters, the assembler's tab-expanded byte columns,
// and the lines of a document under edits.

#include "lsp/documenttext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

TEST(DocumentText, LinesSplitAsTheAssemblerSplitsThem) {
  // CR LF, CR and LF each end one line; LF CR ends two.
  const CDocumentText text("a\r\nb\rc\nd\n\re");
  const std::vector<std::string> expected = {"a", "b", "c", "d", "", "e"};
  ASSERT_EQ(text.LineCount(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(text.Line(i), expected[i]) << i;
  EXPECT_EQ(text.Line(99), "");
}

TEST(DocumentText, EditsReplaceTheRangeInUtf16Units) {
  CDocumentText text("x\xF0\x9F\x98\x80y\nsecond\n");  // U+1F600 is two units
  text.Replace({0, 3}, {1, 3}, "Z");
  EXPECT_EQ(text.Text(), "x\xF0\x9F\x98\x80Zond\n") << text.Text();
  EXPECT_EQ(text.LineCount(), 2u);
  // Positions beyond the text are clamped to its end.
  text.Replace({7, 0}, {9, 9}, "tail");
  EXPECT_EQ(text.Line(1), "tail");
}

// Pieces of text that make and break CR LF pairs, and a small generator with a fixed seed.
const char* const kLineEndPieces[] = {"", "\r", "\n", "\r\n", "x", "\ny\r", "zz\r\n\r"};
class CNumbers {
 public:
  explicit CNumbers(uint32_t seed) : seed_(seed) {}
  uint32_t Next(uint32_t bound) {
    seed_ = seed_ * 1103515245u + 12345u;
    return (seed_ >> 16) % bound;
  }

 private:
  uint32_t seed_;
};

// The first line where the index differs from that of the same text indexed whole; empty
// when none does.
std::string IndexDifference(const CDocumentText& text) {
  const CDocumentText fresh(text.Text());
  if (text.LineCount() != fresh.LineCount()) {
    return std::to_string(text.LineCount()) + " lines, not " + std::to_string(fresh.LineCount());
  }
  for (size_t line = 0; line < fresh.LineCount(); ++line) {
    if (text.Line(line) != fresh.Line(line)) return "line " + std::to_string(line);
  }
  return "";
}

// Edits update the line index over the edited range only: after each of many edits that
// make and break CR LF pairs, the lines are those of the same text indexed whole.
TEST(DocumentText, AnEditedIndexMatchesTheTextIndexedAnew) {
  CDocumentText text("a\r\nbc\rd\n\ne\r");
  CNumbers numbers(12345);
  for (int i = 0; i < 2000; ++i) {
    const auto lines = static_cast<uint32_t>(text.LineCount());
    const CTextPosition start{numbers.Next(lines + 1), numbers.Next(4)};
    const CTextPosition end{numbers.Next(lines + 1), numbers.Next(4)};
    text.Replace(start, end, kLineEndPieces[numbers.Next(std::size(kLineEndPieces))]);
    ASSERT_EQ(IndexDifference(text), "") << i;
  }
}

// The whole text sent again is indexed again only where it differs from the old: after
// each of many such changes, some while a run holds the old text, the lines are those of
// the new text indexed whole, and the copy a run holds keeps the text it had.
TEST(DocumentText, AWholeTextSentAgainIndexesAsTheTextIndexedAnew) {
  // Long enough that the common start and end are compared a block at a time.
  CDocumentText text(std::string(5000, 'p') + "a\r\nbc\rd\n\ne\r" + std::string(5000, 'q'));
  CNumbers numbers(54321);
  for (int i = 0; i < 2000; ++i) {
    std::string changed = text.Text();
    // One to three pieces replace byte ranges anywhere, the ends included.
    for (uint32_t n = numbers.Next(3) + 1; n > 0; --n) {
      const size_t from = numbers.Next(static_cast<uint32_t>(changed.size()) + 1);
      const size_t length = std::min<size_t>(numbers.Next(4), changed.size() - from);
      changed.replace(from, length, kLineEndPieces[numbers.Next(std::size(kLineEndPieces))]);
    }
    std::optional<CDocumentText> held;
    const std::string before = text.Text();
    if (numbers.Next(4) == 0) held.emplace(text);
    text.Assign(changed);
    ASSERT_EQ(text.Text(), changed) << i;
    if (held) {
      ASSERT_EQ(held->Text(), before) << i;
    }
    ASSERT_EQ(IndexDifference(text), "") << i;
  }
}

TEST(DocumentText, ColumnsConvertBetweenTabsBytesAndUnits) {
  // "\té\tX": the tab fills columns 0-7, é is two bytes at column 8-9, the tab fills up
  // to 15, X stands at column 16 and byte 4, character 3.
  const std::string line = "\t\xC3\xA9\tX";
  struct Case {
    int64_t column;
    size_t byte;
  };
  for (const Case c : std::vector<Case>{{0, 0}, {5, 0}, {8, 1}, {9, 2}, {10, 3}, {15, 3},
                                        {16, 4}, {40, 5}}) {
    EXPECT_EQ(ExpandedColumnToByte(line, c.column), c.byte) << c.column;
  }
  EXPECT_EQ(ByteToExpandedColumn(line, 4), 16);
  EXPECT_EQ(ByteToUtf16(line, 4), 3);
  EXPECT_EQ(Utf16ToByte(line, 3), 4u);
  // Three bytes of the basic plane are one unit; four bytes are two, and a position
  // between those two stands before the character.
  const std::string wide = "\xE2\x82\xAC\xF0\x9F\x98\x80x";
  EXPECT_EQ(ByteToUtf16(wide, 3), 1);
  EXPECT_EQ(ByteToUtf16(wide, 7), 3);
  EXPECT_EQ(Utf16ToByte(wide, 1), 3u);
  EXPECT_EQ(Utf16ToByte(wide, 2), 3u);
  EXPECT_EQ(Utf16ToByte(wide, 3), 7u);
  // Bytes that are no UTF-8 count one unit each.
  EXPECT_EQ(ByteToUtf16("\xFF\xC3", 2), 2);
  EXPECT_EQ(Utf16ToByte("\xFF\xC3", 1), 1u);
}

TEST(DocumentText, TokensAndProgramsAsTheLanguageReadsThem) {
  const std::string line = "LOOP: AU A := P + $FF; @ACK, 'x y'";
  auto token = [&](size_t byte) {
    const auto [begin, end] = TokenAt(line, byte);
    return line.substr(begin, end - begin);
  };
  EXPECT_EQ(token(0), "LOOP");
  EXPECT_EQ(token(11), ":=");
  EXPECT_EQ(token(18), "$FF");
  EXPECT_EQ(token(23), "@ACK");
  EXPECT_EQ(token(29), "'x y'");
  EXPECT_EQ(token(5), "");

  EXPECT_TRUE(StartsWithType("(* a\n comment *) { another }\n// and a line\n  %type VEP1, 256."));
  EXPECT_FALSE(StartsWithType("NOP.\n%TYPE VEP1, 256."));
  EXPECT_FALSE(StartsWithType("%TYPES"));
  EXPECT_FALSE(StartsWithType("(* never closed %TYPE"));
  EXPECT_EQ(StatementEnd("%MACRO M 'A. B.' { . } // .\n  .", 0), 31u);
}

}  // namespace
