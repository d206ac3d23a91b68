#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A place in a document as the protocol counts it: 0-based line, and UTF-16 code units from
// the start of the line.
struct CTextPosition {
  int64_t line = 0;
  int64_t character = 0;
};

// The text of one document and the start of each of its lines. Lines are split as the
// assembler splits them, which is also how the protocol does: CR LF, CR and LF each end
// one line. Invariant: the starts hold the offset of every line start, the first being 0.
// A copy shares the text and its index with the original until either is changed, so a
// run can keep the text it read at the cost of a pointer.
class CDocumentText {
 public:
  explicit CDocumentText(std::string text = {});

  const std::string& Text() const { return state_->text; }
  size_t LineCount() const { return state_->starts.size(); }
  // The line without its line end; empty beyond the last line.
  std::string_view Line(size_t line) const;
  // The byte offset of a position; positions beyond a line end or the text are clamped.
  size_t OffsetOf(const CTextPosition& position) const;
  // Replaces the text between two positions (in either order) by `text`.
  void Replace(const CTextPosition& start, const CTextPosition& end, std::string_view text);
  // Replaces the whole text. The line index is made again only where the new text differs
  // from the old, between their common start and end.
  void Assign(std::string_view text);
  // The position of a byte offset (clamped to the text).
  CTextPosition PositionOf(size_t offset) const;

 private:
  struct State {
    std::string text;
    std::vector<size_t> starts;
  };
  void IndexLines();
  // Replaces the bytes [from, to) by `text` and updates the index over that range.
  void ReplaceBytes(size_t from, size_t to, std::string_view text);
  // The state to change: this document's own, copied first when it is shared.
  State& Own();

  std::shared_ptr<State> state_;
};

// Conversions inside one line (without its line end). Bytes that are no valid UTF-8 count
// as one code unit each, as the replacement character the client shows for them.
size_t Utf16ToByte(std::string_view line, int64_t character);
// The bytes of the UTF-8 sequence at line[i] and its UTF-16 code units.
std::pair<size_t, int64_t> Utf8SequenceAt(std::string_view line, size_t i);
int64_t ByteToUtf16(std::string_view line, size_t byte);
// The assembler counts columns in bytes after tab expansion, with tab stops every 8
// columns. A column inside a tab's expansion falls on the tab; beyond the line, on its end.
size_t ExpandedColumnToByte(std::string_view line, int64_t column);
int64_t ByteToExpandedColumn(std::string_view line, size_t byte);

// Whether a byte belongs to an identifier of the source language (letters, digits, '_'
// and '\').
bool IsWordByte(char ch);
// The token that starts at `byte`: an identifier or number, a directive ('%' and a word),
// a string, a run of the operator characters of ":= <- -> :=<<"; one byte of anything
// else. [byte, byte) at the end of the line or on a blank.
std::pair<size_t, size_t> TokenAt(std::string_view line, size_t byte);
// The identifier under or just before `byte`, as [begin, end); empty when none.
std::pair<size_t, size_t> WordAround(std::string_view line, size_t byte);

// Moves past a comment starting at text[i]: "(*" ... "*)", "{" ... "}", "//" to the line
// end (an unclosed one to the end of the text). False when no comment starts there.
bool SkipComment(std::string_view text, size_t& i);

// Whether the first statement of the text is %TYPE, which makes the document a program.
bool StartsWithType(std::string_view text);

// Where the statement running from `offset` ends: just after its full stop, skipping
// strings and comments; the end of the text when there is none.
size_t StatementEnd(std::string_view text, size_t offset);

// The identifier at a position, as the assembler would read it.
struct CWordAt {
  std::string name;      // upper case, its significant characters; empty when none
  size_t begin = 0;      // its bytes in the line
  size_t end = 0;
  size_t byte = 0;       // the byte of the position itself
  int32_t column = -1;   // the tab-expanded column of its first character
  bool macroCall = false;  // written after '@'
};
CWordAt WordAtPosition(const CDocumentText& text, const CTextPosition& position);

// What may stand where the client asks for completion.
enum class ECompletionContext {
  kStatement,  // a statement or a field: the words of the language
  kLabel,      // after GOTO, CALL or START_ADDRESS: the labels
  kMacro,      // after '@': the macro names
  kDirective,  // after '%': the directives
};
ECompletionContext CompletionContextAt(const CDocumentText& text, const CTextPosition& position);
