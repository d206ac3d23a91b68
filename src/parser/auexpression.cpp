// The AU subinstruction. The arithmetic unit adds an A-bus source, a B-bus source that may
// be complemented, and a carry-in of 1, or an A-bus source and an 8-bit immediate. The
// source language writes such sums in a fixed set of forms, subtraction and a few
// constants among them; each form is reduced here to the values of the adder's fields.
//
// In the grammar below X is an A-bus source word or the number 0 (zero on the A bus), Y a
// B-bus source word or the number 0, n a number. A form is parsed by the procedure whose
// comment lists it; a procedure is entered with the token after the part it names.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "assembly/assembly.h"
#include "microcode/formats.h"
#include "parser/microstate.h"
#include "parser/parser.h"
#include "parser/tokencodes.h"

struct CParser::AUOperands {
  uint32_t destination = kNilDestination;
  uint32_t op = 3;            // ':='
  uint32_t aSource = kAZeroSource;
  uint32_t bSource = kBZeroSource;
  uint32_t bComplement = 1;   // 0: the B source is complemented
  uint32_t carry = 1;         // 0: a carry-in of 1 is added
  uint32_t immediate = 0;
  bool hasImmediate = false;
  // Set when the last A source read exists only on the A bus; such a source cannot move
  // to the B bus when the operands exchange places.
  bool aOnly = false;
};

namespace {

constexpr uint32_t kZeroA = kAZeroSource;
constexpr uint32_t kZeroB = kBZeroSource;

// The code of each reserved word in one of the AU's tables of words (microcode/formats.h),
// by token; -1 for a word the table does not hold. Made once, at compile time, from the
// tables and the spellings of the reserved words.
template <size_t N>
constexpr std::array<int8_t, kTokCount> CodesByToken(const char* const (&words)[N]) {
  std::array<int8_t, kTokCount> codes{};
  codes.fill(-1);
#define KAVRELL_KEYWORD(token, spelling, group)                                       \
  for (size_t c = 0; c < N; ++c) {                                                     \
    if (words[c] != nullptr && std::string_view(words[c]) == (spelling)) {             \
      codes[token] = static_cast<int8_t>(c);                                           \
    }                                                                                  \
  }
#include "lexer/keywords.def"
  return codes;
}

constexpr std::array<int8_t, kTokCount> kASourceCodes = CodesByToken(kASourceWords);
constexpr std::array<int8_t, kTokCount> kBSourceCodes = CodesByToken(kBSourceWords);
constexpr std::array<int8_t, kTokCount> kDestinationCodes = CodesByToken(kDestinationWords);

int32_t CodeIn(const std::array<int8_t, kTokCount>& codes, int32_t token) {
  return token >= 0 && token < kTokCount ? codes[static_cast<size_t>(token)] : -1;
}

// A-bus source codes of the words; -1 for a word that is no A-bus source.
int32_t ASourceCode(int32_t code) { return CodeIn(kASourceCodes, code); }

int32_t BSourceCode(int32_t code) { return CodeIn(kBSourceCodes, code); }

// Any word that names no destination leaves the result to NIL.
uint32_t DestinationCode(int32_t code) {
  const int32_t destination = CodeIn(kDestinationCodes, code);
  return destination < 0 ? kNilDestination : static_cast<uint32_t>(destination);
}

}  // namespace

/// ParseAU: AU field {',' field}
/// field: READ_MER | destination assign expression
///      | control     a word of the AU in kControlWords (microcode/formats.h): SHIFT, CCL
void CParser::ParseAU() {
  do {
    Fetch();
    const int32_t word = Code();
    if (KeywordGroup(word) != EKeywordGroup::kAuField) RaiseError(kErrAuFieldExpected);
    const CControlWord* control = ControlWordOf(word, EControlGroup::kAu);
    if (control) {
      if (!micro_->Give(control->kind)) RaiseError(kErrAuOperationAgain);
    } else {
      bool& given = word == kTokReadMer ? micro_->readMer : micro_->assignment;
      if (given) RaiseError(kErrAuOperationAgain);
      given = true;
    }

    if (control) {
      // SHIFT uses the shifter, which a write of SR also claims.
      if (word == kTokShift) {
        if (micro_->shiftState == MicroState::kSrWritten) RaiseError(kErrIllegalShiftWithWriteSr);
        micro_->shiftState = MicroState::kShiftGiven;
      }
      Fetch();
      ExpectFieldEnd();
      assembly_.packer.SetControl(control->kind, control->value);
    } else if (word == kTokReadMer) {
      Fetch();
      ExpectFieldEnd();
      assembly_.packer.SetReadMer(4);  // the MER reaches the AU as A-bus source 4
    } else {
      ParseAUAssignment();
    }
  } while (Code() == kTokComma);
}

