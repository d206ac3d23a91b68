#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "diagnostics/messages.h"
#include "program/microinstruction.h"

// The bit layouts of the five microinstruction word formats. This is the only place
// that knows where a field sits and which format has which field: the record that builds
// words, the decoder that reads them back and the tests that check them all go through
// these descriptors and the rows of each format below. The branch target alone is placed by the word
// itself (program/microinstruction.h), which patches it when a forward label resolves.
//
// Every field of a format's start value is all ones, which is the field's no-operation
// code, so a word is built by clearing bits only. The start values differ in the top
// bits, which tell the sequencer which format it is decoding.

// A field of a word: its lowest bit and its width.
struct CWordField {
  uint32_t shift;
  uint32_t width;

  constexpr uint32_t Mask() const {
    return (width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1u)) << shift;
  }
};

// Writes value into the field by clearing bits: bits of the value beyond the field's
// width fall on ones of the inverted mask, so they never disturb a neighbour.
constexpr uint32_t WriteField(uint32_t word, CWordField field, uint32_t value) {
  return word & ((value << field.shift) | ~field.Mask());
}

// Puts the field back to its no-operation value (all ones).
constexpr uint32_t ResetField(uint32_t word, CWordField field) {
  return word | field.Mask();
}

constexpr uint32_t ReadField(uint32_t word, CWordField field) {
  return (word & field.Mask()) >> field.shift;
}

// The sources that put zero on the buses: the no-operation codes of the A- and B-source
// fields, which the AU reads when an operand is left out.
inline constexpr uint32_t kAZeroSource = 15;
inline constexpr uint32_t kBZeroSource = 7;
// The destination that keeps no result (NIL): the no-operation code of its field.
inline constexpr uint32_t kNilDestination = 15;

// The AU's sources and destinations by their codes, as the source language spells them;
// nullptr where a code has none. MER is the A source that READ_MER selects, and "0" the
// zero source: neither is a word of its own, so the parser, which reads these tables by
// the words' spellings, never takes them.
inline constexpr const char* kASourceWords[16] = {
    "P_LOW", "P_HIGH", "DEC", "CHAN_REG", "MER", nullptr, nullptr, nullptr,
    "P",     "A",      "SR",  "DIOB",     "TCR1", "TCR2", "ERT", "0"};
inline constexpr const char* kBSourceWords[8] = {"P",     "A",     "SR",    "DIOB",
                                                 nullptr, nullptr, nullptr, "0"};
inline constexpr const char* kDestinationWords[16] = {
    "A",    "SR",       "ERT", "DIOB",     "P_HIGH", nullptr, "P_LOW", "P",
    "LINK", "CHAN_REG", "DEC", "CHAN_DEC", "TCR1",   "TCR2",  nullptr, "NIL"};
static_assert(std::string_view(kASourceWords[kAZeroSource]) == "0" &&
              std::string_view(kBSourceWords[kBZeroSource]) == "0" &&
              std::string_view(kDestinationWords[kNilDestination]) == "NIL");

// Fields that sit at the same place in every AU-carrying format (1, 2 and 5).
namespace aufields {
inline constexpr CWordField kASource{25, 4};
inline constexpr CWordField kDestination{21, 4};
inline constexpr CWordField kOperator{19, 2};
}  // namespace aufields

// Format 1 (bits 31..30 = 00): AU, RAM and end.
namespace format1 {
inline constexpr uint32_t kStart = 0x3FFFFFFFu;
inline constexpr CWordField kRamDirection{29, 1};  // 0 read into the register, 1 write
inline constexpr CWordField kASource = aufields::kASource;
inline constexpr CWordField kDestination = aufields::kDestination;
inline constexpr CWordField kOperator = aufields::kOperator;
inline constexpr CWordField kShift{18, 1};  // 0 = shift
inline constexpr CWordField kCcl{17, 1};    // 0 = CCL
inline constexpr CWordField kBSource{14, 3};
inline constexpr CWordField kCarry{13, 1};        // 0 = carry-in of 1
inline constexpr CWordField kBComplement{12, 1};  // 0 = complement
inline constexpr CWordField kRamMode{9, 3};
inline constexpr CWordField kRamAddress{2, 7};
inline constexpr CWordField kEnd{0, 2};
}  // namespace format1

