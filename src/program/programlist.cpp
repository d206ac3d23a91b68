/*
 * Stores source lines as small records plus side tables keyed by position, and joins them into
 * full line records on request. Lines enter through Append or the bulk loop of AddSourceLines,
 * which either continue the last run or open a new one; the setters then adjust the last line by
 * splitting its run or adding to a side table. Reads go through Make, which looks up the run and
 * collects what the tables hold for that position. The tables must be in ascending order for this;
 * only diagnostics may arrive out of order, and SortErrors puts them right before a read.
 */
#include "program/programlist.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>
#include <stdexcept>

size_t ExpandedLength(std::string_view text) {
  if (text.empty()) return 0;
  const char* p = text.data();
  const char* end = p + text.size();
  const void* tab = std::memchr(p, '\t', text.size());
  if (tab == nullptr) return text.size();
  // Before the first tab each byte is one column, so counting starts there. For "ab", a tab and
  // "c", columns goes from 2 to 8 and ends at 9.
  size_t columns = static_cast<size_t>(static_cast<const char*>(tab) - p);
  p = static_cast<const char*>(tab);
  // Tab stops every 8 columns of the expanded line.
  for (; p < end; ++p) columns = *p == '\t' ? (columns / 8 + 1) * 8 : columns + 1;
  return columns;
}


