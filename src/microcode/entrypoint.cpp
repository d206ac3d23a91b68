/*
 * Turns entry declarations into the table of start half words that lies in the entry region of the
 * ROM. The setters collect one entry, and CloseEntry then copies it to each slot and bank it
 * covers, claiming the half words in the ROM placer so that entries and microcode cannot silently
 * share one. PlaceMicrocode reports back the entries that microcode has run into. BuildEntryTable
 * comes last, when the labels have addresses: it fills in the start addresses and emits eight
 * words for each function in use.
 */
#include "microcode/entrypoint.h"

#include <array>

#include "diagnostics/errorinfo.h"
#include "diagnostics/kavrellexception.h"
#include "source/sourcereport.h"
#include "microcode/formats.h"
#include "microcode/romplacer.h"
#include "source/source.h"
#include "source/sourcecontext.h"
#include "program/programlist.h"
#include "program/rom.h"
#include "symbols/symboltable.h"

namespace {

// The third value of a condition field beside 0 and 1. Being 2, it lets a loop from 0 up to it
// visit all three.
constexpr uint32_t kDontCare = 2;

// Half-word fields.
constexpr uint32_t kPreloadBits = entryhalf::kParameter.Mask() | entryhalf::kRegister.Mask();
constexpr uint32_t kMatchBit = entryhalf::kMatch.Mask();
constexpr uint32_t kBankBits = entryhalf::kBank.Mask();
constexpr uint32_t kAddressBits = entryhalf::kAddress.Mask();

// Packs one field into each hex digit, HSR1 highest: 0, 1, x, x, 0, x gives 0x012202. SetCondition
// reads the digits back in the same order.
uint32_t ConditionKey(uint32_t hsr1, uint32_t hsr0, uint32_t lsr, uint32_t mtsr, uint32_t pin,
                      uint32_t flag0) {
  return hsr1 << 20 | hsr0 << 16 | lsr << 12 | mtsr << 8 | pin << 4 | flag0;
}

// Clears the old bank before setting the new one, since ORing alone could never turn a 1 bit back
// to 0.
uint16_t WithBank(uint16_t halfWord, uint32_t bank) {
  return static_cast<uint16_t>((halfWord & ~kBankBits) |
                               ((bank << entryhalf::kBank.shift) & kBankBits));
}

}  // namespace

// The condition map depends on no program, so it is built once here and Clear() leaves it alone.
CEntryTable::CEntryTable(CRomPlacer& allocator) : allocator_(allocator) {
  BuildConditionMap();
}

// The co-processor decodes a thread's start from the host service request bits first:
// with a request pending, slots 0 to 3 serve it (requests 01 split further on the pin);
// with none, the link and match/transition requests pick a group of four slots and the
// pin and flag 0 pick the slot within the group. A don't-care takes every value it covers.
void CEntryTable::BuildConditionMap() {
  constexpr uint32_t x = kDontCare;
  // Bit n of a mask stands for slot n. A mask for a don't-care is the union of the rows it covers:
  // 1x is 0x0004 | 0x0008 = 0x000C, and x1 is 0x0003 | 0x0008 = 0x000B.
  conditionMap_[ConditionKey(0, 1, x, x, 0, x)] = 0x0001;
  conditionMap_[ConditionKey(0, 1, x, x, 1, x)] = 0x0002;
  conditionMap_[ConditionKey(0, 1, x, x, x, x)] = 0x0003;
  conditionMap_[ConditionKey(1, 0, x, x, x, x)] = 0x0004;
  conditionMap_[ConditionKey(1, 1, x, x, x, x)] = 0x0008;
  conditionMap_[ConditionKey(1, x, x, x, x, x)] = 0x000C;
  conditionMap_[ConditionKey(x, 1, x, x, x, x)] = 0x000B;

  // Each (LSR, M/TSR) pair with the first slots of the groups it selects.
  struct GroupRow {
    uint32_t lsr;
    uint32_t mtsr;
    std::array<uint32_t, 2> firsts;
    size_t count;
  };
  constexpr std::array<GroupRow, 5> groups = {{
      {0, 1, {4, 0}, 1},
      {1, 0, {8, 0}, 1},
      {1, 1, {12, 0}, 1},
      {x, 1, {4, 12}, 2},
      {1, x, {8, 12}, 2},
  }};
  for (const GroupRow& group : groups) {
    for (uint32_t pin = 0; pin <= x; ++pin) {
      for (uint32_t flag = 0; flag <= x; ++flag) {
        // Collects the slots for one pin and flag choice. LSR x, M/TSR 1 with pin 0 and flag 1
        // selects slots 4 + 1 and 12 + 1, mask 0x2020; LSR 1, M/TSR 1 with pin 1 and flag x
        // selects 14 and 15, mask 0xC000.
        uint16_t mask = 0;
        for (size_t g = 0; g < group.count; ++g) {
          for (uint32_t p = 0; p <= 1; ++p) {
            if (pin != x && pin != p) continue;
            for (uint32_t f = 0; f <= 1; ++f) {
              if (flag != x && flag != f) continue;
              mask = static_cast<uint16_t>(mask | 1u << (group.firsts[g] + 2 * p + f));
            }
          }
        }
        conditionMap_[ConditionKey(0, 0, group.lsr, group.mtsr, pin, flag)] = mask;
      }
    }
  }
}