// Format 2 (bits 31..30 = 01): AU with channel control.
namespace format2 {
inline constexpr uint32_t kStart = 0x7FFFFFFFu;
inline constexpr CWordField kWriteMer{29, 1};  // 0 = write
inline constexpr CWordField kASource = aufields::kASource;
inline constexpr CWordField kDestination = aufields::kDestination;
inline constexpr CWordField kOperator = aufields::kOperator;
inline constexpr CWordField kNegTdl{18, 1};  // 0 = negate
inline constexpr CWordField kNegMrl{17, 1};  // 0 = negate
inline constexpr CWordField kBSource{14, 3};
inline constexpr CWordField kCarry{13, 1};
inline constexpr CWordField kBComplement{12, 1};
inline constexpr CWordField kPac{9, 3};
inline constexpr CWordField kNegLsl{8, 1};  // 0 = negate
inline constexpr CWordField kPinAction{6, 2};
inline constexpr CWordField kFlag{3, 3};  // bits 5..4 flag number, bit 3 0 clear / 1 set
inline constexpr CWordField kCir{2, 1};   // 0 = CIR
inline constexpr CWordField kEnd{0, 2};
}  // namespace format2

// Format 3 (bits 31..30 = 10): conditional branch with channel control.
namespace format3 {
inline constexpr uint32_t kStart = 0xBFFFFFFFu;
inline constexpr CWordField kCondition{26, 4};
inline constexpr CWordField kFlush{25, 1};  // 0 flush, 1 no flush
inline constexpr CWordField kAddress{CMicroInstruction::kBranchAddressShift,
                                     CMicroInstruction::kBranchAddressWidth};
// The TBS field either selects a time base (0 to 7, bit 15 clear) or, with bit 15 set,
// carries three single-bit controls that share it.
inline constexpr CWordField kTbs{12, 4};
inline constexpr CWordField kNegTdl{14, 1};     // 0 = negate TDL
inline constexpr CWordField kNegMrl{13, 1};     // 0 = negate MRL
inline constexpr CWordField kPinBranch{12, 1};  // 0 = the branch tests the pin
inline constexpr CWordField kPac{9, 3};
inline constexpr CWordField kConditionValue{8, 1};
inline constexpr CWordField kPinAction{6, 2};
inline constexpr CWordField kFlag{3, 3};
inline constexpr CWordField kConfig{2, 1};  // 0 = CONFIG := P
inline constexpr CWordField kMtsr{0, 2};    // 0 enable, 1 disable, 3 none
// The sequencer has no condition code of its own for the pin: it is the PSL code with
// the pin-branch bit of the TBS field cleared.
inline constexpr uint32_t kPinCondition = 13;
}  // namespace format3

// Format 4 (bits 31..29 = 110): flow control with RAM.
namespace format4 {
inline constexpr uint32_t kStart = 0xDFFFFFFFu;
inline constexpr CWordField kRamDirection{28, 1};
inline constexpr CWordField kFlowKind{26, 2};  // 0 GOTO, 1 CALL, 2 RETURN, 3 none
inline constexpr CWordField kFlush{25, 1};
inline constexpr CWordField kAddress{CMicroInstruction::kBranchAddressShift,
                                     CMicroInstruction::kBranchAddressWidth};
inline constexpr CWordField kFlag{13, 3};
inline constexpr CWordField kNegLsl{12, 1};
inline constexpr CWordField kRamMode{9, 3};
inline constexpr CWordField kRamAddress{2, 7};
inline constexpr CWordField kEnd{0, 2};
}  // namespace format4

