#include "microcode/formatdecoder.h"

#include <array>
#include <cstdio>

#include "microcode/formats.h"

// Canonical spelling (one of each set of spellings that give the same word):
// - Subinstructions in the order IF; AU; RAM; CHAN; end group; flow group. AU fields in
//   the order READ_MER, assignment, then the AU's control words. CHAN fields in the order
//   TBS, PIN, PAC, CONFIG, then the channel's control words, then CLEAR/SET FLAGn. The
//   control words (SHIFT, CCL, WRITE_MER, CIR, ...) come in the order of kControlWords
//   (microcode/formats.h).
// - A field at its no-operation value is left out: no NO_FLUSH, no AU NIL := 0, no
//   ENABLE_MATCH. A word with no field set is NOP.
// - AU sums: X, X + 1, X - 1, X + MAX, X + Y, X + Y + 1, X + !Y, X - Y; with zero on
//   the A bus 0, 1, -1, MAX, 0 + Y, 0 + Y + 1, !Y, -Y. Immediates X + #n, or #n with zero
//   on the A bus. With READ_MER the A bus carries the MER, so the assignment is written
//   with zero there (READ_MER, A := 0 + P, never READ_MER, A := P).
// - A format-1 word with every field at its no-operation value is AU NIL := 0; a format-3
//   word whose other fields format 2 could hold gets the never-taken IF FALSE THEN GOTO
//   to address 511, which leaves the branch fields all ones.
// - In format 5 an assignment without immediate data is written plainly when the other
//   fields already rule out formats 1 to 4, and as X + #0 (NIL := #255 when the AU fields
//   are all ones) when only the immediate form keeps the word in format 5.
// - RAM addresses: PRMn, BY_DIOB, #0, or (channel, parameter) for an absolute address,
//   never the byte-address number.
// - PAC: the detection names (NO_DETECT, LOW_HIGH, HIGH_LOW, ANY_TRANS) in a word whose
//   TBS selects an input time base, the output names (NO_CHANGE, HIGH, LOW, TOGGLE)
//   otherwise.
// - Branch values as 0 and 1; the always-taken and never-taken branches as IF TRUE and
//   IF FALSE.

