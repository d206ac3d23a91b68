#include "source/scaner.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

#include "diagnostics/kavrellexception.h"
#include "platform/ascii.h"
#include "platform/memory.h"
#include "program/programlist.h"
#include "source/source.h"
#include "source/sourcecontext.h"
#include "source/sourcereport.h"

namespace {

// Longest macro name accepted, and the part of it that is significant.
constexpr size_t kMaxMacroName = 40;
constexpr size_t kSignificant = 20;
// Characters delivered between two looks at the interrupt flag, and the most blanks one
// delivered blank stands for.
constexpr int64_t kCheckInterval = 4096;
constexpr size_t kBlankRun = 64 * 1024;
// Bytes of the file text searched for the close of a comment between two looks at the flag.
constexpr size_t kCloseSearchBlock = 1024 * 1024;
// Lines passed over whole that are recorded at once, with a look at the flag after them.
constexpr size_t kPassedLines = 256;

using scaner::kSpecial;

// For each character: its upper case when it continues a word run (a letter, digit or
// word tail none of GetChar's special cases concern), 0 when it ends one.
constexpr std::array<char, 256> kWordRunUpper = [] {
  std::array<char, 256> upper{};
  for (size_t ch = 1; ch < 256; ++ch) {
    const auto c = static_cast<uint8_t>(ch);
    const int32_t cls = kCharTable.Class(c);
    if (kSpecial[c] || (cls != kClsLetter && cls != kClsDigit && cls != kClsWordTail)) continue;
    upper[ch] = UpperAscii(static_cast<char>(c));
  }
  return upper;
}();

// Eight bytes of a word in one step: the high bit of each byte of the result is set where
// that byte is a letter or a digit, and upper is the word with its letters in upper case.
// A byte of 80 (hex) or above counts as neither and may spoil the bytes after it in both,
// so only the bytes before the first that is neither are to be trusted.
constexpr uint64_t kHighBits = 0x8080808080808080ull;
constexpr uint64_t kLowBytes = 0x0101010101010101ull;
constexpr uint64_t BytesWithin(uint64_t word, uint8_t low, uint8_t high) {
  const uint64_t fromLow = word + kLowBytes * (0x80 - low);
  const uint64_t aboveHigh = word + kLowBytes * (0x7f - high);
  return fromLow & ~aboveHigh & kHighBits;
}
constexpr uint64_t Alphanumerics(uint64_t word, uint64_t& upper) {
  const uint64_t lower = BytesWithin(word, 'a', 'z');
  // 20 (hex) off each lower case letter.
  upper = word - (lower >> 2);
  return (lower | BytesWithin(word, 'A', 'Z') | BytesWithin(word, '0', '9')) & ~word;
}

bool IsMacroNameChar(uint8_t ch) {
  const int32_t cls = kCharTable.Class(ch);
  return cls == kClsLetter || cls == kClsDigit || ch == '_' || ch == '\\';
}

// Characters after which an '@' belongs to the word or number before it.
bool GluesToAt(uint8_t ch) {
  const int32_t cls = kCharTable.Class(ch);
  return cls == kClsLetter || cls == kClsDigit || ch == '%' || ch == '$' || ch == '\\' ||
         ch == '_';
}

int32_t ClampColumn(int64_t value) {
  if (value < 0) return 0;
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value);
}

// Bytes of a line searched for its end eight at a time before memchr takes over: most
// lines of a source are shorter, and for them one pass over the bytes finds the line end
// and any tab at once, where three calls of memchr would each pay their setting up.
constexpr size_t kShortLine = 128;
// How far ahead of the line read the text is asked into the cache.
constexpr size_t kReadAhead = 2048;

// Bytes are looked at for a line end below 14, the code after CR: CR, LF and tab are
// below it, and so are only the control codes a text seldom holds.
// Offset in a word loaded from the text of the first byte whose flag is set in flags (one
// of BytesBelow's results, not zero): in memory order, the lowest flag is exact.
inline size_t FirstFlagged(const char* word, uint64_t flags, uint64_t bound) {
  if constexpr (std::endian::native == std::endian::little) {
    (void)word;
    (void)bound;
    return static_cast<size_t>(std::countr_zero(flags)) / 8;
  } else {
    size_t at = 0;
    while (static_cast<uint8_t>(word[at]) >= bound) ++at;
    return at;
  }
}

