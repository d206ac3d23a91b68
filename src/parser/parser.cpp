#include "parser/parser.h"

#include <new>

#include "driver/assembly.h"
#include "driver/report.h"
#include "parser/microstate.h"

namespace {

// Lexical errors after which the token stream can go on: the fetch turns them into an
// error token, so the grammar sees "something malformed stood here" at the right place.
// Every other lexical error leaves the fetch as a diagnostic.
int32_t ErrorTokenFor(uint32_t message) {
  switch (message) {
    case 1:
      return kTokErrSymbol;
    case 5:
    case 6:
    case 7:
    case 11:
    case 203:
      return kTokErrNumber;
    case 53:
      return kTokErrAssignment;
    case 75:
      return kTokErrLeftArrow;
    case 301:
    case 334:
      return kTokErrIdentifier;
    case 318:
      return kTokErrDirective;
    default:
      return kTokNone;
  }
}

// Where a statement that failed in its very first token resumes: at the next character
// that may begin or separate tokens, so the rest of the line is looked at again.
constexpr const char* kFirstTokenStops = "#!.,;:=<>+-()* \r";

bool IsMicroinstructionWord(int32_t code) {
  return code == kTokNop || (code >= kTokRam && code <= kTokReturn);
}

}  // namespace

CParser::CParser(CAssembly& assembly, const std::string& mainFile, int32_t maxErrors)
    : assembly_(assembly), maxErrors_(maxErrors) {
  try {
    micro_ = std::make_unique<MicroState>();
    lexer_ = std::make_unique<CLexAnalyzer>(assembly, mainFile);
  } catch (const std::bad_alloc&) {
    RaiseFatal(202);
  }
}

CParser::~CParser() = default;

void CParser::ReleaseTexts() {
  if (lexer_) lexer_->ReleaseTexts();
}

// ---- token interface ----

void CParser::Fetch() {
  inLexeme_ = true;
  endOfInclude_ = false;
  try {
    lexer_->GetLexema(lexeme_);
  } catch (const CKavrellException& diagnostic) {
    int32_t token = diagnostic.IsFatal() ? kTokNone : ErrorTokenFor(diagnostic.Number());
    if (token == kTokNone) throw;  // in-lexeme stays set: the scanner knows the place
    lexMessage_ = diagnostic.Number();
    lexeme_.Reset();
    lexeme_.code = token;
    lexeme_.column = lexer_->GetPosition().column;
    inLexeme_ = false;
    return;
  }
  if (lexeme_.code == kTokEndOfInclude) endOfInclude_ = true;
  inLexeme_ = false;
}

void CParser::Warn(uint32_t number) {
  CSourcePosition position = lexer_->GetPosition();
  ReportWarning(assembly_, number, position.file, position.line, position.column, true);
}

void CParser::RaiseIfErrorToken(int32_t code) {
  if (Code() == code) RaiseError(lexMessage_);
}

// ---- statement loop ----

// Parse: the first phase admits nothing but %TYPE; everything else waits for it.
//   source := { stray-error } %TYPE-directive { statement } end-of-file
void CParser::Parse() {
  labelAllowed_ = false;

  bool statementBeforeType = false;
  bool typeSeen = false;
  while (!typeSeen && !statementBeforeType) {
    try {
      Fetch();
      const int32_t code = Code();
      if (code == kTokType) {
        inStatement_ = true;
        ParseType();
        inStatement_ = false;
        labelAllowed_ = false;
        typeSeen = true;
      } else if (code == kTokIdentifier) {
        RaiseError(340);
      } else if ((code >= kTokInclude && code <= kTokEntry) || IsMicroinstructionWord(code) ||
                 code == kTokEndOfFile) {
        statementBeforeType = true;
      } else if (code == kTokFullStop) {
        RaiseError(303);
      } else if (code == kTokErrSymbol || code == kTokErrIdentifier ||
                 code == kTokErrDirective) {
        RaiseError(lexMessage_);
      } else {
        RaiseError(18);
      }
    } catch (const CKavrellException& diagnostic) {
      HandleError(diagnostic);
    }
  }
  // Without a type the ROM has no size: nothing can be placed.
  if (statementBeforeType) RaiseFatal(330);

  while (Code() != kTokEndOfFile) {
    try {
      Fetch();
      inStatement_ = true;
      ParseStatement();
      inStatement_ = false;
      labelAllowed_ = true;
    } catch (const CKavrellException& diagnostic) {
      HandleError(diagnostic);
    }
  }
}