std::string CLineRecord::ExpandedText() const {
  std::string out;
  out.reserve(ExpandedLength(text));
  for (const char c : text) {
    if (c == '\t') {
      // The output size is the current column, so this pads to the next stop: at column 10 it adds
      // 6 spaces to reach 16, and at column 8 it adds a full 8.
      out.append(8 - out.size() % 8, ' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

void CProgramList::Append(std::string_view line, const char* textEnd, int32_t fileIndex,
                              int32_t lineNumber, int32_t includeLevel, bool hasTabs,
                              size_t columns) {
  const CListPosition pos = records_.size();
  bool continues = false;
  if (!runs_.empty()) {
    const Run& run = runs_.back();
    continues = run.textEnd == textEnd && run.fileIndex == fileIndex &&
                run.includeLevel == includeLevel &&
                static_cast<int64_t>(run.lineNumber) + static_cast<int64_t>(pos - run.first) ==
                    lineNumber &&
                line.data() >= run.base &&
                static_cast<uint64_t>(line.data() - run.base) <=
                    std::numeric_limits<uint32_t>::max();
  }
  // The tables grow together or not at all: a line whose record could not be stored
  // (memory ran out) leaves no run or length behind that would name it.
  const size_t runCount = runs_.size();
  const size_t longCount = longSizes_.size();
  const size_t tabCount = tabColumns_.size();
  try {
    if (!continues) {
      // The new run's base is this line's own start, so its first record gets offset 0.
      runs_.push_back(Run{pos, line.data(), textEnd, fileIndex, lineNumber, includeLevel});
    }
    const Run& run = runs_.back();
    uint32_t size = static_cast<uint32_t>(line.size());
    // The top bit of the size is the tab flag, so only 31 bits are left for the length. A longer
    // text stores the marker kLongLine here and its real size in longSizes_, where TextSize looks
    // it up.
    if (line.size() >= kLongLine) {
      size = kLongLine;
      longSizes_.emplace_back(pos, line.size());
    }
    if (hasTabs) tabColumns_.push_back({pos, columns});
    records_.push_back(Record{static_cast<uint32_t>(line.data() - run.base),
                              size | (hasTabs ? kTabBit : 0u)});
  } catch (...) {
    // The record is pushed last, so a failure means it was not added; cutting the other tables
    // back to their counts on entry restores the state before the call.
    runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(runCount), runs_.end());
    longSizes_.erase(longSizes_.begin() + static_cast<std::ptrdiff_t>(longCount),
                     longSizes_.end());
    while (tabColumns_.size() > tabCount) tabColumns_.pop_back();
    throw;
  }
}

void CProgramList::AddSourceLine(std::string_view line, std::string_view fileText,
                                     int32_t fileIndex, int32_t lineNumber,
                                     int32_t includeLevel, bool hasTabs, size_t columns) {
  const char* textEnd = fileText.data() + fileText.size();
  // The bytes are counted after Append, so a line that could not be stored is not counted. A
  // 10-byte line ended by CR LF adds 12.
  Append(line, textEnd, fileIndex, lineNumber, includeLevel, hasTabs, columns);
  // The line end too, so that the count compares with the size of the files.
  sourceBytes_ += line.size() + LineEndSize(line, textEnd);
}

void CProgramList::AddSourceLines(std::span<const CSourceLine> lines,
                                   std::string_view fileText, int32_t fileIndex,
                                   int32_t firstLineNumber, int32_t includeLevel) {
  if (lines.empty()) return;
  const char* textEnd = fileText.data() + fileText.size();
  const CSourceLine& first = lines.front();
  const CSourceLine& last = lines.back();
  // The first line finds its run as a line added alone does; the others lie after it in
  // the same text at the next line numbers, so they continue that run as long as their
  // offsets from its base fit a record, which the last one's decides for all.
  Append(first.text, textEnd, fileIndex, firstLineNumber, includeLevel, first.hasTabs,
         first.columns);
  // Read only after the first Append, which may have opened a new run with a new base.
  const char* base = runs_.back().base;
  const bool fits = static_cast<uint64_t>(last.text.data() - base) <=
                    std::numeric_limits<uint32_t>::max();
  // The lines and their ends lie one after another in the text: the bytes of those before
  // line i are the distance to it.
  size_t i = 1;
  try {
    // When the last offset does not fit, each line goes through Append, which opens a new run
    // where one is needed. This leaves i at the end, so the bulk loop below is skipped.
    if (!fits) {
      for (; i < lines.size(); ++i) {
        const CSourceLine& line = lines[i];
        Append(line.text, textEnd, fileIndex, firstLineNumber + static_cast<int32_t>(i),
               includeLevel, line.hasTabs, line.columns);
      }
    }
    while (i < lines.size()) {
      size_t room = lines.size() - i;
      // Room cuts the count to what is left of the current chunk, so a long batch takes several
      // rounds, each writing side by side in memory.
      Record* out = records_.Room(room);
      size_t n = 0;
      try {
        for (; n < room; ++n) {
          const CSourceLine& line = lines[i + n];
          // A long line also needs an entry in longSizes_, so the round stops here and the line is
          // handed to Append below.
          if (line.text.size() >= kLongLine) break;
          // The records of this round are not committed yet, so the line's position is the
          // committed size plus n.
          if (line.hasTabs) tabColumns_.push_back({records_.size() + n, line.columns});
          out[n] = Record{static_cast<uint32_t>(line.text.data() - base),
                          static_cast<uint32_t>(line.text.size()) | (line.hasTabs ? kTabBit : 0u)};
        }
      } catch (...) {
        // The lines before the one whose tab length found no room are whole.
        records_.Commit(n);
        i += n;
        throw;
      }
      records_.Commit(n);
      i += n;
      // Fewer lines written than there was room for means that the loop stopped at a long line,
      // which is now lines[i].
      if (n < room) {
        const CSourceLine& line = lines[i];
        Append(line.text, textEnd, fileIndex, firstLineNumber + static_cast<int32_t>(i),
               includeLevel, line.hasTabs, line.columns);
        ++i;
      }
    }
  } catch (...) {
    // On a failure i is the first line not stored, so the distance from the first line to it is
    // exactly the bytes of the stored lines, line ends included.
    sourceBytes_ += static_cast<uint64_t>(lines[i].text.data() - first.text.data());
    throw;
  }
  sourceBytes_ += static_cast<uint64_t>(last.text.data() + last.text.size() - first.text.data()) +
                  LineEndSize(last.text, textEnd);
}

void CProgramList::AddLine(std::string text) {
  // Records point into the kept string. A deque does not move its elements when it grows at the
  // end, so those pointers stay valid, even for short strings held inside the string object.
  owned_.push_back(std::move(text));
  const std::string& kept = owned_.back();
  // The text end passed is the end of the string itself, so the line counts as having no line end.
  // These lines are not added to sourceBytes_ either.
  Append(kept, kept.data() + kept.size(), -1, -1, -1, kept.find('\t') != std::string::npos,
         ExpandedLength(kept));
}

// The list must not be empty. If the last record is alone in its run, the run is changed in place;
// otherwise a new run is opened for it, so the earlier lines keep their attributes.
void CProgramList::Reattach(int32_t fileIndex, int32_t lineNumber, int32_t includeLevel) {
  const CListPosition last = records_.size() - 1;
  Run& run = runs_.back();
  if (run.first == last) {
    run.fileIndex = fileIndex;
    run.lineNumber = lineNumber;
    run.includeLevel = includeLevel;
    return;
  }
  const Run copy = run;
  // The base is carried over because the record's offset is measured from it and is not rewritten.
  runs_.push_back(Run{last, copy.base, copy.textEnd, fileIndex, lineNumber, includeLevel});
}

void CProgramList::SetFileIndex(int32_t value) {
  if (IsEmpty()) return;
  const CListPosition last = records_.size() - 1;
  Reattach(value, LineNumberAt(last), runs_.back().includeLevel);
}
void CProgramList::SetLineNumber(int32_t value) {
  if (IsEmpty()) return;
  Reattach(runs_.back().fileIndex, value, runs_.back().includeLevel);
}
void CProgramList::SetIncludeLevel(int32_t value) {
  if (IsEmpty()) return;
  const CListPosition last = records_.size() - 1;
  Reattach(runs_.back().fileIndex, LineNumberAt(last), value);
}
void CProgramList::SetLength(int64_t value) {
  if (IsEmpty()) return;
  const CListPosition last = records_.size() - 1;
  // Setting the length again replaces the entry, so a line has at most one. As only the last line
  // can be set, the table stays ascending for the binary search in Make.
  if (!lengths_.empty() && lengths_.back().first == last) {
    lengths_.back().second = value;
  } else {
    lengths_.emplace_back(last, value);
  }
}
void CProgramList::SetPageBreak(bool flag) {
  if (IsEmpty()) return;
  const CListPosition last = records_.size() - 1;
  // Only the last entry can belong to the last line, so checking it is enough to avoid duplicates
  // and to undo the flag.
  const bool set = !pageBreaks_.empty() && pageBreaks_.back() == last;
  if (flag && !set) pageBreaks_.push_back(last);
  if (!flag && set) pageBreaks_.pop_back();
}
void CProgramList::AddError(const CErrorInfo& error) {
  if (IsEmpty()) return;
  AddErrorAt(records_.size() - 1, error);
}
void CProgramList::AddErrorAt(CListPosition pos, const CErrorInfo& error) {
  if (pos >= records_.size()) return;
  // The two tables stay of one length even when memory runs out between the two pushes:
  // the lines are read back by walking both together.
  errors_.push_back(error);
  try {
    errorLines_.push_back(pos);
  } catch (...) {
    errors_.pop_back();
    throw;
  }
  if (errorLines_.size() > 1 && pos < errorLines_[errorLines_.size() - 2]) errorsSorted_ = false;
}
void CProgramList::AddMicro(const CMicroInstruction& micro) {
  if (IsEmpty()) return;
  words_.push_back(micro);
  try {
    // Words always go to the last line, so wordLines_ is ascending without any sorting.
    wordLines_.push_back(records_.size() - 1);
  } catch (...) {
    words_.pop_back();
    throw;
  }
}

void CProgramList::SortErrors() const {
  if (errorsSorted_) return;
  std::vector<size_t> order(errors_.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [this](size_t a, size_t b) { return errorLines_[a] < errorLines_[b]; });
  std::vector<CListPosition> lines;
  std::vector<CErrorInfo> errors;
  lines.reserve(order.size());
  errors.reserve(order.size());
  for (const size_t i : order) {
    lines.push_back(errorLines_[i]);
    errors.push_back(errors_[i]);  // a copy: a failure half way leaves the table whole
  }
  // Both copies are complete by now and swapping vectors does not throw, so the tables change
  // together.
  errorLines_.swap(lines);
  errors_.swap(errors);
  errorsSorted_ = true;
}

// Finds the run holding pos, which must be a position in the list. The hinted run and the one
// after it are tried first, which covers a forward walk; a hint of runs_.size() goes straight to
// the search.
size_t CProgramList::RunOf(CListPosition pos, size_t hint) const {
  if (hint < runs_.size() && runs_[hint].first <= pos &&
      (hint + 1 == runs_.size() || runs_[hint + 1].first > pos)) {
    return hint;
  }
  if (hint + 1 < runs_.size() && runs_[hint + 1].first <= pos &&
      (hint + 2 == runs_.size() || runs_[hint + 2].first > pos)) {
    return hint + 1;
  }
  // This finds the first run starting after pos, and the one before it holds pos. With runs
  // starting at 0, 10 and 25, position 12 gives index 2, less one is 1. The first run starts at 0,
  // so the subtraction cannot go below zero.
  const auto after = std::upper_bound(runs_.begin(), runs_.end(), pos,
                                      [](CListPosition p, const Run& r) { return p < r.first; });
  return static_cast<size_t>(after - runs_.begin()) - 1;
}

// A lower bound written out by hand, as CChunkedVector has no iterators. It returns the table's
// size when no line with a tab follows.
size_t CProgramList::FirstTabFrom(CListPosition pos) const {
  size_t low = 0;
  size_t high = tabColumns_.size();
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    if (tabColumns_[middle].first < pos) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

size_t CProgramList::TabColumns(CListPosition pos, std::string_view text,
                                     Cursor& cursor) const {
  while (cursor.tab < tabColumns_.size() && tabColumns_[cursor.tab].first < pos) ++cursor.tab;
  if (cursor.tab < tabColumns_.size() && tabColumns_[cursor.tab].first == pos) {
    return tabColumns_[cursor.tab].second;
  }
  // If the cursor already stands past this line's entry, the columns are counted from the text, so
  // a cursor too far on costs time but does not change the result.
  return ExpandedLength(text);
}

// pos must lie in the list. The cursor's error and word places must not be past the entries for
// pos, since they only move forward and would miss them.
CLineRecord CProgramList::Make(CListPosition pos, Cursor& cursor) const {
  SortErrors();
  cursor.run = RunOf(pos, cursor.run);
  const Run& run = runs_[cursor.run];
  const Record& record = records_[pos];
  CLineRecord line;
  line.fileIndex = run.fileIndex;
  line.lineNumber = run.lineNumber + static_cast<int32_t>(pos - run.first);
  line.includeLevel = run.includeLevel;
  const size_t size = TextSize(pos, record);
  line.text = std::string_view(run.base + record.offset, size);
  line.hasTabs = (record.size & kTabBit) != 0;
  const auto override =
      lengths_.empty()
          ? lengths_.end()
          : std::lower_bound(lengths_.begin(), lengths_.end(), pos,
                             [](const std::pair<CListPosition, int64_t>& e, CListPosition p) {
                               return e.first < p;
                             });
  if (override != lengths_.end() && override->first == pos) {
    line.length = override->second;
  } else {
    // Without a set length, it is the expanded columns plus the line end: "a", a tab and "b"
    // before CR LF give 9 + 2 = 11.
    const size_t end = LineEndSize(line.text, run.textEnd);
    line.length =
        static_cast<int64_t>((line.hasTabs ? TabColumns(pos, line.text, cursor) : size) + end);
  }
  line.pageBreak = !pageBreaks_.empty() &&
                   std::binary_search(pageBreaks_.begin(), pageBreaks_.end(), pos);
  const size_t errors = errorLines_.size();
  while (cursor.error < errors && errorLines_[cursor.error] < pos) ++cursor.error;
  if (cursor.error < errors && errorLines_[cursor.error] == pos) {
    // A separate index does the collecting, so the cursor stays on the line's first diagnostic and
    // reading the same line again finds them all. The words below work the same way.
    for (size_t e = cursor.error; e < errors && errorLines_[e] == pos; ++e) {
      line.errors.push_back(errors_[e]);
    }
  }
  const size_t words = wordLines_.size();
  while (cursor.word < words && wordLines_[cursor.word] < pos) ++cursor.word;
  if (cursor.word < words && wordLines_[cursor.word] == pos) {
    for (size_t w = cursor.word; w < words && wordLines_[w] == pos; ++w) {
      line.micros.push_back(words_[w]);
    }
  }
  return line;
}

// pos must belong to a record marked kLongLine: the search result is used without checking that an
// entry was found.
size_t CProgramList::LongSize(CListPosition pos) const {
  return std::lower_bound(longSizes_.begin(), longSizes_.end(), pos,
                          [](const std::pair<CListPosition, size_t>& e, CListPosition p) {
                            return e.first < p;
                          })->second;
}

CListPosition CProgramList::GetTailPosition() const {
  return records_.empty() ? kNoPosition : records_.size() - 1;
}
CListPosition CProgramList::GetHeadPosition() const {
  return records_.empty() ? kNoPosition : 0;
}

const CLineRecord CProgramList::GetAt(CListPosition pos) const {
  return GetAt(pos, readPoint_);
}

const CLineRecord CProgramList::GetAt(CListPosition pos, CReadPoint& point) const {
  if (pos >= records_.size()) throw std::out_of_range("program list position");
  SortErrors();
  // In order, or a few lines back from the last one read: the tables are walked on from
  // where that read stopped; anywhere else they are searched.
  Cursor& last = point.cursor_;
  // The cursor can only move forward, so any step back means a new search. After reading position
  // 100, positions 100 to 164 walk on, while 99 and 165 search. Places beyond a table's end also
  // force a search, as the tables may have been emptied since.
  if (point.last_ == kNoPosition || pos < point.last_ || pos - point.last_ > 64 ||
      last.error > errorLines_.size() || last.word > wordLines_.size() ||
      last.tab > tabColumns_.size()) {
    // An index past the last run makes RunOf skip its hint checks and search.
    last.run = runs_.size();
    last.error = static_cast<size_t>(
        std::lower_bound(errorLines_.begin(), errorLines_.end(), pos) - errorLines_.begin());
    last.word = static_cast<size_t>(
        std::lower_bound(wordLines_.begin(), wordLines_.end(), pos) - wordLines_.begin());
    last.tab = FirstTabFrom(pos);
  }
  Cursor cursor = last;
  CLineRecord line = Make(pos, cursor);
  last = cursor;
  point.last_ = pos;
  return line;
}

const CLineRecord CProgramList::GetNext(CListPosition& pos) const {
  // GetAt throws for a position outside the list, kNoPosition included, before pos is changed.
  CLineRecord record = GetAt(pos);
  pos = pos + 1 < records_.size() ? pos + 1 : kNoPosition;
  return record;
}
const CLineRecord CProgramList::GetPrev(CListPosition& pos) const {
  CLineRecord record = GetAt(pos);
  pos = pos == 0 ? kNoPosition : pos - 1;
  return record;
}

int32_t CProgramList::FileIndexAt(CListPosition pos) const {
  if (pos >= records_.size()) return -1;
  // Unlike GetAt, a position outside the list gives -1. The last run is the hint, so asking about
  // the newest line needs no search.
  return runs_[RunOf(pos, runs_.size() - 1)].fileIndex;
}

int32_t CProgramList::LineNumberAt(CListPosition pos) const {
  if (pos >= records_.size()) return -1;
  const Run& run = runs_[RunOf(pos, runs_.size() - 1)];
  return run.lineNumber + static_cast<int32_t>(pos - run.first);
}

std::span<CMicroInstruction> CProgramList::WordsFrom(CListPosition pos) {
  if (pos >= records_.size()) return {};
  const auto first = std::lower_bound(wordLines_.begin(), wordLines_.end(), pos);
  if (first == wordLines_.end()) return {};
  const auto last = std::upper_bound(first, wordLines_.end(), *first);
  const auto begin = static_cast<size_t>(first - wordLines_.begin());
  return std::span<CMicroInstruction>(words_.data() + begin,
                                      static_cast<size_t>(last - first));
}

void CProgramList::RemoveAll() {
  records_.clear();
  // Swapping with an empty vector gives the memory back, which clear() would not do.
  std::vector<Run>().swap(runs_);
  // Text views of lines added by AddLine point into these strings and must not be used after this.
  owned_.clear();
  longSizes_.clear();
  tabColumns_.clear();
  lengths_.clear();
  readPoint_ = CReadPoint();
  pageBreaks_.clear();
  errorLines_.clear();
  errors_.clear();
  errorsSorted_ = true;
  wordLines_.clear();
  words_.clear();
  sourceBytes_ = 0;
}
