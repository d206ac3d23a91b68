#include "source/scaner.h"

#include <algorithm>
#include <limits>

#include "driver/assembly.h"
#include "driver/kavrellexception.h"
#include "driver/report.h"
#include "parser/parser.h"
#include "source/source.h"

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

CScaner::CScaner(CAssembly& assembly, std::string fileText, std::string fullPath)
    : assembly_(assembly), text_(std::move(fileText)), fileName_(std::move(fullPath)) {
  textLen_ = text_.size();
}

void CScaner::CheckInterrupted() {
  if (!assembly_.Interrupted()) return;
  if (assembly_.parser) {
    assembly_.parser->ReleaseTexts();
  } else {
    for (auto& source : assembly_.sources) {
      if (source) source->Scanner().ReleaseText();
    }
  }
  Raise(229, true);
}

void CScaner::ReleaseText() {
  std::string().swap(text_);
  textPos_ = 0;
  textLen_ = 0;
  released_ = true;
}

void CScaner::MoveTo(size_t pos) {
  bufPos_ = pos;
  if (expansionEnd_ != 0 && bufPos_ > expansionEnd_) inExpansion_ = false;
}

void CScaner::ReadLine() {
  const size_t previousLength = bufLen_;
  line_.clear();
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
    line_.assign(text + start, end - start);
  } else {
    // Tab stops every 8 columns of the expanded line.
    for (size_t i = start; i < end; ++i) {
      if (text[i] == '\t') {
        line_.append(8 - line_.size() % 8, ' ');
      } else {
        line_.push_back(text[i]);
      }
    }
  }

  if (textPos_ >= textLen_ && line_.empty()) {
    lastLineLength_ = static_cast<int32_t>(previousLength);
    bufPos_ = 0;
    bufLen_ = 0;
    ended_ = true;
    return;
  }

  ++lineNumber_;
  assembly_.programList.AddLine(line_);

  // CR LF, CR and LF each end one line; LF CR ends two, the second one empty.
  int32_t crlf = 0;
  if (textPos_ < textLen_) {
    line_.push_back('\r');
    if (text[textPos_++] == '\r' && textPos_ < textLen_ && text[textPos_] == '\n') {
      ++textPos_;
      crlf = 1;
    }
  }

  assembly_.programList.SetIncludeLevel(includeLevel_);
  assembly_.programList.SetLineNumber(lineNumber_);
  assembly_.programList.SetFileIndex(fileIndex_);
  assembly_.programList.SetLength(static_cast<int32_t>(line_.size()) + crlf);

  bufLen_ = line_.size();
  bufPos_ = 0;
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
    if (bufPos_ >= bufLen_) {
      if (!ended_) ReadLine();
      if (bufLen_ == 0) {
        c.cls = kClsEndOfFile;
        c.ch = ' ';
        return;
      }
    }
    const auto x = static_cast<uint8_t>(line_[bufPos_]);
    const uint8_t next = bufPos_ + 1 < bufLen_ ? static_cast<uint8_t>(line_[bufPos_ + 1]) : 0;
    switch (x) {
      case '\r':
        MoveTo(bufPos_ + 1);
        c.cls = kClsEndOfLine;
        c.ch = '\r';
        return;
      case '\'':
        inQuote_ = !inQuote_;
        break;
      case '(':
        if (next != '*') break;
        if (inQuote_) {
          MoveTo(bufPos_ + 1);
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
          MoveTo(bufPos_ + 1);
          c.cls = kClsSlash;
          c.ch = '/';
          return;
        } else {
          // The line end stays: it is delivered by the next call.
          const size_t cr = line_.find('\r', bufPos_);
          MoveTo(cr == std::string::npos ? bufLen_ : cr);
          c.cls = kClsBlank;
          c.ch = ' ';
          return;
        }
      case '{':
        if (inQuote_) {
          MoveTo(bufPos_ + 1);
          c.cls = kClsBlank;
          c.ch = '{';
          return;
        }
        SkipBlockComment(true);
        c.cls = kClsBlank;
        c.ch = ' ';
        return;
      case '@':
        if (inQuote_ || (bufPos_ > 0 && GluesToAt(static_cast<uint8_t>(line_[bufPos_ - 1]))) ||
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
    MoveTo(bufPos_ + 1);
    c.cls = kCharTable.Class(x);
    c.ch = x;
    return;
  }
}

void CScaner::SkipBlockComment(bool brace) {
  // "(*)" is complete: the opening '*' may also close the comment.
  size_t from = bufPos_ + 1;
  for (;;) {
    if (brace) {
      const size_t close = line_.find('}', from);
      if (close != std::string::npos) {
        MoveTo(close + 1);
        return;
      }
    } else {
      size_t star = line_.find('*', from);
      while (star != std::string::npos && star + 1 < bufLen_ && line_[star + 1] != ')') {
        star = line_.find('*', star + 1);
      }
      if (star != std::string::npos && star + 1 < bufLen_) {
        MoveTo(star + 2);
        return;
      }
    }
    const size_t ranOut = bufLen_;
    if (!ended_) ReadLine();
    if (bufLen_ == 0) {
      tokenMark_ = ranOut;
      Raise(4, false);
    }
    from = 0;
  }
}

