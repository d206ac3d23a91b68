#include "lsp/documenttext.h"

#include <algorithm>
#include <cctype>
#include <cstring>

CDocumentText::CDocumentText(std::string text)
    : state_(std::make_shared<State>(State{std::move(text), {}})) {
  IndexLines();
}

CDocumentText::State& CDocumentText::Own() {
  if (state_.use_count() > 1) state_ = std::make_shared<State>(*state_);
  return *state_;
}

namespace {

// The bytes at the start of `a` and `b` that are alike: a block of memcmp at a time, then
// byte by byte in the first block that differs.
size_t CommonPrefix(std::string_view a, std::string_view b) {
  constexpr size_t kBlock = 4096;
  const size_t limit = std::min(a.size(), b.size());
  size_t i = 0;
  while (i + kBlock <= limit && std::memcmp(a.data() + i, b.data() + i, kBlock) == 0) i += kBlock;
  while (i < limit && a[i] == b[i]) ++i;
  return i;
}

// The same at the end, over at most `limit` bytes.
size_t CommonSuffix(std::string_view a, std::string_view b, size_t limit) {
  constexpr size_t kBlock = 4096;
  size_t n = 0;
  while (n + kBlock <= limit && std::memcmp(a.data() + a.size() - n - kBlock,
                                            b.data() + b.size() - n - kBlock, kBlock) == 0) {
    n += kBlock;
  }
  while (n < limit && a[a.size() - n - 1] == b[b.size() - n - 1]) ++n;
  return n;
}

}  // namespace

void CDocumentText::Assign(std::string_view text) {
  if (state_.use_count() > 1) {
    // A new state: the old one stays with a run that read it.
    state_ = std::make_shared<State>(State{std::string(text), {}});
    IndexLines();
    return;
  }
  // An editor that sends the whole text after each keystroke changes a few bytes of it:
  // only the bytes between the common start and end are replaced, and only their lines
  // indexed again.
  const std::string& old = state_->text;
  const size_t prefix = CommonPrefix(old, text);
  const size_t suffix =
      CommonSuffix(old, text, std::min(old.size(), text.size()) - prefix);
  ReplaceBytes(prefix, old.size() - suffix, text.substr(prefix, text.size() - suffix - prefix));
}

void CDocumentText::IndexLines() {
  std::string& text_ = state_->text;
  std::vector<size_t>& starts_ = state_->starts;
  starts_.clear();
  starts_.push_back(0);
  for (size_t i = 0; i < text_.size(); ++i) {
    if (text_[i] == '\r') {
      if (i + 1 < text_.size() && text_[i + 1] == '\n') ++i;
      starts_.push_back(i + 1);
    } else if (text_[i] == '\n') {
      starts_.push_back(i + 1);
    }
  }
}

std::string_view CDocumentText::Line(size_t line) const {
  const std::string& text_ = state_->text;
  const std::vector<size_t>& starts_ = state_->starts;
  if (line >= starts_.size()) return {};
  const size_t begin = starts_[line];
  size_t end = text_.size();
  if (line + 1 < starts_.size()) {
    // Drop the one line end: CR LF, LF or CR.
    end = starts_[line + 1] - 1;
    if (text_[end] == '\n' && end > begin && text_[end - 1] == '\r') --end;
  }
  return std::string_view(text_).substr(begin, end - begin);
}

size_t CDocumentText::OffsetOf(const CTextPosition& position) const {
  const std::string& text_ = state_->text;
  const std::vector<size_t>& starts_ = state_->starts;
  if (position.line < 0) return 0;
  if (static_cast<size_t>(position.line) >= starts_.size()) return text_.size();
  const auto line = static_cast<size_t>(position.line);
  return starts_[line] + Utf16ToByte(Line(line), position.character);
}

void CDocumentText::Replace(const CTextPosition& start, const CTextPosition& end,
                            std::string_view text) {
  size_t from = OffsetOf(start);
  size_t to = OffsetOf(end);
  if (to < from) std::swap(from, to);
  ReplaceBytes(from, to, text);
}

void CDocumentText::ReplaceBytes(size_t from, size_t to, std::string_view text) {
  State& state = Own();
  std::string& text_ = state.text;
  std::vector<size_t>& starts_ = state.starts;
  text_.replace(from, to - from, text);
  // The line starts before the edit stay, those after it move by the change of length;
  // only the edited range is scanned again. Whether an offset starts a line depends on the
  // byte before it (and, after a CR, on the byte at it), so the scan runs from the edit's
  // start through the first byte after the inserted text.
  const size_t insertedEnd = from + text.size();
  const auto isLineStart = [&text_](size_t q) {
    const char before = text_[q - 1];
    return before == '\n' || (before == '\r' && (q == text_.size() || text_[q] != '\n'));
  };
  std::vector<size_t> fresh;
  for (size_t q = std::max<size_t>(from, 1); q <= insertedEnd; ++q) {
    if (isLineStart(q)) fresh.push_back(q);
  }
  const auto first = std::lower_bound(starts_.begin(), starts_.end(), std::max<size_t>(from, 1));
  const auto kept = std::upper_bound(first, starts_.end(), to);
  const size_t removed = to - from;
  for (auto it = kept; it != starts_.end(); ++it) *it = *it - removed + text.size();
  const auto at = starts_.erase(first, kept);
  starts_.insert(at, fresh.begin(), fresh.end());
}

