#include "lexer/lexanalyzer.h"

#include <new>

#include "diagnostics/kavrellexception.h"
#include "source/sourcereport.h"
#include "lexer/keywordtable.h"
#include "lexer/numbertext.h"
#include "platform/ascii.h"
#include "source/scaner.h"
#include "source/source.h"
#include "source/sourcecontext.h"

namespace {

// With these two limits a name of 20 characters passes as it is, one of 21 to 40 is cut to 20 with
// a warning, and one of 41 is an error.
constexpr size_t kMaxIdentifier = 40;
constexpr size_t kSignificant = 20;


// Characters that may not follow a number, a directive word or an identifier directly:
// they would glue two tokens together (12$3, X1$, %ORG@).
bool IsGlueClass(int32_t cls) {
  switch (cls) {
    case kClsPercent:
    case kClsAt:
    case kClsDollar:
    case kClsQuote:
    case kClsIllegal:
    // ScanIdentifier handles "M/" before it asks here, so a slash behind another word, as in X/2,
    // is an error.
    case kClsSlash:
      return true;
    default:
      return false;
  }
}

// What may not stand fourth after "M/": it would make M/TSR the head of a longer word.
bool SpoilsMTsr(char ch) {
  const auto c = static_cast<uint8_t>(ch);
  const int32_t cls = kCharTable.Class(c);
  return cls == kClsDigit || cls == kClsIllegal || c == '%' || c == '@' || c == '$' ||
         c == '\'' || c == '_' || c == '\\' || c == '{' || c == '/';
}

}  // namespace

// The main file is opened before the keywords are built, so a failure to open it is what gets
// raised first. The table belongs to the caller but is filled here and emptied by the destructor,
// so it must not be shared by two analyzers that live at the same time.
CLexAnalyzer::CLexAnalyzer(CSourceContext& context, CKeywordTable& keywords,
                           const std::string& mainFile)
    : context_(context), keywords_(keywords) {
  OpenMainFile(mainFile);
  try {
    keywords_.Build();
  } catch (const std::bad_alloc&) {
    Raise(kErrOutOfMemory, true);
  }
}

CLexAnalyzer::~CLexAnalyzer() { keywords_.Clear(); }

// Records a source under its path, its file identity and its lower-case path, the three keys
// Include tests for duplicates.
void CLexAnalyzer::RememberSource(const CSource& source) {
  openedPaths_.insert(source.fullPath);
  if (source.identity) openedFiles_.insert(*source.identity);
  // A new key starts as false. Once a source with this spelling had no identity the flag stays
  // true, because a later file can then no longer be proved different from it.
  bool& unknown = openedLowerPaths_[ToLowerAscii(source.fullPath)];
  unknown = unknown || !source.identity;
}

void CLexAnalyzer::OpenMainFile(const std::string& fileName) {
  // The run made the main source's path full when it started.
  auto source = context_.mainPath.empty()
                    ? std::make_unique<CSource>(context_, fileName)
                    : std::make_unique<CSource>(context_, fileName, context_.mainPath);
  RememberSource(*source);
  current_ = static_cast<int32_t>(context_.sources.size());
  context_.sources.push_back(std::move(source));
  scanner_ = &context_.sources.back()->Scanner();
  scanner_->SetIncludeLevel(0);
  scanner_->SetFileIndex(current_);
  lookAhead_ = CCharacter{};
}

