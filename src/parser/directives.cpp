// The directives: %TYPE, %ORG, %PAGE, %ENTRY, %INCLUDE and %MACRO. Each is entered with
// its directive token current and reads through its terminating '.'.

#include <array>

#include "assembly/assembly.h"
#include "parser/parser.h"
#include "parser/tokencodes.h"

namespace {

// Entry condition inputs in key order: the six hexadecimal digits of a condition key
// run HSR1 HSR0 LSR M/TSR PIN FLAG0, most significant first.
int ConditionDigitOf(int32_t code) {
  switch (code) {
    case kTokHsr1:
      return 0;
    case kTokHsr0:
      return 1;
    case kTokLsr:
      return 2;
    case kTokMTsr:
      return 3;
    case kTokPin:
      return 4;
    case kTokFlag0:
      return 5;
    default:
      return -1;
  }
}

constexpr uint32_t kDontCare = 2;

// The kinds of %ENTRY field; ENABLE_MATCH and DISABLE_MATCH are one kind.
enum EntryField { kCond, kBank, kStart, kName, kMatch, kFunction, kPreload, kFieldKinds };

int EntryFieldOf(int32_t code) {
  switch (code) {
    case kTokCond:
      return kCond;
    case kTokBank:
      return kBank;
    case kTokStartAddress:
      return kStart;
    case kTokName:
      return kName;
    case kTokEnableMatch:
    case kTokDisableMatch:
      return kMatch;
    case kTokFunction:
      return kFunction;
    case kTokRam:
      return kPreload;
    default:
      return -1;
  }
}

}  // namespace

void CParser::RaiseTypeError(EMessage message) {
  typeError_ = true;
  RaiseError(message);
}

// ParseType: %TYPE (VEP1 | VEP2 | VEP3) ',' size '.'
//   size := 256 | 512                    on VEP1
//   size := 512 | 1024 | 1536 | 2048     on VEP2 and VEP3
void CParser::ParseType() {
  RecordPlace(CSymbolPlace::Kind::kType, {});
  Fetch();
  EVepType type = EVepType::kVep1;
  switch (Code()) {
    case kTokVep1:
      type = EVepType::kVep1;
      break;
    case kTokVep2:
      type = EVepType::kVep2;
      break;
    case kTokVep3:
      type = EVepType::kVep3;
      break;
    default:
      RaiseTypeError(kErrIllegalVepType);
  }
  Fetch();
  if (Code() != kTokComma) RaiseTypeError(kErrCommaExpected);
  Fetch();
  // A malformed number keeps its own message and does not make the error fatal.
  RaiseIfErrorToken(kTokErrNumber);
  if (Code() != kTokNumber) RaiseTypeError(kErrNumberExpected);
  const uint32_t size = Value();
  if (!IsRomSizeOf(type, size)) {
    RaiseTypeError(type == EVepType::kVep1 ? kErrIllegalVep1RomSize : kErrIllegalRomSize);
  }
  Fetch();
  if (!IsFullStop()) RaiseTypeError(kErrFullStopExpected);

  vep1_ = type == EVepType::kVep1;
  assembly_.allocator.SetType(type);
  assembly_.allocator.SetROMSize(size);
  assembly_.entries.Clear();
}

// ParseOrg: %ORG '*' '.'
//         | %ORG address '.'
//         | %ORG bank ',' (address | '*') '.'
void CParser::ParseOrg() {
  Fetch();
  if (Code() == kTokStar) {
    Fetch();
    if (!IsFullStop()) RaiseError(kErrFullStopExpected);
    return;
  }
  ExpectNumber(kErrNumberOrStarExpected);
  const uint32_t first = Value();
  Fetch();
  if (IsFullStop()) {
    assembly_.allocator.SetOrigin(first);
    return;
  }
  if (Code() != kTokComma) RaiseError(vep1_ ? kErrFullStopExpected : kErrFullStopOrCommaExpected);

  if (vep1_) RaiseError(kErrVep1NoBanks);
  const uint32_t bank = first;
  if (bank > assembly_.allocator.HighestBank()) RaiseError(kErrBankNumberRange);
  Fetch();
  bool star = false;
  uint32_t address = 0;
  if (Code() == kTokStar) {
    star = true;
  } else {
    ExpectNumber(kErrNumberOrStarExpected);
    address = Value();
    if (address >= 512) RaiseError(kErrAddressInBankRange);
  }
  Fetch();
  if (!IsFullStop()) RaiseError(kErrFullStopExpected);
  if (star) {
    assembly_.allocator.SelectBank(bank);
  } else {
    assembly_.allocator.SetBankOrigin(bank, address);
  }
}

