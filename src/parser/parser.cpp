#include "parser/parser.h"

#include <new>
#include <optional>

#include "assembly/assembly.h"
#include "source/sourcereport.h"
#include "parser/microstate.h"

namespace {

// Lexical errors after which the token stream can go on: the fetch turns them into an
// error token, so the grammar sees "something malformed stood here" at the right place.
// Every other lexical error leaves the fetch as a diagnostic.
int32_t ErrorTokenFor(EMessage message) {
  switch (message) {
    case kErrIllegalSymbol:
      return kTokErrSymbol;
    case kErrConstantOutOfRange:
    case kErrIllegalHexNumber:
    case kErrIllegalOctalNumber:
    case kErrIllegalBinaryNumber:
    case kErrIllegalDecimalNumber:
      return kTokErrNumber;
    case kErrIllegalAssignment:
      return kTokErrAssignment;
    case kErrLeftArrowExpected:
      return kTokErrLeftArrow;
    case kErrIdentifierTooLong:
    case kErrInvalidIdentifier:
      return kTokErrIdentifier;
    case kErrIllegalDirective:
      return kTokErrDirective;
    default:
      return kTokNone;
  }
}

// Where a statement that failed in its very first token resumes: at the next character
// that may begin or separate tokens, so the rest of the line is looked at again.
constexpr const char* kFirstTokenStops = "#!.,;:=<>+-()* \r";

bool IsMicroinstructionWord(int32_t code) {
  return KeywordGroup(code) == EKeywordGroup::kStatement;
}

}  // namespace

CParser::CParser(CAssembly& assembly, const std::string& mainFile, int32_t maxErrors)
    : assembly_(assembly), maxErrors_(maxErrors) {
  try {
    micro_ = std::make_unique<MicroState>();
    lexer_ = std::make_unique<CLexAnalyzer>(assembly.source, assembly.keywords, mainFile);
  } catch (const std::bad_alloc&) {
    RaiseFatal(kErrOutOfMemory);
  }
}

CParser::~CParser() = default;

void CParser::ReleaseTexts() {
  if (lexer_) lexer_->ReleaseTexts();
}

// ---- token interface ----

void CParser::Fetch() {
  endOfInclude_ = false;
  try {
    WhileScanning([&] { lexer_->GetLexema(lexeme_); });
  } catch (const CKavrellException& diagnostic) {
    int32_t token = diagnostic.IsFatal() ? kTokNone : ErrorTokenFor(diagnostic.Message());
    if (token == kTokNone) throw;
    lexMessage_ = diagnostic.Message();
    lexeme_.Reset();
    lexeme_.code = token;
    lexeme_.column = lexer_->GetPosition().column;
    return;
  }
  if (lexeme_.code == kTokEndOfInclude) endOfInclude_ = true;
}

void CParser::Warn(EMessage message) {
  CSourcePosition position = lexer_->GetPosition();
  ReportDiagnostic(assembly_.source, message, "",
                   PlaceOfLastLine(assembly_.source, position.file, position.line,
                                   position.column));
}

int32_t CParser::ColumnOf(const CKavrellException& diagnostic) const {
  return diagnostic.ScannerColumn().value_or(lexeme_.column);
}

size_t CParser::RecordPlace(CSymbolPlace::Kind kind, std::string name, int32_t bank) {
  if (!assembly_.recordPlaces) return kNoPlace;
  CSymbolPlace place;
  place.kind = kind;
  place.name = std::move(name);
  place.bank = bank;
  place.record = assembly_.source.programList.GetTailPosition();
  place.column = TokenColumn();
  assembly_.places.push_back(std::move(place));
  return assembly_.places.size() - 1;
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
        RaiseError(kErrLabelBeforeType);
      } else if ((code >= kTokInclude && code <= kTokEntry) || IsMicroinstructionWord(code) ||
                 code == kTokEndOfFile) {
        statementBeforeType = true;
      } else if (code == kTokFullStop) {
        RaiseError(kErrStatementExpected);
      } else if (code == kTokErrSymbol || code == kTokErrIdentifier ||
                 code == kTokErrDirective) {
        RaiseError(lexMessage_);
      } else {
        RaiseError(kErrIllegalCommandSyntax);
      }
    } catch (const CKavrellException& diagnostic) {
      HandleError(diagnostic);
    }
  }
  // Without a type the ROM has no size: nothing can be placed.
  if (statementBeforeType) RaiseFatal(kErrTypeMustComeFirst);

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
      RaiseError(kErrTypeRedefined);
    case kTokFullStop:
      RaiseError(kErrStatementExpected);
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
  const bool lacksAu = KeywordGroup(code) == EKeywordGroup::kAuField;
  const bool lacksChan = KeywordGroup(code) == EKeywordGroup::kChanField;
  if (!microWord && !lacksAuOrRam && !lacksAu && !lacksChan) {
    inStatement_ = false;
    RaiseError(kErrIllegalCommandSyntax);
  }
  microUnderWay_ = true;
  statementLine_ = lexer_->GetPosition().line;
  if (microWord) {
    ParseMicroinstruction();
  } else if (lacksAuOrRam) {
    RaiseError(kErrAuOrRamExpected);
  } else if (lacksAu) {
    RaiseError(kErrAuExpected);
  } else {
    RaiseError(kErrChanExpected);
  }
}

// ParseLabel: identifier ':'
// A label is a statement of its own; what follows it on the line is the next statement.
void CParser::ParseLabel() {
  // The token is done with once the colon is fetched.
  const std::string name = std::move(lexeme_.text);
  const CListPosition record = assembly_.source.programList.GetTailPosition();
  const int32_t column = TokenColumn();
  // Where the label would go does not change while the colon is read, so its key is made
  // and looked for in the index now: the wait for the index overlaps the reading.
  uint32_t bank = 0;
  uint32_t address = 0;
  const bool placed = assembly_.allocator.LabelLocation(bank, address);
  std::optional<CSymbolTable::LabelKey> key;
  if (placed) {
    key.emplace(name, static_cast<uint16_t>(bank));
    assembly_.symbols.PrefetchKey(*key);
  }
  Fetch();
  if (Code() != kTokColon) RaiseError(kErrColonExpected);
  labelDefinition_ = true;
  if (placed) {
    assembly_.symbols.DefineLabel(*key, static_cast<uint16_t>(bank),
                                  static_cast<uint16_t>(address));
    if (assembly_.recordPlaces) {
      CSymbolPlace place;
      place.kind = CSymbolPlace::Kind::kLabelDefinition;
      place.name = name;
      place.bank = static_cast<int32_t>(bank);
      place.record = record;
      place.column = column;
      assembly_.places.push_back(std::move(place));
    }
  } else {
    Warn(kWarnLabelAtIllegalAddress);
  }
  labelDefinition_ = false;
}

void CParser::CountError(const CKavrellException& diagnostic, int32_t column) {
  ++errorCount_;
  CSourcePosition position = lexer_->GetPosition();
  ReportDiagnostic(assembly_.source, diagnostic.Number(), diagnostic.Extra(),
                   PlaceOfLastLine(assembly_.source, position.file, position.line, column));
  if (typeError_) RaiseFatal(kErrInvalidType);
  if (errorCount_ >= maxErrors_) RaiseFatal(kErrAssemblyStopped);
}

void CParser::HandleError(const CKavrellException& diagnostic) {
  if (diagnostic.IsFatal()) throw diagnostic;

  const int32_t column = ColumnOf(diagnostic);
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
    assembly_.entries.CloseEntry(true);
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