/// ParseAUAssignment: destination (':=<<' | ':=>>' | ':=R>' | ':=') expression
/// destination: A | SR | ERT | DIOB | P_HIGH | P_LOW | P | LINK | CHAN_REG | DEC
///            | CHAN_DEC | TCR1 | TCR2 | NIL
void CParser::ParseAUAssignment() {
  AUOperands ops;
  ops.destination = DestinationCode(Code());
  // SR is written through the shifter, which SHIFT also claims.
  if (Code() == kTokSr) {
    if (micro_->shiftState == MicroState::kShiftGiven) RaiseError(kErrIllegalShiftWithWriteSr);
    micro_->shiftState = MicroState::kSrWritten;
  }
  if (Code() == kTokChanReg || Code() == kTokChanDec) {
    if (micro_->channelChange == MicroState::kChannelEnd) RaiseError(kErrIllegalChannelChange);
    micro_->channelChange = MicroState::kChannelWritten;
  }

  Fetch();
  switch (Code()) {
    case kTokAssignShl: ops.op = 0; break;
    case kTokAssignShr: ops.op = 1; break;
    case kTokAssignRor: ops.op = 2; break;
    case kTokAssign: ops.op = 3; break;
    default: RaiseError(kErrIllegalAssignment);
  }

  Fetch();
  ParseAUExpression(ops);
  ExpectFieldEnd();
  if (ops.hasImmediate) {
    assembly_.packer.SetAUImmediate(ops.destination, ops.op, ops.aSource, ops.immediate);
  } else {
    assembly_.packer.SetAU(ops.destination, ops.op, ops.aSource, ops.bComplement,
                           ops.bSource, ops.carry);
  }
}

/// ParseAUExpression: X ...          (ParseTermsAfterSource)
///                  | 1 ...          (ParseTermsAfterOne)
///                  | ! Y ...        (ParseTermsAfterComplement)
///                  | - ...          (ParseTermsAfterNegation)
///                  | (MAX | $8000 | $FFFF | # n) [+ X]
/// Any other number as first term is not a constant the adder can form.
void CParser::ParseAUExpression(AUOperands& ops) {
  if (Code() == kTokErrNumber) RaiseError(lexMessage_);
  if (Code() == kTokNumber && Value() == 1) {
    ops.carry = 0;
    Fetch();
    ParseTermsAfterOne(ops);
  } else if (Code() == kTokMax || (Code() == kTokNumber && Value() == 0x8000)) {
    ops.bComplement = 0;
    ops.carry = 0;
    ParseOptionalSourceSum(ops);
  } else if (Code() == kTokNumber && Value() == 0xFFFF) {
    ops.bComplement = 0;
    ParseOptionalSourceSum(ops);
  } else if (Code() == kTokHash) {
    ReadImmediate(ops);
    ParseOptionalSourceSum(ops);
  } else if (Code() == kTokBang) {
    Fetch();
    ReadComplementedB(ops, true);
    Fetch();
    ParseTermsAfterComplement(ops);
  } else if (Code() == kTokMinus) {
    ParseTermsAfterNegation(ops);
  } else {
    ReadASource(ops, true);
    Fetch();
    ParseTermsAfterSource(ops);
  }
}

