#include "lexer/numbertext.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ParseCase {
  std::string text;
  CNumberText::Result result;
  int32_t tag;
  uint32_t value;  // checked only on success
};

TEST(MultiDWordTest, ParseTable) {
  using R = CNumberText::Result;
  const ParseCase cases[] = {
      {"0", R::kConverted, CNumberText::kDecimal, 0},
      {"007", R::kConverted, CNumberText::kDecimal, 7},
      {"4294967295", R::kConverted, CNumberText::kDecimal, 4294967295u},
      {"4294967296", R::kTooLarge, CNumberText::kDecimal, 0},
      {"42949672950", R::kTooLarge, CNumberText::kDecimal, 0},
      {"$FFFFFFFF", R::kConverted, CNumberText::kHex, 0xFFFFFFFFu},
      {"$ff", R::kConverted, CNumberText::kHex, 255},
      {"$000000000001", R::kConverted, CNumberText::kHex, 1},
      {"$100000000", R::kTooLarge, CNumberText::kHex, 0},
      {"$", R::kMalformed, CNumberText::kHex, 0},
      {"$1G", R::kMalformed, CNumberText::kHex, 0},
      {"@17", R::kConverted, CNumberText::kOctal, 15},
      {"@37777777777", R::kConverted, CNumberText::kOctal, 0xFFFFFFFFu},
      {"@40000000000", R::kTooLarge, CNumberText::kOctal, 0},
      {"@78", R::kMalformed, CNumberText::kOctal, 0},
      {"%101", R::kConverted, CNumberText::kBinary, 5},
      {"%102", R::kMalformed, CNumberText::kBinary, 0},
      {"%", R::kMalformed, CNumberText::kBinary, 0},
      {"%" + std::string(32, '1'), R::kConverted, CNumberText::kBinary, 0xFFFFFFFFu},
      {"%1" + std::string(32, '0'), R::kTooLarge, CNumberText::kBinary, 0},
      {"12AB", R::kMalformed, CNumberText::kDecimal, 0},
      {"  \t12", R::kConverted, CNumberText::kDecimal, 12},
      {"12 ", R::kMalformed, CNumberText::kDecimal, 0},
      {"-1", R::kMalformed, CNumberText::kDecimal, 0},
      // A bad character anywhere is a malformed number, even behind an overflow.
      {"99999999999X", R::kMalformed, CNumberText::kDecimal, 0},
      {"", R::kConverted, CNumberText::kEmpty, 0},
      {" \t ", R::kConverted, CNumberText::kEmpty, 0},
  };
  for (const auto& c : cases) {
    CNumberText number;
    number.Set(CNumberText::kHex, 77);
    EXPECT_EQ(number.Parse(c.text), c.result) << '"' << c.text << '"';
    EXPECT_EQ(number.TagValue(), c.tag) << '"' << c.text << '"';
    // The value is stored only on success; a refused text leaves the old one.
    EXPECT_EQ(number.Value(), c.result == R::kConverted ? c.value : 77u) << '"' << c.text << '"';
  }
}

}  // namespace