// ParsePage: %PAGE '.'
void CParser::ParsePage() {
  Fetch();
  if (!IsFullStop()) RaiseError(kErrFullStopExpected);
  assembly_.source.programList.SetPageBreak(true);
}

// ParseBankList: '=' number {',' number}
// Each bank at most the target's highest and named once.
uint8_t CParser::ParseBankList() {
  Fetch();
  if (Code() != kTokEquals) RaiseError(kErrEqualsExpected);
  uint8_t banks = 0;
  do {
    Fetch();
    ExpectNumber(kErrNumberExpected);
    const uint32_t bank = Value();
    if (bank > assembly_.allocator.HighestBank()) RaiseError(kErrBankNumberRange);
    const uint8_t bit = static_cast<uint8_t>(1u << bank);
    if ((banks & bit) != 0) RaiseError(kErrBankNumberAgain);
    banks |= bit;
    Fetch();
  } while (Code() == kTokComma);
  return banks;
}

// ParseFunctionClause: '=' number, the number 0 to 15
uint32_t CParser::ParseFunctionClause() {
  Fetch();
  if (Code() != kTokEquals) RaiseError(kErrEqualsExpected);
  Fetch();
  ExpectNumber(kErrNumberExpected);
  const uint32_t function = Value();
  if (function > 15) RaiseError(kErrFunctionNumberRange);
  Fetch();
  return function;
}

// ParseEntry: %ENTRY field {';' field} '.'
//   field := COND ... | BANK ... | START_ADDRESS ... | NAME ... | ENABLE_MATCH
//          | DISABLE_MATCH | FUNCTION ... | RAM ...
// COND and START_ADDRESS are required; FUNCTION and BANK default to what the current file
// was included with.
void CParser::ParseEntry() {
  CEntryTable& entries = assembly_.entries;
  std::array<bool, kFieldKinds> given{};
  entryPlace_ = RecordPlace(CSymbolPlace::Kind::kEntry, {});
  do {
    Fetch();
    const int kind = EntryFieldOf(Code());
    if (kind < 0) RaiseError(kErrInvalidEntryField);
    if (given[static_cast<size_t>(kind)]) RaiseError(kErrEntryFieldAgain);
    given[static_cast<size_t>(kind)] = true;
    switch (kind) {
      case kCond:
        ParseEntryCondition();
        break;
      case kBank:
        ParseEntryBank();
        break;
      case kStart:
        ParseEntryStart();
        break;
      case kName:
        ParseEntryName();
        break;
      case kMatch:
        entries.SetMatch(Code() == kTokEnableMatch ? 1 : 0);
        Fetch();
        break;
      case kFunction:
        ParseEntryFunction();
        break;
      default:
        ParseEntryPreload();
        break;
    }
    if (!IsFullStop() && Code() != kTokSemicolon) RaiseError(kErrFullStopOrSemicolonExpected);
  } while (!IsFullStop());

  if (!given[kCond]) RaiseError(kErrConditionNotFound);
  if (!given[kStart]) RaiseError(kErrTargetFieldNotFound);
  if (!given[kFunction]) {
    const int32_t function = lexer_->CurrentFunction();
    if (function < 0) RaiseError(kErrFunctionNotFound);
    entries.SetFunction(static_cast<uint32_t>(function));
  }
  if (!given[kBank] && !vep1_) {
    uint8_t banks = lexer_->CurrentBanks();
    if (banks == 0) {
      Warn(kWarnDefaultBank);
      banks = 1;
    }
    entries.SetBanks(banks);
  }
  // The declaration is complete: a refusal of its slots (kErrEntryOccupiedByMicrocode,
  // kErrEntryAlreadyUsed) comes after every slot
  // was tried and must not discard the ones placed.
  entryUnderWay_ = false;
  entries.CloseEntry(false);
}