// Index of the first CR or LF in text[from, limit), or limit; tab is set when a tab comes
// before it. The expanded columns of the bytes before it come with it: the tabs are the
// only bytes that take more than one, and the search stops at each of them anyway.
inline size_t FindShortLineEnd(const char* text, size_t from, size_t limit, bool& tab,
                               size_t& columns) {
  constexpr uint64_t kBound = 14;
  size_t i = from;
  size_t segment = from;  // where the bytes after the last tab begin
  size_t before = 0;      // columns before segment
  // At a control byte found at i: true at a line end, otherwise i is moved past it.
  const auto stop = [&](char ch) {
    if (ch == '\r' || ch == '\n') return true;
    if (ch == '\t') {
      tab = true;
      before = ((before + (i - segment)) / CLineBuffer::kTabStop + 1) * CLineBuffer::kTabStop;
      segment = i + 1;
    }
    ++i;
    return false;
  };
  for (;;) {
    if (i + 16 <= limit) {
      // Sixteen bytes without a control code are passed in one step, most lines in two or
      // three.
      uint64_t low = 0;
      uint64_t high = 0;
      std::memcpy(&low, text + i, 8);
      std::memcpy(&high, text + i + 8, 8);
      const uint64_t lowFlags = BytesBelow(low, kBound);
      const uint64_t highFlags = BytesBelow(high, kBound);
      if ((lowFlags | highFlags) == 0) {
        i += 16;
        continue;
      }
      i += lowFlags != 0 ? FirstFlagged(text + i, lowFlags, kBound)
                         : 8 + FirstFlagged(text + i + 8, highFlags, kBound);
    } else if (i + 8 <= limit) {
      uint64_t word = 0;
      std::memcpy(&word, text + i, 8);
      const uint64_t flags = BytesBelow(word, kBound);
      if (flags == 0) {
        i += 8;
        continue;
      }
      i += FirstFlagged(text + i, flags, kBound);
    } else if (i >= limit) {
      break;
    } else if (static_cast<uint8_t>(text[i]) >= kBound) {
      ++i;
      continue;
    }
    if (stop(text[i])) break;
  }
  columns = before + (i - segment);
  return i;
}

// Index of the first "*)" in text whose '*' lies at or after from and before end, or npos.
size_t FindStarParen(std::string_view text, size_t from, size_t end) {
  while (from < end) {
    const void* star = std::memchr(text.data() + from, '*', end - from);
    if (star == nullptr) break;
    const auto at = static_cast<size_t>(static_cast<const char*>(star) - text.data());
    if (at + 1 < text.size() && text[at + 1] == ')') return at;
    from = at + 1;
  }
  return std::string_view::npos;
}

// What a line holds from index i on, for the pass over comment lines.
enum class ELineRest {
  kBlank,  // nothing but blanks, tabs and comments closed on it, perhaps ended by "//"
  kCode,   // anything else, from the first character that is not one of those
  kOpen,   // blanks and closed comments, then a block comment left open at `open`
};

ELineRest ScanLineRest(std::string_view line, size_t i, size_t& open) {
  const char* const text = line.data();
  const size_t n = line.size();
  for (;;) {
    while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i == n) return ELineRest::kBlank;
    if (text[i] == '/') {
      return i + 1 < n && text[i + 1] == '/' ? ELineRest::kBlank : ELineRest::kCode;
    }
    if (text[i] == '{') {
      const void* close = std::memchr(text + i + 1, '}', n - i - 1);
      if (close == nullptr) {
        open = i;
        return ELineRest::kOpen;
      }
      i = static_cast<size_t>(static_cast<const char*>(close) - text) + 1;
      continue;
    }
    if (text[i] != '(' || i + 1 >= n || text[i + 1] != '*') return ELineRest::kCode;
    // "(*)" is complete: the opening '*' may also close the comment.
    const size_t close = FindStarParen(line, i + 1, n);
    if (close == std::string_view::npos) {
      open = i;
      return ELineRest::kOpen;
    }
    i = close + 2;
  }
}

}  // namespace

size_t CLineBuffer::ExpandedColumns(std::string_view line) {
  size_t columns = 0;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == '\t') {
      columns = (columns / kTabStop + 1) * kTabStop;
      ++i;
      continue;
    }
    // A run without tabs is one column a character: jump over it.
    const void* tab = std::memchr(line.data() + i, '\t', line.size() - i);
    const size_t stop =
        tab == nullptr ? line.size() : static_cast<size_t>(static_cast<const char*>(tab) - line.data());
    columns += stop - i;
    i = stop;
  }
  return columns;
}

void CLineBuffer::Assign(std::string_view line, bool lineEnd) {
  Assign(line, lineEnd, !line.empty() && std::memchr(line.data(), '\t', line.size()) != nullptr);
}

