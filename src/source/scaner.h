#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "diagnostics/messages.h"
#include "platform/files.h"
#include "program/programlist.h"
#include "source/character.h"

class CSourceContext;

namespace scaner {
// The characters GetChar treats apart: line end, quote, comment openers, macro call, blank.
inline constexpr std::array<bool, 256> kSpecial = [] {
  std::array<bool, 256> special{};
  for (const char ch : {'\r', '\'', '(', '/', '{', '@', ' '}) {
    special[static_cast<uint8_t>(ch)] = true;
  }
  return special;
}();
}  // namespace scaner

// The scanner's line buffer. Scanning moves forward only, save the single step back of the
// recovery skip. The line as written is not copied: the buffer reads it in place, with
// every tab standing for the blanks up to the next multiple of 8 columns, so a line of
// tabs costs no more memory than its text. Text put in by macro expansion goes in front of
// the unread rest of the line, kept in reverse order (the character at the position is the
// last one stored): delivering a character pops it, and replacing a macro call at the
// position by its body pops the call and pushes the body, at a cost of the call and the
// body alone; a line of many calls stays linear in its length.
//
// Invariant: Length() == Position() + Remaining() while the position lies inside the line
// (an Advance past the line end leaves Remaining() at 0). Previous() is the character at
// Position() - 1 after every forward move; StepBack() leaves it unknown until the next one.
class CLineBuffer {
 public:
  // A new line, with the position at its first character: the text as written and, when
  // lineEnd is set, one carriage return after it for its line end.
  void Assign(std::string_view line, bool lineEnd = false);
  // The same, for a caller that has found whether the line holds a tab.
  void Assign(std::string_view line, bool lineEnd, bool hasTabs);
  // Columns the text takes with every tab expanded to the next tab stop.
  static size_t ExpandedColumns(std::string_view line);
  static constexpr size_t kTabStop = 8;
  void Clear();
  size_t Position() const { return position_; }
  size_t Length() const { return length_; }
  bool HasTabs() const { return hasTabs_; }
  bool AtEnd() const { return position_ >= length_; }
  // Characters from the position to the line end.
  size_t Remaining() const { return pushed_.size() + (columns_ - column_); }
  // The character offset places after the position; offset < Remaining().
  char Ahead(size_t offset) const {
    if (offset < pushed_.size()) return pushed_[pushed_.size() - 1 - offset];
    if (hasTabs_) return AheadInTabs(offset);
    const size_t at = column_ + (offset - pushed_.size());
    return at < raw_.size() ? raw_[at] : '\r';
  }
  // Offset from the position of the first ch at offset from or later, or npos.
  size_t Find(char ch, size_t from) const;
  // The character before the position; only when Position() > 0.
  char Previous() const { return previous_; }
  // Moves count characters on; the position may pass the line end.
  void Forward(size_t count) {
    if (pushed_.empty() && !hasTabs_ && count != 0 && count <= columns_ - column_) {
      // A line without tabs: a column is a character.
      column_ += count;
      previous_ = column_ - 1 < raw_.size() ? raw_[column_ - 1] : '\r';
      cursor_ = Place{column_, column_};
      position_ += count;
      return;
    }
    ForwardAnyhow(count);
  }
  // Takes the character at the position when it is one of the line as written, no tab is
  // in play and special[character] is false, or when it is the line end, as its carriage
  // return (which the line as written never holds): the common cases, a test and a step.
  bool TakePlain(const bool* special, uint8_t& out) {
    if (!pushed_.empty() || hasTabs_) return false;
    uint8_t ch = '\r';
    if (column_ < raw_.size()) {
      ch = static_cast<uint8_t>(raw_[column_]);
      if (special[ch]) return false;
    } else if (!lineEnd_ || column_ != raw_.size()) {
      return false;
    }
    previous_ = static_cast<char>(ch);
    ++column_;
    cursor_ = Place{column_, column_};
    ++position_;
    out = ch;
    return true;
  }
  // The rest of the line as written from the position, when TakePlain could take its
  // characters (nothing pushed back, no tab in play); empty otherwise.
  std::string_view PlainAhead() const {
    if (!pushed_.empty() || hasTabs_ || column_ >= raw_.size()) return {};
    return std::string_view(raw_).substr(column_);
  }
  // The line as written.
  std::string_view Text() const { return raw_; }
  // Moves on over the blanks at the position, at most limit of them; returns how many.
  size_t SkipBlanks(size_t limit);
  // Puts the position at the line end, also back onto it from beyond.
  void ToEnd();
  // One character back, onto the one passed last; only when 0 < Position() <= Length().
  void StepBack();
  // Replaces the count characters at the position by the body between two blanks; the
  // position stays.
  void ReplaceByExpansion(size_t count, std::string_view body);