CTextPosition CDocumentText::PositionOf(size_t offset) const {
  const std::string& text_ = state_->text;
  const std::vector<size_t>& starts_ = state_->starts;
  offset = std::min(offset, text_.size());
  const auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
  const auto line = static_cast<size_t>(after - starts_.begin()) - 1;
  return {static_cast<int64_t>(line), ByteToUtf16(Line(line), offset - starts_[line])};
}

// An invalid or cut sequence is one byte of one unit.
std::pair<size_t, int64_t> Utf8SequenceAt(std::string_view line, size_t i) {
  const auto lead = static_cast<unsigned char>(line[i]);
  size_t length = 1;
  if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
  } else if (lead >= 0xE0) {
    // Leads above 0xF4 also arrive here and count as single bytes, as do 0x80 to 0xC1, which match
    // no branch.
    length = lead <= 0xEF ? 3 : 1;
  } else if (lead >= 0xC2) {
    length = 2;
  }
  if (length == 1 || i + length > line.size()) return {1, 1};
  for (size_t k = 1; k < length; ++k) {
    if ((static_cast<unsigned char>(line[i + k]) & 0xC0) != 0x80) return {1, 1};
  }
  // Four-byte sequences encode characters above U+FFFF, which UTF-16 writes as a surrogate pair.
  return {length, length == 4 ? 2 : 1};
}

// Walks whole sequences until the units are used up. In "aéb", character 2 gives byte 3, because é
// takes two bytes but one unit. A negative character gives 0.
size_t Utf16ToByte(std::string_view line, int64_t character) {
  size_t i = 0;
  int64_t units = 0;
  while (i < line.size() && units < character) {
    const auto [length, count] = Utf8SequenceAt(line, i);
    // A position inside a surrogate pair stands before the character.
    if (units + count > character) break;
    i += length;
    units += count;
  }
  return i;
}

int64_t ByteToUtf16(std::string_view line, size_t byte) {
  size_t i = 0;
  int64_t units = 0;
  byte = std::min(byte, line.size());
  // A byte in the middle of a sequence counts the whole character, so the result stands after it,
  // whereas Utf16ToByte stops before a character it would split.
  while (i < byte) {
    const auto [length, count] = Utf8SequenceAt(line, i);
    i += length;
    units += count;
  }
  return units;
}

size_t ExpandedColumnToByte(std::string_view line, int64_t column) {
  int64_t expanded = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    // A tab moves to the next multiple of 8: from 3 to 8, and from 8 to 16.
    const int64_t next = line[i] == '\t' ? (expanded / 8 + 1) * 8 : expanded + 1;
    // The first byte whose span ends beyond the column holds it. A column of -1 gives byte 0.
    if (column < next) return i;
    expanded = next;
  }
  return line.size();
}

int64_t ByteToExpandedColumn(std::string_view line, size_t byte) {
  int64_t expanded = 0;
  byte = std::min(byte, line.size());
  for (size_t i = 0; i < byte; ++i) {
    expanded = line[i] == '\t' ? (expanded / 8 + 1) * 8 : expanded + 1;
  }
  return expanded;
}

bool IsWordByte(char ch) {
  // The cast matters: std::isalnum is undefined for negative values, which a plain char may hold
  // for bytes above 0x7F.
  const auto c = static_cast<unsigned char>(ch);
  return std::isalnum(c) != 0 || c == '_' || c == '\\';
}

namespace {

bool IsOperatorByte(char ch) { return ch == ':' || ch == '=' || ch == '<' || ch == '>' || ch == '-'; }

}  // namespace

std::pair<size_t, size_t> TokenAt(std::string_view line, size_t byte) {
  if (byte >= line.size()) return {line.size(), line.size()};
  const char first = line[byte];
  if (first == ' ' || first == '\t') return {byte, byte};
  size_t end = byte + 1;
  if (IsWordByte(first) || first == '$' || first == '%' || first == '@') {
    while (end < line.size() && IsWordByte(line[end])) ++end;
  } else if (first == '\'') {
    while (end < line.size() && line[end] != '\'') ++end;
    // Takes the closing quote into the token; a string left open runs to the end of the line.
    if (end < line.size()) ++end;
  } else if (IsOperatorByte(first)) {
    while (end < line.size() && IsOperatorByte(line[end])) ++end;
  }
  return {byte, end};
}

// Grows in both directions from the byte, so a cursor right behind a word still finds it: byte 4
// in "GOTO x" gives [0, 4).
std::pair<size_t, size_t> WordAround(std::string_view line, size_t byte) {
  byte = std::min(byte, line.size());
  size_t begin = byte;
  while (begin > 0 && IsWordByte(line[begin - 1])) --begin;
  size_t end = byte;
  while (end < line.size() && IsWordByte(line[end])) ++end;
  return {begin, end};
}

