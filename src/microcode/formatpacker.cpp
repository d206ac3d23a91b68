#include "microcode/formatpacker.h"

#include "microcode/entrypoint.h"
#include "microcode/romplacer.h"
#include "program/programlist.h"
#include "diagnostics/kavrellexception.h"

namespace {

// The B-bus operand that an A source of 8 to 11 (P, A, SR, DIOB) can move to when the A
// bus is wanted by someone else.
constexpr uint32_t kAZero = kAZeroSource;
constexpr uint32_t kBZero = kBZeroSource;
// The two buses number these four sources 8 apart: A-bus code 9 becomes B-bus code 1.
constexpr bool MovableToBBus(uint32_t aSource) { return aSource >= 8 && aSource <= 11; }

// [kind][format - 1]: the field that kind alone writes in each format (microcode/formats.h).
constexpr auto kKindFields = [] {
  std::array<std::array<CWordField, 5>, kFieldKindCount> table{};
  for (size_t k = 0; k < kFieldKindCount; ++k) {
    for (int f = 1; f <= 5; ++f) {
      table[k][static_cast<size_t>(f - 1)] = KindField(f, static_cast<EFieldKind>(k));
    }
  }
  return table;
}();

// Each kind SetControl places by its field alone has such a field in every format that
// takes the kind: the control words, the end group and the flag controls. (The
// negations share the TBS field in the branch format and are placed by their own rule.)
constexpr bool HasItsOwnField(EFieldKind kind) {
  for (int f = 1; f <= 5; ++f) {
    if (InFormatSet(FieldFormats(kind, false), f) && KindField(f, kind).width == 0) return false;
  }
  return true;
}
static_assert(HasItsOwnField(EFieldKind::kEnd) && HasItsOwnField(EFieldKind::kFlag) && [] {
  for (const CControlWord& control : kControlWords) {
    const bool negation =
        control.kind == EFieldKind::kNegTdl || control.kind == EFieldKind::kNegMrl;
    if (!negation && !HasItsOwnField(control.kind)) return false;
  }
  return true;
}());

// A field the branch format holds and format 2 does not.
constexpr bool OnlyBesideBranch(uint32_t formats) {
  return (formats & FormatSet({2, 3})) == FormatSet({3});
}

}  // namespace

CFormatPacker::CFormatPacker(CProgramList& programList, CRomPlacer& allocator,
                             CEntryTable& entries)
    : programList_(programList), allocator_(allocator), entries_(entries) {
  Reset();
}

void CFormatPacker::Reset() {
  empty_ = true;
  for (int f = 1; f <= 5; ++f) {
    Candidate& c = F(f);
    c.invalid = false;
    c.word = FormatStart(f);
    c.used = 0;
    c.label.clear();
  }
}

// The processor type is asked of the allocator at each use and not stored here.
bool CFormatPacker::Vep1() const { return allocator_.IsVep1(); }

// Raise does not return from here, so code after a Conflict call never runs and the first conflict
// found is the one reported.
void CFormatPacker::Conflict(EMessage message) { Raise(message, false); }

template <class Take>
bool CFormatPacker::Offer(uint32_t places, Take take) {
  // Set before any format is tried, so a statement whose only field was refused no longer counts
  // as empty.
  empty_ = false;
  for (int f = 1; f <= 5; ++f) {
    // Formats outside the set drop before any take runs, because a take may raise from inside and
    // would leave a later loop unfinished.
    if (!(places & (1u << (f - 1)))) F(f).invalid = true;
  }
  bool taken = false;
  for (int f = 1; f <= 5; ++f) {
    if (!(places & (1u << (f - 1)))) continue;
    Candidate& c = F(f);
    // A dropped format is never offered again: its word and used bits stay as they were when it
    // dropped out.
    if (!c.invalid && take(f, c)) {
      taken = true;
    } else {
      c.invalid = true;
    }
  }
  return taken;
}

bool CFormatPacker::OfferSimple(uint32_t places, uint32_t place,
                                const std::array<CWordField, 5>& fields, uint32_t value) {
  return Offer(places, [&](int f, Candidate& c) {
    if (c.Has(place)) return false;
    c.word = WriteField(c.word, fields[static_cast<size_t>(f - 1)], value);
    c.used |= place;
    return true;
  });
}

// --- AU ---------------------------------------------------------------------------

