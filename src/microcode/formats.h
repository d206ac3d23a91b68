#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "program/microinstruction.h"

// The bit layouts of the five microinstruction word formats. This is the only place
// that knows where a field sits; the record that builds words and the tests that check
// them both go through these descriptors. The branch target alone is placed by the word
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

// The formats that have room for a kind of field. The packer offers each field to these
// formats only; the decoder finds the format the packer chose for a word from the same
// answer. VEP1 has no TDL/MRL negation in the branch format.
constexpr uint32_t FieldFormats(EFieldKind kind, bool vep1) {
  switch (kind) {
    case EFieldKind::kAU: return FormatSet({1, 2, 5});
    case EFieldKind::kAUImmediate: return FormatSet({5});
    case EFieldKind::kReadMer: return FormatSet({1, 2, 5});
    case EFieldKind::kShift: return FormatSet({1, 5});
    case EFieldKind::kCcl: return FormatSet({1, 5});
    case EFieldKind::kRam: return FormatSet({1, 4});
    case EFieldKind::kEnd: return FormatSet({1, 2, 4, 5});
    case EFieldKind::kWriteMer: return FormatSet({2});
    case EFieldKind::kNegTdl:
    case EFieldKind::kNegMrl: return vep1 ? FormatSet({2}) : FormatSet({2, 3});
    case EFieldKind::kPac: return FormatSet({2, 3});
    case EFieldKind::kNegLsl: return FormatSet({2, 4, 5});
    case EFieldKind::kPin: return FormatSet({2, 3});
    case EFieldKind::kFlag: return FormatSet({2, 3, 4, 5});
    case EFieldKind::kCir: return FormatSet({2, 5});
    case EFieldKind::kBranch: return FormatSet({3});
    case EFieldKind::kTbs: return FormatSet({3});
    case EFieldKind::kConfig: return FormatSet({3});
    case EFieldKind::kMtsr: return FormatSet({3});
    case EFieldKind::kMatch: return FormatSet({5});
    case EFieldKind::kFlow: return FormatSet({4});
    case EFieldKind::kCount: break;
  }
  return 0;
}

// One bit per kind of field, for sets of kinds.
constexpr uint32_t FieldBit(EFieldKind kind) { return 1u << static_cast<uint32_t>(kind); }

// The kinds of field format n has room for.
constexpr uint32_t FormatFieldKinds(int format, bool vep1) {
  uint32_t kinds = 0;
  for (uint32_t k = 0; k < static_cast<uint32_t>(EFieldKind::kCount); ++k) {
    const auto kind = static_cast<EFieldKind>(k);
    if (InFormatSet(FieldFormats(kind, vep1), format)) kinds |= FieldBit(kind);
  }
  return kinds;
}