void CLineBuffer::Assign(std::string_view line, bool lineEnd, bool hasTabs) {
  raw_ = line;
  lineEnd_ = lineEnd;
  hasTabs_ = hasTabs;
  columns_ = (hasTabs_ ? ExpandedColumns(line) : line.size()) + (lineEnd ? 1 : 0);
  column_ = 0;
  cursor_ = Place{};
  seekFrom_ = SIZE_MAX;
  pushed_.clear();
  position_ = 0;
  length_ = columns_;
  previous_ = '\0';
}

void CLineBuffer::Clear() { Assign({}, false); }

CLineBuffer::Place CLineBuffer::Walk(Place at, size_t target) const {
  if (!hasTabs_) return Place{std::min(target, RawCount()), std::min(target, RawCount())};
  const size_t count = RawCount();
  while (at.index < count) {
    const size_t width = Width(at);
    if (target < at.start + width) break;
    if (at.index < raw_.size() && raw_[at.index] != '\t') {
      // A run without tabs is one column a character: jump over it.
      const size_t span = std::min(raw_.size(), at.index + (target - at.start)) - at.index;
      const void* tab = std::memchr(raw_.data() + at.index, '\t', span);
      const size_t stop =
          tab == nullptr ? at.index + span
                         : static_cast<size_t>(static_cast<const char*>(tab) - raw_.data());
      at.start += stop - at.index;
      at.index = stop;
      continue;
    }
    at.start += width;
    ++at.index;
  }
  return at;
}

CLineBuffer::Place CLineBuffer::Seek(size_t target) const {
  if (!hasTabs_) {
    const size_t at = std::min(target, RawCount());
    return Place{at, at};
  }
  const Place from = seekFrom_ == column_ && seek_.start <= target ? seek_ : cursor_;
  seek_ = Walk(from, target);
  seekFrom_ = column_;
  return seek_;
}

void CLineBuffer::MoveRaw(size_t target) {
  target = std::min(target, columns_);
  if (target <= column_) return;
  cursor_ = Seek(target);
  column_ = target;
}

char CLineBuffer::AheadInTabs(size_t offset) const {
  return CharAt(Seek(column_ + (offset - pushed_.size())));
}

size_t CLineBuffer::Find(char ch, size_t from) const {
  if (from < pushed_.size()) {
    const size_t at = pushed_.rfind(ch, pushed_.size() - 1 - from);
    if (at != std::string::npos) return pushed_.size() - 1 - at;
    from = pushed_.size();
  }
  const size_t target = column_ + (from - pushed_.size());
  if (target >= columns_) return std::string::npos;
  const auto offset = [&](size_t column) { return pushed_.size() + (column - column_); };
  if (ch == '\r') return lineEnd_ ? offset(columns_ - 1) : std::string::npos;
  if (ch == ' ' || ch == '\t' || ch == '\n') {
    // Blanks stand for tabs too; never asked for in practice, so simply walked.
    for (size_t column = target; column < columns_; ++column) {
      if (CharAt(Seek(column)) == ch) return offset(column);
    }
    return std::string::npos;
  }
  const Place at = Seek(target);
  if (at.index >= raw_.size()) return std::string::npos;
  const void* found = std::memchr(raw_.data() + at.index, ch, raw_.size() - at.index);
  if (found == nullptr) return std::string::npos;
  const auto index = static_cast<size_t>(static_cast<const char*>(found) - raw_.data());
  if (!hasTabs_) return offset(index);
  // The column of the found character: the columns of the characters before it.
  Place walk = at;
  while (walk.index < index) {
    const void* tab = std::memchr(raw_.data() + walk.index, '\t', index - walk.index);
    if (tab == nullptr) {
      walk.start += index - walk.index;
      walk.index = index;
      break;
    }
    const auto tabIndex = static_cast<size_t>(static_cast<const char*>(tab) - raw_.data());
    walk.start += tabIndex - walk.index;
    walk.index = tabIndex;
    walk.start += Width(walk);
    ++walk.index;
  }
  seek_ = walk;
  seekFrom_ = column_;
  return offset(walk.start);
}

void CLineBuffer::ForwardAnyhow(size_t count) {
  const size_t popped = std::min(count, pushed_.size());
  if (popped != 0) {
    previous_ = pushed_[pushed_.size() - popped];
    pushed_.resize(pushed_.size() - popped);
  }
  const size_t rest = std::min(count - popped, columns_ - column_);
  if (rest != 0) {
    previous_ = CharAt(Seek(column_ + rest - 1));
    MoveRaw(column_ + rest);
  }
  position_ += count;
}