// Format 5 (bits 31..29 = 111): AU with immediate data and channel control. Its start
// value is the empty microinstruction.
namespace format5 {
inline constexpr uint32_t kStart = 0xFFFFFFFFu;
inline constexpr CWordField kASource = aufields::kASource;
inline constexpr CWordField kDestination = aufields::kDestination;
inline constexpr CWordField kOperator = aufields::kOperator;
inline constexpr CWordField kShift{18, 1};
inline constexpr CWordField kCcl{17, 1};
inline constexpr CWordField kImmediate{9, 8};
inline constexpr CWordField kNegLsl{8, 1};
inline constexpr CWordField kMatchType{6, 2};  // 1 equal, 0 greater or equal
inline constexpr CWordField kFlag{3, 3};
inline constexpr CWordField kCir{2, 1};
inline constexpr CWordField kEnd{0, 2};
}  // namespace format5

inline constexpr uint32_t kEmptyMicroinstruction = format5::kStart;

// An entry half-word: how a thread starts. A word of the entry region holds two, the even
// slot's in bits 31..16 and the odd slot's in bits 15..0. The start field is a ROM
// address, the bank field above the address within the bank.
namespace entryhalf {
inline constexpr CWordField kParameter{13, 3};  // the parameter preloaded
inline constexpr CWordField kMatch{12, 1};      // 0 = matches disabled
inline constexpr CWordField kRegister{11, 1};   // the register it is preloaded into
inline constexpr CWordField kBank{9, 2};
inline constexpr CWordField kAddress{0, 9};
inline constexpr CWordField kStart{0, 11};  // bank and address together
// No preload parameter or register chosen, matches enabled, bank bits all ones, address 0.
inline constexpr uint16_t kEmpty = 0xFE00;

// The half of an entry word that holds slot half (0 even, 1 odd).
constexpr uint32_t HalfOf(uint32_t word, uint32_t half) {
  return half == 0 ? word >> 16 : word & 0xFFFFu;
}
// The half-word placed as half of an entry word.
constexpr uint32_t AsHalf(uint32_t halfWord, uint32_t half) {
  return half == 0 ? (halfWord & 0xFFFFu) << 16 : halfWord & 0xFFFFu;
}
}  // namespace entryhalf

// The start value of format n (1 to 5).
constexpr uint32_t FormatStart(int format) {
  constexpr uint32_t starts[] = {format1::kStart, format2::kStart, format3::kStart,
                                 format4::kStart, format5::kStart};
  return starts[format - 1];
}

// The format (1 to 5) of a word, from its top bits.
constexpr int FormatOf(uint32_t word) {
  switch (word >> 30) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 3;
    default: return (word >> 29) == 6 ? 4 : 5;
  }
}

// The flag-control value: flag number in the upper two bits, 0 clear / 1 set below.
constexpr uint32_t FlagControl(uint32_t operation, uint32_t flag) {
  return (flag << 1) | (operation & 1u);
}

// A set of formats: bit n-1 stands for format n.
constexpr uint32_t FormatSet(std::initializer_list<int> formats) {
  uint32_t set = 0;
  for (const int f : formats) set |= 1u << (f - 1);
  return set;
}

constexpr bool InFormatSet(uint32_t set, int format) { return (set >> (format - 1) & 1u) != 0; }

// The kinds of field a statement sets, each one subinstruction part the packer places.
enum class EFieldKind : uint32_t {
  kAU,           // an AU assignment without immediate data
  kAUImmediate,  // an AU assignment with #data
  kReadMer,
  kShift,
  kCcl,
  kRam,
  kEnd,  // DEC_RETURN, REPEAT, END
  kWriteMer,
  kNegTdl,
  kNegMrl,
  kPac,
  kNegLsl,
  kPin,  // PIN := action
  kFlag,
  kCir,
  kBranch,
  kTbs,
  kConfig,
  kMtsr,
  kMatch,
  kFlow,  // GOTO, CALL, RETURN
  kCount
};

inline constexpr size_t kFieldKindCount = static_cast<size_t>(EFieldKind::kCount);

// One bit per kind of field, for sets of kinds.
constexpr uint32_t FieldBit(EFieldKind kind) { return 1u << static_cast<uint32_t>(kind); }

