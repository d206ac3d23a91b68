// The scanner keeps the undelivered rest of its line in a buffer that an expansion edits in
// place. These cases pin what that buffer must keep exact however many calls a line holds:
// the columns of the line as written, the buffer length the end of the file reports, the
// character before an '@', the recovery skip's step back onto text an expansion put there,
// and the look-ahead of M/TSR inside a body.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "lexer/lexhelper.h"

namespace {

using lextest::Lexed;
using Macros = std::vector<std::pair<std::string, std::string>>;

// Tokens of one line of count calls "@NP " of the body "NOP", each at its call's column.
std::string NopTokens(int count) {
  std::string out;
  for (int k = 0; k < count; ++k) out += "10@" + std::to_string(4 * k + 1) + " ";
  return out;
}

TEST(LineBuffer, ThousandsOfCallsOnOneLineKeepTheWrittenColumns) {
  constexpr int kCalls = 3000;
  std::string line;
  for (int k = 0; k < kCalls; ++k) line += "@NP ";
  // The failed call resumes behind its name; the skip steps back onto the name's last
  // character and stops at the blank after it.
  line += "END. @ZZ Q";
  Lexed lexed(line);
  lexed.assembly.symbols.AddMacro("NP", "NOP");
  constexpr int w = 4 * kCalls;
  // Every call grows the buffer by two ("@NP" becomes " NOP "): the end of the file reports
  // that length, not the length as written.
  const std::string expected = NopTokens(kCalls) + "110@" + std::to_string(w) + " 114@" +
                               std::to_string(w + 3) + " E104@" + std::to_string(w + 6) +
                               " 1\"Q\"@" + std::to_string(w + 9) + " 133@" +
                               std::to_string(w + 10 + 2 * kCalls);
  EXPECT_EQ(lexed.Tokens(true, 2 * kCalls), expected);
}

TEST(LineBuffer, ManyEmptyCallsThenALongNameWarnAtItsWrittenColumn) {
  constexpr int kCalls = 2000;
  std::string line;
  for (int k = 0; k < kCalls; ++k) line += "@E ";
  line += "@ABCDEFGHIJKLMNOPQRSTUVW.";
  Lexed lexed(line);
  lexed.assembly.symbols.AddMacro("E", "");
  lexed.assembly.symbols.AddMacro("ABCDEFGHIJKLMNOPQRST", "NOP");
  constexpr int w = 3 * kCalls;
  // An empty call leaves the buffer as long as it was ("@E" becomes "  "); the long call
  // leaves " NOP " for its 24 characters.
  EXPECT_EQ(lexed.Tokens(true), "10@" + std::to_string(w + 1) + " 114@" +
                                    std::to_string(w + 24) + " 133@" + std::to_string(w + 6));
  const CLineRecord& record = lexed.assembly.source.programList.GetAt(0);
  ASSERT_EQ(record.errors.size(), 1u);
  EXPECT_EQ(record.errors[0].number, 509);
  EXPECT_EQ(record.errors[0].column, w + 1);
  // The listing keeps the line as read, before any expansion.
  EXPECT_EQ(record.text, line);
}

struct BufferCase {
  const char* name;
  Macros macros;
  std::string source;
  std::string tokens;
};

std::ostream& operator<<(std::ostream& out, const BufferCase& c) { return out << c.name; }

class BufferTable : public testing::TestWithParam<BufferCase> {};

TEST_P(BufferTable, ScansAsTheLineBufferReads) {
  Lexed lexed(GetParam().source);
  for (const auto& [name, body] : GetParam().macros) lexed.assembly.symbols.AddMacro(name, body);
  EXPECT_EQ(lexed.Tokens(true), GetParam().tokens);
}

INSTANTIATE_TEST_SUITE_P(LineBuffer, BufferTable, testing::Values(
    // The character before an '@' is the one before it in the buffer: here a letter of the
    // body, so the '@' is no call, as in the written "K@NP".
    BufferCase{"AtAfterLetterOfABodyIsNoCall", {{"NP", "NOP"}, {"KN", "K@NP"}}, "@KN.",
               "E334@1 114@3 133@7"},
    BufferCase{"AtAfterCommentIsACall", {{"NP", "NOP"}}, "(*c*)@NP{x}@NP.",
               "10@6 10@12 114@14 133@19"},
    // The look-ahead of M/TSR runs over the body's text, and the three characters it skips
    // leave the expansion's column in place.
    BufferCase{"MTsrInsideABody", {{"MT", "M/TSR"}}, "@MT = 1.",
               "92@1 118@4 3=1@6 114@7 133@12"},
    // An error on the first character of a body: the skip steps back onto that '>', which
    // stops it at once, so the recovery goes on inside the expansion.
    BufferCase{"RecoveryInsideABody", {{"BAD", ">X. NOP"}}, "@BAD END.",
               "E1@1 13@1 114@1 10@1 110@5 114@8 133@14"}));

// The scanner alone, where the lexer's own checks do not hide what the buffer holds.
struct Scanning {
  explicit Scanning(const std::string& text) : lexed("") {
    lexed.assembly.symbols.AddMacro("NP", "NOP");
    scaner = std::make_unique<CScaner>(lexed.assembly.source, text, path);
  }
  char Get() {
    scaner->GetChar(c);
    return static_cast<char>(c.ch);
  }
  // The characters up to the end of the file.
  std::string Rest() {
    std::string out;
    for (Get(); c.cls != kClsEndOfFile; Get()) out.push_back(static_cast<char>(c.ch));
    return out;
  }

  Lexed lexed;
  const std::string path = "/src/t.asc";  // the file the scanner names; outlives it
  std::unique_ptr<CScaner> scaner;
  CCharacter c;
};

TEST(LineBuffer, CharacterBeforeAtIsTheBuffersNotTheOneDeliveredLast) {
  // "TSR" is stepped over, not delivered: the 'R' before the '@' glues it to the word.
  Scanning s("M/TSR@NP");
  EXPECT_EQ(s.Get(), 'M');
  EXPECT_EQ(s.Get(), '/');
  for (int i = 0; i < 3; ++i) s.scaner->Advance();
  EXPECT_EQ(s.Get(), '@');
  EXPECT_EQ(s.c.cls, kClsAt);
  EXPECT_EQ(s.Rest(), "NP");
}

TEST(LineBuffer, SkipStepsBackOntoTheBlankThatOpensAnExpansion) {
  Scanning s("=@NP.Q");
  EXPECT_EQ(s.Get(), '=');
  EXPECT_EQ(s.Get(), ' ');
  // The blank delivered last stands where the '@' was; examined again it is in the set.
  s.scaner->SkipTo(" ");
  EXPECT_EQ(s.Rest(), "NOP .Q");
}

TEST(LineBuffer, SkipAfterAFailedCallStepsBackOntoTheNamesLastCharacter) {
  // The '@' that stops the name is refused; the scan resumes on it, so the character the
  // skip examines again is the name's 'P', and the second '@' then glues to that 'P'.
  Scanning s("@NP@NP");
  try {
    s.Get();
    FAIL() << "no error";
  } catch (const CKavrellException& e) {
    EXPECT_EQ(e.Number(), 335u);
  }
  s.scaner->SkipTo("P");
  EXPECT_EQ(s.Get(), '@');
  EXPECT_EQ(s.c.cls, kClsAt);
  EXPECT_EQ(s.Rest(), "NP");
}

}  // namespace
