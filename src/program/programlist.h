#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "diagnostics/errorinfo.h"
#include "program/microinstruction.h"
#include "program/chunkedvector.h"
#include "program/elements.h"

// The source-line record as it is read back: one physical source line as written, with
// the diagnostics raised on it and the microcode words whose statements ended on it. It
// is a value made on request from the program list; the diagnostics and words in it are
// copies, changed through the list.
struct CLineRecord {
  int32_t fileIndex = -1;
  int32_t lineNumber = -1;
  // The line as written, without its line end; tabs are not expanded. It points into the
  // source text, which lives as long as the run.
  std::string_view text;
  int32_t includeLevel = -1;
  // Bytes after tab expansion, line end included: 64 bits, as a line of tabs expands to
  // eight times its size.
  int64_t length = -1;
  bool pageBreak = false;
  bool hasTabs = false;  // the text holds a tab
  CErrorInfoList errors;
  CMicroList micros;

  // The text with every tab expanded to the next multiple of 8 columns.
  std::string ExpandedText() const;
};

// Columns the text takes once its tabs are expanded to stops every 8 columns.
size_t ExpandedLength(std::string_view text);

// The program list: every physical line read, in reading order. Positions (indexes) stay
// valid while the list grows. Operations on "the last record" do nothing while the list
// is empty.
//
// A line costs 8 bytes: where its text lies in the source text and how long it is. The
// file, line number and include level come from runs of consecutive lines of one file
// (a run ends where an include begins or ends); the length after tab expansion and the
// line end are read off the text. Diagnostics and words are kept in their own tables in
// line order, since few lines have any.
class CProgramList {
 public:
  // A line of a source file: `line` lies inside `fileText`, and both stay valid and
  // unchanged as long as the list holds the line. hasTabs and columns (its length after tab
  // expansion) are what the scanner found reading it.
  void AddSourceLine(std::string_view line, std::string_view fileText, int32_t fileIndex,
                     int32_t lineNumber, int32_t includeLevel, bool hasTabs, size_t columns);
  // One line of a run of lines added at once: its text, whether it holds a tab, and its
  // length after tab expansion.
  struct CSourceLine {
    std::string_view text;
    size_t columns = 0;
    bool hasTabs = false;
  };
  // The lines of fileText that follow one another in it, at the line numbers from
  // firstLineNumber on: the same as AddSourceLine for each in turn, for a reader that
  // passes over a great many lines at once.
  void AddSourceLines(std::span<const CSourceLine> lines, std::string_view fileText,
                      int32_t fileIndex, int32_t firstLineNumber, int32_t includeLevel);
  // A line whose text the list keeps itself (lines made by hand); its file, line number
  // and include level are -1 until set.
  void AddLine(std::string text);
  void SetFileIndex(int32_t value);
  void SetLineNumber(int32_t value);
  void SetIncludeLevel(int32_t value);
  // Replaces the length read off the text.
  void SetLength(int64_t value);
  void SetPageBreak(bool flag);
  void AddError(const CErrorInfo& error);
  // A diagnostic for any line already read; it follows the line's earlier ones.
  void AddErrorAt(CListPosition pos, const CErrorInfo& error);
  void AddMicro(const CMicroInstruction& micro);

  // Position of the last record, kNoPosition when empty.
  CListPosition GetTailPosition() const;
  CListPosition GetHeadPosition() const;
  // Return the record at pos and move pos to the next (previous) record, or to
  // kNoPosition after the last (first) one.
  // The records are values made on request, const so that changing one by mistake, in place
  // of changing the list, does not compile.
  const CLineRecord GetNext(CListPosition& pos) const;
  const CLineRecord GetPrev(CListPosition& pos) const;
  // std::out_of_range for a position outside the list.
  const CLineRecord GetAt(CListPosition pos) const;

  // The same, reading on from where a walk of the caller's own stopped (see CReadPoint).
  class CReadPoint;
  const CLineRecord GetAt(CListPosition pos, CReadPoint& point) const;
  int32_t FileIndexAt(CListPosition pos) const;
  int32_t LineNumberAt(CListPosition pos) const;