namespace {

constexpr uint32_t kAZero = kAZeroSource;
constexpr uint32_t kBZero = kBZeroSource;
constexpr uint32_t kMer = 4;
constexpr uint32_t kNoDestination = kNilDestination;
constexpr uint32_t kAssign = 3;
constexpr uint32_t kNoTarget = 511;

// What a statement asks of the formats: one bit per kind of packer field.
constexpr uint32_t kOpAU = FieldBit(EFieldKind::kAU);
constexpr uint32_t kOpAUImmediate = FieldBit(EFieldKind::kAUImmediate);
constexpr uint32_t kOpReadMer = FieldBit(EFieldKind::kReadMer);
constexpr uint32_t kOpRam = FieldBit(EFieldKind::kRam);
constexpr uint32_t kOpEnd = FieldBit(EFieldKind::kEnd);
constexpr uint32_t kOpNegTdl = FieldBit(EFieldKind::kNegTdl);
constexpr uint32_t kOpNegMrl = FieldBit(EFieldKind::kNegMrl);
constexpr uint32_t kOpPac = FieldBit(EFieldKind::kPac);
constexpr uint32_t kOpPin = FieldBit(EFieldKind::kPin);
constexpr uint32_t kOpFlag = FieldBit(EFieldKind::kFlag);
constexpr uint32_t kOpBranch = FieldBit(EFieldKind::kBranch);
constexpr uint32_t kOpTbs = FieldBit(EFieldKind::kTbs);
constexpr uint32_t kOpConfig = FieldBit(EFieldKind::kConfig);
constexpr uint32_t kOpFlow = FieldBit(EFieldKind::kFlow);

// The format the assembler emits for a statement with these kinds of field: the first
// one with room for all of them (the empty statement is the all-ones format-5 word).
int ChosenFormat(uint32_t ops, bool vep1) {
  if (ops == 0) return 5;
  for (int f = 1; f <= 5; ++f) {
    if ((ops & ~FormatFieldKinds(f, vep1)) == 0) return f;
  }
  return 0;
}

const char* ASourceName(uint32_t code) { return kASourceWords[code & 15]; }

const char* BSourceName(uint32_t code) { return kBSourceWords[code & 7]; }

const char* DestinationName(uint32_t code) { return kDestinationWords[code & 15]; }

const char* OperatorName(uint32_t code) {
  static constexpr std::array<const char*, 4> names = {":=<<", ":=>>", ":=R>", ":="};
  return names[code & 3];
}

const char* ConditionName(uint32_t code) {
  static constexpr std::array<const char*, 16> names = {
      "LESS_THAN", "LOW_SAME", "V",    "N",    "C",    "Z",   "FLAG1", "FLAG0",
      "TDL",       "MRL",      "LSL",  "HSQ1", "HSQ0", "PSL", "FLAG2", "TRUE/FALSE"};
  return names[code & 15];
}

const char* TbsName(uint32_t code) {
  static constexpr std::array<const char*, 8> names = {
      "IN_M1_C1", "IN_M2_C1", "IN_M1_C2", "IN_M2_C2",
      "OUT_M1_C1", "OUT_M2_C1", "OUT_M1_C2", "OUT_M2_C2"};
  return code < 8 ? names[code] : nullptr;
}

const char* PacName(uint32_t code, bool input) {
  static constexpr std::array<const char*, 4> output = {"NO_CHANGE", "HIGH", "LOW", "TOGGLE"};
  static constexpr std::array<const char*, 4> detection = {"NO_DETECT", "LOW_HIGH", "HIGH_LOW",
                                                           "ANY_TRANS"};
  if (code > 3) return nullptr;
  return input ? detection[code] : output[code];
}

const char* PinActionName(uint32_t code) {
  static constexpr std::array<const char*, 4> names = {"PAC", "HIGH", "LOW", nullptr};
  return names[code & 3];
}

const char* EndName(uint32_t code) {
  static constexpr std::array<const char*, 4> names = {"DEC_RETURN", "REPEAT", "END", nullptr};
  return names[code & 3];
}

std::string Hex3(uint32_t value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%03X", value & 0xFFFu);
  return buffer;
}

bool AllOnes(uint32_t word, CWordField field) {
  return ReadField(word, field) == (field.Mask() >> field.shift);
}

// The statement under construction: its parts, the kinds of field it sets, and the first
// reason found why no statement can give the word.
struct Statement {
  std::string ifPart;
  std::vector<std::string> au;
  std::string ram;
  std::vector<std::string> chan;
  std::string end;
  std::string flow;
  uint32_t ops = 0;
  std::string problem;

  void Fail(const std::string& why) {
    if (problem.empty()) problem = why;
  }

  std::string Text() const {
    std::vector<std::string> parts;
    if (!ifPart.empty()) parts.push_back(ifPart);
    if (!au.empty()) parts.push_back("AU " + Join(au));
    if (!ram.empty()) parts.push_back(ram);
    if (!chan.empty()) parts.push_back("CHAN " + Join(chan));
    if (!end.empty()) parts.push_back(end);
    if (!flow.empty()) parts.push_back(flow);
    if (parts.empty()) return "NOP.";
    std::string text;
    for (const std::string& part : parts) {
      if (!text.empty()) text += "; ";
      text += part;
    }
    return text + ".";
  }