// How the field list of a decoded word shows a field's value.
enum class EFieldValue : uint8_t {
  kNumber,       // no words: the number alone
  kASource,      // kASourceWords
  kBSource,      // kBSourceWords
  kDestination,  // kDestinationWords
  kOperator,     // the assignment operators
  kActiveLow,    // a single-bit control, active at 0
  kControlWord,  // the word of kControlWords that writes this value
  kEnd,
  kPac,
  kPin,
  kFlag,
  kCondition,
  kTbs,
  kFlow,
  kAddress,
};

// A field of a format as the decoder lists it and the packer writes it: the name the
// hardware gives it, its bits, how its value reads, and the kinds of field a statement
// writes into it (FieldBit set). A field written by one kind alone is that kind's field in
// the format; a field shared by several (the A-bus source, the TBS field) is placed by the
// packer's own rules for those kinds.
struct CFormatField {
  const char* name;
  CWordField field;
  EFieldValue value;
  uint32_t kinds;
};

namespace formatrows {
using K = EFieldKind;
using V = EFieldValue;
constexpr uint32_t B(K kind) { return FieldBit(kind); }

// Each format's fields from the top bit down, the order of the field list.
inline constexpr CFormatField kFormat1[] = {
    {"RAM direction", format1::kRamDirection, V::kNumber, B(K::kRam)},
    {"A-bus source", format1::kASource, V::kASource, B(K::kAU) | B(K::kReadMer)},
    {"AU destination", format1::kDestination, V::kDestination, B(K::kAU)},
    {"assignment operator", format1::kOperator, V::kOperator, B(K::kAU)},
    {"SHIFT", format1::kShift, V::kActiveLow, B(K::kShift)},
    {"CCL", format1::kCcl, V::kActiveLow, B(K::kCcl)},
    {"B-bus source", format1::kBSource, V::kBSource, B(K::kAU)},
    {"carry control", format1::kCarry, V::kActiveLow, B(K::kAU)},
    {"B complement control", format1::kBComplement, V::kActiveLow, B(K::kAU)},
    {"RAM mode", format1::kRamMode, V::kNumber, B(K::kRam)},
    {"RAM address", format1::kRamAddress, V::kNumber, B(K::kRam)},
    {"end field", format1::kEnd, V::kEnd, B(K::kEnd)},
};
inline constexpr CFormatField kFormat2[] = {
    {"WRITE_MER", format2::kWriteMer, V::kActiveLow, B(K::kWriteMer)},
    {"A-bus source", format2::kASource, V::kASource, B(K::kAU) | B(K::kReadMer)},
    {"AU destination", format2::kDestination, V::kDestination, B(K::kAU)},
    {"assignment operator", format2::kOperator, V::kOperator, B(K::kAU)},
    {"NEG_TDL", format2::kNegTdl, V::kActiveLow, B(K::kNegTdl)},
    {"NEG_MRL", format2::kNegMrl, V::kActiveLow, B(K::kNegMrl)},
    {"B-bus source", format2::kBSource, V::kBSource, B(K::kAU)},
    {"carry control", format2::kCarry, V::kActiveLow, B(K::kAU)},
    {"B complement control", format2::kBComplement, V::kActiveLow, B(K::kAU)},
    {"PAC", format2::kPac, V::kPac, B(K::kPac)},
    {"NEG_LSL", format2::kNegLsl, V::kActiveLow, B(K::kNegLsl)},
    {"pin action", format2::kPinAction, V::kPin, B(K::kPin)},
    {"flag control", format2::kFlag, V::kFlag, B(K::kFlag)},
    {"CIR", format2::kCir, V::kActiveLow, B(K::kCir)},
    {"end field", format2::kEnd, V::kEnd, B(K::kEnd)},
};
// The TBS field holds a time base, or the two negations and the pin branch.
inline constexpr CFormatField kFormat3[] = {
    {"branch condition", format3::kCondition, V::kCondition, B(K::kBranch)},
    {"flush", format3::kFlush, V::kNumber, B(K::kBranch)},
    {"branch address", format3::kAddress, V::kAddress, B(K::kBranch)},
    {"TBS field", format3::kTbs, V::kTbs,
     B(K::kTbs) | B(K::kNegTdl) | B(K::kNegMrl) | B(K::kBranch)},
    {"PAC", format3::kPac, V::kPac, B(K::kPac)},
    {"condition value", format3::kConditionValue, V::kNumber, B(K::kBranch)},
    {"pin action", format3::kPinAction, V::kPin, B(K::kPin)},
    {"flag control", format3::kFlag, V::kFlag, B(K::kFlag)},
    {"CONFIG", format3::kConfig, V::kActiveLow, B(K::kConfig)},
    {"MTSR control", format3::kMtsr, V::kControlWord, B(K::kMtsr)},
};
inline constexpr CFormatField kFormat4[] = {
    {"RAM direction", format4::kRamDirection, V::kNumber, B(K::kRam)},
    {"flow kind", format4::kFlowKind, V::kFlow, B(K::kFlow)},
    {"flush", format4::kFlush, V::kNumber, B(K::kFlow)},
    {"target address", format4::kAddress, V::kAddress, B(K::kFlow)},
    {"flag control", format4::kFlag, V::kFlag, B(K::kFlag)},
    {"NEG_LSL", format4::kNegLsl, V::kActiveLow, B(K::kNegLsl)},
    {"RAM mode", format4::kRamMode, V::kNumber, B(K::kRam)},
    {"RAM address", format4::kRamAddress, V::kNumber, B(K::kRam)},
    {"end field", format4::kEnd, V::kEnd, B(K::kEnd)},
};
// An assignment without immediate data still writes the immediate field, with 0.
inline constexpr CFormatField kFormat5[] = {
    {"A-bus source", format5::kASource, V::kASource,
     B(K::kAU) | B(K::kAUImmediate) | B(K::kReadMer)},
    {"AU destination", format5::kDestination, V::kDestination, B(K::kAU) | B(K::kAUImmediate)},
    {"assignment operator", format5::kOperator, V::kOperator, B(K::kAU) | B(K::kAUImmediate)},
    {"SHIFT", format5::kShift, V::kActiveLow, B(K::kShift)},
    {"CCL", format5::kCcl, V::kActiveLow, B(K::kCcl)},
    {"immediate data", format5::kImmediate, V::kNumber, B(K::kAU) | B(K::kAUImmediate)},
    {"NEG_LSL", format5::kNegLsl, V::kActiveLow, B(K::kNegLsl)},
    {"match type", format5::kMatchType, V::kControlWord, B(K::kMatch)},
    {"flag control", format5::kFlag, V::kFlag, B(K::kFlag)},
    {"CIR", format5::kCir, V::kActiveLow, B(K::kCir)},
    {"end field", format5::kEnd, V::kEnd, B(K::kEnd)},
};
}  // namespace formatrows