void CFormatPacker::SetAU(uint32_t destination, uint32_t op, uint32_t aSource,
                          uint32_t bComplement, uint32_t bSource, uint32_t carry) {
  const bool taken = Offer(Formats(EFieldKind::kAU), [&](int f, Candidate& c) {
    if (c.Has(kAuOp)) return false;
    if (f == 5) {
      // Format 5 has no B bus and no carry control: only a plain A-bus operation fits.
      if (bSource != kBZero || bComplement != 1 || carry != 1) return false;
      if (c.Has(kABus) && aSource != kAZero) return false;
      c.word = WriteField(c.word, format5::kDestination, destination);
      c.word = WriteField(c.word, format5::kOperator, op);
      c.word = WriteField(c.word, format5::kASource, aSource);
      c.word = WriteField(c.word, format5::kImmediate, 0);
    } else {
      // Formats 1 and 2 share the AU layout.
      uint32_t b = bSource;
      bool writeA = true;
      if (c.Has(kABus)) {
        // The A bus already carries the MER read. The operation still fits when it needs
        // no A operand, or when its only operand can travel on the B bus instead.
        if (aSource == kAZero) {
          writeA = false;
        } else if (bSource == kBZero && bComplement == 1 && MovableToBBus(aSource)) {
          b = aSource - 8;
          writeA = false;
        } else {
          return false;
        }
      }
      c.word = WriteField(c.word, format1::kDestination, destination);
      c.word = WriteField(c.word, format1::kOperator, op);
      if (writeA) c.word = WriteField(c.word, format1::kASource, aSource);
      c.word = WriteField(c.word, format1::kBComplement, bComplement);
      c.word = WriteField(c.word, format1::kBSource, b);
      c.word = WriteField(c.word, format1::kCarry, carry);
      if (!writeA) {
        c.used |= kAuOp;
        return true;
      }
    }
    // Only a real source occupies the A bus; the zero source leaves it to READ_MER.
    c.used |= kAuOp;
    if (aSource != kAZero) c.used |= kABus;
    return true;
  });
  if (taken) return;
  for (int f = 1; f <= 5; ++f) {
    if (!InFormatSet(Formats(EFieldKind::kAU), f)) continue;
    if (F(f).Has(kABus) && !F(f).Has(kAuOp)) Conflict(kErrABusAndReadMer);
  }
  Conflict(kErrIllegalCombination);
}

void CFormatPacker::SetAUImmediate(uint32_t destination, uint32_t op, uint32_t aSource,
                                   uint32_t data) {
  const bool taken = Offer(Formats(EFieldKind::kAUImmediate), [&](int, Candidate& c) {
    if (c.Has(kAuOp)) return false;
    if (c.Has(kABus) && aSource != kAZero) return false;
    c.word = WriteField(c.word, format5::kDestination, destination);
    c.word = WriteField(c.word, format5::kOperator, op);
    c.word = WriteField(c.word, format5::kASource, aSource);
    c.word = WriteField(c.word, format5::kImmediate, data);
    c.used |= kAuOp;
    if (aSource != kAZero) c.used |= kABus;
    return true;
  });
  if (taken) return;
  Conflict(F(5).Has(kABus) ? kErrABusAndReadMer : kErrIllegalCombination);
}

void CFormatPacker::SetReadMer(uint32_t aSource) {
  const bool taken = Offer(Formats(EFieldKind::kReadMer), [&](int f, Candidate& c) {
    if (!c.Has(kABus)) {
      c.word = WriteField(c.word, aufields::kASource, aSource);
      c.used |= kABus;
      return true;
    }
    if (f == 5 || !c.Has(kAuOp)) return false;
    // The AU operation's lone operand moves to the B bus and frees the A bus.
    const uint32_t occupant = ReadField(c.word, format1::kASource);
    if (ReadField(c.word, format1::kBSource) != kBZero ||
        ReadField(c.word, format1::kBComplement) != 1 || !MovableToBBus(occupant)) {
      return false;
    }
    c.word = WriteField(c.word, format1::kBSource, occupant - 8);
    c.word = ResetField(c.word, format1::kASource);
    c.word = WriteField(c.word, format1::kASource, aSource);
    return true;
  });
  if (taken) return;
  for (int f = 1; f <= 5; ++f) {
    if (!InFormatSet(Formats(EFieldKind::kReadMer), f)) continue;
    if (F(f).Has(kABus)) Conflict(kErrABusAndReadMer);
  }
  Conflict(kErrIllegalCombination);
}

// --- Controls --------------------------------------------------------------------------

void CFormatPacker::SetControl(EFieldKind kind, uint32_t value) {
  if (kind == EFieldKind::kNegTdl || kind == EFieldKind::kNegMrl) {
    SetNegation(kind == EFieldKind::kNegTdl);
    return;
  }
  const uint32_t places = Formats(kind);
  if (OfferSimple(places, FieldBit(kind), kKindFields[static_cast<size_t>(kind)], value)) return;
  // On a VEP1 a negation can only go to format 2, which leaves no room for a field that
  // only the branch format holds.
  Conflict(OnlyBesideBranch(places) && Vep1() && F(2).Has(kMrlTdlInFormat2)
               ? kErrVep1NoFormat3MrlTdl
               : kErrIllegalCombination);
}

