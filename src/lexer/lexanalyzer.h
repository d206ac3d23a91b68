#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "lexer/lexema.h"
#include "platform/paths.h"
#include "source/character.h"

class CKeywordTable;
class CSourceContext;
class CScaner;
class CSource;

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
  CLexAnalyzer(CSourceContext& context, CKeywordTable& keywords, const std::string& mainFile);
  ~CLexAnalyzer();
  CLexAnalyzer(const CLexAnalyzer&) = delete;
  CLexAnalyzer& operator=(const CLexAnalyzer&) = delete;

  void GetLexema(CLexema& lexeme);
  // The rest of the physical line must be empty; else drops it and raises kErrEndOfLineExpected.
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
  void OpenMainFile(const std::string& fileName);
  // Takes the next character from the scanner into the look-ahead.
  void Next();
  // The rules, each called with the token's first character in the look-ahead.
  void ScanNumber(CLexema& lexeme);
  void ScanPercent(CLexema& lexeme);
  void ScanIdentifier(CLexema& lexeme);
  void ScanString(CLexema& lexeme);
  void ScanOperator(CLexema& lexeme);
  void ConvertNumber(const std::string& text, CLexema& lexeme);
  // End of the current file: back to the including file (kTokEndOfInclude) or the end
  // of all (kTokEndOfFile).
  void EndOfFile(CLexema& lexeme);
  // Remembers a source for the duplicate test of %INCLUDE.
  void RememberSource(const CSource& source);

  struct IdentityHash {
    size_t operator()(const CFileIdentity& id) const {
      return std::hash<uint64_t>{}(id.device * 0x9E3779B97F4A7C15ull ^ id.inode);
    }
  };

  CSourceContext& context_;
  CKeywordTable& keywords_;
  bool stringOverrun_ = false;
  CScaner* scanner_ = nullptr;
  int32_t current_ = 0;
  CCharacter lookAhead_;
  // Of every source opened so far: its full path, its file identity, and its full path in
  // lower case, mapped to whether a source of that spelling had no identity to compare.
  std::unordered_set<std::string> openedPaths_;
  std::unordered_set<CFileIdentity, IdentityHash> openedFiles_;
  std::unordered_map<std::string, bool> openedLowerPaths_;
};