  // The words of the first record at pos or after it that holds any, to be patched in
  // place; empty when the end of the list comes first or pos lies outside it. Only the
  // last record can still gain words, so the answer for an earlier record is final.
  std::span<CMicroInstruction> WordsFrom(CListPosition pos);
  // Every word in line order; stable once the pass has ended.
  std::span<const CMicroInstruction> AllWords() const { return words_; }
  // Every diagnostic, in line order.
  std::span<const CErrorInfo> AllErrors() const {
    SortErrors();
    return errors_;
  }
  // The position of the line of each word of AllWords() and of each diagnostic of
  // AllErrors(), index for index: a reader of the words or the diagnostics alone walks
  // these tables, not every line.
  std::span<const CListPosition> WordLines() const { return wordLines_; }
  std::span<const CListPosition> ErrorLines() const {
    SortErrors();
    return errorLines_;
  }

  // What the listing and the debugger table read of a line: the fields of the record GetAt
  // makes, with its diagnostics and words seen in place rather than copied.
  struct CLineFacts {
    int32_t fileIndex = -1;
    int32_t lineNumber = -1;
    int32_t includeLevel = -1;
    int64_t length = -1;
    std::string_view text;
    bool hasTabs = false;
    bool pageBreak = false;
    std::span<const CErrorInfo> errors;
    std::span<const CMicroInstruction> words;
  };
  // Calls visit(position, facts) for every line in order: one walk over the tables, with
  // no record made and no diagnostics or words copied for a line. Once the diagnostics
  // have been read in order (AllErrors), a walk changes nothing the list holds, and
  // several may run side by side.
  template <typename Visit>
  void ForEachLine(const Visit& visit) const;

  // Consecutive lines of one file, in one run, that carry no diagnostic, no word and no
  // page break: all a reader needs of each is its number and its text. Valid while the
  // list is not changed.
  class CPlainLines;
  // The same walk as ForEachLine, but a stretch of plain lines goes to plain(lines) whole,
  // and every other line to visit(position, facts) as ForEachLine gives it. The lines come
  // in order, each once; plain lines' lengths are not worked out.
  template <typename Plain, typename Visit>
  void ForEachStretch(const Plain& plain, const Visit& visit) const;
  // True when every line's length is read off its file's text (no line made by hand, no
  // length set): a stretch's Bytes() are then its lines' lengths.
  bool LengthsFromText() const { return owned_.empty() && lengths_.empty(); }

  size_t GetCount() const { return records_.size(); }
  // Bytes of the source lines added so far, line ends included.
  uint64_t SourceBytes() const { return sourceBytes_; }
  bool IsEmpty() const { return records_.empty(); }
  void RemoveAll();

  // Where the reading of the tables stopped: they are walked forward, not searched.
  struct Cursor {
    size_t run = 0;
    size_t error = 0;
    size_t word = 0;
    size_t tab = 0;
  };

 public:
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = CLineRecord;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = const CLineRecord;

    Iterator() = default;
    Iterator(const CProgramList* list, CListPosition pos) : list_(list), pos_(pos) {}
    const CLineRecord operator*() const { return list_->Make(pos_, cursor_); }
    Iterator& operator++() {
      ++pos_;
      return *this;
    }
    bool operator==(const Iterator& other) const { return pos_ == other.pos_; }