// --- Channel control -----------------------------------------------------------------

void CFormatPacker::SetPinAction(uint32_t value) {
  const bool taken = Offer(Formats(EFieldKind::kPin), [&](int f, Candidate& c) {
    if (c.Has(kPinPlace)) return false;
    if (f == 3 && c.Has(kConfigPlace)) return false;
    c.word = WriteField(c.word, f == 2 ? format2::kPinAction : format3::kPinAction, value);
    c.used |= kPinPlace;
    return true;
  });
  if (taken) return;
  Conflict(F(3).Has(kConfigPlace) ? kErrPinAndConfig : kErrIllegalCombination);
}

void CFormatPacker::SetPAC(uint32_t value) {
  const bool taken = Offer(Formats(EFieldKind::kPac), [&](int f, Candidate& c) {
    if (c.Has(kPacPlace)) return false;
    if (f == 3 && c.Has(kConfigPlace)) return false;
    c.word = WriteField(c.word, f == 2 ? format2::kPac : format3::kPac, value);
    c.used |= kPacPlace;
    return true;
  });
  if (taken) return;
  Conflict(F(3).Has(kConfigPlace) ? kErrPacAndConfig : kErrIllegalCombination);
}

void CFormatPacker::SetTBS(uint32_t value) {
  const bool taken = Offer(Formats(EFieldKind::kTbs), [&](int, Candidate& c) {
    if (c.Has(kTbsInUse | kConfigPlace)) return false;
    c.word = WriteField(c.word, format3::kTbs, value);
    // A time-base selection fills the whole field, so the negations that share it
    // have no room left.
    c.used |= kTbsInUse | kNegTdlPlace | kNegMrlPlace;
    return true;
  });
  if (taken) return;
  const Candidate& f3 = F(3);
  EMessage message = kErrIllegalCombination;
  if (Vep1() && F(2).Has(kMrlTdlInFormat2)) message = kErrVep1NoFormat3MrlTdl;
  if (f3.Has(kNegTdlPlace | kNegMrlPlace)) message = kErrMrlTdlAndTbs;
  if (f3.Has(kConfigPlace)) message = kErrTbsAndConfig;
  if (f3.Has(kBranch)) message = kErrPinBranchAndTbs;
  Conflict(message);
}

void CFormatPacker::SetConfig() {
  const bool taken = Offer(Formats(EFieldKind::kConfig), [&](int, Candidate& c) {
    // A time base already selected cannot share the word with CONFIG at all.
    if (ReadField(c.word, format3::kTbs) < 8) Conflict(kErrTbsAndConfig);
    if (c.Has(kConfigPlace | kPinPlace | kPacPlace)) return false;
    c.word = WriteField(c.word, format3::kConfig, 0);
    c.used |= kConfigPlace;
    return true;
  });
  if (taken) return;
  const Candidate& f3 = F(3);
  EMessage message = kErrIllegalCombination;
  if (Vep1() && F(2).Has(kMrlTdlInFormat2)) message = kErrVep1NoFormat3MrlTdl;
  if (f3.Has(kPacPlace)) message = kErrPacAndConfig;
  if (f3.Has(kPinPlace)) message = kErrPinAndConfig;
  Conflict(message);
}

void CFormatPacker::SetNegation(bool tdl) {
  const uint32_t place = tdl ? kNegTdlPlace : kNegMrlPlace;
  const bool vep1 = Vep1();
  const bool format3Standing = !F(3).invalid;
  const uint32_t places = FieldFormats(tdl ? EFieldKind::kNegTdl : EFieldKind::kNegMrl, vep1);
  const bool taken = Offer(places, [&](int f, Candidate& c) {
    if (c.Has(place)) return false;
    if (f == 2) {
      c.word = WriteField(c.word, tdl ? format2::kNegTdl : format2::kNegMrl, 0);
      c.used |= place | kMrlTdlInFormat2;
    } else {
      c.word = WriteField(c.word, tdl ? format3::kNegTdl : format3::kNegMrl, 0);
      c.used |= place | kTbsInUse;
    }
    return true;
  });
  if (taken) return;
  if (vep1) Conflict(format3Standing ? kErrVep1NoFormat3MrlTdl : kErrIllegalCombination);
  Conflict(F(3).Has(kTbsInUse) ? kErrMrlTdlAndTbs : kErrIllegalCombination);
}

// --- RAM and flow ---------------------------------------------------------------------