 private:
  // A place in the line as written: the raw character at index and the expanded column
  // it starts at.
  struct Place {
    size_t index = 0;
    size_t start = 0;
  };
  size_t RawCount() const { return raw_.size() + (lineEnd_ ? 1 : 0); }
  size_t Width(const Place& at) const {
    return at.index < raw_.size() && raw_[at.index] == '\t' ? kTabStop - at.start % kTabStop : 1;
  }
  char CharAt(const Place& at) const {
    if (at.index >= raw_.size()) return '\r';
    return raw_[at.index] == '\t' ? ' ' : raw_[at.index];
  }
  // The place covering expanded column target, found from `from` (at or before it).
  Place Walk(Place from, size_t target) const;
  // The place covering expanded column target, from the cursor or the last one found.
  Place Seek(size_t target) const;
  // Moves the cursor of the line as written on to expanded column target.
  void MoveRaw(size_t target);
  char AheadInTabs(size_t offset) const;
  void ForwardAnyhow(size_t count);

  std::string_view raw_;
  bool lineEnd_ = false;
  bool hasTabs_ = false;
  size_t columns_ = 0;  // expanded columns of the line as written, line end included
  size_t column_ = 0;   // expanded column of the cursor in it
  Place cursor_;        // the raw character covering column_
  mutable Place seek_;  // the last place Seek found, valid while seekFrom_ == column_
  mutable size_t seekFrom_ = SIZE_MAX;
  std::string pushed_;  // expansion text before the cursor, reversed
  size_t position_ = 0;
  size_t length_ = 0;
  char previous_ = '\0';
};

// The character scanner of one source file. It reads the file text one physical line at a
// time through a line buffer (tabs expanded, every line end folded into one carriage
// return), records each line in the program list, removes comments, tracks quotes and
// replaces macro calls in the buffer by their bodies. Every character it delivers carries
// its class; a run of blanks outside quotes is delivered as its first blank, which is all
// the lexer asks of it.
//
// Invariant: no line is copied out of the file text, which is kept until the scanner is
// destroyed (the program list points into it), and positions in the line buffer map back
// to columns of the line as written through the column correction and the macro call
// column.
class CScaner {
 public:
  // Takes over the file text; fullPath names the file in the warnings it reports. The path
  // is not copied: its owner (the source, CSource::fullPath) outlives the scanner, so a
  // temporary is refused.
  CScaner(CSourceContext& context, CFileBytes fileText, const std::string& fullPath);
  CScaner(CSourceContext& context, CFileBytes fileText, std::string&& fullPath) = delete;
  CScaner(const CScaner&) = delete;
  CScaner& operator=(const CScaner&) = delete;

  // The next character with its class; class 8 (end of file) for ever after the last line.
  // Raises kErrTerminatedByUser (fatal) once the run was interrupted,
  // kErrUnexpectedEndOfFile for a comment left open at the end of the file, and the errors
  // of a bad macro call.
  void GetChar(CCharacter& c) {
    // Most characters are none of those GetCharSlowly looks at, and the interrupt flag is
    // not due: one count, one test and one step, in the caller.
    if (--untilCheck_ > 0 && buffer_.TakePlain(scaner::kSpecial.data(), c.ch)) {
      if (expansionEnd_ != 0 && buffer_.Position() > expansionEnd_) inExpansion_ = false;
      c.cls = kCharTable.Class(c.ch);
      return;
    }
    GetCharSlowly(c);
  }
  // Takes the letters, digits and word tails that the next calls of GetChar would hand
  // over as characters none of its special cases concern, and appends them in upper case:
  // the rest of a word at once, with the same effects as taking them one by one. Stops
  // before the first other character, which GetChar then delivers.
  void TakeWordRun(std::string& word);
  // After a line end was delivered: reads the next lines, recording each, and passes over
  // the blanks, line ends and comments they begin with, block comments over several lines
  // included, all of which would come as blanks and line ends. Stops at the first
  // character of anything else, or at a comment left open to the end of the file. Returns
  // whether it stopped behind a comment on the line, where GetChar would have delivered a
  // blank for it last. For a caller that passes over those anyway; nothing else changes.
  bool PassBlankLines();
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
  // The scanner is done with the file: no further line is read. The text stays, since the
  // program list points into it.
  void ReleaseText();