  static std::string Join(const std::vector<std::string>& fields) {
    std::string text;
    for (const std::string& field : fields) {
      if (!text.empty()) text += ", ";
      text += field;
    }
    return text;
  }
};

// The adder's operands as the source writes them. a is the A-bus source (15 zero), b the
// B-bus source (7 zero); complement and carry are the active-low control bits.
std::string Sum(uint32_t a, uint32_t b, uint32_t complement, uint32_t carry) {
  const bool zeroA = a == kAZero;
  const std::string x = ASourceName(a);
  const bool bComplemented = complement == 0;
  const bool carryIn = carry == 0;
  if (b == kBZero) {
    if (!bComplemented && !carryIn) return x;
    if (!bComplemented) return zeroA ? "1" : x + " + 1";
    if (!carryIn) return zeroA ? "-1" : x + " - 1";
    return zeroA ? "MAX" : x + " + MAX";
  }
  const std::string y = BSourceName(b);
  if (!bComplemented) return x + " + " + y + (carryIn ? " + 1" : "");
  if (!carryIn) return zeroA ? "!" + y : x + " + !" + y;
  return zeroA ? "-" + y : x + " - " + y;
}

// Checks the A-bus, destination and B-bus codes that no source word writes.
void CheckAuCodes(Statement& s, uint32_t a, uint32_t destination, const uint32_t* b) {
  if (a >= 5 && a <= 7) s.Fail("A-bus source " + std::to_string(a) + " has no source word");
  if (DestinationName(destination) == nullptr) {
    s.Fail("AU destination " + std::to_string(destination) + " has no source word");
  }
  if (b && BSourceName(*b) == nullptr) {
    s.Fail("B-bus source " + std::to_string(*b) + " has no source word");
  }
}

std::string Assignment(uint32_t destination, uint32_t op, const std::string& sum) {
  return std::string(DestinationName(destination)) + " " + OperatorName(op) + " " + sum;
}

// The AU of formats 1 and 2: READ_MER and the assignment with its full adder.
void DecodeAdder(Statement& s, uint32_t word, uint32_t destination, uint32_t op) {
  uint32_t a = ReadField(word, format1::kASource);
  const uint32_t b = ReadField(word, format1::kBSource);
  const uint32_t complement = ReadField(word, format1::kBComplement);
  const uint32_t carry = ReadField(word, format1::kCarry);
  if (a == kMer) {
    s.au.push_back("READ_MER");
    s.ops |= kOpReadMer;
    a = kAZero;
  }
  CheckAuCodes(s, a, destination, &b);
  if (!s.problem.empty()) return;
  const bool idle = destination == kNoDestination && op == kAssign && a == kAZero &&
                    b == kBZero && complement == 1 && carry == 1;
  if (idle) return;
  s.au.push_back(Assignment(destination, op, Sum(a, b, complement, carry)));
  s.ops |= kOpAU;
}

// The field that kind alone writes in the format, or nullptr.
const CFormatField* KindRow(int format, EFieldKind kind) {
  for (const CFormatField& row : FormatFields(format)) {
    if (row.kinds == FieldBit(kind)) return &row;
  }
  return nullptr;
}

// The control word of kind that writes value, or nullptr.
const CControlWord* ControlWordOf(EFieldKind kind, uint32_t value) {
  for (const CControlWord& control : kControlWords) {
    if (control.kind == kind && control.value == value) return &control;
  }
  return nullptr;
}

// The control words of one group that the word sets, in the order of kControlWords, each
// kind at the place of its first word. Every format walks both groups at their places in
// the statement, so a control word's rows alone decide where it is read. A kind the format holds in bits it shares with
// other kinds (the negations in the TBS field of the branch format) is handed to
// shared(kind), which writes it by the rules of that field.
template <class Shared>
void DecodeControls(Statement& s, uint32_t word, int format, bool vep1, EControlGroup group,
                    Shared shared) {
  std::vector<std::string>& part = group == EControlGroup::kAu ? s.au : s.chan;
  uint32_t seen = 0;
  for (const CControlWord& control : kControlWords) {
    if (control.group != group || (seen & FieldBit(control.kind))) continue;
    seen |= FieldBit(control.kind);
    const CFormatField* row = KindRow(format, control.kind);
    if (row == nullptr) {
      if (InFormatSet(FieldFormats(control.kind, false), format)) shared(control.kind);
      continue;
    }
    if (AllOnes(word, row->field)) continue;
    const uint32_t value = ReadField(word, row->field);
    const CControlWord* named = ControlWordOf(control.kind, value);
    if (named == nullptr) {
      s.Fail(std::string(row->name) + " " + std::to_string(value) + " has no word");
      continue;
    }
    if (vep1 && named->vep1Refusal != kMsgNone) s.Fail("VEP1 has no " + std::string(row->name));
    part.push_back(named->spelling);
    s.ops |= FieldBit(control.kind);
  }
}

void DecodeControls(Statement& s, uint32_t word, int format, bool vep1, EControlGroup group) {
  DecodeControls(s, word, format, vep1, group, [](EFieldKind) {});
}

void DecodeRam(Statement& s, bool vep1, uint32_t direction, uint32_t mode, uint32_t address) {
  if (direction == 1 && mode == 7 && address == 127) return;
  s.ops |= kOpRam;
  const char* reg = (mode & 4) ? "DIOB" : "P";
  const char* arrow = direction == 0 ? " <- " : " -> ";
  const std::string head = std::string("RAM ") + reg + arrow;
  const std::string noZero = "the #0 RAM forms do not exist on VEP1";
  switch (mode & 3) {
    case 0:
      if (address <= 7) {
        s.ram = head + "PRM" + std::to_string(address);
      } else if (address == 64 && direction == 0) {
        if (vep1) s.Fail(noZero);
        s.ram = head + "#0";
      } else if (mode == 4 && direction == 1 && address >= 64 && address <= 71) {
        if (vep1) s.Fail(noZero);
        s.ram = "RAM #0 -> PRM" + std::to_string(address - 64);
      } else {
        s.Fail("RAM address " + std::to_string(address) + " in parameter mode has no form");
      }
      return;
    case 1:
      if (address == 0) {
        s.ram = head + "BY_DIOB";
      } else if (mode == 5 && direction == 1 && address == 64) {
        if (vep1) s.Fail(noZero);
        s.ram = "RAM #0 -> BY_DIOB";
      } else {
        s.Fail("RAM address " + std::to_string(address) + " with BY_DIOB has no form");
      }
      return;
    case 2:
      s.ram = head + "(" + std::to_string(address / 8) + ", " + std::to_string(address % 8) + ")";
      return;
    default: s.Fail("RAM mode " + std::to_string(mode) + " has no form"); return;
  }
}

void DecodeEnd(Statement& s, uint32_t code) {
  if (code == 3) return;
  s.end = EndName(code);
  s.ops |= kOpEnd;
}

void DecodeFlag(Statement& s, bool vep1, uint32_t control) {
  if (control == 7) return;
  const uint32_t flag = control >> 1;
  if (flag == 3) {
    s.Fail("flag control " + std::to_string(control) + " names no flag");
    return;
  }
  if (flag == 2 && vep1) s.Fail("FLAG2 does not exist on VEP1");
  s.chan.push_back(std::string((control & 1) ? "SET" : "CLEAR") + " FLAG" + std::to_string(flag));
  s.ops |= kOpFlag;
}

void DecodePac(Statement& s, uint32_t code, bool input) {
  if (code == 7) return;
  const char* name = PacName(code, input);
  if (!name) {
    s.Fail("PAC " + std::to_string(code) + " has no name");
    return;
  }
  s.chan.push_back(std::string("PAC := ") + name);
  s.ops |= kOpPac;
}

void DecodePin(Statement& s, uint32_t code) {
  if (code == 3) return;
  s.chan.push_back(std::string("PIN := ") + PinActionName(code));
  s.ops |= kOpPin;
}

void AddChanFlag(Statement& s, bool set, const char* name, uint32_t op) {
  if (!set) return;
  s.chan.push_back(name);
  s.ops |= op;
}

// The grammar refuses these combinations before any format is tried.
void CheckCombinations(Statement& s, uint32_t destination, bool shift, uint32_t end,
                       bool jump) {
  if (shift && destination == 1) s.Fail("SHIFT and an assignment to SR exclude each other");
  if (end == 2 && (destination == 9 || destination == 11)) {
    s.Fail("END and an assignment to CHAN_REG or CHAN_DEC exclude each other");
  }
  if (end == 2 && jump) s.Fail("END and GOTO, CALL or RETURN exclude each other");
}

std::string Flush(uint32_t flush) { return flush == 0 ? ", FLUSH" : ""; }

void DecodeFormat1(Statement& s, uint32_t word, bool vep1) {
  using namespace format1;
  const uint32_t destination = ReadField(word, kDestination);
  DecodeAdder(s, word, destination, ReadField(word, kOperator));
  DecodeControls(s, word, 1, vep1, EControlGroup::kAu);
  DecodeRam(s, vep1, ReadField(word, kRamDirection), ReadField(word, kRamMode),
            ReadField(word, kRamAddress));
  DecodeControls(s, word, 1, vep1, EControlGroup::kChan);
  DecodeEnd(s, ReadField(word, kEnd));
  CheckCombinations(s, destination, ReadField(word, kShift) == 0, ReadField(word, kEnd),
                    false);
  // Every field at its no-operation value: an assignment that changes nothing still makes
  // the statement a format-1 word, where NOP would be the all-ones word.
  if (s.ops == 0) {
    s.au.push_back("NIL := 0");
    s.ops |= kOpAU;
  }
}

void DecodeFormat2(Statement& s, uint32_t word, bool vep1) {
  using namespace format2;
  const uint32_t destination = ReadField(word, kDestination);
  DecodeAdder(s, word, destination, ReadField(word, kOperator));
  DecodeControls(s, word, 2, vep1, EControlGroup::kAu);
  DecodePin(s, ReadField(word, kPinAction));
  DecodePac(s, ReadField(word, kPac), false);
  DecodeControls(s, word, 2, vep1, EControlGroup::kChan);
  DecodeFlag(s, vep1, ReadField(word, kFlag));
  DecodeEnd(s, ReadField(word, kEnd));
  CheckCombinations(s, destination, false, ReadField(word, kEnd), false);
}

void DecodeFormat3(Statement& s, uint32_t word, bool vep1, const CTargetNamer& namer) {
  using namespace format3;
  const uint32_t condition = ReadField(word, kCondition);
  const uint32_t value = ReadField(word, kConditionValue);
  const uint32_t flush = ReadField(word, kFlush);
  const uint32_t address = ReadField(word, kAddress);
  const uint32_t tbs = ReadField(word, kTbs);
  const bool timeBase = tbs < 8;
  const bool pinBranch = !timeBase && ReadField(word, kPinBranch) == 0;

  const bool branch = pinBranch || !(condition == 15 && value == 1 && flush == 1 &&
                                     address == kNoTarget);
  if (branch) {
    std::string test;
    if (pinBranch) {
      if (condition != kPinCondition) {
        s.Fail("the pin-branch bit is clear but the condition is " +
               std::string(ConditionName(condition)) + ", not the pin's code 13");
      }
      if (vep1) s.Fail("VEP1 cannot branch on the pin");
      test = "PIN = " + std::to_string(value);
    } else if (condition == 15) {
      test = value == 0 ? "TRUE" : "FALSE";
    } else {
      if (condition == 14 && vep1) s.Fail("FLAG2 does not exist on VEP1");
      test = std::string(ConditionName(condition)) + " = " + std::to_string(value);
    }
    s.ifPart = "IF " + test + " THEN GOTO " + namer(address) + Flush(flush);
    s.ops |= kOpBranch;
  }

  DecodeControls(s, word, 3, vep1, EControlGroup::kAu);
  if (timeBase) {
    s.chan.push_back(std::string("TBS := ") + TbsName(tbs));
    s.ops |= kOpTbs;
  }
  DecodePin(s, ReadField(word, kPinAction));
  DecodePac(s, ReadField(word, kPac), timeBase && tbs < 4);
  const bool config = ReadField(word, kConfig) == 0;
  if (config) {
    s.chan.push_back("CONFIG := P");
    s.ops |= kOpConfig;
    if (timeBase) s.Fail("TBS and CONFIG exclude each other");
    if (s.ops & (kOpPac | kOpPin)) s.Fail("PAC or PIN and CONFIG exclude each other");
  }
  // Without a time base the TBS field carries the negations.
  const bool tdl = !timeBase && ReadField(word, kNegTdl) == 0;
  const bool mrl = !timeBase && ReadField(word, kNegMrl) == 0;
  DecodeControls(s, word, 3, vep1, EControlGroup::kChan, [&](EFieldKind kind) {
    if (kind == EFieldKind::kNegTdl) {
      if ((tdl || mrl) && vep1) s.Fail("VEP1 has no NEG_TDL or NEG_MRL beside a branch");
      AddChanFlag(s, tdl, "NEG_TDL", kOpNegTdl);
    } else if (kind == EFieldKind::kNegMrl) {
      AddChanFlag(s, mrl, "NEG_MRL", kOpNegMrl);
    }
  });
  DecodeFlag(s, vep1, ReadField(word, kFlag));
  // A never-taken branch to 511 leaves the branch fields all ones; only it keeps fields
  // that format 2 also has in format 3.
  if (!branch && ChosenFormat(s.ops, vep1) != 3) {
    s.ifPart = "IF FALSE THEN GOTO " + namer(kNoTarget);
    s.ops |= kOpBranch;
  }
}

void DecodeFormat4(Statement& s, uint32_t word, bool vep1, const CTargetNamer& namer) {
  using namespace format4;
  const uint32_t kind = ReadField(word, kFlowKind);
  const uint32_t flush = ReadField(word, kFlush);
  const uint32_t address = ReadField(word, kAddress);
  DecodeControls(s, word, 4, vep1, EControlGroup::kAu);
  DecodeRam(s, vep1, ReadField(word, kRamDirection), ReadField(word, kRamMode),
            ReadField(word, kRamAddress));
  DecodeControls(s, word, 4, vep1, EControlGroup::kChan);
  DecodeFlag(s, vep1, ReadField(word, kFlag));
  DecodeEnd(s, ReadField(word, kEnd));
  switch (kind) {
    case 0: s.flow = "GOTO " + namer(address) + Flush(flush); break;
    case 1: s.flow = "CALL " + namer(address) + Flush(flush); break;
    case 2:
      // RETURN takes its address from the link register; the field keeps its all ones.
      if (address != kNoTarget) s.Fail("RETURN with target field " + Hex3(address));
      s.flow = "RETURN" + Flush(flush);
      break;
    default:
      if (flush != 1 || address != kNoTarget) {
        s.Fail("flush or target set without GOTO, CALL or RETURN");
      }
      break;
  }
  if (kind != 3) s.ops |= kOpFlow;
  CheckCombinations(s, kNoDestination, false, ReadField(word, kEnd), kind != 3);
}

void DecodeFormat5(Statement& s, uint32_t word, bool vep1) {
  using namespace format5;
  uint32_t a = ReadField(word, kASource);
  const uint32_t destination = ReadField(word, kDestination);
  const uint32_t op = ReadField(word, kOperator);
  const uint32_t data = ReadField(word, kImmediate);
  if (a == kMer) {
    s.au.push_back("READ_MER");
    s.ops |= kOpReadMer;
    a = kAZero;
  }
  CheckAuCodes(s, a, destination, nullptr);
  const bool idle = destination == kNoDestination && op == kAssign && a == kAZero && data == 255;
  const size_t assignmentAt = s.au.size();
  DecodeControls(s, word, 5, vep1, EControlGroup::kAu);
  DecodeControls(s, word, 5, vep1, EControlGroup::kChan);
  DecodeFlag(s, vep1, ReadField(word, kFlag));
  DecodeEnd(s, ReadField(word, kEnd));
  CheckCombinations(s, destination, ReadField(word, kShift) == 0, ReadField(word, kEnd),
                    false);
  if (!s.problem.empty()) return;

  // Without immediate data the same fields fit an earlier format unless something else
  // rules those out; the immediate form fits format 5 alone.
  const std::string x = ASourceName(a);
  std::string assignment;
  if (!idle && data == 0 && ChosenFormat(s.ops | kOpAU, vep1) == 5) {
    assignment = Assignment(destination, op, x);
    s.ops |= kOpAU;
  } else if (!idle || ChosenFormat(s.ops, vep1) != 5) {
    const std::string immediate = "#" + std::to_string(data);
    assignment = Assignment(destination, op, a == kAZero ? immediate : x + " + " + immediate);
    s.ops |= kOpAUImmediate;
  }
  if (!assignment.empty()) {
    s.au.insert(s.au.begin() + static_cast<std::ptrdiff_t>(assignmentAt), assignment);
  }
}

std::string ValueText(const CFormatField& row, uint32_t value) {
  auto text = [](const char* name) { return std::string(name ? name : ""); };
  switch (row.value) {
    case EFieldValue::kASource: return value == kAZero ? "zero" : text(ASourceName(value));
    case EFieldValue::kBSource: return value == kBZero ? "zero" : text(BSourceName(value));
    case EFieldValue::kDestination: return text(DestinationName(value));
    case EFieldValue::kOperator: return OperatorName(value);
    case EFieldValue::kActiveLow: return value == 0 ? "active" : "";
    case EFieldValue::kControlWord:
      for (const CControlWord& control : kControlWords) {
        if (FieldBit(control.kind) == row.kinds && control.value == value) return control.spelling;
      }
      return "";
    case EFieldValue::kEnd: return text(EndName(value));
    case EFieldValue::kPac: return text(PacName(value, false));
    case EFieldValue::kPin: return text(PinActionName(value));
    case EFieldValue::kFlag:
      if ((value >> 1) == 3) return "";
      return std::string((value & 1) ? "SET" : "CLEAR") + " FLAG" + std::to_string(value >> 1);
    case EFieldValue::kCondition: return text(ConditionName(value));
    case EFieldValue::kTbs: {
      if (value < 8) return text(TbsName(value));
      std::string controls;
      if (!(value & 4)) controls += "NEG_TDL ";
      if (!(value & 2)) controls += "NEG_MRL ";
      if (!(value & 1)) controls += "pin branch ";
      if (!controls.empty()) controls.pop_back();
      return controls;
    }
    case EFieldValue::kFlow: {
      static constexpr std::array<const char*, 4> names = {"GOTO", "CALL", "RETURN", ""};
      return names[value & 3];
    }
    case EFieldValue::kAddress: return "$" + Hex3(value);
    case EFieldValue::kNumber: return "";
  }
  return "";
}

}  // namespace

