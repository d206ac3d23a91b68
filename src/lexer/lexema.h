#pragma once

#include <array>
#include <cstdint>
#include <string>

// Token codes of the source language.
enum TokenCode : int32_t {
  kTokNone = 0,
  kTokIdentifier = 1,
  kTokString = 2,
  kTokNumber = 3,
  kTokInclude = 4,
  kTokPage = 5,
  kTokOrg = 6,
  kTokMacro = 7,
  kTokEntry = 8,
  kTokType = 9,
  // The reserved words, in the order of their rows.
#define KAVRELL_KEYWORD(token, spelling, group) token,
#include "lexer/keywords.def"
  // Operators.
  kTokFullStop,
  kTokComma,
  kTokColon,
  kTokSemicolon,
  kTokEquals,
  kTokLeftArrow,    // <-
  kTokRightArrow,   // ->
  kTokAssignShl,    // :=<<
  kTokAssignShr,    // :=>>
  kTokAssignRor,    // :=R>
  kTokAssign,       // :=
  kTokPlus,
  kTokMinus,
  kTokHash,
  kTokBang,
  kTokLeftParen,
  kTokRightParen,
  kTokStar,
  kTokEndOfInclude,
  kTokEndOfFile,
  // Error tokens, made by the parser's fetch from a recoverable lexical error.
  kTokErrSymbol,
  kTokErrIdentifier,
  kTokErrNumber,
  kTokErrAssignment,
  kTokErrDirective,
  kTokErrLeftArrow,
  kTokCount
};

// What a statement that opens with a reserved word is, as its row in lexer/keywords.def
// says; kNone for every token that is no reserved word.
enum class EKeywordGroup : uint8_t { kNone, kStatement, kAuField, kChanField, kOperand };

inline constexpr std::array<EKeywordGroup, kTokCount> kKeywordGroups = [] {
  std::array<EKeywordGroup, kTokCount> groups{};
#define KAVRELL_KEYWORD(token, spelling, group) groups[token] = EKeywordGroup::k##group;
#include "lexer/keywords.def"
  return groups;
}();

constexpr EKeywordGroup KeywordGroup(int32_t token) {
  return token >= 0 && token < kTokCount ? kKeywordGroups[static_cast<size_t>(token)]
                                         : EKeywordGroup::kNone;
}

// One token: code, upper-cased identifier or string contents, number value, column.
struct CLexema {
  CLexema() = default;
  explicit CLexema(int32_t c) : code(c) {}

  // Restores the default state, so that a reused token keeps no text, value or column of the one
  // before.
  void Reset() {
    text.clear();
    value = 0;
    code = kTokNone;
    column = -1;
  }

  std::string text;
  uint32_t value = 0;
  // A plain integer: enumerators convert to it implicitly, but going back to TokenCode needs a
  // cast.
  int32_t code = kTokNone;
  // -1 means no column is set, since 0 is a real column.
  int32_t column = -1;
};
