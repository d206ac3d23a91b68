#pragma once

#include <array>
#include <cstdint>

// Character classes delivered by the scanner.
enum CharClass : int32_t {
  kClsNone = 0,
  kClsStar = 1,
  kClsSlash = 2,
  kClsBang = 3,
  kClsIllegal = 4,
  kClsWordTail = 5,  // \ _ { : may continue a word but not start one
  kClsBlank = 6,
  kClsEndOfLine = 7,
  kClsEndOfFile = 8,
  kClsQuote = 9,
  kClsHash = 11,
  kClsDollar = 12,
  kClsPercent = 13,
  kClsMinus = 14,
  kClsColon = 15,
  kClsEquals = 16,
  kClsLess = 17,
  kClsGreater = 18,
  kClsAt = 19,
  kClsFullStop = 20,
  kClsDigit = 21,
  kClsLetter = 22,
  kClsComma = 23,
  kClsLeftParen = 24,
  kClsRightParen = 25,
  kClsPlus = 26,
  kClsSemicolon = 27,
};

// A character with its class; class 0 means no character is pending.
struct CCharacter {
  int32_t cls = kClsNone;
  uint8_t ch = 0;

  void SetClass(int32_t c) { cls = c; }
  void SetChar(uint8_t c) { ch = c; }
  void CopyFrom(const CCharacter& other) { *this = other; }
};

// The fixed class of every 7-bit character. Everything the language does not use —
// control codes, the line feed (the line reader folds it away), DEL and every byte from
// 128 on — is illegal (class 4), so a stray byte becomes a diagnostic, never a token.
class CCharTable {
 public:
  constexpr CCharTable() : table_{} {
    for (auto& c : table_) c = kClsIllegal;
    table_['*'] = kClsStar;
    table_['/'] = kClsSlash;
    table_['!'] = kClsBang;
    table_['\\'] = kClsWordTail;
    table_['_'] = kClsWordTail;
    table_['{'] = kClsWordTail;
    table_[' '] = kClsBlank;
    table_['\t'] = kClsBlank;
    table_['\r'] = kClsEndOfLine;
    table_['\''] = kClsQuote;
    table_['#'] = kClsHash;
    table_['$'] = kClsDollar;
    table_['%'] = kClsPercent;
    table_['-'] = kClsMinus;
    table_[':'] = kClsColon;
    table_['='] = kClsEquals;
    table_['<'] = kClsLess;
    table_['>'] = kClsGreater;
    table_['@'] = kClsAt;
    table_['.'] = kClsFullStop;
    for (int c = '0'; c <= '9'; ++c) table_[c] = kClsDigit;
    for (int c = 'A'; c <= 'Z'; ++c) table_[c] = kClsLetter;
    for (int c = 'a'; c <= 'z'; ++c) table_[c] = kClsLetter;
    table_[','] = kClsComma;
    table_['('] = kClsLeftParen;
    table_[')'] = kClsRightParen;
    table_['+'] = kClsPlus;
    table_[';'] = kClsSemicolon;
  }

  constexpr int32_t Class(uint8_t c) const {
    return c < 128 ? int32_t{table_[c]} : int32_t{kClsIllegal};
  }

 private:
  std::array<int8_t, 128> table_;
};

inline constexpr CCharTable kCharTable{};
