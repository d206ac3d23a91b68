#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

#include "source/character.h"

class CAssembly;

// The character scanner of one source file. It reads the file text one physical line at a
// time into a line buffer (tabs expanded, every line end folded into one carriage return),
// records each line in the program list, removes comments, tracks quotes and replaces
// macro calls in the buffer by their bodies. Every character it delivers carries its class.
//
// Invariant: only the current line is ever copied out of the file text, and positions in
// the line buffer map back to columns of the line as written through the column
// correction and the macro call column.
class CScaner {
 public:
  // Takes over the file text; fullPath names the file in the warnings it reports.
  CScaner(CAssembly& assembly, std::string fileText, std::string fullPath);
  CScaner(const CScaner&) = delete;
  CScaner& operator=(const CScaner&) = delete;

  // The next character with its class; class 8 (end of file) for ever after the last line.
  // Raises 229 (fatal) once the run was interrupted, 4 for a comment left open at the end
  // of the file, and the errors of a bad macro call.
  void GetChar(CCharacter& c);
  // The token starts at the character delivered last.
  void MarkTokenStart();
  // Column of the current token in the line as written.
  int32_t Column() const;
  // Up to four characters after the one delivered last, stopping before a line end.
  std::string PeekText() const;
  void Advance();
  // Error-recovery skip through the next character of the set (comments skipped).
  void SkipTo(std::string_view delimiters);
  // Drops the rest of the current line: the next character comes from the next line.
  void DropRestOfLine();
  void ReleaseText();

  void SetIncludeLevel(int32_t level) { includeLevel_ = level; }
  int32_t IncludeLevel() const { return includeLevel_; }
  void SetFileIndex(int32_t index) { fileIndex_ = index; }
  int32_t FileIndex() const { return fileIndex_; }
  int32_t LineNumber() const { return lineNumber_; }
  // Length (line end included) of the last line, kept once the file has ended.
  int32_t LastLineLength() const { return lastLineLength_; }
  const std::string& FileName() const { return fileName_; }
  bool TextReleased() const { return released_; }

 private:
  void ReadLine();
  // Moves the buffer position, leaving the expansion once scanning is beyond its end.
  void MoveTo(size_t pos);
  // Skips a comment that opens at the buffer position: "(*" ... "*)" or "{" ... "}",
  // reading further lines as needed. Raises 4 at the end of the file.
  void SkipBlockComment(bool brace);
  void ExpandCall();
  [[noreturn]] void RaiseCallError(uint32_t number, size_t resumeAt, size_t nameStart,
                                   std::string extra = {});
  void CheckInterrupted();

  CAssembly& assembly_;
  std::string text_;
  std::string fileName_;
  size_t bufPos_ = 0;
  size_t bufLen_ = 0;
  size_t textPos_ = 0;
  size_t textLen_ = 0;
  size_t tokenMark_ = 0;
  int32_t lastLineLength_ = 0;
  int32_t lineNumber_ = 0;
  int64_t macroCallColumn_ = 0;
  int32_t includeLevel_ = 0;
  std::string line_;
  bool inQuote_ = false;
  // Macro bookkeeping of the current line.
  bool inExpansion_ = false;
  size_t expansionEnd_ = 0;
  // Names expanded on this line; hashed, as a line may hold a great many calls.
  std::unordered_set<std::string> expandedNames_;
  int64_t columnCorrection_ = 0;
  int32_t fileIndex_ = -1;
  bool ended_ = false;
  bool released_ = false;
};