void CLexAnalyzer::Include(const std::string& fileName, int32_t function, uint8_t bankSet) {
  const std::string full = context_.FullPathOf(fileName);
  const auto identity = FileIdentity(full);
  // Any file already in the source table counts, whether still open or finished; a link
  // is the same file under another name. A name that differs only in letter case is the
  // same file on a volume that ignores case; where both spellings exist as different
  // files (a volume that keeps case), both are included. Without the identities to tell,
  // the spelling alone decides. Where the system ignores case in file names (Windows), the
  // spelling decides always.
  const auto sameLower = openedLowerPaths_.find(ToLowerAscii(full));
  if (openedPaths_.count(full) != 0 || (identity && openedFiles_.count(*identity) != 0) ||
      (sameLower != openedLowerPaths_.end() &&
       (!identity || sameLower->second || FileNamesIgnoreCase()))) {
    const CSourcePosition position = GetPosition();
    ReportDiagnostic(context_, kWarnDuplicateInclude, "",
                     PlaceOfLastLine(context_, position.file, position.line, position.column));
    return;
  }
  context_.sources[static_cast<size_t>(current_)]->savedLookAhead = lookAhead_;
  auto source = std::make_unique<CSource>(context_, fileName, full);
  source->parentIndex = current_;
  source->defaultFunction = function;
  source->defaultBanks = bankSet;
  RememberSource(*source);
  const int32_t level = scanner_->IncludeLevel() + 1;
  current_ = static_cast<int32_t>(context_.sources.size());
  context_.sources.push_back(std::move(source));
  scanner_ = &context_.sources.back()->Scanner();
  scanner_->SetIncludeLevel(level);
  scanner_->SetFileIndex(current_);
  lookAhead_ = CCharacter{};
}

void CLexAnalyzer::EndOfFile(CLexema& lexeme) {
  CSource& finished = *context_.sources[static_cast<size_t>(current_)];
  if (finished.parentIndex != -1) {
    current_ = finished.parentIndex;
    // Only the text is released. The record stays in the table, because file indexes and the
    // parentIndex of other sources refer to it.
    finished.Scanner().ReleaseText();
    CSource& parent = *context_.sources[static_cast<size_t>(current_)];
    scanner_ = &parent.Scanner();
    // Brings back the character that followed the directive when Include was called, so the parent
    // resumes without losing or repeating one.
    lookAhead_ = parent.savedLookAhead;
    lexeme.code = kTokEndOfInclude;
    lexeme.column = scanner_->Column();
    return;
  }
  // The look-ahead stays at the end of the file, so every later request ends here again.
  lexeme.code = kTokEndOfFile;
  // GetLexema returns straight after EndOfFile, so both ways out of it set the column themselves.
  lexeme.column = scanner_->LastLineLength();
}

void CLexAnalyzer::Next() { scanner_->GetChar(lookAhead_); }

void CLexAnalyzer::GetLexema(CLexema& lexeme) {
  if (scanner_ == nullptr) Raise(kErrUnexpected, true);
  if (lookAhead_.cls == kClsNone) Next();
  lexeme.Reset();
  for (;;) {
    if (lookAhead_.cls == kClsBlank) {
      Next();
    } else if (lookAhead_.cls == kClsEndOfLine) {
      scanner_->MarkTokenStart();
      // Lines of nothing but blanks and comments are passed over whole, and so are the
      // comments a line begins with; the blank a comment stands for is then the look-ahead.
      if (scanner_->PassBlankLines()) {
        lookAhead_ = CCharacter{kClsBlank, ' '};
      } else {
        Next();
      }
    } else if (lookAhead_.cls == kClsEndOfFile) {
      EndOfFile(lexeme);
      return;
    } else {
      break;
    }
  }
  scanner_->MarkTokenStart();
  switch (lookAhead_.cls) {
    case kClsDollar:
    case kClsAt:
    case kClsDigit:
      ScanNumber(lexeme);
      break;
    case kClsPercent:
      ScanPercent(lexeme);
      break;
    case kClsLetter:
      ScanIdentifier(lexeme);
      break;
    case kClsQuote:
      ScanString(lexeme);
      break;
    default:
      ScanOperator(lexeme);
      break;
  }
  lexeme.column = scanner_->Column();
}

