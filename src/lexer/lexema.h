/*
 * Gives producers and consumers of tokens a common vocabulary: numeric codes, and a small value
 * object that carries one of them with its data. The code decides which other fields mean
 * something, such as text for identifiers and strings or value for numbers. Codes lie in blocks:
 * reserved words up to 113, operators from 114, then two end marks and the error tokens.
 */
#pragma once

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
  // 10 to 113: reserved words.
  kTokNop = 10, kTokMax = 11, kTokThen = 12, kTokX = 13, kTokFalse = 14, kTokTrue = 15,
  kTokFlush = 16, kTokNoFlush = 17, kTokNoChange = 18, kTokHigh = 19, kTokLow = 20,
  kTokToggle = 21, kTokNoDetect = 22, kTokLowHigh = 23, kTokHighLow = 24,
  kTokAnyTrans = 25, kTokInM1C1 = 26, kTokInM2C1 = 27, kTokInM1C2 = 28, kTokInM2C2 = 29,
  kTokOutM1C1 = 30, kTokOutM2C1 = 31, kTokOutM1C2 = 32, kTokOutM2C2 = 33,
  kTokPrm0 = 34, kTokPrm1 = 35, kTokPrm2 = 36, kTokPrm3 = 37, kTokPrm4 = 38, kTokPrm5 = 39,
  kTokPrm6 = 40, kTokPrm7 = 41, kTokByDiob = 42, kTokVep1 = 43, kTokVep2 = 44,
  kTokVep3 = 45, kTokLessThan = 46, kTokLowSame = 47, kTokV = 48, kTokN = 49, kTokC = 50,
  kTokZ = 51, kTokTdl = 52, kTokMrl = 53, kTokLsl = 54, kTokHsq1 = 55, kTokHsq0 = 56,
  kTokPsl = 57, kTokCcl = 58, kTokShift = 59, kTokReadMer = 60, kTokA = 61, kTokSr = 62,
  kTokErt = 63, kTokDiob = 64, kTokPHigh = 65, kTokPLow = 66, kTokP = 67, kTokLink = 68,
  kTokChanReg = 69, kTokDec = 70, kTokChanDec = 71, kTokTcr1 = 72, kTokTcr2 = 73,
  kTokNil = 74, kTokPac = 75, kTokTbs = 76, kTokConfig = 77, kTokWriteMer = 78,
  kTokNegTdl = 79, kTokNegMrl = 80, kTokNegLsl = 81, kTokCir = 82, kTokEnableMtsr = 83,
  kTokDisableMtsr = 84, kTokMatchEqual = 85, kTokMatchGte = 86, kTokClear = 87,
  kTokSet = 88, kTokHsr1 = 89, kTokHsr0 = 90, kTokLsr = 91, kTokMTsr = 92, kTokPin = 93,
  kTokFlag0 = 94, kTokFlag1 = 95, kTokFlag2 = 96, kTokCond = 97, kTokBank = 98,
  kTokStartAddress = 99, kTokName = 100, kTokEnableMatch = 101, kTokDisableMatch = 102,
  kTokFunction = 103, kTokRam = 104, kTokIf = 105, kTokAu = 106, kTokChan = 107,
  kTokDecReturn = 108, kTokRepeat = 109, kTokEnd = 110, kTokGoto = 111, kTokCall = 112,
  kTokReturn = 113,
  // Operators.
  kTokFullStop = 114,
  kTokComma = 115,
  kTokColon = 116,
  kTokSemicolon = 117,
  kTokEquals = 118,
  kTokLeftArrow = 119,    // <-
  kTokRightArrow = 120,   // ->
  kTokAssignShl = 121,    // :=<<
  kTokAssignShr = 122,    // :=>>
  kTokAssignRor = 123,    // :=R>
  // The text := also begins the three longer assignments above, so this code fits only once the
  // characters that follow rule those out.
  kTokAssign = 124,       // :=
  kTokPlus = 125,
  kTokMinus = 126,
  kTokHash = 127,
  kTokBang = 128,
  kTokLeftParen = 129,
  kTokRightParen = 130,
  kTokStar = 131,
  kTokEndOfInclude = 132,
  kTokEndOfFile = 133,
  // Error tokens, made by the parser's fetch from a recoverable lexical error.
  kTokErrSymbol = 134,
  kTokErrIdentifier = 135,
  kTokErrNumber = 136,
  kTokErrAssignment = 137,
  // No enumerator has the value 138, so the error codes are not one unbroken range.
  kTokErrDirective = 139,
  kTokErrLeftArrow = 140,
};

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