void CEntryTable::Clear() {
  declared_.clear();
  table_.clear();
  tableWarnings_.clear();
  ResetEntry();
  slotMask_ = 0;
  startBank_ = 0;
  functionBase_ = 0;
  conditionText_.clear();
  banksUsed_ = 0;
  functionsUsed_ = 0;
}

// Resets only what belongs to a single entry. The slot mask, condition text, start bank and
// function base stay as they are, so a function number holds for the entries after it until
// SetFunction changes it.
void CEntryTable::ResetEntry() {
  name_.clear();
  startLabel_.clear();
  halfWord_ = kEmptyHalfWord;
  bankSet_ = 0;
  bankGiven_ = false;
  refColumn_ = -1;
  refLine_ = kNoPosition;
}

void CEntryTable::SetCondition(uint32_t key) {
  const auto found = conditionMap_.find(key);
  // Not every combination has a row: with no host request, for example, LSR and M/TSR both 0
  // select nothing and end here.
  if (found == conditionMap_.end()) Raise(kErrEntryConditionExpansion, false);
  slotMask_ = found->second;
  conditionText_.clear();
  // Spells the key from its top digit down, so 0x012202 becomes "01XX0X". CloseEntry uses this
  // text as the name of an entry that was given none.
  for (int shift = 20; shift >= 0; shift -= 4) {
    const uint32_t digit = key >> shift & 0xF;
    conditionText_ += digit == 0 ? '0' : digit == 1 ? '1' : 'X';
  }
}

// Bit n selects bank n. An empty set is allowed; CloseEntry then takes bank 0.
void CEntryTable::SetBanks(uint32_t bankSet) { bankSet_ = bankSet & 0xF; }

// A negative bank means none was given, and the placer's current bank is assumed. An empty label
// is the '*' form, whose address is that bank's counter at this moment; a label's address has to
// wait for ResolveStart.
void CEntryTable::SetStart(int32_t bank, const std::string& label, int32_t column,
                           CListPosition line) {
  const bool given = bank >= 0;
  startBank_ = given ? static_cast<uint32_t>(bank) & 3 : allocator_.CurrentBank();
  if (label.empty()) {
    halfWord_ = static_cast<uint16_t>(
        halfWord_ | (allocator_.Counter(startBank_) & entryhalf::kStart.Mask()));
  }
  // The bank field only exists on the banked types. The '*' form must write it as well:
  // ORing the counter into FE00 would leave 11 there and start the thread in bank 3.
  if (!allocator_.IsVep1() && (given || label.empty())) {
    halfWord_ = WithBank(halfWord_, startBank_);
  }
  bankGiven_ = given;
  startLabel_ = label;
  refColumn_ = column;
  refLine_ = line;
}

void CEntryTable::SetName(const std::string& name) { name_ = name; }

void CEntryTable::SetMatch(int flag) {
  halfWord_ = static_cast<uint16_t>(flag == 0 ? halfWord_ & ~kMatchBit : halfWord_ | kMatchBit);
}

void CEntryTable::SetFunction(uint32_t function) {
  if (function > 15) Raise(kErrFunctionNumberRange, false);
  // Each function owns eight words, that is sixteen half-word slots, so function 2 starts 16 words
  // into the entry region.
  functionBase_ = function * 8;
  functionsUsed_ = static_cast<uint16_t>(functionsUsed_ | 1u << function);
}