// ParseEntryCondition: COND input '=' value {',' input '=' value}
//   input := HSR1 | HSR0 | LSR | M/TSR | PIN | FLAG0
//   value := 0 | 1 | X
// Inputs not named are don't-care.
void CParser::ParseEntryCondition() {
  std::array<uint32_t, 6> digits{kDontCare, kDontCare, kDontCare,
                                 kDontCare, kDontCare, kDontCare};
  std::array<bool, 6> named{};
  do {
    Fetch();
    const int digit = ConditionDigitOf(Code());
    if (digit < 0) RaiseError(kErrIllegalEntryConditionField);
    if (named[static_cast<size_t>(digit)]) RaiseError(kErrConditionFieldAgain);
    named[static_cast<size_t>(digit)] = true;
    Fetch();
    if (Code() != kTokEquals) RaiseError(kErrEqualsExpected);
    Fetch();
    if (Code() == kTokX) {
      digits[static_cast<size_t>(digit)] = kDontCare;
    } else if (Code() == kTokNumber && Value() <= 1) {
      digits[static_cast<size_t>(digit)] = Value();
    } else {
      RaiseError(kErrIllegalEntryConditionValue);
    }
    Fetch();
  } while (Code() == kTokComma);
  if (!IsFullStop() && Code() != kTokSemicolon) RaiseError(kErrDelimiterExpected);

  uint32_t key = 0;
  for (uint32_t digit : digits) key = key * 16 + digit;
  assembly_.entries.SetCondition(key);
}

// ParseEntryBank: BANK '=' number {',' number}
void CParser::ParseEntryBank() {
  if (vep1_) RaiseError(kErrVep1NoBanks);
  if (lexer_->CurrentBanks() != 0) Warn(kWarnBankRedefined);
  const uint8_t banks = ParseBankList();
  assembly_.entries.SetBanks(banks);
}

// ParseEntryStart: START_ADDRESS [bank ','] (label | '*')
// '*' is the current location; a label may be defined later in the source.
void CParser::ParseEntryStart() {
  Fetch();
  int32_t bank = -1;
  if (Code() == kTokNumber || Code() == kTokErrNumber) {
    RaiseIfErrorToken(kTokErrNumber);
    if (vep1_) RaiseError(kErrVep1NoBanks);
    if (Value() > assembly_.allocator.HighestBank()) RaiseError(kErrBankNumberRange);
    bank = static_cast<int32_t>(Value());
    Fetch();
    if (Code() != kTokComma) RaiseError(kErrCommaExpected);
    Fetch();
  }
  std::string label;
  if (Code() == kTokIdentifier) {
    label = Text();
    RecordPlace(CSymbolPlace::Kind::kLabelReference, label,
                bank >= 0 ? bank : static_cast<int32_t>(assembly_.allocator.CurrentBank()));
  } else if (Code() != kTokStar) {
    RaiseIfErrorToken(kTokErrIdentifier);
    RaiseError(kErrLabelOrStarExpected);
  }
  assembly_.entries.SetStart(bank, label, TokenColumn(),
                                         assembly_.source.programList.GetTailPosition());
  Fetch();
}

// ParseEntryName: NAME '=' identifier
void CParser::ParseEntryName() {
  Fetch();
  if (Code() != kTokEquals) RaiseError(kErrEqualsExpected);
  Fetch();
  RaiseIfErrorToken(kTokErrIdentifier);
  if (Code() != kTokIdentifier) RaiseError(kErrIdentifierExpected);
  assembly_.entries.SetName(Text());
  if (entryPlace_ != kNoPlace) assembly_.places[entryPlace_].name = Text();
  Fetch();
}

// ParseEntryFunction: FUNCTION '=' number, the number 0 to 15
void CParser::ParseEntryFunction() {
  if (lexer_->CurrentFunction() >= 0) Warn(kWarnFunctionRedefined);
  const uint32_t function = ParseFunctionClause();
  assembly_.entries.SetFunction(function);
}

