#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

#include "diagnostics/messages.h"
#include "source/character.h"

class CSourceContext;

// The scanner's line buffer. Scanning moves forward only, save the single step back of the
// recovery skip, so the characters from the buffer position on are kept in reverse order:
// the character at the position is the last one stored. Delivering a character pops it, and
// replacing a macro call at the position by its body pops the call and pushes the body, at a
// cost of the call and the body alone; a line of many calls stays linear in its length.
//
// Invariant: Length() == Position() + Remaining() while the position lies inside the line
// (an Advance past the line end leaves Remaining() at 0). Previous() is the character at
// Position() - 1 after every forward move; StepBack() leaves it unknown until the next one.
class CLineBuffer {
 public:
  // A new line, with the position at its first character.
  void Assign(std::string_view line);
  void Clear();
  size_t Position() const { return position_; }
  size_t Length() const { return length_; }
  bool AtEnd() const { return position_ >= length_; }
  // Characters from the position to the line end.
  size_t Remaining() const { return rest_.size(); }
  // The character offset places after the position; offset < Remaining().
  char Ahead(size_t offset) const { return rest_[rest_.size() - 1 - offset]; }
  // Offset from the position of the first ch at offset from or later, or npos.
  size_t Find(char ch, size_t from) const;
  // The character before the position; only when Position() > 0.
  char Previous() const { return previous_; }
  // Moves count characters on; the position may pass the line end.
  void Forward(size_t count);
  // Puts the position at the line end, also back onto it from beyond.
  void ToEnd();
  // One character back, onto the one passed last; only when 0 < Position() <= Length().
  void StepBack();
  // Replaces the count characters at the position by text; the position stays.
  void Replace(size_t count, std::string_view text);

 private:
  std::string rest_;
  size_t position_ = 0;
  size_t length_ = 0;
  char previous_ = '\0';
};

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
  CScaner(CSourceContext& context, std::string fileText, std::string fullPath);
  CScaner(const CScaner&) = delete;
  CScaner& operator=(const CScaner&) = delete;

  // The next character with its class; class 8 (end of file) for ever after the last line.
  // Raises kErrTerminatedByUser (fatal) once the run was interrupted,
  // kErrUnexpectedEndOfFile for a comment left open at the end of the file, and the errors
  // of a bad macro call.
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
  // Moves the buffer position forward to pos, leaving the expansion once scanning is beyond
  // its end.
  void MoveTo(size_t pos);
  // Skips a comment that opens at the buffer position: "(*" ... "*)" or "{" ... "}",
  // reading further lines as needed. Raises kErrUnexpectedEndOfFile at the end of the file.
  void SkipBlockComment(bool brace);
  void ExpandCall();
  // A bad call is skipped: scanning resumes after it, the caret points at its name.
  void ResumeAfterCall(size_t resumeAt, size_t nameStart);
  [[noreturn]] void RaiseCallError(EMessage message, size_t resumeAt, size_t nameStart,
                                   std::string extra = {});
  void CheckInterrupted();

  CSourceContext& context_;
  std::string text_;
  std::string fileName_;
  size_t textPos_ = 0;
  size_t textLen_ = 0;
  size_t tokenMark_ = 0;
  int32_t lastLineLength_ = 0;
  int32_t lineNumber_ = 0;
  int64_t macroCallColumn_ = 0;
  int32_t includeLevel_ = 0;
  // The line as read (tabs expanded, no expansion yet), kept to spare an allocation a line.
  std::string lineText_;
  CLineBuffer buffer_;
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