size_t CLineBuffer::SkipBlanks(size_t limit) {
  size_t skipped = 0;
  while (skipped < limit && !pushed_.empty() && pushed_.back() == ' ') {
    pushed_.pop_back();
    ++skipped;
  }
  if (skipped < limit && pushed_.empty()) {
    // The rest of a tab the cursor stands in, then whole blanks and tabs.
    Place at = cursor_;
    size_t column = column_;
    size_t seen = 0;
    while (seen < limit && at.index < raw_.size() &&
           (raw_[at.index] == ' ' || raw_[at.index] == '\t')) {
      at.start += Width(at);
      ++at.index;
      ++seen;
    }
    if (at.index != cursor_.index) {
      skipped += at.start - column;
      column_ = at.start;
      cursor_ = at;
    }
  }
  if (skipped != 0) {
    previous_ = ' ';
    position_ += skipped;
  }
  return skipped;
}

void CLineBuffer::ToEnd() {
  Forward(Remaining());
  position_ = length_;
}

void CLineBuffer::StepBack() {
  pushed_.push_back(previous_);
  --position_;
  previous_ = '\0';
}

void CLineBuffer::ReplaceByExpansion(size_t count, std::string_view body) {
  const size_t popped = std::min(count, pushed_.size());
  pushed_.resize(pushed_.size() - popped);
  MoveRaw(column_ + (count - popped));
  pushed_.push_back(' ');
  pushed_.append(body.rbegin(), body.rend());
  pushed_.push_back(' ');
  length_ = length_ - count + body.size() + 2;
}

CScaner::CScaner(CSourceContext& context, CFileBytes fileText, const std::string& fullPath)
    : context_(context), text_(std::move(fileText)), fileName_(fullPath) {
  textLen_ = text_.size();
}

void CScaner::CheckInterrupted() {
  if (!context_.Interrupted()) return;
  context_.ReleaseTexts();
  Raise(kErrTerminatedByUser, true);
}

void CScaner::ReleaseText() {
  textPos_ = 0;
  textLen_ = 0;
  nextCr_ = kUnknown;
  nextLf_ = kUnknown;
  released_ = true;
}

inline void CScaner::MoveTo(size_t pos) {
  // The position only goes back when an Advance left it beyond the line end and the rest of
  // the line is dropped: it then comes back onto the end.
  if (pos < buffer_.Position()) {
    buffer_.ToEnd();
  } else {
    buffer_.Forward(pos - buffer_.Position());
  }
  if (expansionEnd_ != 0 && buffer_.Position() > expansionEnd_) inExpansion_ = false;
}

inline size_t CScaner::FindLineEnd(const char* text, size_t length, size_t start,
                                   bool& hasTabs, size_t& columns) {
  if (start + kReadAhead < length) Prefetch(text + start + kReadAhead);
  const size_t shortEnd = std::min(length, start + kShortLine);
  const size_t end = FindShortLineEnd(text, start, shortEnd, hasTabs, columns);
  if (end == shortEnd && end < length) {
    columns = kUnknown;
    return FindLongLineEnd(end, hasTabs);
  }
  return end;
}

size_t CScaner::FindLongLineEnd(size_t from, bool& hasTabs) {
  // Each of the two line-end characters is searched for once between its occurrences, so
  // a file that uses only one of them is not searched to its end for the other at every
  // line.
  const char* text = text_.data();
  if (nextCr_ == kUnknown || nextCr_ < from) {
    const void* cr = std::memchr(text + from, '\r', textLen_ - from);
    nextCr_ = cr == nullptr ? textLen_ : static_cast<size_t>(static_cast<const char*>(cr) - text);
  }
  if (nextLf_ == kUnknown || nextLf_ < from) {
    const void* lf = std::memchr(text + from, '\n', textLen_ - from);
    nextLf_ = lf == nullptr ? textLen_ : static_cast<size_t>(static_cast<const char*>(lf) - text);
  }
  const size_t end = std::min(nextCr_, nextLf_);
  hasTabs = hasTabs || std::memchr(text + from, '\t', end - from) != nullptr;
  return end;
}

void CScaner::ReadLine() {
  CheckInterrupted();
  const size_t start = textPos_;
  bool hasTabs = false;
  size_t columns = 0;
  const size_t end = FindLineEnd(text_.data(), textLen_, start, hasTabs, columns);
  TakeLine(start, end, hasTabs);
}

