#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "diagnostics/messages.h"
#include "microcode/formats.h"

class CEntryTable;
class CProgramList;
class CRomPlacer;

// The microinstruction under construction. Which of the five word formats a statement
// takes is not written in the source: it follows from the combination of subinstructions.
// So all five candidate words are built at once; every field is offered to each format
// that has a place for it, a format without room drops out, and at the full stop the
// first format still standing is emitted. A field no format can take raises a recoverable
// diagnostic naming the conflict (kErrIllegalCombination unless a rule names another).
class CFormatPacker {
 public:
  // Emitted words go to the last line of the program list, at the place the allocator
  // gives; a word on an entry's word takes that entry from the entry table.
  CFormatPacker(CProgramList& programList, CRomPlacer& allocator,
                CEntryTable& entries);

  void SetAU(uint32_t destination, uint32_t op, uint32_t aSource, uint32_t bComplement,
             uint32_t bSource, uint32_t carry);
  void SetAUImmediate(uint32_t destination, uint32_t op, uint32_t aSource, uint32_t data);
  void SetReadMer(uint32_t aSource);
  // A field with no rule of its own beyond its place: a word of kControlWords
  // (microcode/formats.h), the end group (DEC_RETURN, REPEAT, END as 0, 1, 2) or a flag
  // control (FlagControl). Writes value into the kind's field of each format that has one.
  // The TDL and MRL negations, which share the TBS field in the branch format, are placed
  // by their own rule.
  void SetControl(EFieldKind kind, uint32_t value);
  void SetPinAction(uint32_t value);
  void SetPAC(uint32_t value);
  void SetTBS(uint32_t value);
  void SetConfig();
  void SetRAM(uint32_t direction, uint32_t mode, uint32_t address);
  void SetFlowLabel(uint32_t kind, const std::string& label, uint32_t flush);
  void SetFlowAddress(uint32_t kind, uint32_t address, uint32_t flush);
  // The branch condition of IF PIN = n. It has no code of its own in the condition
  // field: the packer writes the pin condition there and the pin selection in the TBS
  // field, so a pin branch and a time base exclude each other.
  static constexpr uint32_t kPinBranch = 16;

  void SetBranchLabel(uint32_t condition, uint32_t value, const std::string& label,
                      uint32_t flush);
  void SetBranchAddress(uint32_t condition, uint32_t value, uint32_t address,
                        uint32_t flush);

  void Reset();
  // Places the chosen word in ROM, attaches the placed-word record to the program list's
  // last line, resets, and raises a non-zero place result as a recoverable diagnostic.
  void Emit(int32_t sourceLine);

  bool IsEmpty() const { return empty_; }
  // The word that Emit would choose now (for tests and diagnostics).
  uint32_t CurrentWord() const;

 private:
  // The places of the formats' fields; a place can be taken once per statement. A kind
  // of field takes its own bit (FieldBit); the places after the kinds' bits record what
  // the rules of AU, READ_MER and the negations need to know.
  enum Place : uint32_t {
    kRam = FieldBit(EFieldKind::kRam),
    kAuOp = FieldBit(EFieldKind::kAU),  // the AU assignment has been placed
    kNegTdlPlace = FieldBit(EFieldKind::kNegTdl),
    kNegMrlPlace = FieldBit(EFieldKind::kNegMrl),
    kPacPlace = FieldBit(EFieldKind::kPac),
    kPinPlace = FieldBit(EFieldKind::kPin),
    kBranch = FieldBit(EFieldKind::kBranch),
    kConfigPlace = FieldBit(EFieldKind::kConfig),
    kFlow = FieldBit(EFieldKind::kFlow),
    kABus = 1u << kFieldKindCount,  // a source other than zero occupies the A-source field
    kMrlTdlInFormat2 = kABus << 1,  // format 2 took NEG_MRL or NEG_TDL
    kTbsInUse = kABus << 2,
  };

  struct Candidate {
    bool invalid = false;
    uint32_t word = 0;
    uint32_t used = 0;  // Place bits
    std::string label;  // pending branch target (formats 3 and 4)

    bool Has(uint32_t places) const { return (used & places) != 0; }
  };

  // The formats a kind of field is offered to; the negations alone differ for VEP1 and
  // ask FieldFormats with the type.
  static constexpr uint32_t Formats(EFieldKind kind) { return FieldFormats(kind, false); }

  // Offers one field to the formats: every format outside `places` drops out; for each
  // one inside, take(format number, candidate) either writes the field and returns true
  // or refuses, and a refusing format drops out too. Returns whether any format took it.
  template <class Take>
  bool Offer(uint32_t places, Take take);
  // Offers a field that needs nothing but its own free place.
  bool OfferSimple(uint32_t places, uint32_t place, const std::array<CWordField, 5>& fields,
                   uint32_t value);
  // Raises the conflict as a recoverable diagnostic.
  [[noreturn]] static void Conflict(EMessage message);
  Candidate& F(int format) { return formats_[static_cast<size_t>(format - 1)]; }
  const Candidate& F(int format) const { return formats_[static_cast<size_t>(format - 1)]; }
  bool Vep1() const;
  void SetBranch(uint32_t condition, uint32_t value, const std::string& label,
                 uint32_t flush, const uint32_t* address);
  void SetFlow(uint32_t kind, const std::string& label, uint32_t flush,
               const uint32_t* address);
  void SetNegation(bool tdl);
  // The index of the format Emit would choose, or -1 when every one has dropped.
  int ChosenFormat() const;

  CProgramList& programList_;
  CRomPlacer& allocator_;
  CEntryTable& entries_;
  bool empty_ = true;
  std::array<Candidate, 5> formats_;
};
