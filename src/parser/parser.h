#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "diagnostics/kavrellexception.h"
#include "lexer/lexanalyzer.h"
#include "lexer/lexema.h"
#include "symbols/symbolplace.h"

class CAssembly;

// The statement loop of the assembler: pulls tokens from the lexical analyzer, dispatches
// each statement on its first token, defines labels, and recovers from every recoverable
// diagnostic by reporting it and skipping the rest of the statement.
//
// The grammar is split by statement kind: parser.cpp (loop, labels, recovery, token
// interface), directives.cpp (%TYPE %ORG %PAGE %ENTRY %INCLUDE %MACRO),
// microstatement.cpp (NOP RAM IF CHAN end and flow groups), auexpression.cpp (AU).
class CParser {
 public:
  // Creates the analyzer on the main file (which opens it). maxErrors is the error limit;
  // 0 stops at the first error.
  CParser(CAssembly& assembly, const std::string& mainFile, int32_t maxErrors);
  ~CParser();
  CParser(const CParser&) = delete;
  CParser& operator=(const CParser&) = delete;

  // The whole pass; a fatal diagnostic propagates to the caller.
  void Parse();
  int32_t ErrorCount() const { return errorCount_; }
  void ReleaseTexts();
  CLexAnalyzer& Lexer() { return *lexer_; }

  // ---- token interface (parser.cpp) ----
  void Fetch();
  int32_t Code() const { return lexeme_.code; }
  std::string Text() const { return lexeme_.text; }
  uint32_t Value() const { return lexeme_.value; }
  int32_t TokenColumn() const { return lexeme_.column; }
  bool IsFullStop() const { return lexeme_.code == kTokFullStop; }
  bool IsTerminator() const {
    return lexeme_.code == kTokFullStop || lexeme_.code == kTokSemicolon ||
           lexeme_.code == kTokComma;
  }
  [[noreturn]] void RaiseError(EMessage message) { Raise(message, false); }
  [[noreturn]] void RaiseFatal(EMessage message) { Raise(message, true); }
  void Warn(EMessage message);
  // Records the current token as a place of the kind on the last line read; returns its
  // index in the place list.
  // The index of the place recorded, kNoPlace when places are not recorded.
  size_t RecordPlace(CSymbolPlace::Kind kind, std::string name, int32_t bank = -1);
  static constexpr size_t kNoPlace = SIZE_MAX;
  static bool IsEven(int64_t value) { return value % 2 == 0; }

 private:
  // ---- statement loop (parser.cpp) ----
  void ParseStatement();
  void ParseLabel();
  void HandleError(const CKavrellException& diagnostic);
  // The column a recoverable diagnostic is reported at: where the scanner stopped when it
  // arose while a lexeme was being produced (the current token is then stale or half
  // made), else the current token's column.
  int32_t ColumnOf(const CKavrellException& diagnostic) const;
  // Runs scan, a step of the scanner that produces a lexeme or reads on in the line; a
  // diagnostic it raises carries the scanner column it arose at.
  template <typename Scan>
  void WhileScanning(Scan&& scan) {
    try {
      scan();
    } catch (CKavrellException& diagnostic) {
      diagnostic.SetScannerColumn(lexer_->GetPosition().column);
      throw;
    }
  }
  // Steps 2 to 4 and 6 of the handler for one recoverable diagnostic: count, report,
  // record at `column`, then stop at the error limit.
  void CountError(const CKavrellException& diagnostic, int32_t column);
  // Raises the stored lexical message when the current token is one of the error tokens.
  void RaiseIfErrorToken(int32_t code);

  // ---- directives (directives.cpp) ----
  void ParseType();
  void ParseOrg();
  void ParsePage();
  void ParseEntry();
  void ParseInclude();
  void ParseMacroDefinition();
  // Sets the type-error flag and raises: the caller turns it into kErrInvalidType.
  [[noreturn]] void RaiseTypeError(EMessage message);
  // = n {, n}: the bank set (bit n for bank n), leaving the token after the list current.
  uint8_t ParseBankList();
  // = n with n up to 15, leaving the token after the number current.
  uint32_t ParseFunctionClause();
  // Fields of %ENTRY; each leaves the token that ends the field current.
  void ParseEntryCondition();
  void ParseEntryBank();
  void ParseEntryStart();
  void ParseEntryName();
  void ParseEntryFunction();
  void ParseEntryPreload();

  // ---- microinstruction statements (microstatement.cpp, auexpression.cpp) ----
  void ParseMicroinstruction();
  void ParseAU();

  void ParseRam();
  void ParseRamZeroForm();
  void ParseIf();
  void ParseEndGroup();
  void ParseFlow();
  void ParseChan();
  void ParseChanField();
  // The label of a branch or jump; `column` and `record` locate it for a forward reference.
  std::string ParseBranchLabel(int32_t& column, size_t& record);
  uint32_t ParseFlushClause();
  // Raises `message` unless the current token is a number; a malformed number raises its
  // own lexical message.
  void ExpectNumber(EMessage message);
  // Raises `message` unless the current token is ';' or '.'.
  void ExpectSubinstructionEnd(EMessage message);
  // Raises kErrDelimiterExpected unless the current token ends a field.
  void ExpectFieldEnd();

  struct AUOperands;
  void ParseAUAssignment();
  void ParseAUExpression(AUOperands& ops);
  void ParseTermsAfterSource(AUOperands& ops);
  void ParseTermsAfterOne(AUOperands& ops);
  void ParseTermsAfterComplement(AUOperands& ops);
  void ParseTermsAfterNegation(AUOperands& ops);
  void ParseOptionalSourceSum(AUOperands& ops);
  void ParseSecondOperand(AUOperands& ops);
  bool ReadASource(AUOperands& ops, bool strict);
  bool ReadBSource(AUOperands& ops, bool strict);
  void ReadComplementedB(AUOperands& ops, bool allowZero);
  void ReadImmediate(AUOperands& ops);
  void ReadAddedASource(AUOperands& ops);
  void ExpectCarryOne();
  bool IsExpressionEnd() const;

  CAssembly& assembly_;
  std::unique_ptr<CLexAnalyzer> lexer_;
  CLexema lexeme_;

  int32_t maxErrors_;
  int32_t errorCount_ = 0;
  EMessage lexMessage_ = kErrUnexpected;  // message of the last lexical error made an error token

  bool vep1_ = false;
  bool labelAllowed_ = false;
  bool typeError_ = false;
  bool inStatement_ = false;
  bool endOfInclude_ = false;
  bool microUnderWay_ = false;
  bool entryUnderWay_ = false;
  int32_t statementLine_ = -1;
  size_t entryPlace_ = 0;  // the place of the %ENTRY being read
  bool labelDefinition_ = false;

  // ---- per-statement state of microinstruction statements (microstatement.cpp,
  // auexpression.cpp); cleared when a microinstruction statement begins ----
  struct MicroState;
  std::unique_ptr<MicroState> micro_;
};