void CScaner::TakeLine(size_t start, size_t end, bool hasTabs) {
  const size_t previousLength = buffer_.Length();
  const char* text = text_.data();
  textPos_ = end;
  const std::string_view line(text + start, end - start);

  if (textPos_ >= textLen_ && line.empty()) {
    lastLineLength_ = static_cast<int32_t>(previousLength);
    buffer_.Clear();
    ended_ = true;
    // No line is passed over any more: a run of many files keeps no room for them.
    std::vector<CProgramList::CSourceLine>().swap(passed_);
    return;
  }

  ++lineNumber_;
  // CR LF, CR and LF each end one line; LF CR ends two, the second one empty.
  const bool lineEnd = textPos_ < textLen_;
  if (lineEnd) {
    if (text[textPos_++] == '\r' && textPos_ < textLen_ && text[textPos_] == '\n') ++textPos_;
  }

  buffer_.Assign(line, lineEnd, hasTabs);
  context_.programList.AddSourceLine(line, text_.View(), fileIndex_, lineNumber_, includeLevel_,
                                     buffer_.HasTabs(),
                                     buffer_.Length() - (lineEnd ? 1 : 0));
  ResetLineState();
}

void CScaner::ResetLineState() {
  tokenMark_ = 0;
  inQuote_ = false;
  inExpansion_ = false;
  expansionEnd_ = 0;
  // A fresh set, not clear(): clearing costs the bucket count a long line left behind.
  if (!expandedNames_.empty()) std::unordered_set<std::string>().swap(expandedNames_);
  columnCorrection_ = 0;
  macroCallColumn_ = 0;
}

void CScaner::RecordPassed(size_t count) {
  if (count == 0) return;
  const std::span<const CProgramList::CSourceLine> lines(passed_.data(), count);
  context_.programList.AddSourceLines(lines, text_.View(), fileIndex_, lineNumber_ + 1,
                                      includeLevel_);
  lineNumber_ += static_cast<int32_t>(count);
  // The buffer holds the last of them, as after reading it alone: its length is the last
  // line's should the file end next.
  const CProgramList::CSourceLine& last = lines.back();
  buffer_.Assign(last.text, last.text.data() + last.text.size() < text_.data() + textLen_,
                 last.hasTabs);
  ResetLineState();
}

void CScaner::GetCharSlowly(CCharacter& c) {
  // The flag is looked at every few thousand characters and at every line, which stops a
  // pass within a fraction of a millisecond, long lines included. The count is down
  // already; GetChar has tried for a plain character unless the flag was due.
  if (untilCheck_ <= 0) {
    untilCheck_ = kCheckInterval;
    CheckInterrupted();
    if (buffer_.TakePlain(kSpecial.data(), c.ch)) {
      if (expansionEnd_ != 0 && buffer_.Position() > expansionEnd_) inExpansion_ = false;
      c.cls = kCharTable.Class(c.ch);
      return;
    }
  }
  for (;;) {
    if (buffer_.AtEnd()) {
      if (!ended_) ReadLine();
      if (buffer_.Length() == 0) {
        c.cls = kClsEndOfFile;
        c.ch = ' ';
        return;
      }
    }
    const size_t pos = buffer_.Position();
    const auto x = static_cast<uint8_t>(buffer_.Ahead(0));
    const uint8_t next = buffer_.Remaining() > 1 ? static_cast<uint8_t>(buffer_.Ahead(1)) : 0;
    switch (x) {
      case '\r':
        MoveTo(pos + 1);
        c.cls = kClsEndOfLine;
        c.ch = '\r';
        return;
      case '\'':
        inQuote_ = !inQuote_;
        break;
      case '(':
        if (next != '*') break;
        if (inQuote_) {
          MoveTo(pos + 1);
          c.cls = kClsBlank;
          c.ch = '(';
          return;
        }
        SkipBlockComment(false);
        c.cls = kClsBlank;
        c.ch = ' ';
        return;
      case '/':
        if (next != '/') break;
        if (inQuote_) {
          MoveTo(pos + 1);
          c.cls = kClsSlash;
          c.ch = '/';
          return;
        } else {
          // The line end stays: it is delivered by the next call.
          const size_t cr = buffer_.Find('\r', 0);
          MoveTo(cr == std::string::npos ? buffer_.Length() : pos + cr);
          c.cls = kClsBlank;
          c.ch = ' ';
          return;
        }
      case '{':
        if (inQuote_) {
          MoveTo(pos + 1);
          c.cls = kClsBlank;
          c.ch = '{';
          return;
        }
        SkipBlockComment(true);
        c.cls = kClsBlank;
        c.ch = ' ';
        return;
      case ' ':
        if (inQuote_) break;
        // One blank stands for the run: the lexer only skips blanks, and positions count
        // every column, so tokens and columns come out the same.
        MoveTo(pos + 1);
        untilCheck_ -= static_cast<int64_t>(buffer_.SkipBlanks(kBlankRun) / 16);
        if (expansionEnd_ != 0 && buffer_.Position() > expansionEnd_) inExpansion_ = false;
        c.cls = kClsBlank;
        c.ch = ' ';
        return;
      case '@':
        if (inQuote_ || (pos > 0 && GluesToAt(static_cast<uint8_t>(buffer_.Previous()))) ||
            kCharTable.Class(next) == kClsDigit) {
          break;
        }
        // The call is replaced in the buffer; scanning resumes at the blank that opens
        // the expansion, so calls inside the body are expanded in turn.
        ExpandCall();
        continue;
      default:
        break;
    }
    MoveTo(pos + 1);
    c.cls = kCharTable.Class(x);
    c.ch = x;
    return;
  }
}