void CFormatPacker::SetRAM(uint32_t direction, uint32_t mode, uint32_t address) {
  const bool taken = Offer(Formats(EFieldKind::kRam), [&](int f, Candidate& c) {
    if (c.Has(kRam)) return false;
    if (f == 1) {
      c.word = WriteField(c.word, format1::kRamDirection, direction);
      c.word = WriteField(c.word, format1::kRamMode, mode);
      c.word = WriteField(c.word, format1::kRamAddress, address);
    } else {
      c.word = WriteField(c.word, format4::kRamDirection, direction);
      c.word = WriteField(c.word, format4::kRamMode, mode);
      c.word = WriteField(c.word, format4::kRamAddress, address);
    }
    c.used |= kRam;
    return true;
  });
  if (!taken) Conflict(kErrIllegalCombination);
}

void CFormatPacker::SetFlow(uint32_t kind, const std::string& label, uint32_t flush,
                            const uint32_t* address) {
  const bool taken = Offer(Formats(EFieldKind::kFlow), [&](int, Candidate& c) {
    if (c.Has(kFlow)) return false;
    c.word = WriteField(c.word, format4::kFlowKind, kind);
    c.word = WriteField(c.word, format4::kFlush, flush);
    // A pending target leaves the address all ones for the label resolution to fill.
    if (address) c.word = WriteField(c.word, format4::kAddress, *address);
    c.label = label;
    c.used |= kFlow;
    return true;
  });
  if (!taken) Conflict(kErrIllegalCombination);
}

void CFormatPacker::SetFlowLabel(uint32_t kind, const std::string& label, uint32_t flush) {
  SetFlow(kind, label, flush, nullptr);
}

void CFormatPacker::SetFlowAddress(uint32_t kind, uint32_t address, uint32_t flush) {
  SetFlow(kind, std::string(), flush, &address);
}

void CFormatPacker::SetBranch(uint32_t condition, uint32_t value, const std::string& label,
                              uint32_t flush, const uint32_t* address) {
  const bool pin = condition == kPinBranch;
  const bool taken = Offer(Formats(EFieldKind::kBranch), [&](int, Candidate& c) {
    // The pin branch lives in the TBS field, which a selected time base fills.
    if (pin && ReadField(c.word, format3::kTbs) < 8) Conflict(kErrPinBranchAndTbs);
    if (c.Has(kBranch)) return false;
    if (pin) {
      c.word = WriteField(c.word, format3::kCondition, format3::kPinCondition);
      c.word = WriteField(c.word, format3::kPinBranch, 0);
      c.used |= kTbsInUse;
    } else {
      c.word = WriteField(c.word, format3::kCondition, condition);
    }
    c.word = WriteField(c.word, format3::kConditionValue, value);
    c.word = WriteField(c.word, format3::kFlush, flush);
    if (address) c.word = WriteField(c.word, format3::kAddress, *address);
    c.label = label;
    c.used |= kBranch;
    return true;
  });
  if (taken) return;
  Conflict(Vep1() && F(2).Has(kMrlTdlInFormat2) ? kErrVep1NoFormat3MrlTdl : kErrIllegalCombination);
}

void CFormatPacker::SetBranchLabel(uint32_t condition, uint32_t value,
                                   const std::string& label, uint32_t flush) {
  SetBranch(condition, value, label, flush, nullptr);
}

void CFormatPacker::SetBranchAddress(uint32_t condition, uint32_t value, uint32_t address,
                                     uint32_t flush) {
  SetBranch(condition, value, std::string(), flush, &address);
}

// --- Emission ------------------------------------------------------------------------

int CFormatPacker::ChosenFormat() const {
  // With no field offered all five formats still stand, and the search would return format 1. The
  // empty microinstruction is the start value of format 5.
  if (empty_) return 5;
  // The ascending order decides between formats that hold the same fields: an end alone fits 1, 2,
  // 4 and 5 and is emitted as format 1.
  for (int f = 1; f <= 5; ++f) {
    if (!F(f).invalid) return f;
  }
  return -1;
}

uint32_t CFormatPacker::CurrentWord() const {
  const int f = ChosenFormat();
  // Every format dropped only after a conflict was raised; the parser's recovery resets
  // the record then, but an emission without it must still give a harmless word.
  return f < 0 ? kEmptyMicroinstruction : F(f).word;
}

void CFormatPacker::Emit(int32_t sourceLine) {
  const int f = ChosenFormat();
  CMicroInstruction micro;
  micro.word = CurrentWord();
  if (f == 3 || f == 4) micro.labelName = F(f).label;
  uint32_t bank = 0;
  uint32_t address = 0;
  const EMessage result = PlaceMicrocode(allocator_, entries_, bank, address);
  micro.bank = static_cast<int32_t>(bank);
  micro.address = static_cast<int32_t>(address);
  micro.sourceLine = sourceLine;
  micro.lineRecord = programList_.GetTailPosition();
  programList_.AddMicro(micro);
  Reset();
  // The word is recorded all the same, so the listing shows where it went.
  if (result != CRomPlacer::kPlaced) Raise(result, false);
}
