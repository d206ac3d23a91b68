// Microinstruction statements: one word of microcode written as a list of subinstructions.
// Each subinstruction is checked here for its syntax and for the conflicts the grammar can
// see; its fields go to the format packer, which finds the word format that holds them all.

#include <cstdint>
#include <string>

#include "assembly/assembly.h"
#include "parser/microstate.h"
#include "parser/parser.h"
#include "parser/tokencodes.h"

namespace {

constexpr uint32_t kNoFlush = 1;
constexpr uint32_t kFlush = 0;

}  // namespace

void CParser::ExpectNumber(EMessage message) {
  if (Code() == kTokErrNumber) RaiseError(lexMessage_);
  if (Code() != kTokNumber) RaiseError(message);
}

void CParser::ExpectSubinstructionEnd(EMessage message) {
  if (Code() != kTokSemicolon && Code() != kTokFullStop) RaiseError(message);
}

void CParser::ExpectFieldEnd() {
  if (!IsTerminator()) RaiseError(kErrDelimiterExpected);
}

/// ParseMicroinstruction: NOP '.'
///                      | subinstruction {';' subinstruction} '.'
/// subinstruction: ram | if | au | chan | end-group | flow-group
void CParser::ParseMicroinstruction() {
  if (!micro_) micro_ = std::make_unique<MicroState>();
  micro_->Clear();
  statementLine_ = Lexer().GetPosition().line;

  if (Code() == kTokNop) {
    Fetch();
    if (Code() == kTokSemicolon) RaiseError(kErrIllegalCombination);
    if (!IsFullStop()) RaiseError(kErrFullStopExpected);
  } else {
    for (;;) {
      bool* given = nullptr;
      bool repeatable = false;
      EMessage again = kErrSubinstructionAgain;
      void (CParser::*parse)() = nullptr;
      switch (Code()) {
        case kTokRam:
          given = &micro_->ram;
          again = kErrRamExpressionAgain;
          parse = &CParser::ParseRam;
          break;
        case kTokIf: given = &micro_->branch; parse = &CParser::ParseIf; break;
        case kTokAu:
          given = &micro_->au;
          repeatable = true;
          parse = &CParser::ParseAU;
          break;
        case kTokChan:
          given = &micro_->chan;
          repeatable = true;
          parse = &CParser::ParseChan;
          break;
        case kTokDecReturn:
        case kTokRepeat:
        case kTokEnd: given = &micro_->endGroup; parse = &CParser::ParseEndGroup; break;
        case kTokGoto:
        case kTokCall:
        case kTokReturn: given = &micro_->flow; parse = &CParser::ParseFlow; break;
        case kTokNop: RaiseError(kErrIllegalCombination);
        case kTokDiob:
        case kTokP: RaiseError(kErrAuOrRamExpected);
        case kTokFullStop:
        case kTokComma:
        case kTokSemicolon: RaiseError(kErrSubinstructionExpected);
        default:
          if (KeywordGroup(Code()) == EKeywordGroup::kAuField) RaiseError(kErrAuExpected);
          if (KeywordGroup(Code()) == EKeywordGroup::kChanField) RaiseError(kErrChanExpected);
          RaiseError(kErrIllegalCommandSyntax);
      }
      // AU and CHAN may be written several times: their fields carry their own flags.
      if (*given && !repeatable) RaiseError(again);
      *given = true;
      (this->*parse)();
      if (IsFullStop()) break;
      Fetch();
    }
  }
  // Cleared first: a placement refused by the allocator is raised by Emit after the word
  // has been recorded, and the recovery must not emit a second word for this statement.
  microUnderWay_ = false;
  assembly_.packer.Emit(statementLine_);
}