// number: '$' (letter | digit)* | '@' digit* | digit+
// The whole run of letters after '$' is taken, so "$1G" is one bad number, not two tokens.
void CLexAnalyzer::ScanNumber(CLexema& lexeme) {
  const int32_t first = lookAhead_.cls;
  std::string text(1, static_cast<char>(lookAhead_.ch));
  Next();
  if (first == kClsDollar) {
    while (lookAhead_.cls == kClsLetter || lookAhead_.cls == kClsDigit) {
      text.push_back(static_cast<char>(lookAhead_.ch));
      Next();
    }
  } else {
    while (lookAhead_.cls == kClsDigit) {
      text.push_back(static_cast<char>(lookAhead_.ch));
      Next();
    }
  }
  const EMessage error = first == kClsDollar ? kErrIllegalHexNumber
                         : first == kClsAt     ? kErrIllegalOctalNumber
                                               : kErrIllegalDecimalNumber;
  // After '$' the loop has already taken the letters, so this matters for the other two forms: 12A
  // stops at A and is one bad decimal number, not a number and a name.
  const bool letterStops = first != kClsDollar && lookAhead_.cls == kClsLetter;
  if (IsGlueClass(lookAhead_.cls) || lookAhead_.cls == kClsWordTail || letterStops) {
    // Raise does not return, so the offending character is dropped first; otherwise it would start
    // the next token.
    lookAhead_ = CCharacter{};
    Raise(error, false);
  }
  ConvertNumber(text, lexeme);
}

// binary: '%' digit+        directive: '%' letter+   (INCLUDE PAGE ORG MACRO ENTRY TYPE)
void CLexAnalyzer::ScanPercent(CLexema& lexeme) {
  Next();
  if (lookAhead_.cls == kClsDigit) {
    std::string text = "%";
    // Takes decimal digits of any value, so %102 stays one piece of text and ConvertNumber judges
    // it as a whole.
    while (lookAhead_.cls == kClsDigit) {
      text.push_back(static_cast<char>(lookAhead_.ch));
      Next();
    }
    if (IsGlueClass(lookAhead_.cls) || lookAhead_.cls == kClsWordTail ||
        lookAhead_.cls == kClsLetter) {
      lookAhead_ = CCharacter{};
      Raise(kErrIllegalBinaryNumber, false);
    }
    ConvertNumber(text, lexeme);
    return;
  }
  std::string word;
  while (lookAhead_.cls == kClsLetter) {
    word.push_back(UpperAscii(static_cast<char>(lookAhead_.ch)));
    Next();
  }
  // A '%' with neither digit nor letter behind it counts as a binary number without digits.
  if (word.empty()) Raise(kErrIllegalBinaryNumber, false);
  if (IsGlueClass(lookAhead_.cls) || lookAhead_.cls == kClsWordTail) {
    lookAhead_ = CCharacter{};
    Raise(kErrIllegalDirective, false);
  }
  static constexpr struct {
    const char* word;
    int32_t code;
  } kDirectives[] = {{"INCLUDE", kTokInclude}, {"PAGE", kTokPage},   {"ORG", kTokOrg},
                     {"MACRO", kTokMacro},     {"ENTRY", kTokEntry}, {"TYPE", kTokType}};
  for (const auto& directive : kDirectives) {
    if (word == directive.word) {
      lexeme.code = directive.code;
      return;
    }
  }
  Raise(kErrIllegalDirective, false);
}

void CLexAnalyzer::ConvertNumber(const std::string& text, CLexema& lexeme) {
  CNumberText number;
  switch (number.Parse(ToUpperAscii(text))) {
    case CNumberText::kMalformed:
      switch (number.TagValue()) {
        case CNumberText::kHex:
          Raise(kErrIllegalHexNumber, false);
        case CNumberText::kOctal:
          Raise(kErrIllegalOctalNumber, false);
        case CNumberText::kBinary:
          Raise(kErrIllegalBinaryNumber, false);
        default:
          Raise(kErrIllegalDecimalNumber, false);
      }
    case CNumberText::kTooLarge:
      Raise(kErrConstantOutOfRange, false);
    default:
      break;
  }
  lexeme.code = kTokNumber;
  lexeme.value = number.Value();
  lexeme.text.clear();
}