// Moves past a comment starting at i: "(*" ... "*)", "{" ... "}", "//" to the line end.
// Returns false when no comment starts there.
bool SkipComment(std::string_view text, size_t& i) {
  // Needs i inside the text. The search for the close begins after both opening characters, so the
  // star in "(*)" cannot serve twice.
  if (text.compare(i, 2, "(*") == 0) {
    const size_t close = text.find("*)", i + 2);
    i = close == std::string_view::npos ? text.size() : close + 2;
    return true;
  }
  if (text[i] == '{') {
    const size_t close = text.find('}', i + 1);
    i = close == std::string_view::npos ? text.size() : close + 1;
    return true;
  }
  if (text.compare(i, 2, "//") == 0) {
    const size_t close = text.find_first_of("\r\n", i);
    // Stops on the line end without consuming it; the callers step over it themselves.
    i = close == std::string_view::npos ? text.size() : close;
    return true;
  }
  return false;
}

bool StartsWithType(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++i;
    } else if (!SkipComment(text, i)) {
      break;
    }
  }
  if (i + 5 > text.size() || text[i] != '%') return false;
  for (size_t k = 0; k < 4; ++k) {
    if (std::toupper(static_cast<unsigned char>(text[i + 1 + k])) != "TYPE"[k]) return false;
  }
  // The word must end here, so %TYPED does not count as %TYPE.
  return i + 5 == text.size() || !IsWordByte(text[i + 5]);
}

// The offset must lie outside strings and comments, as the scan starts with no knowledge of what
// came before. For the text 'a.b'. from 0, the string is skipped to 5 and the result is 6.
size_t StatementEnd(std::string_view text, size_t offset) {
  size_t i = offset;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '.') return i + 1;
    if (c == '\'') {
      // A string ends on its line.
      const size_t close = text.find_first_of("'\r\n", i + 1);
      i = close == std::string_view::npos ? text.size() : close + 1;
    } else if (!SkipComment(text, i)) {
      ++i;
    }
  }
  return text.size();
}

CWordAt WordAtPosition(const CDocumentText& text, const CTextPosition& position) {
  CWordAt word;
  if (position.line < 0) return word;
  const std::string_view line = text.Line(static_cast<size_t>(position.line));
  // Set before the early returns below, so the caller has the byte even when no name is found.
  word.byte = Utf16ToByte(line, position.character);
  const auto [begin, end] = WordAround(line, word.byte);
  word.begin = begin;
  word.end = end;
  // A name starts with a letter; after '$' or '%' the word is a number or a directive.
  if (begin == end || std::isalpha(static_cast<unsigned char>(line[begin])) == 0) return word;
  if (begin > 0 && (line[begin - 1] == '$' || line[begin - 1] == '%')) return word;
  word.macroCall = begin > 0 && line[begin - 1] == '@';
  // Identifiers count up to this many characters, as the assembler reads them.
  constexpr size_t kSignificant = 20;
  // Only the name is cut; begin and end still cover the whole word as written.
  std::string name(line.substr(begin, std::min(end - begin, kSignificant)));
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  word.name = std::move(name);
  word.column = static_cast<int32_t>(ByteToExpandedColumn(line, begin));
  return word;
}

ECompletionContext CompletionContextAt(const CDocumentText& text, const CTextPosition& position) {
  if (position.line < 0) return ECompletionContext::kStatement;
  const std::string_view line = text.Line(static_cast<size_t>(position.line));
  size_t at = Utf16ToByte(line, position.character);
  while (at > 0 && IsWordByte(line[at - 1])) --at;
  if (at > 0 && line[at - 1] == '@') return ECompletionContext::kMacro;
  if (at > 0 && line[at - 1] == '%') return ECompletionContext::kDirective;
  // The word before, skipping the bank of "START_ADDRESS n,".
  auto skipBlanks = [&] {
    while (at > 0 && (line[at - 1] == ' ' || line[at - 1] == '\t')) --at;
  };
  skipBlanks();
  // In "START_ADDRESS $1, la" the scan has passed back over "la" and the blank; it now drops the
  // comma and "$1" to reach START_ADDRESS, which asks for a label.
  if (at > 0 && line[at - 1] == ',') {
    --at;
    skipBlanks();
    while (at > 0 && (IsWordByte(line[at - 1]) || line[at - 1] == '$')) --at;
    skipBlanks();
  }
  // The blanks are already skipped, so at is the end of the previous word; with no word there, the
  // string stays empty and the context is a statement.
  size_t begin = at;
  while (begin > 0 && IsWordByte(line[begin - 1])) --begin;
  std::string previous(line.substr(begin, at - begin));
  for (char& c : previous) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (previous == "GOTO" || previous == "CALL" || previous == "START_ADDRESS") {
    return ECompletionContext::kLabel;
  }
  return ECompletionContext::kStatement;
}