/// ParseRam: RAM (P | DIOB) ('<-' | '->') operand
///         | RAM '#' 0 '->' (PRM0..PRM7 | BY_DIOB)
/// operand: PRM0..PRM7 | BY_DIOB | '#' 0 | number | '(' number ',' number ')'
void CParser::ParseRam() {
  Fetch();
  uint32_t reg = 0;
  if (Code() == kTokP) {
    reg = 0;
  } else if (Code() == kTokDiob) {
    reg = 1;
  } else if (Code() == kTokHash) {
    ParseRamZeroForm();
    return;
  } else {
    RaiseError(vep1_ ? kErrPOrDiobExpected : kErrPDiobOrZeroExpected);
  }

  Fetch();
  uint32_t direction = 0;
  if (Code() == kTokLeftArrow) {
    direction = 0;
  } else if (Code() == kTokRightArrow) {
    direction = 1;
  } else {
    RaiseError(kErrArrowExpected);
  }

  // Mode bit 2 selects the register, bits 1..0 the addressing: 0 a parameter of the
  // current channel, 1 the address held in DIOB, 2 an absolute parameter RAM address.
  Fetch();
  uint32_t mode = 4 * reg;
  uint32_t address = 0;
  if (const auto parameter = CodeOf(kParameterCodes, Code())) {
    address = *parameter;
  } else if (Code() == kTokByDiob) {
    mode += 1;
  } else if (Code() == kTokHash) {
    // Location #0 of the channel parameters is the constant zero: it can be read only.
    if (vep1_) RaiseError(kErrVep1NoZeroRam);
    Fetch();
    if (Code() == kTokErrNumber) RaiseError(lexMessage_);
    if (Code() != kTokNumber || Value() != 0) {
      RaiseError(direction == 0 ? kErrOnlyZeroAllowed : kErrIllegalRamSyntax);
    }
    if (direction == 1) RaiseError(kErrWriteIntoZero);
    address = 64;
  } else if (Code() == kTokNumber) {
    // Parameter RAM is addressed in 16-bit words; the source gives byte addresses.
    if (Value() > 254) RaiseError(kErrRamAddressAboveFE);
    if (!IsEven(Value())) RaiseError(kErrRamAddressOdd);
    mode += 2;
    address = Value() / 2;
  } else if (Code() == kTokLeftParen) {
    Fetch();
    ExpectNumber(kErrNumberExpected);
    if (Value() > 15) RaiseError(kErrChannelNumberAbove15);
    uint32_t channel = Value();
    Fetch();
    if (Code() != kTokComma) RaiseError(kErrCommaExpected);
    Fetch();
    ExpectNumber(kErrNumberExpected);
    if (Value() > 7) RaiseError(kErrParameterNumberAbove7);
    uint32_t parameter = Value();
    Fetch();
    if (Code() != kTokRightParen) RaiseError(kErrParenthesisExpected);
    mode += 2;
    address = channel * 8 + parameter;
  } else if (Code() == kTokErrNumber) {
    RaiseError(lexMessage_);
  } else {
    RaiseError(kErrIllegalRamSyntax);
  }

  Fetch();
  ExpectSubinstructionEnd(kErrFullStopOrSemicolonExpected);
  assembly_.packer.SetRAM(direction, mode, address);
}

/// ParseRamZeroForm: '#' 0 '->' (PRM0..PRM7 | BY_DIOB)
/// Writes the register into the parameter addressed through location #0; the current
/// token is the '#'.
void CParser::ParseRamZeroForm() {
  if (vep1_) RaiseError(kErrVep1NoZeroRam);
  Fetch();
  if (Code() == kTokErrNumber) RaiseError(lexMessage_);
  if (Code() != kTokNumber || Value() != 0) RaiseError(kErrOnlyZeroAllowed);
  Fetch();
  if (Code() != kTokRightArrow) RaiseError(kErrRightArrowExpected);
  Fetch();
  uint32_t mode = 4;
  uint32_t address = 64;
  if (const auto parameter = CodeOf(kParameterCodes, Code())) {
    address += *parameter;
  } else if (Code() == kTokByDiob) {
    mode = 5;
  } else if (Code() == kTokNumber || Code() == kTokLeftParen || Code() == kTokErrNumber) {
    RaiseError(kErrDirectAddressInZeroRam);
  } else {
    RaiseError(kErrIllegalRamSyntax);
  }
  Fetch();
  ExpectSubinstructionEnd(kErrFullStopOrSemicolonExpected);
  assembly_.packer.SetRAM(1, mode, address);
}

/// ParseBranchLabel: identifier
/// The current token is the word before the label.
std::string CParser::ParseBranchLabel(int32_t& column, size_t& record) {
  Fetch();
  if (Code() == kTokErrIdentifier) RaiseError(lexMessage_);
  if (Code() != kTokIdentifier) RaiseError(kErrIdentifierExpected);
  column = TokenColumn();
  record = assembly_.source.programList.GetTailPosition();
  RecordPlace(CSymbolPlace::Kind::kLabelReference, Text(),
              static_cast<int32_t>(assembly_.allocator.CurrentBank()));
  return Text();
}

/// ParseFlushClause: [',' (FLUSH | NO_FLUSH)]
/// The current token is the one after the target; leaves the subinstruction's ';' or '.'.
uint32_t CParser::ParseFlushClause() {
  if (Code() != kTokComma) {
    ExpectFieldEnd();
    return kNoFlush;
  }
  Fetch();
  uint32_t flush = kNoFlush;
  if (Code() == kTokFlush) {
    flush = kFlush;
  } else if (Code() != kTokNoFlush) {
    RaiseError(kErrFlushExpected);
  }
  Fetch();
  ExpectSubinstructionEnd(kErrFullStopOrSemicolonExpected);
  return flush;
}