// identifier: letter (letter | digit | '_' | '\')*     and the one word with a slash, M/TSR
void CLexAnalyzer::ScanIdentifier(CLexema& lexeme) {
  // Gathered in the token's own text, which GetLexema has emptied; only an identifier
  // keeps it.
  std::string& word = lexeme.text;
  while (lookAhead_.cls == kClsLetter || lookAhead_.cls == kClsDigit ||
         lookAhead_.cls == kClsWordTail) {
    word.push_back(UpperAscii(static_cast<char>(lookAhead_.ch)));
    scanner_->TakeWordRun(word);
    Next();
  }
  if (lookAhead_.cls == kClsSlash && word == "M") {
    word.clear();
    const std::string peek = scanner_->PeekText();
    if (peek.size() == 4 && SpoilsMTsr(peek[3])) Raise(kErrInvalidIdentifier, false);
    if (peek.size() >= 3 && UpperAscii(peek[0]) == 'T' && UpperAscii(peek[1]) == 'S' &&
        UpperAscii(peek[2]) == 'R') {
      for (int i = 0; i < 3; ++i) scanner_->Advance();
      Next();
      lexeme.code = kTokMTsr;
      return;
    }
    Raise(kErrInvalidIdentifier, false);
  }
  if (IsGlueClass(lookAhead_.cls)) {
    word.clear();
    lookAhead_ = CCharacter{};
    Raise(kErrInvalidIdentifier, false);
  }
  if (const CLexema* keyword = keywords_.Lookup(word)) {
    word.clear();
    lexeme.code = keyword->code;
    return;
  }
  if (word.size() > kMaxIdentifier) {
    word.clear();
    Raise(kErrIdentifierTooLong, false);
  }
  if (word.size() > kSignificant) {
    const CSourcePosition position = GetPosition();
    ReportDiagnostic(context_, kWarnIdentifierTruncated, "",
                     PlaceOfLastLine(context_, position.file, position.line, position.column));
    word.resize(kSignificant);
  }
  lexeme.code = kTokIdentifier;
}

// string: "'" (character | "''")* "'"   on one line
void CLexAnalyzer::ScanString(CLexema& lexeme) {
  std::string text;
  Next();
  for (;;) {
    if (lookAhead_.cls == kClsEndOfLine || lookAhead_.cls == kClsEndOfFile) {
      // Tells SkipTo that the line end has been read already.
      stringOverrun_ = true;
      Raise(kErrStringExceedsLine, false);
    }
    if (lookAhead_.cls == kClsQuote) {
      // A quote ends the string unless another follows at once: in 'it''s' the second of the pair
      // is the one stored, giving it's, while '' gives an empty text. On the break the look-ahead
      // is already the character behind the string.
      Next();
      if (lookAhead_.cls != kClsQuote) break;
    }
    text.push_back(static_cast<char>(lookAhead_.ch));
    Next();
  }
  lexeme.code = kTokString;
  lexeme.text = std::move(text);
}

