#pragma once

#include <cstdint>
#include <string>

#include "lexer/lexema.h"
#include "source/character.h"

class CAssembly;
class CScaner;

// Where a diagnostic stands: the current file's full path, its line, the token's column.
struct CSourcePosition {
  std::string file;
  int32_t line = 0;
  int32_t column = -1;
};

// The token stream of the assembly. Holds the current source and a one-character
// look-ahead, reads one token per request, recognises the directives after '%', and moves
// into and out of included files.
class CLexAnalyzer {
 public:
  // Opens the main file into the source table and fills the keyword table.
  CLexAnalyzer(CAssembly& assembly, const std::string& mainFile);
  ~CLexAnalyzer();
  CLexAnalyzer(const CLexAnalyzer&) = delete;
  CLexAnalyzer& operator=(const CLexAnalyzer&) = delete;

  void GetLexema(CLexema& lexeme);
  // The rest of the physical line must be empty; else drops it and raises 172.
  void ExpectEndOfLine();
  // Error-recovery skip through the next character of the set.
  void SkipTo(const std::string& delimiters);

  CSourcePosition GetPosition() const;
  int32_t CurrentFunction() const;
  uint8_t CurrentBanks() const;
  void ReleaseTexts();
  // Runs %INCLUDE once its syntax has been parsed (bankSet: bit n for bank n).
  void Include(const std::string& fileName, int32_t function, uint8_t bankSet);
  bool IsReservedWord(const std::string& word) const;

  int32_t CurrentSourceIndex() const { return current_; }

 private:
  CAssembly& assembly_;
  bool stringOverrun_ = false;
  CScaner* scanner_ = nullptr;
  int32_t current_ = 0;
  CCharacter lookAhead_;
};