// The fields of format n (1 to 5), from the top bit down.
constexpr std::span<const CFormatField> FormatFields(int format) {
  switch (format) {
    case 1: return formatrows::kFormat1;
    case 2: return formatrows::kFormat2;
    case 3: return formatrows::kFormat3;
    case 4: return formatrows::kFormat4;
    default: return formatrows::kFormat5;
  }
}

// The field that kind alone writes in format n; width 0 when the format has none (or
// shares the kind's bits with other kinds).
constexpr CWordField KindField(int format, EFieldKind kind) {
  for (const CFormatField& row : FormatFields(format)) {
    if (row.kinds == FieldBit(kind)) return row.field;
  }
  return CWordField{0, 0};
}

// The single words that set a control, in the order a statement lists them: the AU's
// first, then the channel's. Each writes value into the field of its kind; words of one
// kind share the field and exclude each other. The parser takes such a word wherever its
// group allows (the reserved word of the same spelling, lexer/keywords.def) and the
// decoder writes it back in this order. Fields with rules of their own (AU, READ_MER, PIN,
// PAC, TBS, CONFIG, the flags, RAM, branch, flow) are parsed and placed by their own code.
enum class EControlGroup : uint8_t { kAu, kChan };

struct CControlWord {
  const char* spelling;
  EControlGroup group;
  EFieldKind kind;
  uint32_t value;
  // The error that refuses the word on a VEP1, which lacks the field; kMsgNone when it
  // has the field.
  EMessage vep1Refusal;
};