/// ParseTermsAfterSource: X
///                      | X + Y [+ 1] | X + !Y [+ 1] | X + !0
///                      | X + 1 [+ Y | + !Y] | X + MAX | X + $8000 | X + $FFFF | X + # n
///                      | X - Y [- 1] | X - 1 [- Y]
/// In X + Y a second operand that exists only on the A bus takes X's place (see
/// ParseSecondOperand).
void CParser::ParseTermsAfterSource(AUOperands& ops) {
  if (IsTerminator()) return;
  if (Code() == kTokPlus) {
    Fetch();
    if (Code() == kTokBang) {
      Fetch();
      ReadComplementedB(ops, true);
      Fetch();
      // X + !0 is X - 1 already; a carry on top of it would only cancel the complement.
      if (ops.bSource != kZeroB && Code() == kTokPlus) {
        ExpectCarryOne();
        ops.carry = 0;
      }
    } else if (Code() == kTokNumber && Value() == 1) {
      ops.carry = 0;
      Fetch();
      if (Code() != kTokPlus) return;
      Fetch();
      if (Code() == kTokBang) {
        Fetch();
        ReadComplementedB(ops, false);
      } else if (Code() == kTokNumber) {
        if (Value() != 0) RaiseError(kErrIllegalBSource);
        ops.bSource = kZeroB;
      } else {
        ReadBSource(ops, true);
      }
      Fetch();
    } else if (Code() == kTokMax || (Code() == kTokNumber && Value() == 0x8000)) {
      ops.bComplement = 0;
      ops.carry = 0;
      Fetch();
    } else if (Code() == kTokNumber && Value() == 0xFFFF) {
      ops.bComplement = 0;
      Fetch();
    } else if (Code() == kTokHash) {
      ReadImmediate(ops);
      Fetch();
    } else {
      ParseSecondOperand(ops);
      Fetch();
      if (Code() == kTokPlus) {
        ExpectCarryOne();
        ops.carry = 0;
      }
    }
    return;
  }
  if (Code() == kTokMinus) {
    Fetch();
    ops.bComplement = 0;
    if (Code() == kTokNumber && Value() == 1) {
      // X - 1 is X plus all ones.
      Fetch();
      if (Code() == kTokMinus) {
        Fetch();
        ReadBSource(ops, true);
        Fetch();
      }
    } else {
      // X - Y is X plus the complement of Y plus 1; X - Y - 1 drops the carry.
      ReadBSource(ops, true);
      ops.carry = 0;
      Fetch();
      if (Code() == kTokMinus) {
        ExpectCarryOne();
        ops.carry = 1;
      }
    }
    return;
  }
  RaiseError(kErrAuExpression);
}

/// ParseTermsAfterOne: 1 | 1 + X [+ Y | + !Y] | 1 + !Y [+ X]
/// The constant 1 is the carry-in.
void CParser::ParseTermsAfterOne(AUOperands& ops) {
  if (IsExpressionEnd()) return;
  if (Code() != kTokPlus) RaiseError(kErrAuExpression);
  Fetch();
  if (Code() == kTokBang) {
    Fetch();
    ReadComplementedB(ops, false);
    Fetch();
    if (Code() == kTokPlus) ReadAddedASource(ops);
    return;
  }
  ReadASource(ops, true);
  Fetch();
  if (Code() != kTokPlus) return;
  Fetch();
  if (Code() == kTokBang) {
    Fetch();
    ReadComplementedB(ops, false);
  } else {
    ParseSecondOperand(ops);
  }
  Fetch();
}

/// ParseTermsAfterComplement: !Y [+ X] | !Y + 1 [+ X] | !Y + X + 1
/// With a carry Y must not be 0: !0 + 1 is only an awkward zero.
void CParser::ParseTermsAfterComplement(AUOperands& ops) {
  if (IsExpressionEnd()) return;
  if (Code() != kTokPlus) RaiseError(kErrAuExpression);
  Fetch();
  if (Code() == kTokNumber && Value() == 1) {
    if (ops.bSource == kZeroB) RaiseError(kErrAuExpression);
    ops.carry = 0;
    Fetch();
    if (Code() == kTokPlus) ReadAddedASource(ops);
    return;
  }
  ReadASource(ops, true);
  Fetch();
  if (Code() == kTokPlus) {
    Fetch();
    if (Code() == kTokErrNumber) RaiseError(lexMessage_);
    if (Code() != kTokNumber || Value() != 1) RaiseError(kErrAuOneExpected);
    if (ops.bSource == kZeroB) RaiseError(kErrAuExpression);
    ops.carry = 0;
    Fetch();
  }
}

/// ParseTermsAfterNegation: -Y [+ X] | -Y - 1 [+ X] | -Y + X - 1
///                        | -1 [+ X | - Y | + X - Y | - Y + X]
/// -Y is the complement of Y plus the carry; -1 is the complement of zero. The current
/// token is the '-'.
void CParser::ParseTermsAfterNegation(AUOperands& ops) {
  Fetch();
  ops.bComplement = 0;
  if (Code() == kTokNumber && Value() == 1) {
    Fetch();
    if (IsTerminator()) return;
    if (Code() == kTokPlus) {
      ReadAddedASource(ops);
      if (Code() == kTokMinus) {
        Fetch();
        ReadBSource(ops, true);
        Fetch();
      }
    } else if (Code() == kTokMinus) {
      Fetch();
      ReadBSource(ops, true);
      Fetch();
      if (Code() == kTokPlus) ReadAddedASource(ops);
    } else {
      RaiseError(kErrAuExpression);
    }
    return;
  }
  ReadBSource(ops, true);
  ops.carry = 0;
  Fetch();
  if (IsTerminator()) return;
  if (Code() == kTokPlus) {
    ReadAddedASource(ops);
    if (Code() == kTokMinus) {
      ExpectCarryOne();
      ops.carry = 1;
    }
  } else if (Code() == kTokMinus) {
    ExpectCarryOne();
    ops.carry = 1;
    if (Code() == kTokPlus) ReadAddedASource(ops);
  } else {
    RaiseError(kErrAuExpression);
  }
}