   private:
    const CProgramList* list_ = nullptr;
    CListPosition pos_ = 0;
    mutable Cursor cursor_;
    friend class CProgramList;
  };

  Iterator begin() const { return Iterator(this, 0); }
  Iterator end() const { return Iterator(this, records_.size()); }

  // Where a walk over the list stopped, so that reading on in order (or a few lines back)
  // is not a search a line. GetAt keeps one of its own; a walker with a point of its own
  // writes nothing the list holds, and may read beside another reader.
  class CReadPoint {
    friend class CProgramList;
    Cursor cursor_;
    CListPosition last_ = kNoPosition;
  };

 private:
  struct Record {
    uint32_t offset = 0;  // from the base of the line's run
    // The size of the text, and in the top bit whether it holds a tab; kLongLine for a
    // text of 2 GiB or more, whose size is kept in longSizes_.
    uint32_t size = 0;
  };
  static constexpr uint32_t kTabBit = 0x80000000u;
  static constexpr uint32_t kLongLine = 0x7FFFFFFFu;
  // Consecutive records of one file at consecutive line numbers.
  struct Run {
    CListPosition first = 0;
    const char* base = nullptr;
    const char* textEnd = nullptr;  // end of the file text, for the last line's line end
    int32_t fileIndex = -1;
    int32_t lineNumber = -1;  // of the first record
    int32_t includeLevel = -1;
  };

  void Append(std::string_view line, const char* textEnd, int32_t fileIndex,
              int32_t lineNumber, int32_t includeLevel, bool hasTabs, size_t columns);
  // Moves the last record into a run of its own with the given attributes.
  void Reattach(int32_t fileIndex, int32_t lineNumber, int32_t includeLevel);
  size_t RunOf(CListPosition pos, size_t hint) const;
  CLineRecord Make(CListPosition pos, Cursor& cursor) const;
  // The size of the record's text.
  size_t TextSize(CListPosition pos, const Record& record) const {
    const size_t size = record.size & ~kTabBit;
    return size == kLongLine ? LongSize(pos) : size;
  }
  size_t LongSize(CListPosition pos) const;
  // Bytes of the line end after a line that lies in a file text ending at textEnd: CR LF,
  // CR and LF each end one line, and the last line of a file may have none.
  static size_t LineEndSize(std::string_view line, const char* textEnd) {
    const char* after = line.data() + line.size();
    if (after >= textEnd) return 0;
    return after[0] == '\r' && after + 1 < textEnd && after[1] == '\n' ? 2 : 1;
  }
  // The items of the table whose lines (ascending, beside it) are pos, the walk's place in
  // them moved on to the first of those.
  template <typename T>
  static std::span<const T> Span(const std::vector<T>& items,
                                 const std::vector<CListPosition>& lines, CListPosition pos,
                                 size_t& at) {
    while (at < lines.size() && lines[at] < pos) ++at;
    size_t last = at;
    while (last < lines.size() && lines[last] == pos) ++last;
    return std::span<const T>(items.data() + at, last - at);
  }
  // The length after tab expansion of the line at pos, which holds a tab.
  size_t TabColumns(CListPosition pos, std::string_view text, Cursor& cursor) const;
  // The place in tabColumns_ of the first line with a tab at pos or after it.
  size_t FirstTabFrom(CListPosition pos) const;
  // The facts of the line at pos, which lies in run; the walk's places in the tables
  // (cursor, and length and pageBreak in lengths_ and pageBreaks_) move on to pos. The
  // file and include level are the caller's, set once a run. The places are kept apart,
  // not in one struct: only the cursor is handed on, and the others stay in registers.
  void ReadFacts(const Run& run, CListPosition pos, Cursor& cursor, size_t& length,
                 size_t& pageBreak, CLineFacts& facts) const {
    const Record& record = records_[pos];
    facts.lineNumber = run.lineNumber + static_cast<int32_t>(pos - run.first);
    facts.text = std::string_view(run.base + record.offset, TextSize(pos, record));
    facts.hasTabs = (record.size & kTabBit) != 0;
    while (length < lengths_.size() && lengths_[length].first < pos) ++length;
    if (length < lengths_.size() && lengths_[length].first == pos) {
      facts.length = lengths_[length].second;
    } else {
      // As Make reads it off the text.
      const size_t columns =
          facts.hasTabs ? TabColumns(pos, facts.text, cursor) : facts.text.size();
      facts.length = static_cast<int64_t>(columns + LineEndSize(facts.text, run.textEnd));
    }
    while (pageBreak < pageBreaks_.size() && pageBreaks_[pageBreak] < pos) ++pageBreak;
    facts.pageBreak = pageBreak < pageBreaks_.size() && pageBreaks_[pageBreak] == pos;
    facts.errors = Span(errors_, errorLines_, pos, cursor.error);
    facts.words = Span(words_, wordLines_, pos, cursor.word);
  }
  // The first position at or after pos whose line is in the table, or none.
  static CListPosition NextListed(const std::vector<CListPosition>& lines, size_t& at,
                                  CListPosition pos, CListPosition none) {
    while (at < lines.size() && lines[at] < pos) ++at;
    return at < lines.size() ? lines[at] : none;
  }
  void SortErrors() const;

  CChunkedVector<Record, 16, true> records_;
  std::vector<Run> runs_;
  std::deque<std::string> owned_;
  std::vector<std::pair<CListPosition, size_t>> longSizes_;  // ascending positions
  // The length after tab expansion of every line with a tab, so that it is not counted
  // again at every read; ascending positions. In chunks, as a source may have a great many
  // such lines, and a doubling table copied them again and again.
  CChunkedVector<std::pair<CListPosition, size_t>, 12, true> tabColumns_;
  // Where the last GetAt stopped.
  mutable CReadPoint readPoint_;
  std::vector<std::pair<CListPosition, int64_t>> lengths_;  // ascending positions
  std::vector<CListPosition> pageBreaks_;                   // ascending
  // Ascending lines once sorted; AddErrorAt may append out of order, and the next read
  // sorts them again, keeping each line's diagnostics in the order they came.
  mutable std::vector<CListPosition> errorLines_;
  mutable std::vector<CErrorInfo> errors_;
  mutable bool errorsSorted_ = true;
  std::vector<CListPosition> wordLines_;  // ascending
  uint64_t sourceBytes_ = 0;
  std::vector<CMicroInstruction> words_;
};