CDecodedWord DecodeWord(uint32_t word, bool vep1, const CTargetNamer& namer) {
  CDecodedWord out;
  out.word = word;
  out.format = FormatOf(word);
  for (const CFormatField& row : FormatFields(out.format)) {
    if (AllOnes(word, row.field)) continue;
    const uint32_t value = ReadField(word, row.field);
    out.fields.push_back({row.name, value, ValueText(row, value)});
  }

  const CTargetNamer defaultNamer = [](uint32_t address) { return "L_" + Hex3(address); };
  const CTargetNamer& name = namer ? namer : defaultNamer;
  Statement s;
  switch (out.format) {
    case 1: DecodeFormat1(s, word, vep1); break;
    case 2: DecodeFormat2(s, word, vep1); break;
    case 3:
      DecodeFormat3(s, word, vep1, name);
      if (s.ops & kOpBranch) out.target = ReadField(word, format3::kAddress);
      break;
    case 4: {
      DecodeFormat4(s, word, vep1, name);
      const uint32_t kind = ReadField(word, format4::kFlowKind);
      if (kind < 2) out.target = ReadField(word, format4::kAddress);
      break;
    }
    default: DecodeFormat5(s, word, vep1); break;
  }

  if (s.problem.empty()) {
    const int chosen = ChosenFormat(s.ops, vep1);
    if (chosen != out.format) {
      s.Fail(chosen == 0 ? std::string("no format holds these fields together")
                         : "the assembler puts these fields into format " +
                               std::to_string(chosen) + ", not " +
                               std::to_string(out.format));
    }
  }
  out.expressible = s.problem.empty();
  if (out.expressible) {
    out.statement = s.Text();
  } else {
    out.problem = s.problem;
  }
  return out;
}
