#pragma once

// Statement-level cases of the microinstruction grammar: one statement assembled between
// a %TYPE line and a known follower, with the word or the diagnostic it must give.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/assemble.h"

namespace parsertest {

inline constexpr uint32_t kEmptyWord = 0xFFFFFFFFu;
// The follower `AU A := P.`: format 1 with A source P (8), destination A (0), ':=' (3).
inline constexpr uint32_t kFollowerWord = 0x301FFFFFu;

struct WordCase {
  const char* statement;
  uint32_t word;
};

// A statement that must be refused: the message and the column it is reported at. The
// statement stands on line 2.
struct ErrorCase {
  const char* statement;
  int32_t number;
  int32_t column;
};

// Line 1 selects the type, line 2 is the statement (ROM address 0 of bank 0), line 3 is
// the follower (address 1).
inline std::unique_ptr<Assembled> AssembleOne(const std::string& statement,
                                              const std::string& type = "VEP2, 512") {
  return Assemble("%TYPE " + type + ".\n" + statement + "\nAU A := P.\n");
}

inline void ExpectWord(const WordCase& c, const std::string& type = "VEP2, 512") {
  SCOPED_TRACE(c.statement);
  auto result = AssembleOne(c.statement, type);
  EXPECT_EQ(result->fatal, 0u);
  EXPECT_EQ(result->ErrorsOf(), std::vector<Diagnostic>{});
  EXPECT_EQ(result->WordAt(0), c.word) << std::hex << "got " << result->WordAt(0);
  EXPECT_EQ(result->WordAt(1), kFollowerWord);
}

// The refused statement still takes its one (empty) word, so the follower keeps its
// address.
inline void ExpectError(const ErrorCase& c, const std::string& type = "VEP2, 512") {
  SCOPED_TRACE(c.statement);
  auto result = AssembleOne(c.statement, type);
  EXPECT_EQ(result->fatal, 0u);
  EXPECT_EQ(result->ErrorsOf(), (std::vector<Diagnostic>{{c.number, 2, c.column}}));
  EXPECT_EQ(result->WordAt(0), kEmptyWord) << std::hex << "got " << result->WordAt(0);
  EXPECT_EQ(result->WordAt(1), kFollowerWord) << std::hex << "got " << result->WordAt(1);
}

}  // namespace parsertest