class CProgramList::CPlainLines {
 public:
  size_t size() const { return count_; }
  CListPosition First() const { return first_; }
  int32_t FileIndex() const { return run_->fileIndex; }
  int32_t IncludeLevel() const { return run_->includeLevel; }
  // The number of the first line; the others count up from it by one.
  int32_t FirstNumber() const {
    return run_->lineNumber + static_cast<int32_t>(first_ - run_->first);
  }
  // Line i of the stretch, without its line end.
  std::string_view Text(size_t i) const {
    const Record& record = records_[i];
    return std::string_view(run_->base + record.offset, list_->TextSize(first_ + i, record));
  }
  bool HasTabs(size_t i) const { return (records_[i].size & kTabBit) != 0; }
  // The end of the text all the lines lie in: the bytes after a line up to it may be read.
  const char* TextEnd() const { return run_->textEnd; }
  // What the lines take with their tabs expanded and their line ends, where the list's
  // LengthsFromText(): consecutive lines of one file lie one after the other in its text,
  // so as written they are the bytes from the first line's start to the last one's line
  // end; a tab line adds its expansion, which the list's table of tab lines holds.
  uint64_t Bytes() const {
    const std::string_view first = Text(0);
    const std::string_view last = Text(count_ - 1);
    uint64_t bytes = static_cast<uint64_t>(last.data() + last.size() - first.data()) +
                     LineEndSize(last, TextEnd());
    const auto& tabs = list_->tabColumns_;
    for (size_t t = list_->FirstTabFrom(first_); t < tabs.size() && tabs[t].first < first_ + count_;
         ++t) {
      bytes += tabs[t].second - Text(tabs[t].first - first_).size();
    }
    return bytes;
  }

 private:
  friend class CProgramList;
  CPlainLines(const CProgramList* list, const Run* run, const Record* records,
              CListPosition first, size_t count)
      : list_(list), run_(run), records_(records), first_(first), count_(count) {}
  const CProgramList* list_;
  const Run* run_;
  const Record* records_;  // count_ of them side by side
  CListPosition first_;
  size_t count_;
};

template <typename Visit>
void CProgramList::ForEachLine(const Visit& visit) const {
  SortErrors();
  Cursor cursor;
  size_t length = 0;
  size_t pageBreak = 0;
  CLineFacts facts;
  for (size_t r = 0; r < runs_.size(); ++r) {
    const Run& run = runs_[r];
    const CListPosition end = r + 1 < runs_.size() ? runs_[r + 1].first : records_.size();
    facts.fileIndex = run.fileIndex;
    facts.includeLevel = run.includeLevel;
    for (CListPosition pos = run.first; pos < end; ++pos) {
      ReadFacts(run, pos, cursor, length, pageBreak, facts);
      visit(pos, static_cast<const CLineFacts&>(facts));
    }
  }
}

template <typename Plain, typename Visit>
void CProgramList::ForEachStretch(const Plain& plain, const Visit& visit) const {
  SortErrors();
  Cursor cursor;
  size_t length = 0;
  size_t pageBreak = 0;
  CLineFacts facts;
  constexpr size_t kChunk = decltype(records_)::kChunkSize;
  for (size_t r = 0; r < runs_.size(); ++r) {
    const Run& run = runs_[r];
    const CListPosition end = r + 1 < runs_.size() ? runs_[r + 1].first : records_.size();
    facts.fileIndex = run.fileIndex;
    facts.includeLevel = run.includeLevel;
    for (CListPosition pos = run.first; pos < end;) {
      // The next line with anything of its own, and the end of the records' chunk: a
      // stretch lies side by side in memory.
      CListPosition stop = std::min(end, (pos / kChunk + 1) * kChunk);
      stop = std::min(stop, NextListed(errorLines_, cursor.error, pos, stop));
      stop = std::min(stop, NextListed(wordLines_, cursor.word, pos, stop));
      stop = std::min(stop, NextListed(pageBreaks_, pageBreak, pos, stop));
      if (stop > pos) {
        const CPlainLines lines(this, &run, &records_[pos], pos, stop - pos);
        plain(lines);
        pos = stop;
        continue;
      }
      ReadFacts(run, pos, cursor, length, pageBreak, facts);
      visit(pos, static_cast<const CLineFacts&>(facts));
      ++pos;
    }
  }
}