bool CScaner::PassBlankLines() {
  if (!buffer_.AtEnd() || ended_) return false;
  if (passed_.empty()) passed_.resize(kPassedLines);
  // The file text and the place in it are kept in locals while lines are passed: the
  // records written between would otherwise have them read again at every line.
  const char* const text = text_.data();
  const size_t length = textLen_;
  size_t pos = textPos_;
  size_t count = 0;  // lines passed and not yet recorded
  // Index in the file text of the last byte of the close of a block comment opened on an
  // earlier line, npos when none is open.
  size_t close = std::string_view::npos;
  for (;;) {
    const size_t start = pos;
    bool hasTabs = false;
    size_t columns = 0;
    const size_t end = FindLineEnd(text, length, start, hasTabs, columns);
    const std::string_view line(text + start, end - start);
    // Index in the line after the comments passed on it.
    size_t from = 0;
    bool passed = false;
    if (start >= length) {
      // The end of the file: the line end before it ended the last line.
    } else if (close != std::string_view::npos && close >= end) {
      passed = true;  // wholly inside the comment
    } else {
      if (close != std::string_view::npos) from = close + 1 - start;
      close = std::string_view::npos;
      size_t open = 0;
      const ELineRest rest = ScanLineRest(line, from, open);
      if (rest == ELineRest::kBlank) {
        passed = true;
      } else if (rest == ELineRest::kOpen) {
        // Its close is searched for in the file text from the line end on, as the line
        // holds none: no line end is a comment closer, so the close lies on the line that
        // holds it, and the lines between are only recorded.
        passedCount_ = count;
        close = FindCommentClose(start + open, end);
        count = passedCount_;
        passedCount_ = 0;
        passed = close != std::string_view::npos;
      }
    }
    if (!passed) {
      // Code, a comment left open to the end of the file, or the end of the file: the line
      // is read as any other, and GetChar takes it from here.
      textPos_ = pos;
      if (count != 0) RecordPassed(count);
      CheckInterrupted();
      TakeLine(start, end, hasTabs);
      if (ended_ || from == 0) return false;
      MoveTo(buffer_.HasTabs() ? CLineBuffer::ExpandedColumns(line.substr(0, from)) : from);
      return true;
    }
    // Passed over whole: recorded with the others, a great many at once.
    // Field by field: a record built whole and then copied was read back in one piece
    // just after its last byte was written, which stalls the copy.
    CProgramList::CSourceLine& slot = passed_[count++];
    slot.text = line;
    slot.columns = columns != kUnknown ? columns : CLineBuffer::ExpandedColumns(line);
    slot.hasTabs = hasTabs;
    pos = end;
    if (pos < length) {
      if (text[pos++] == '\r' && pos < length && text[pos] == '\n') ++pos;
    }
    if (count == kPassedLines) {
      textPos_ = pos;
      RecordPassed(count);
      count = 0;
      CheckInterrupted();
    }
  }
}

size_t CScaner::FindCommentClose(size_t at, size_t after) {
  const std::string_view text(text_.data(), textLen_);
  const bool brace = text[at] == '{';
  // A block at a time, with a look at the interrupt flag between blocks, so that a comment
  // over a great many lines stops a run as soon as the lines read one by one would.
  const size_t first = std::max(at + 1, after);
  for (size_t from = first; from < textLen_; from += kCloseSearchBlock) {
    if (from != first) {
      // The lines passed before the comment are recorded before a run is stopped.
      RecordPassed(passedCount_);
      passedCount_ = 0;
      CheckInterrupted();
    }
    const size_t end = std::min(textLen_, from + kCloseSearchBlock);
    if (brace) {
      const void* close = std::memchr(text.data() + from, '}', end - from);
      if (close != nullptr) {
        return static_cast<size_t>(static_cast<const char*>(close) - text.data());
      }
    } else {
      const size_t star = FindStarParen(text, from, end);
      if (star != std::string_view::npos) return star + 1;
    }
  }
  return std::string_view::npos;
}