/// ParseOptionalSourceSum: constant [+ X]
/// The current token is the constant (its last token for # n).
void CParser::ParseOptionalSourceSum(AUOperands& ops) {
  Fetch();
  if (IsExpressionEnd()) return;
  if (Code() != kTokPlus) RaiseError(kErrAuExpression);
  ReadAddedASource(ops);
}

/// ParseSecondOperand: Y | X'
/// The second operand of X + Y and 1 + X + Y. A word that is no B-bus source is taken as
/// the A source and the first operand moves to the B bus, which works only when the first
/// operand is one of the sources both buses carry.
void CParser::ParseSecondOperand(AUOperands& ops) {
  if (ReadBSource(ops, false)) return;
  AUOperands other;
  if (ops.aOnly || !ReadASource(other, false)) RaiseError(kErrIllegalBSource);
  // The shared sources have A codes 8 to 11 and B codes 0 to 3; zero is kZeroA and kZeroB.
  ops.bSource = ops.aSource - 8;
  ops.aSource = other.aSource;
  ops.aOnly = other.aOnly;
}

// Reads X at the current token. Strict: anything else raises kErrIllegalASource; lenient:
// returns false.
bool CParser::ReadASource(AUOperands& ops, bool strict) {
  if (Code() == kTokErrNumber) RaiseError(lexMessage_);
  if (Code() == kTokNumber && Value() == 0) {
    ops.aSource = kZeroA;
    ops.aOnly = false;
    return true;
  }
  const int32_t a = ASourceCode(Code());
  if (a < 0) {
    if (strict) RaiseError(kErrIllegalASource);
    return false;
  }
  ops.aSource = static_cast<uint32_t>(a);
  ops.aOnly = BSourceCode(Code()) < 0;
  return true;
}

// Reads Y at the current token. Strict: anything else raises kErrIllegalBSource; lenient:
// returns false.
bool CParser::ReadBSource(AUOperands& ops, bool strict) {
  if (Code() == kTokErrNumber) RaiseError(lexMessage_);
  if (Code() == kTokNumber && Value() == 0) {
    ops.bSource = kZeroB;
    return true;
  }
  const int32_t b = BSourceCode(Code());
  if (b < 0) {
    if (strict) RaiseError(kErrIllegalBSource);
    return false;
  }
  ops.bSource = static_cast<uint32_t>(b);
  return true;
}

// Reads the Y of '!' Y at the current token. The complement of zero (all ones) is allowed
// only where no carry can be added in the same form.
void CParser::ReadComplementedB(AUOperands& ops, bool allowZero) {
  if (Code() == kTokNumber && (Value() != 0 || !allowZero)) RaiseError(kErrIllegalBSource);
  ReadBSource(ops, true);
  ops.bComplement = 0;
}

/// ReadImmediate: '#' n      with n in 0..255
void CParser::ReadImmediate(AUOperands& ops) {
  Fetch();
  ExpectNumber(kErrNumberExpected);
  if (Value() > 255) RaiseError(kErrDataNotByte);
  ops.immediate = Value();
  ops.hasImmediate = true;
}

// The current token is the '+' before an A source: reads it and moves past it.
void CParser::ReadAddedASource(AUOperands& ops) {
  Fetch();
  ReadASource(ops, true);
  Fetch();
}

// For a first term that no form continues with '-' (1, the constants, !Y): the
// expression ends at the end of the field, and also at a '-', which the assignment then
// refuses as a missing delimiter rather than as a malformed sum.
bool CParser::IsExpressionEnd() const { return IsTerminator() || Code() == kTokMinus; }

// The current token is the '+' or '-' before a term that can only be the constant 1;
// moves past the 1.
void CParser::ExpectCarryOne() {
  Fetch();
  if (Code() == kTokErrNumber) RaiseError(lexMessage_);
  if (Code() != kTokNumber || Value() != 1) RaiseError(kErrAuOneExpected);
  Fetch();
}
