#include "source/scaner.h"

#include <algorithm>
#include <limits>

#include "diagnostics/kavrellexception.h"
#include "platform/ascii.h"
#include "source/source.h"
#include "source/sourcecontext.h"
#include "source/sourcereport.h"

namespace {

// Longest macro name accepted, and the part of it that is significant.
constexpr size_t kMaxMacroName = 40;
constexpr size_t kSignificant = 20;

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

}  // namespace

void CLineBuffer::Assign(std::string_view line) {
  rest_.assign(line.rbegin(), line.rend());
  position_ = 0;
  length_ = line.size();
  previous_ = '\0';
}

void CLineBuffer::Clear() { Assign({}); }

size_t CLineBuffer::Find(char ch, size_t from) const {
  if (from >= rest_.size()) return std::string::npos;
  const size_t at = rest_.rfind(ch, rest_.size() - 1 - from);
  return at == std::string::npos ? std::string::npos : rest_.size() - 1 - at;
}

void CLineBuffer::Forward(size_t count) {
  const size_t taken = std::min(count, rest_.size());
  if (taken != 0) {
    previous_ = rest_[rest_.size() - taken];
    rest_.resize(rest_.size() - taken);
  }
  position_ += count;
}

void CLineBuffer::ToEnd() {
  Forward(rest_.size());
  position_ = length_;
}

void CLineBuffer::StepBack() {
  rest_.push_back(previous_);
  --position_;
  previous_ = '\0';
}

void CLineBuffer::Replace(size_t count, std::string_view text) {
  rest_.resize(rest_.size() - count);
  rest_.append(text.rbegin(), text.rend());
  length_ = length_ - count + text.size();
}

CScaner::CScaner(CSourceContext& context, std::string fileText, std::string fullPath)
    : context_(context), text_(std::move(fileText)), fileName_(std::move(fullPath)) {
  textLen_ = text_.size();
}

void CScaner::CheckInterrupted() {
  if (!context_.Interrupted()) return;
  context_.ReleaseTexts();
  Raise(kErrTerminatedByUser, true);
}

void CScaner::ReleaseText() {
  std::string().swap(text_);
  textPos_ = 0;
  textLen_ = 0;
  released_ = true;
}

void CScaner::MoveTo(size_t pos) {
  // The position only goes back when an Advance left it beyond the line end and the rest of
  // the line is dropped: it then comes back onto the end.
  if (pos < buffer_.Position()) {
    buffer_.ToEnd();
  } else {
    buffer_.Forward(pos - buffer_.Position());
  }
  if (expansionEnd_ != 0 && buffer_.Position() > expansionEnd_) inExpansion_ = false;
}

void CScaner::ReadLine() {
  const size_t previousLength = buffer_.Length();
  std::string& line = lineText_;
  line.clear();
  const char* text = text_.data();
  const size_t start = textPos_;
  size_t end = start;
  bool hasTab = false;
  while (end < textLen_) {
    const char ch = text[end];
    if (ch == '\r' || ch == '\n') break;
    if (ch == '\t') hasTab = true;
    ++end;
  }
  textPos_ = end;
  if (!hasTab) {
    line.assign(text + start, end - start);
  } else {
    // Tab stops every 8 columns of the expanded line.
    for (size_t i = start; i < end; ++i) {
      if (text[i] == '\t') {
        line.append(8 - line.size() % 8, ' ');
      } else {
        line.push_back(text[i]);
      }
    }
  }

  if (textPos_ >= textLen_ && line.empty()) {
    lastLineLength_ = static_cast<int32_t>(previousLength);
    buffer_.Clear();
    ended_ = true;
    return;
  }

  ++lineNumber_;
  context_.programList.AddLine(line);

  // CR LF, CR and LF each end one line; LF CR ends two, the second one empty.
  int32_t crlf = 0;
  if (textPos_ < textLen_) {
    line.push_back('\r');
    if (text[textPos_++] == '\r' && textPos_ < textLen_ && text[textPos_] == '\n') {
      ++textPos_;
      crlf = 1;
    }
  }

  context_.programList.SetIncludeLevel(includeLevel_);
  context_.programList.SetLineNumber(lineNumber_);
  context_.programList.SetFileIndex(fileIndex_);
  context_.programList.SetLength(static_cast<int64_t>(line.size()) + crlf);

  buffer_.Assign(line);
  tokenMark_ = 0;
  inQuote_ = false;
  inExpansion_ = false;
  expansionEnd_ = 0;
  // A fresh set, not clear(): clearing costs the bucket count a long line left behind.
  if (!expandedNames_.empty()) std::unordered_set<std::string>().swap(expandedNames_);
  columnCorrection_ = 0;
  macroCallColumn_ = 0;
}

void CScaner::GetChar(CCharacter& c) {
  CheckInterrupted();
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

  for (char& ch : name) ch = UpperAscii(ch);
  // Only the first 20 characters name a macro; comparing them keeps a long name that
  // calls itself through its own body from expanding without end. A name above 40
  // characters names no macro at all: it is refused as too long below.
  if (at < expansionEnd_ && name.size() <= kMaxMacroName) {
    if (expandedNames_.count(name.substr(0, kSignificant)) != 0) {
      RaiseCallError(kErrMacroRecursion, end, nameStart);
    }
  }
  if (context_.IsReservedWord(name)) {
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

  std::string body;
  try {
    body = context_.MacroBody(name);
  } catch (const CKavrellException& e) {
    if (e.IsFatal()) throw;
    ResumeAfterCall(end, nameStart);
    throw;
  }

  const size_t oldLength = buffer_.Length();
  std::string replacement;
  replacement.reserve(body.size() + 2);
  replacement.push_back(' ');
  replacement.append(body);
  replacement.push_back(' ');
  buffer_.Replace(end - at, replacement);

  const int64_t change =
      static_cast<int64_t>(buffer_.Length()) - static_cast<int64_t>(oldLength);
  columnCorrection_ -= change;
  if (wasInExpansion && expansionEnd_ != 0) {
    const int64_t moved = static_cast<int64_t>(expansionEnd_) + change;
    expansionEnd_ = static_cast<size_t>(std::max<int64_t>(moved, 0));
  } else {
    expansionEnd_ = at + replacement.size();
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