/// ParseIf: IF (TRUE | FALSE | condition '=' value) THEN GOTO label [',' (FLUSH | NO_FLUSH)]
/// condition: LESS_THAN | LOW_SAME | V | N | C | Z | FLAG1 | FLAG0 | TDL | MRL | LSL
///          | HSQ1 | HSQ0 | PSL | FLAG2 | PIN
/// value: 0 | 1 | FALSE | TRUE
void CParser::ParseIf() {
  Fetch();
  uint32_t condition = 0;
  uint32_t value = 0;
  // TRUE and FALSE are the always-condition 15 with the sense in the value bit.
  if (Code() == kTokTrue || Code() == kTokFalse) {
    condition = kAlwaysCondition;
    value = Code() == kTokTrue ? 0 : 1;
  } else {
    if (Code() == kTokFlag2 && vep1_) RaiseError(kErrVep1NoFlag2);
    if (Code() == kTokPin && vep1_) RaiseError(kErrVep1NoPinBranch);
    const std::optional<uint32_t> code = CodeOf(kConditionCodes, Code());
    if (!code) RaiseError(kErrIllegalBranchCondition);
    condition = *code;
    Fetch();
    if (Code() != kTokEquals) RaiseError(kErrEqualsExpected);
    Fetch();
    if (Code() == kTokErrNumber) RaiseError(lexMessage_);
    if (Code() == kTokNumber && Value() <= 1) {
      value = Value();
    } else if (Code() == kTokFalse) {
      value = 0;
    } else if (Code() == kTokTrue) {
      value = 1;
    } else {
      RaiseError(kErrIllegalConditionalValue);
    }
  }
  Fetch();
  if (Code() != kTokThen) RaiseError(kErrThenExpected);
  Fetch();
  if (Code() != kTokGoto) RaiseError(kErrGotoExpected);

  int32_t column = -1;
  size_t record = 0;
  std::string label = ParseBranchLabel(column, record);
  Fetch();
  uint32_t flush = ParseFlushClause();

  auto bank = static_cast<uint16_t>(assembly_.allocator.CurrentBank());
  uint16_t address = assembly_.symbols.GetLabelAddress(label, bank);
  if (address != CSymbolTable::kUndefined) {
    assembly_.packer.SetBranchAddress(condition, value, address, flush);
  } else {
    assembly_.packer.SetBranchLabel(condition, value, label, flush);
    assembly_.symbols.AddReference(label, bank, record, column);
  }
}

/// ParseEndGroup: DEC_RETURN | REPEAT | END
void CParser::ParseEndGroup() {
  const uint32_t kind = CodeOf(kEndKinds, Code()).value_or(0);
  if (Code() == kTokEnd) {
    if (micro_->channelChange == MicroState::kChannelWritten) RaiseError(kErrIllegalChannelChange);
    micro_->channelChange = MicroState::kChannelEnd;
    if (micro_->endJump == MicroState::kFlowJump) RaiseError(kErrEndAndJump);
    micro_->endJump = MicroState::kFlowEnd;
  }
  Fetch();
  ExpectSubinstructionEnd(kErrFullStopOrSemicolonExpected);
  assembly_.packer.SetControl(EFieldKind::kEnd, kind);
}

/// ParseFlow: (GOTO label | CALL label | RETURN) [',' (FLUSH | NO_FLUSH)]
void CParser::ParseFlow() {
  if (micro_->endJump == MicroState::kFlowEnd) RaiseError(kErrEndAndJump);
  micro_->endJump = MicroState::kFlowJump;
  const uint32_t kind = CodeOf(kFlowKinds, Code()).value_or(0);

  if (Code() == kTokReturn) {
    Fetch();
    uint32_t flush = ParseFlushClause();
    assembly_.packer.SetFlowLabel(kind, std::string(), flush);
    return;
  }
  int32_t column = -1;
  size_t record = 0;
  std::string label = ParseBranchLabel(column, record);
  Fetch();
  uint32_t flush = ParseFlushClause();

  auto bank = static_cast<uint16_t>(assembly_.allocator.CurrentBank());
  uint16_t address = assembly_.symbols.GetLabelAddress(label, bank);
  if (address != CSymbolTable::kUndefined) {
    assembly_.packer.SetFlowAddress(kind, address, flush);
  } else {
    assembly_.packer.SetFlowLabel(kind, label, flush);
    assembly_.symbols.AddReference(label, bank, record, column);
  }
}