// ParseStatement: one statement, chosen by its first token.
//   statement := label-definition | %INCLUDE ... | %PAGE ... | %ORG ... | %MACRO ...
//              | %ENTRY ... | microinstruction | end-of-include
void CParser::ParseStatement() {
  microUnderWay_ = false;
  entryUnderWay_ = false;
  labelAllowed_ = false;
  labelDefinition_ = false;

  const int32_t code = Code();
  switch (code) {
    case kTokIdentifier:
      labelAllowed_ = true;
      ParseLabel();
      return;
    case kTokInclude:
      ParseInclude();
      return;
    case kTokPage:
      ParsePage();
      return;
    case kTokOrg:
      ParseOrg();
      return;
    case kTokMacro:
      ParseMacroDefinition();
      return;
    case kTokEntry:
      entryUnderWay_ = true;
      ParseEntry();
      return;
    case kTokType:
      RaiseError(122);
    case kTokFullStop:
      RaiseError(303);
    case kTokEndOfInclude:
    case kTokEndOfFile:
      return;
    case kTokErrSymbol:
    case kTokErrDirective:
      inStatement_ = false;
      RaiseError(lexMessage_);
    case kTokErrIdentifier:
      // A malformed identifier may still be a label: recovery then stops at its ':'.
      labelAllowed_ = true;
      inStatement_ = false;
      RaiseError(lexMessage_);
    default:
      break;
  }

  // From here on the statement is a microinstruction, or one that lacks its first word.
  // Either way it takes one ROM word, so the record needs the statement's line.
  const bool microWord = IsMicroinstructionWord(code);
  const bool lacksAuOrRam = code == kTokDiob || code == kTokP;
  const bool lacksAu = code >= kTokCcl && code <= kTokNil;
  const bool lacksChan = (code >= kTokPac && code <= kTokSet) || code == kTokPin;
  if (!microWord && !lacksAuOrRam && !lacksAu && !lacksChan) {
    inStatement_ = false;
    RaiseError(18);
  }
  microUnderWay_ = true;
  statementLine_ = lexer_->GetPosition().line;
  if (microWord) {
    ParseMicroinstruction();
  } else if (lacksAuOrRam) {
    RaiseError(329);
  } else if (lacksAu) {
    RaiseError(327);
  } else {
    RaiseError(326);
  }
}

// ParseLabel: identifier ':'
// A label is a statement of its own; what follows it on the line is the next statement.
void CParser::ParseLabel() {
  const std::string name = Text();
  Fetch();
  if (Code() != kTokColon) RaiseError(67);
  labelDefinition_ = true;
  uint32_t bank = 0;
  uint32_t address = 0;
  if (assembly_.allocator.LabelLocation(bank, address)) {
    assembly_.symbols.DefineLabel(name, static_cast<uint16_t>(bank),
                                  static_cast<uint16_t>(address));
  } else {
    Warn(514);
  }
  labelDefinition_ = false;
}

void CParser::CountError(const CKavrellException& diagnostic, int32_t column) {
  ++errorCount_;
  CSourcePosition position = lexer_->GetPosition();
  ReportError(assembly_, diagnostic.Number(), diagnostic.Extra(), position.file,
              position.line);
  CErrorInfo record;
  record.column = column;
  record.number = static_cast<int32_t>(diagnostic.Number());
  record.text = diagnostic.Extra();
  assembly_.programList.AddError(record);
  if (typeError_) RaiseFatal(338);
  if (errorCount_ >= maxErrors_) RaiseFatal(225);
}

void CParser::HandleError(const CKavrellException& diagnostic) {
  if (diagnostic.IsFatal()) throw diagnostic;

  // An error raised while a lexeme was being read is placed where the scanner stopped;
  // the current token is then stale or half-made.
  const int32_t column = inLexeme_ ? lexer_->GetPosition().column : lexeme_.column;
  CountError(diagnostic, column);

  const char* stops = labelAllowed_ ? ":." : ".";

  if (microUnderWay_) {
    // The abandoned statement still takes its one ROM word, all ones, so the code after
    // it keeps its addresses. Its placement can be refused like any other word; that
    // refusal belongs to the same line and must not end the assembly.
    microUnderWay_ = false;
    assembly_.packer.Reset();
    try {
      assembly_.packer.Emit(statementLine_);
    } catch (const CKavrellException& placement) {
      if (placement.IsFatal()) throw;
      CountError(placement, column);
    }
  }
  if (entryUnderWay_) {
    entryUnderWay_ = false;
    assembly_.allocator.Entries().CloseEntry(true);
  }

  if (!endOfInclude_) {
    try {
      if (!inStatement_) {
        lexer_->SkipTo(kFirstTokenStops);
      } else if (Code() != kTokFullStop && !labelDefinition_) {
        lexer_->SkipTo(stops);
      }
    } catch (const CKavrellException& skipError) {
      // A comment left open to the end of the file: one more error of this statement.
      if (skipError.IsFatal()) throw;
      CountError(skipError, lexer_->GetPosition().column);
    }
  }
  inStatement_ = false;
}