// Keeps the bank bits: a START_ADDRESS with a bank may come before the RAM field.
void CEntryTable::SetPreload(uint32_t parameter, uint32_t reg) {
  halfWord_ = static_cast<uint16_t>(
      (halfWord_ & ~kPreloadBits) |
      ((parameter << entryhalf::kParameter.shift) & entryhalf::kParameter.Mask()) |
      ((reg << entryhalf::kRegister.shift) & entryhalf::kRegister.Mask()));
}

// After an error the half-collected entry is dropped without claiming any ROM. Otherwise one
// record is stored for each free half word, all with the same contents.
void CEntryTable::CloseEntry(bool afterError) {
  if (afterError) {
    ResetEntry();
    slotMask_ = 0;
    startBank_ = 0;
    return;
  }
  if (name_.empty()) name_ = conditionText_;
  const uint32_t banks = bankSet_ != 0 ? bankSet_ : 1;
  EMessage noted = kMsgNone;
  bool first = true;
  for (uint32_t bank = 0; bank <= allocator_.HighestBank() && bank < 4; ++bank) {
    if ((banks >> bank & 1) == 0) continue;
    for (uint32_t slot = 0; slot < 16; ++slot) {
      if ((slotMask_ >> slot & 1) == 0) continue;
      // Two slots share a word, the even one in half 0. Slot 13 of function 2 lies at offset 16 +
      // 6 in the bank's entry region, half 1.
      const uint32_t rom = bank * kBankWords + kEntryRegion + functionBase_ + slot / 2;
      const int half = static_cast<int>(slot % 2);
      // A taken half word is skipped, not fatal: the other slots are still placed, and the last
      // conflict found is raised at the end.
      if (allocator_.EntryBit(rom, half)) {
        noted = kErrEntryAlreadyUsed;
        continue;
      }
      if (allocator_.WordBit(rom, half)) {
        noted = kErrEntryOccupiedByMicrocode;
        continue;
      }
      CEntryPoint entry;
      entry.bank = static_cast<int32_t>(bank);
      entry.address = static_cast<int32_t>(rom);
      entry.word = halfWord_;
      (half == 0 ? entry.evenName : entry.oddName) = name_;
      entry.half = half;
      entry.startLabel = startLabel_;
      entry.startBank = static_cast<int32_t>(startBank_);
      entry.bankGiven = bankGiven_;
      // Only the first record stored keeps the source position. ResolveStart reports nothing
      // without one, so a bad label gives one message, not one for each slot.
      if (first) {
        entry.refColumn = refColumn_;
        entry.refLine = refLine_;
        first = false;
      }
      allocator_.MarkEntry(rom, half);
      declared_.push_back(std::move(entry));
    }
  }
  // The reset must come before the raise, or the next entry would inherit this one's name, label
  // and bits.
  ResetEntry();
  banksUsed_ |= banks;
  if (noted != kMsgNone) Raise(noted, false);
}

// Marks the entries in both halves of the word, as microcode takes up the whole word.
// BuildEntryTable then passes over them.
void CEntryTable::MarkOverlapped(uint32_t romAddress) {
  for (CEntryPoint& entry : declared_) {
    if (static_cast<uint32_t>(entry.address) == (romAddress & 0x7FF)) entry.overlapped = true;
  }
}

// With a bank given, only that bank is searched. Otherwise the banks are tried from 0 up and the
// first that has the label wins, with a warning if it is not the bank that was current at the
// declaration.
bool CEntryTable::ResolveStart(CSourceContext& context, const CSymbolTable& symbols,
                               CEntryPoint& entry, int report, int& errors) {
  uint32_t foundBank = 0;
  uint16_t found = CSymbolTable::kUndefined;
  if (entry.bankGiven) {
    foundBank = static_cast<uint32_t>(entry.startBank) & 3;
    found = symbols.GetLabelAddress(entry.startLabel, static_cast<uint16_t>(foundBank));
  } else {
    for (uint32_t bank = 0; bank <= allocator_.HighestBank() && bank < 4; ++bank) {
      found = symbols.GetLabelAddress(entry.startLabel, static_cast<uint16_t>(bank));
      if (found != CSymbolTable::kUndefined) {
        foundBank = bank;
        break;
      }
    }
  }

  const bool resolved = found != CSymbolTable::kUndefined;
  if (entry.refLine != kNoPosition && entry.refLine < context.programList.GetCount()) {
    const CDiagnosticPlace place = PlaceOfRecord(context, entry.refLine, entry.refColumn);
    if (!resolved && report != 0) {
      ++errors;
      ReportDiagnostic(context, entry.bankGiven ? kErrLabelNotInBank : kErrLabelNotFound, "",
                       place);
    } else if (resolved && report != 0 && foundBank != static_cast<uint32_t>(entry.startBank)) {
      ReportDiagnostic(context, kWarnLabelInDefaultBank, "", place);
    }
  }

  if (!resolved) {
    // The caller also clears the name when this returns false, so the half word appears in the
    // table as undefined.
    entry.word = 0;
    return false;
  }
  // SetStart wrote no address for a label, and no bank unless one was given, so both go in here.
  // The VEP1 types have no bank field, and their bits there are left as they are.
  uint16_t halfWord = static_cast<uint16_t>(entry.word);
  if (!allocator_.IsVep1()) halfWord = WithBank(halfWord, foundBank);
  entry.word = halfWord | (found & kAddressBits);
  return true;
}