  void SetIncludeLevel(int32_t level) { includeLevel_ = level; }
  int32_t IncludeLevel() const { return includeLevel_; }
  void SetFileIndex(int32_t index) { fileIndex_ = index; }
  int32_t FileIndex() const { return fileIndex_; }
  int32_t LineNumber() const { return lineNumber_; }
  // Length (line end included) of the last line, kept once the file has ended.
  int32_t LastLineLength() const { return lastLineLength_; }
  bool TextReleased() const { return released_; }

 private:
  void ReadLine();
  // GetChar for everything but a plain character, with the count to the interrupt check
  // taken down already.
  void GetCharSlowly(CCharacter& c);
  // Index of the CR or LF that ends the line starting at index start of the file text
  // (text, length), or the text's end; hasTabs is set when a tab comes before it. columns
  // is the line's length with its tabs expanded, kUnknown for a long line.
  size_t FindLineEnd(const char* text, size_t length, size_t start, bool& hasTabs,
                     size_t& columns);
  // The same for a line longer than the short search, from index from of it on.
  size_t FindLongLineEnd(size_t from, bool& hasTabs);
  // Takes the line [start, end) of the file text into the buffer and the program list,
  // and its line end with it; the end of the file when the line is empty and ends it.
  void TakeLine(size_t start, size_t end, bool hasTabs);
  // Records the first count lines of passed_, the lines passed over whole since the last
  // call, all at once, and leaves the scanner as their reading one by one would have.
  void RecordPassed(size_t count);
  // What a new line starts with: no token, quote or expansion open on it.
  void ResetLineState();
  // Moves the buffer position forward to pos, leaving the expansion once scanning is beyond
  // its end.
  void MoveTo(size_t pos);
  // Skips a comment that opens at the buffer position: "(*" ... "*)" or "{" ... "}",
  // reading further lines as needed. Raises kErrUnexpectedEndOfFile at the end of the file.
  void SkipBlockComment(bool brace);
  // Index in the file text of the last byte of the close of the block comment that opens
  // at index at ("{" or "(*"), or npos when it is left open to the end of the file. None
  // begins before index after, where the search starts.
  size_t FindCommentClose(size_t at, size_t after);
  void ExpandCall();
  // A bad call is skipped: scanning resumes after it, the caret points at its name.
  void ResumeAfterCall(size_t resumeAt, size_t nameStart);
  [[noreturn]] void RaiseCallError(EMessage message, size_t resumeAt, size_t nameStart,
                                   std::string extra = {});
  void CheckInterrupted();

  CSourceContext& context_;
  CFileBytes text_;
  const std::string& fileName_;
  size_t textPos_ = 0;
  size_t textLen_ = 0;
  size_t tokenMark_ = 0;
  int32_t lastLineLength_ = 0;
  int32_t lineNumber_ = 0;
  int64_t macroCallColumn_ = 0;
  int32_t includeLevel_ = 0;
  // Where the next carriage return and line feed lie, found once for each.
  static constexpr size_t kUnknown = SIZE_MAX;
  size_t nextCr_ = kUnknown;
  size_t nextLf_ = kUnknown;
  // Characters left before the interrupt flag is looked at again.
  int64_t untilCheck_ = 0;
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
  // Room for the lines of nothing but blanks and comments passed over and not yet
  // recorded, the lines after lineNumber_.
  std::vector<CProgramList::CSourceLine> passed_;
  // How many of them, while the close of a comment is searched for.
  size_t passedCount_ = 0;
};