void CScaner::TakeWordRun(std::string& word) {
  const std::string_view ahead = buffer_.PlainAhead();
  if (ahead.empty()) return;
  // The line lies in the file text, so eight bytes may be read from any place that has
  // eight before the end of the text: the line end, which stops a word, then ends the run.
  const char* const textEnd = text_.data() + textLen_;
  size_t n = 0;
  for (;;) {
    if (ahead.data() + n + 8 <= textEnd) {
      uint64_t bytes = 0;
      std::memcpy(&bytes, ahead.data() + n, 8);
      uint64_t upper = 0;
      const uint64_t stops = ~Alphanumerics(bytes, upper) & kHighBits;
      const size_t take =
          std::min<size_t>(stops == 0 ? 8 : std::countr_zero(stops) / 8, ahead.size() - n);
      char folded[8];
      std::memcpy(folded, &upper, 8);
      word.append(folded, take);
      n += take;
      if (take == 8) continue;
    }
    // A word tail, or the last bytes of the text, one at a time.
    if (n >= ahead.size()) break;
    const char upper = kWordRunUpper[static_cast<uint8_t>(ahead[n])];
    if (upper == 0) break;
    word.push_back(upper);
    ++n;
  }
  if (n == 0) return;
  // What GetChar does for each of them, for the run at once: the countdown to the
  // interrupt check, the step, the end of an expansion.
  untilCheck_ -= static_cast<int64_t>(n);
  if (untilCheck_ <= 0) {
    untilCheck_ = kCheckInterval;
    CheckInterrupted();
  }
  buffer_.Forward(n);
  if (expansionEnd_ != 0 && buffer_.Position() > expansionEnd_) inExpansion_ = false;
}

void CScaner::SkipBlockComment(bool brace) {
  // "(*)" is complete: the opening '*' may also close the comment.
  // Offsets count from the buffer position.
  size_t from = 1;
  for (;;) {
    const size_t pos = buffer_.Position();
    if (brace) {
      const size_t close = buffer_.Find('}', from);
      if (close != std::string::npos) {
        MoveTo(pos + close + 1);
        return;
      }
    } else {
      const size_t remaining = buffer_.Remaining();
      size_t star = buffer_.Find('*', from);
      while (star != std::string::npos && star + 1 < remaining && buffer_.Ahead(star + 1) != ')') {
        star = buffer_.Find('*', star + 1);
      }
      if (star != std::string::npos && star + 1 < remaining) {
        MoveTo(pos + star + 2);
        return;
      }
    }
    const size_t ranOut = buffer_.Length();
    if (!ended_) ReadLine();
    if (buffer_.Length() == 0) {
      tokenMark_ = ranOut;
      Raise(kErrUnexpectedEndOfFile, false);
    }
    from = 0;
  }
}

void CScaner::ResumeAfterCall(size_t resumeAt, size_t nameStart) {
  MoveTo(resumeAt);
  tokenMark_ = nameStart;
}

[[noreturn]] void CScaner::RaiseCallError(EMessage message, size_t resumeAt, size_t nameStart,
                                          std::string extra) {
  ResumeAfterCall(resumeAt, nameStart);
  Raise(message, std::move(extra), false);
}