// ParseEntryPreload: RAM (P | DIOB) '<-' PRM0..PRM7
// The parameter the co-processor loads into P or DIOB as the thread starts.
void CParser::ParseEntryPreload() {
  Fetch();
  uint32_t reg = 0;
  if (Code() == kTokP) {
    reg = 0;
  } else if (Code() == kTokDiob) {
    reg = 1;
  } else {
    RaiseError(kErrIllegalRamDestination);
  }
  Fetch();
  if (Code() != kTokLeftArrow) RaiseError(kErrLeftArrowExpected);
  Fetch();
  const std::optional<uint32_t> parameter = CodeOf(kParameterCodes, Code());
  if (!parameter) RaiseError(kErrIllegalPreloadParameter);
  assembly_.entries.SetPreload(*parameter, reg);
  Fetch();
}

// ParseInclude: %INCLUDE string ['; ' clauses] '.' end-of-line
//   clauses := FUNCTION function-clause [';' BANK bank-list]    (no BANK on VEP1)
//            | BANK bank-list [';' FUNCTION function-clause]    (not on VEP1)
// The function number and the banks become the defaults of %ENTRY in the included file.
void CParser::ParseInclude() {
  Fetch();
  if (Code() != kTokString) RaiseError(kErrFileNameExpected);
  const std::string fileName = Text();
  const size_t place = RecordPlace(CSymbolPlace::Kind::kInclude, fileName);
  int32_t function = -1;
  uint8_t banks = 0;

  Fetch();
  if (Code() == kTokSemicolon) {
    Fetch();
    if (Code() == kTokBank) {
      if (vep1_) RaiseError(kErrFunctionExpected);
      banks = ParseBankList();
      if (Code() == kTokSemicolon) {
        Fetch();
        if (Code() != kTokFunction) RaiseError(kErrFunctionExpected);
        function = static_cast<int32_t>(ParseFunctionClause());
      }
    } else if (Code() == kTokFunction) {
      function = static_cast<int32_t>(ParseFunctionClause());
      if (!vep1_ && Code() == kTokSemicolon) {
        Fetch();
        if (Code() != kTokBank) RaiseError(kErrBankExpected);
        banks = ParseBankList();
      }
    } else {
      RaiseError(kErrFunctionExpected);
    }
    if (!IsFullStop()) RaiseError(kErrFullStopExpected);
  } else if (!IsFullStop()) {
    RaiseError(kErrFullStopOrSemicolonExpected);
  }

  // The included text starts on the next line, so nothing may follow on this one.
  WhileScanning([&] { lexer_->ExpectEndOfLine(); });
  const int32_t including = lexer_->CurrentSourceIndex();
  lexer_->Include(fileName, function, banks);
  if (lexer_->CurrentSourceIndex() != including && place != kNoPlace) {
    assembly_.places[place].target = lexer_->CurrentSourceIndex();
  }
}

// ParseMacroDefinition: %MACRO identifier string '.'
void CParser::ParseMacroDefinition() {
  Fetch();
  RaiseIfErrorToken(kTokErrIdentifier);
  if (Code() != kTokIdentifier) RaiseError(kErrIdentifierExpected);
  const std::string name = Text();
  const CListPosition record = assembly_.source.programList.GetTailPosition();
  const int32_t column = TokenColumn();
  if (assembly_.symbols.Contains(name)) RaiseError(kErrMacroAlreadyDefined);
  Fetch();
  if (Code() != kTokString) RaiseError(kErrStringExpected);
  const std::string body = Text();
  Fetch();
  if (!IsFullStop()) RaiseError(kErrFullStopExpected);
  assembly_.symbols.AddMacro(name, body);
  if (!assembly_.recordPlaces) return;
  CSymbolPlace definition;
  definition.kind = CSymbolPlace::Kind::kMacroDefinition;
  definition.name = name;
  definition.record = record;
  definition.column = column;
  assembly_.places.push_back(std::move(definition));
}
