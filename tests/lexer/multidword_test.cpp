/*
 * Checks how number texts turn into 32-bit values in decimal, hex ($), octal (@) and binary (%). A
 * single table gives each text its expected result and radix tag, plus a value for the texts that
 * convert. One loop parses every row into its own preloaded object, so no row depends on another
 * and leftover state shows up.
 */
#include "lexer/multidword.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ParseCase {
  std::string text;
  CMultiDWord::Result result;
  // Compared on every row, refused ones too: "$1G" is malformed yet must still report kHex.
  int32_t tag;
  uint32_t value;  // checked only on success
};

TEST(MultiDWordTest, ParseTable) {
  using R = CMultiDWord::Result;
  // Limits come in pairs around 2^32: 4294967295 converts and 4294967296 is too large. Size is
  // judged by value, not digit count, so the twelve digits of "$000000000001" give 1.
  const ParseCase cases[] = {
      {"0", R::kConverted, CMultiDWord::kDecimal, 0},
      {"007", R::kConverted, CMultiDWord::kDecimal, 7},
      {"4294967295", R::kConverted, CMultiDWord::kDecimal, 4294967295u},
      {"4294967296", R::kTooLarge, CMultiDWord::kDecimal, 0},
      {"42949672950", R::kTooLarge, CMultiDWord::kDecimal, 0},
      {"$FFFFFFFF", R::kConverted, CMultiDWord::kHex, 0xFFFFFFFFu},
      {"$ff", R::kConverted, CMultiDWord::kHex, 255},
      {"$000000000001", R::kConverted, CMultiDWord::kHex, 1},
      {"$100000000", R::kTooLarge, CMultiDWord::kHex, 0},
      {"$", R::kMalformed, CMultiDWord::kHex, 0},
      {"$1G", R::kMalformed, CMultiDWord::kHex, 0},
      {"@17", R::kConverted, CMultiDWord::kOctal, 15},
      {"@37777777777", R::kConverted, CMultiDWord::kOctal, 0xFFFFFFFFu},
      {"@40000000000", R::kTooLarge, CMultiDWord::kOctal, 0},
      {"@78", R::kMalformed, CMultiDWord::kOctal, 0},
      {"%101", R::kConverted, CMultiDWord::kBinary, 5},
      {"%102", R::kMalformed, CMultiDWord::kBinary, 0},
      {"%", R::kMalformed, CMultiDWord::kBinary, 0},
      {"%" + std::string(32, '1'), R::kConverted, CMultiDWord::kBinary, 0xFFFFFFFFu},
      {"%1" + std::string(32, '0'), R::kTooLarge, CMultiDWord::kBinary, 0},
      {"12AB", R::kMalformed, CMultiDWord::kDecimal, 0},
      {"  \t12", R::kConverted, CMultiDWord::kDecimal, 12},
      {"12 ", R::kMalformed, CMultiDWord::kDecimal, 0},
      {"-1", R::kMalformed, CMultiDWord::kDecimal, 0},
      // A bad character anywhere is a malformed number, even behind an overflow.
      {"99999999999X", R::kMalformed, CMultiDWord::kDecimal, 0},
      {"", R::kConverted, CMultiDWord::kEmpty, 0},
      {" \t ", R::kConverted, CMultiDWord::kEmpty, 0},
  };
  for (const auto& c : cases) {
    CMultiDWord number;
    // No row expects 77, so a value left untouched cannot be mistaken for a converted one, not
    // even for 0.
    number.Set(CMultiDWord::kHex, 77);
    EXPECT_EQ(number.Parse(c.text), c.result) << '"' << c.text << '"';
    EXPECT_EQ(number.TagValue(), c.tag) << '"' << c.text << '"';
    // The value is stored only on success; a refused text leaves the old one.
    EXPECT_EQ(number.Value(), c.result == R::kConverted ? c.value : 77u) << '"' << c.text << '"';
  }
}

}  // namespace