void CScaner::ExpandCall() {
  const size_t at = buffer_.Position();
  const size_t nameStart = at + 1;
  const size_t lineEnd = at + buffer_.Remaining();
  const bool wasInExpansion = inExpansion_;
  // Every failed call resumes past the '@' and the characters gathered for the name, so
  // that the recovery skip, which steps back one character, cannot meet the call again.
  if (nameStart >= lineEnd) RaiseCallError(kErrMacroNameExpected, lineEnd, nameStart);
  if (!inExpansion_) macroCallColumn_ = columnCorrection_ + static_cast<int64_t>(nameStart);

  std::string name;
  size_t end = nameStart;
  while (end < lineEnd && IsMacroNameChar(static_cast<uint8_t>(buffer_.Ahead(end - at)))) {
    name.push_back(buffer_.Ahead(end - at));
    ++end;
  }
  if (!name.empty() && (name[0] == '_' || name[0] == '\\')) {
    RaiseCallError(kErrMacroNameExpected, end, nameStart);
  }
  if (end < lineEnd) {
    switch (kCharTable.Class(static_cast<uint8_t>(buffer_.Ahead(end - at)))) {
      case kClsPercent:
      case kClsAt:
      case kClsDollar:
      case kClsHash:
      case kClsQuote:
      case kClsIllegal:
      case kClsSlash:
        RaiseCallError(kErrInvalidMacroIdentifier, end, nameStart);
      default:
        break;
    }
  }

  FoldToUpperAscii(name);
  // Only the first 20 characters name a macro; comparing them keeps a long name that
  // calls itself through its own body from expanding without end. A name above 40
  // characters names no macro at all: it is refused as too long below.
  if (at < expansionEnd_ && name.size() <= kMaxMacroName) {
    if (expandedNames_.count(name.substr(0, kSignificant)) != 0) {
      RaiseCallError(kErrMacroRecursion, end, nameStart);
    }
  }
  if (context_.reservedWords->IsReservedWord(name)) {
    RaiseCallError(kErrInvalidMacroIdentifier, end, nameStart);
  }
  if (name.empty()) RaiseCallError(kErrMacroNameExpected, end, nameStart);
  if (name.size() > kMaxMacroName) RaiseCallError(kErrMacroIdentifierTooLong, end, nameStart);
  if (name.size() > kSignificant) {
    const size_t mark = tokenMark_;
    tokenMark_ = nameStart;
    ReportDiagnostic(context_, kWarnIdentifierTruncated, "",
                     PlaceOfLastLine(context_, fileName_, lineNumber_, Column()));
    tokenMark_ = mark;
    name.resize(kSignificant);
  }

  std::string_view body;
  try {
    body = context_.macros->GetMacroBody(name);
  } catch (const CKavrellException& e) {
    if (e.IsFatal()) throw;
    ResumeAfterCall(end, nameStart);
    throw;
  }

  const size_t oldLength = buffer_.Length();
  buffer_.ReplaceByExpansion(end - at, body);
  const size_t replacementSize = body.size() + 2;

  const int64_t change =
      static_cast<int64_t>(buffer_.Length()) - static_cast<int64_t>(oldLength);
  columnCorrection_ -= change;
  if (wasInExpansion && expansionEnd_ != 0) {
    const int64_t moved = static_cast<int64_t>(expansionEnd_) + change;
    expansionEnd_ = static_cast<size_t>(std::max<int64_t>(moved, 0));
  } else {
    expansionEnd_ = at + replacementSize;
  }
  expandedNames_.insert(std::move(name));
  inExpansion_ = true;
}

void CScaner::MarkTokenStart() {
  const size_t pos = buffer_.Position();
  tokenMark_ = pos == 0 ? 0 : pos - 1;
}

int32_t CScaner::Column() const {
  if (expansionEnd_ != 0 && tokenMark_ < expansionEnd_) return ClampColumn(macroCallColumn_);
  return ClampColumn(static_cast<int64_t>(tokenMark_) + columnCorrection_);
}

std::string CScaner::PeekText() const {
  std::string out;
  for (size_t i = 0; i < buffer_.Remaining() && out.size() < 4 && buffer_.Ahead(i) != '\r';
       ++i) {
    out.push_back(buffer_.Ahead(i));
  }
  return out;
}

void CScaner::Advance() { MoveTo(buffer_.Position() + 1); }

void CScaner::DropRestOfLine() { MoveTo(buffer_.Length()); }

void CScaner::SkipTo(std::string_view delimiters) {
  inQuote_ = false;
  // The character delivered last is examined again; every branch below moves on past it.
  if (buffer_.Position() > 0 && buffer_.Position() <= buffer_.Length()) buffer_.StepBack();
  while (buffer_.Length() != 0) {
    if (buffer_.AtEnd()) {
      if (ended_) return;
      ReadLine();
      continue;
    }
    const size_t pos = buffer_.Position();
    const char x = buffer_.Ahead(0);
    const char next = buffer_.Remaining() > 1 ? buffer_.Ahead(1) : '\0';
    if (x == '(' && next == '*') {
      SkipBlockComment(false);
    } else if (x == '(') {
      MoveTo(pos + 1);
      if (delimiters.find('(') != std::string_view::npos) return;
    } else if (x == '/' && next == '/') {
      MoveTo(buffer_.Length());
    } else if (x == '/') {
      MoveTo(pos + 1);
    } else if (x == '{') {
      SkipBlockComment(true);
    } else if (x != '\0' && delimiters.find(x) != std::string_view::npos &&
               !(x == ':' && next == '=')) {
      MoveTo(pos + 1);
      return;
    } else {
      MoveTo(pos + 1);
    }
  }
}