inline constexpr CControlWord kControlWords[] = {
    {"SHIFT", EControlGroup::kAu, EFieldKind::kShift, 0, kMsgNone},
    {"CCL", EControlGroup::kAu, EFieldKind::kCcl, 0, kMsgNone},
    {"WRITE_MER", EControlGroup::kChan, EFieldKind::kWriteMer, 0, kMsgNone},
    {"NEG_TDL", EControlGroup::kChan, EFieldKind::kNegTdl, 0, kMsgNone},
    {"NEG_MRL", EControlGroup::kChan, EFieldKind::kNegMrl, 0, kMsgNone},
    {"NEG_LSL", EControlGroup::kChan, EFieldKind::kNegLsl, 0, kMsgNone},
    {"CIR", EControlGroup::kChan, EFieldKind::kCir, 0, kMsgNone},
    {"ENABLE_MTSR", EControlGroup::kChan, EFieldKind::kMtsr, 0, kMsgNone},
    {"DISABLE_MTSR", EControlGroup::kChan, EFieldKind::kMtsr, 1, kMsgNone},
    {"MATCH_EQUAL", EControlGroup::kChan, EFieldKind::kMatch, 1, kErrVep1NoChanCompare},
    {"MATCH_GTE", EControlGroup::kChan, EFieldKind::kMatch, 0, kErrVep1NoChanCompare},
};

namespace formatrows {
constexpr uint32_t FormatsFromRows(EFieldKind kind, bool vep1) {
  uint32_t set = 0;
  for (int f = 1; f <= 5; ++f) {
    for (const CFormatField& row : FormatFields(f)) {
      if (row.kinds & FieldBit(kind)) set |= FormatSet({f});
    }
  }
  if (vep1 && (kind == EFieldKind::kNegTdl || kind == EFieldKind::kNegMrl)) {
    set &= ~FormatSet({3});
  }
  return set;
}

// [vep1][kind]: FormatsFromRows, made once at compile time.
inline constexpr auto kFieldFormats = [] {
  std::array<std::array<uint32_t, kFieldKindCount>, 2> table{};
  for (size_t k = 0; k < kFieldKindCount; ++k) {
    table[0][k] = FormatsFromRows(static_cast<EFieldKind>(k), false);
    table[1][k] = FormatsFromRows(static_cast<EFieldKind>(k), true);
  }
  return table;
}();

// [vep1][format - 1]: the kinds each format has room for.
inline constexpr auto kFormatKinds = [] {
  std::array<std::array<uint32_t, 5>, 2> table{};
  for (size_t v = 0; v < 2; ++v) {
    for (size_t k = 0; k < kFieldKindCount; ++k) {
      for (int f = 1; f <= 5; ++f) {
        if (InFormatSet(kFieldFormats[v][k], f)) {
          table[v][static_cast<size_t>(f - 1)] |= 1u << k;
        }
      }
    }
  }
  return table;
}();
}  // namespace formatrows

// The formats that have room for a kind of field: those with a field the kind writes.
// The packer offers each field to these formats only; the decoder finds the format the
// packer chose for a word from the same answer. VEP1 has no TDL/MRL negation in the
// branch format, where the negations share the TBS field.
constexpr uint32_t FieldFormats(EFieldKind kind, bool vep1) {
  return formatrows::kFieldFormats[vep1 ? 1 : 0][static_cast<size_t>(kind)];
}

// The kinds of field format n has room for.
constexpr uint32_t FormatFieldKinds(int format, bool vep1) {
  return formatrows::kFormatKinds[vep1 ? 1 : 0][static_cast<size_t>(format - 1)];
}