// operator: . , ; = + # ! ( ) * - -> <- : := :=<< :=>> :=R>
void CLexAnalyzer::ScanOperator(CLexema& lexeme) {
  int32_t single = kTokNone;
  switch (lookAhead_.cls) {
    case kClsFullStop: single = kTokFullStop; break;
    case kClsComma: single = kTokComma; break;
    case kClsSemicolon: single = kTokSemicolon; break;
    case kClsEquals: single = kTokEquals; break;
    case kClsPlus: single = kTokPlus; break;
    case kClsHash: single = kTokHash; break;
    case kClsBang: single = kTokBang; break;
    case kClsLeftParen: single = kTokLeftParen; break;
    case kClsRightParen: single = kTokRightParen; break;
    case kClsStar: single = kTokStar; break;
    default: break;
  }
  if (single != kTokNone) {
    lexeme.code = single;
    // Emptied rather than refilled, so the scanner stays directly behind the operator until the
    // next character is asked for.
    lookAhead_ = CCharacter{};
    return;
  }
  switch (lookAhead_.cls) {
    case kClsMinus:
      Next();
      if (lookAhead_.cls == kClsGreater) {
        lexeme.code = kTokRightArrow;
        lookAhead_ = CCharacter{};
      } else {
        // The character read to rule out "->" belongs to the next token and stays in the
        // look-ahead.
        lexeme.code = kTokMinus;
      }
      return;
    case kClsLess:
      Next();
      if (lookAhead_.cls != kClsMinus) Raise(kErrLeftArrowExpected, false);
      lexeme.code = kTokLeftArrow;
      lookAhead_ = CCharacter{};
      return;
    case kClsColon:
      Next();
      if (lookAhead_.cls != kClsEquals) {
        lexeme.code = kTokColon;
        return;
      }
      Next();
      if (lookAhead_.cls == kClsGreater || lookAhead_.cls == kClsLess) {
        const int32_t shift = lookAhead_.cls;
        Next();
        // A shift needs the same sign twice: :=<< and :=>> pass, while :=<> or :=< before a name
        // is an error.
        if (lookAhead_.cls != shift) Raise(kErrIllegalAssignment, false);
        lexeme.code = shift == kClsGreater ? kTokAssignShr : kTokAssignShl;
        lookAhead_ = CCharacter{};
        return;
      }
      if (UpperAscii(static_cast<char>(lookAhead_.ch)) == 'R' && lookAhead_.cls == kClsLetter) {
        // The R may also begin a name, as in :=RAM, so the '>' is only peeked at; without it the R
        // stays as the look-ahead and the result is a plain assignment.
        const std::string peek = scanner_->PeekText();
        if (!peek.empty() && peek[0] == '>') {
          scanner_->Advance();
          Next();
          lexeme.code = kTokAssignRor;
          return;
        }
      }
      lexeme.code = kTokAssign;
      return;
    default:
      // '>' '/' '_' '\' and every illegal byte; the character stays for the recovery.
      Raise(kErrIllegalSymbol, false);
  }
}

void CLexAnalyzer::ExpectEndOfLine() {
  // The line end has been read in this case; reading on would test the following line instead.
  if (lookAhead_.cls == kClsEndOfLine) return;
  CCharacter scratch;
  do {
    scanner_->GetChar(scratch);
  } while (scratch.cls == kClsBlank);
  if (scratch.cls == kClsEndOfLine || scratch.cls == kClsEndOfFile) return;
  scanner_->MarkTokenStart();
  // Has to come before Raise, which does not return; the surplus text is gone by the time the
  // error is handled.
  scanner_->DropRestOfLine();
  Raise(kErrEndOfLineExpected, false);
}

void CLexAnalyzer::SkipTo(const std::string& delimiters) {
  // The skip passes the look-ahead character, also when it ends in a comment left open to
  // the end of the file and raises: the look-ahead goes before the skip starts.
  lookAhead_ = CCharacter{};
  // A string that ran into its line end has consumed that line already.
  if (stringOverrun_) {
    // Cleared at once so that it spares a single skip. Skipping here as well would begin on the
    // next line and swallow the statement there.
    stringOverrun_ = false;
  } else {
    scanner_->SkipTo(delimiters);
  }
}

CSourcePosition CLexAnalyzer::GetPosition() const {
  CSourcePosition position;
  if (scanner_ == nullptr) return position;
  position.file = context_.sources[static_cast<size_t>(current_)]->fullPath;
  position.line = scanner_->LineNumber();
  position.column = scanner_->Column();
  return position;
}

// The value belongs to the source record, so when an include ends and current_ moves back, the
// parent's default applies again without being restored.
int32_t CLexAnalyzer::CurrentFunction() const {
  return context_.sources[static_cast<size_t>(current_)]->defaultFunction;
}

uint8_t CLexAnalyzer::CurrentBanks() const {
  return context_.sources[static_cast<size_t>(current_)]->defaultBanks;
}

void CLexAnalyzer::ReleaseTexts() {
  context_.ReleaseTexts();
}

bool CLexAnalyzer::IsReservedWord(const std::string& word) const {
  // The keys are upper case and the word is not converted: NOP is found, nop is not.
  return keywords_.IsReservedWord(word);
}