[[noreturn]] void CScaner::RaiseCallError(uint32_t number, size_t resumeAt, size_t nameStart,
                                          std::string extra) {
  MoveTo(resumeAt);
  tokenMark_ = nameStart;
  Raise(number, std::move(extra), false);
}

void CScaner::ExpandCall() {
  const size_t at = bufPos_;
  const size_t nameStart = at + 1;
  const bool wasInExpansion = inExpansion_;
  // Every failed call resumes past the '@' and the characters gathered for the name, so
  // that the recovery skip, which steps back one character, cannot meet the call again.
  if (nameStart >= bufLen_) RaiseCallError(103, bufLen_, nameStart);
  if (!inExpansion_) macroCallColumn_ = columnCorrection_ + static_cast<int64_t>(nameStart);

  size_t end = nameStart;
  while (end < bufLen_ && IsMacroNameChar(static_cast<uint8_t>(line_[end]))) ++end;
  if (end > nameStart && (line_[nameStart] == '_' || line_[nameStart] == '\\')) {
    RaiseCallError(103, end, nameStart);
  }
  if (end < bufLen_) {
    switch (kCharTable.Class(static_cast<uint8_t>(line_[end]))) {
      case kClsPercent:
      case kClsAt:
      case kClsDollar:
      case kClsHash:
      case kClsQuote:
      case kClsIllegal:
      case kClsSlash:
        RaiseCallError(335, end, nameStart);
      default:
        break;
    }
  }

  std::string name = line_.substr(nameStart, end - nameStart);
  for (char& ch : name) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  // Only the first 20 characters name a macro; comparing them keeps a long name that
  // calls itself through its own body from expanding without end. A name above 40
  // characters names no macro at all: it is refused as too long below.
  if (at < expansionEnd_ && name.size() <= kMaxMacroName) {
    if (expandedNames_.count(name.substr(0, kSignificant)) != 0) {
      RaiseCallError(230, end, nameStart);
    }
  }
  if (assembly_.keywords.IsReservedWord(name)) RaiseCallError(335, end, nameStart);
  if (name.empty()) RaiseCallError(103, end, nameStart);
  if (name.size() > kMaxMacroName) RaiseCallError(339, end, nameStart);
  if (name.size() > kSignificant) {
    const size_t mark = tokenMark_;
    tokenMark_ = nameStart;
    ReportWarning(assembly_, 509, fileName_, lineNumber_, Column(), true);
    tokenMark_ = mark;
    name.resize(kSignificant);
  }

  std::string body;
  try {
    body = assembly_.symbols.GetMacroBody(name);
  } catch (const CKavrellException& e) {
    if (e.IsFatal()) throw;
    RaiseCallError(e.Number(), end, nameStart, e.Extra());
  }

  const size_t oldLength = bufLen_;
  std::string replacement;
  replacement.reserve(body.size() + 2);
  replacement.push_back(' ');
  replacement.append(body);
  replacement.push_back(' ');
  line_.replace(at, end - at, replacement);
  bufLen_ = line_.size();

  const int64_t change = static_cast<int64_t>(bufLen_) - static_cast<int64_t>(oldLength);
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

void CScaner::MarkTokenStart() { tokenMark_ = bufPos_ == 0 ? 0 : bufPos_ - 1; }

int32_t CScaner::Column() const {
  if (expansionEnd_ != 0 && tokenMark_ < expansionEnd_) return ClampColumn(macroCallColumn_);
  return ClampColumn(static_cast<int64_t>(tokenMark_) + columnCorrection_);
}

std::string CScaner::PeekText() const {
  std::string out;
  for (size_t i = bufPos_; i < bufLen_ && out.size() < 4 && line_[i] != '\r'; ++i) {
    out.push_back(line_[i]);
  }
  return out;
}

void CScaner::Advance() { MoveTo(bufPos_ + 1); }

void CScaner::DropRestOfLine() { MoveTo(bufLen_); }

void CScaner::SkipTo(std::string_view delimiters) {
  inQuote_ = false;
  if (bufPos_ > 0 && bufPos_ <= bufLen_) bufPos_ -= 1;
  while (bufLen_ != 0) {
    if (bufPos_ >= bufLen_) {
      if (ended_) return;
      ReadLine();
      continue;
    }
    const char x = line_[bufPos_];
    const char next = bufPos_ + 1 < bufLen_ ? line_[bufPos_ + 1] : '\0';
    if (x == '(' && next == '*') {
      SkipBlockComment(false);
    } else if (x == '(') {
      MoveTo(bufPos_ + 1);
      if (delimiters.find('(') != std::string_view::npos) return;
    } else if (x == '/' && next == '/') {
      MoveTo(bufLen_);
    } else if (x == '/') {
      MoveTo(bufPos_ + 1);
    } else if (x == '{') {
      SkipBlockComment(true);
    } else if (x != '\0' && delimiters.find(x) != std::string_view::npos &&
               !(x == ':' && next == '=')) {
      MoveTo(bufPos_ + 1);
      return;
    } else {
      MoveTo(bufPos_ + 1);
    }
  }
}
