#pragma once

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