/// ParseChan: CHAN field {',' field}
void CParser::ParseChan() {
  do {
    Fetch();
    ParseChanField();
  } while (Code() == kTokComma);
}

/// ParseChanField: PIN ':=' (HIGH | LOW | PAC)
///               | PAC ':=' (NO_CHANGE | NO_DETECT | HIGH | LOW_HIGH | LOW | HIGH_LOW
///                         | TOGGLE | ANY_TRANS)
///               | TBS ':=' (IN_M1_C1 | IN_M2_C1 | IN_M1_C2 | IN_M2_C2
///                         | OUT_M1_C1 | OUT_M2_C1 | OUT_M1_C2 | OUT_M2_C2)
///               | CONFIG ':=' P
///               | (CLEAR | SET) (FLAG0 | FLAG1 | FLAG2)
///               | control   a word of the channel in kControlWords (microcode/formats.h):
///                           WRITE_MER, NEG_TDL, CIR, ENABLE_MTSR, MATCH_EQUAL, ...
/// The current token is the field word; leaves the token after the field.
void CParser::ParseChanField() {
  const int32_t word = Code();
  const CControlWord* control = ControlWordOf(word, EControlGroup::kChan);
  EFieldKind kind = EFieldKind::kCount;
  switch (word) {
    case kTokPin: kind = EFieldKind::kPin; break;
    case kTokPac: kind = EFieldKind::kPac; break;
    case kTokTbs: kind = EFieldKind::kTbs; break;
    case kTokConfig: kind = EFieldKind::kConfig; break;
    case kTokClear:
    case kTokSet: kind = EFieldKind::kFlag; break;
    default:
      if (!control) RaiseError(IsTerminator() ? kErrChanFieldExpected : kErrIllegalChannelSyntax);
      kind = control->kind;
      break;
  }
  if (!micro_->Give(kind)) {
    RaiseError(kind == EFieldKind::kFlag ? kErrFlagExpressionAgain : kErrSubinstructionAgain);
  }

  const bool assignment =
      word == kTokPin || word == kTokPac || word == kTokTbs || word == kTokConfig;
  if (assignment) {
    Fetch();
    if (Code() != kTokAssign) RaiseError(kErrAssignExpected);
  }

  CFormatPacker& packer = assembly_.packer;
  switch (word) {
    case kTokPin: {
      Fetch();
      uint32_t action = 0;
      if (Code() == kTokHigh) {
        action = 1;
      } else if (Code() == kTokLow) {
        action = 2;
      } else if (Code() != kTokPac) {
        RaiseError(kErrIllegalPscExpression);
      }
      Fetch();
      ExpectFieldEnd();
      packer.SetPinAction(action);
      break;
    }
    case kTokPac: {
      // The pin transition to act on or to detect: the same four codes serve outputs
      // (NO_CHANGE, HIGH, LOW, TOGGLE) and inputs (NO_DETECT, LOW_HIGH, HIGH_LOW, ANY_TRANS).
      Fetch();
      const std::optional<uint32_t> pac = CodeOf(kPacCodes, Code());
      if (!pac) RaiseError(kErrIllegalPacExpression);
      Fetch();
      ExpectFieldEnd();
      packer.SetPAC(*pac);
      break;
    }
    case kTokTbs: {
      Fetch();
      const std::optional<uint32_t> tbs = CodeOf(kTbsCodes, Code());
      if (!tbs) RaiseError(kErrIllegalTbsExpression);
      Fetch();
      ExpectFieldEnd();
      packer.SetTBS(*tbs);
      break;
    }
    case kTokConfig:
      Fetch();
      if (Code() != kTokP) RaiseError(kErrPExpected);
      Fetch();
      ExpectFieldEnd();
      packer.SetConfig();
      break;
    case kTokClear:
    case kTokSet: {
      Fetch();
      uint32_t flag = 0;
      if (Code() == kTokFlag0) {
        flag = 0;
      } else if (Code() == kTokFlag1) {
        flag = 1;
      } else if (Code() == kTokFlag2) {
        if (vep1_) RaiseError(kErrVep1NoFlag2);
        flag = 2;
      } else {
        RaiseError(kErrIllegalFlagControl);
      }
      Fetch();
      ExpectFieldEnd();
      packer.SetControl(EFieldKind::kFlag, FlagControl(word == kTokSet ? 1 : 0, flag));
      break;
    }
    default:
      if (vep1_ && control->vep1Refusal != kMsgNone) RaiseError(control->vep1Refusal);
      Fetch();
      ExpectFieldEnd();
      packer.SetControl(control->kind, control->value);
      break;
  }
}