// Returns the number of unresolved labels reported, which stays 0 when report is 0. With an empty
// program list the previous table is kept.
int CEntryTable::BuildEntryTable(CSourceContext& context, const CSymbolTable& symbols,
                                 int report) {
  if (context.programList.IsEmpty()) return 0;
  table_.clear();
  tableWarnings_.clear();

  // Declared entries by ROM address, so that each word of the table is built from its
  // own entries without scanning all of them.
  std::vector<std::vector<size_t>> byAddress(4 * kBankWords);
  for (size_t i = 0; i < declared_.size(); ++i) {
    byAddress[static_cast<size_t>(declared_[i].address) & 0x7FF].push_back(i);
  }

  int errors = 0;
  bool anyEntries = false;
  for (uint32_t bank = 0; bank < 4; ++bank) {
    if ((banksUsed_ >> bank & 1) == 0) continue;
    bool bankHasEntries = false;
    // Functions are recorded for all banks together, so a function used in one bank also gets its
    // eight words, left at 0, in every other bank in use.
    for (uint32_t function = 0; function < 16; ++function) {
      if ((functionsUsed_ >> function & 1) == 0) continue;
      int counted = 0;
      for (uint32_t k = 0; k < 8; ++k) {
        const uint32_t rom = bank * kBankWords + kEntryRegion + function * 8 + k;
        CEntryPoint record;
        record.bank = static_cast<int32_t>(bank);
        record.address = static_cast<int32_t>(rom);
        record.word = 0;
        for (const size_t index : byAddress[rom]) {
          CEntryPoint& entry = declared_[index];
          if (entry.overlapped) continue;
          // Counts an entry even if its label turns out to be unresolved, but not one overlapped
          // by microcode.
          ++counted;
          std::string& name = entry.half == 0 ? record.evenName : record.oddName;
          name = entry.half == 0 ? entry.evenName : entry.oddName;
          if (!entry.startLabel.empty() && !ResolveStart(context, symbols, entry, report, errors)) {
            name.clear();
          }
          record.word |= entryhalf::AsHalf(entry.word, static_cast<uint32_t>(entry.half));
        }
        if (!record.evenName.empty() || !record.oddName.empty()) bankHasEntries = true;
        table_.push_back(std::move(record));
      }
      // A function has 16 half words: 0 means it is not used in this bank and 16 that it is
      // complete, so only a count between them earns the warning.
      if (counted >= 1 && counted <= 15 && bankHasEntries && report != 0) {
        ReportDiagnostic(context, kWarnUndefinedEntries, "",
                         CDiagnosticPlace{context.mainPath});
        tableWarnings_.push_back(kWarnUndefinedEntries);
      }
    }
    if (bankHasEntries) anyEntries = true;
  }
  if (!anyEntries && report != 0) {
    ReportDiagnostic(context, kWarnNoEntries, "", CDiagnosticPlace{context.mainPath});
    tableWarnings_.push_back(kWarnNoEntries);
  }
  return errors;
}

// Place runs first, because only its result tells whether the word hit an entry. The result is
// handed on unchanged, so the caller still has to deal with the overlap.
EMessage PlaceMicrocode(CRomPlacer& allocator, CEntryTable& entries, uint32_t& bank,
                        uint32_t& address) {
  const EMessage result = allocator.Place(bank, address);
  if (result == kErrMicrocodeOverlapsEntry) entries.MarkOverlapped(RomAddress(bank, address));
  return result;
}
