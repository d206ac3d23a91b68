#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "diagnostics/messages.h"
#include "microcode/formats.h"
#include "program/microinstruction.h"
#include "program/elements.h"

class CSourceContext;
class CSymbolTable;
class CRomPlacer;

// An entry record. For a declared entry (one per slot) `word` is the 16-bit entry
// half-word; in the final entry table `word` is the 32-bit entry word, the even slot in
// the high half and the odd slot in the low half. `address` is the 11-bit ROM address,
// bank bits included.
class CEntryPoint : public CMicroInstruction {
 public:
  std::string evenName;
  std::string oddName;
  std::string startLabel;  // empty for '*'
  int32_t startBank = 0;
  int32_t refColumn = -1;
  CListPosition refLine = kNoPosition;  // only on the first record of a declaration
  bool bankGiven = false;
  bool overlapped = false;  // microcode was placed on its word later
  // Which half of the entry word a declared entry fills: 0 the even slot (bits 31..16),
  // 1 the odd slot (bits 15..0).
  int32_t half = 0;
};

using CEntryPointList = std::vector<CEntryPoint>;

// The entry-condition map: condition key (six hexadecimal digits HSR1 HSR0 LSR M/TSR PIN
// FLAG0, each 0, 1 or 2 for don't care) to the 16-bit mask of the slots it covers.
using CMapDWordToWord = std::unordered_map<uint32_t, uint16_t>;

// The co-processor's entry table: the entry under construction, the declared entries and,
// after the pass, the final table of 32-bit entry words. It places its entries in the ROM
// allocator's occupancy maps, which the microcode shares; the allocator knows nothing of it.
// Whoever starts the ROM afresh (Initialize, SetROMSize) clears it too.
class CEntryTable {
 public:
  explicit CEntryTable(CRomPlacer& allocator);

  // Empties the declared entries, the final table and the entry under construction;
  // called whenever the allocator is initialised.
  void Clear();

  // The entry under construction, filled by %ENTRY in field order.
  void SetCondition(uint32_t key);  // 84 when the key is not in the map
  void SetBanks(uint32_t bankSet);  // low four bits
  // bank < 0: none given. label empty: '*' (the current location).
  void SetStart(int32_t bank, const std::string& label, int32_t column, CListPosition line);
  void SetName(const std::string& name);
  void SetMatch(int flag);
  void SetFunction(uint32_t function);  // kErrFunctionNumberRange above 15
  void SetPreload(uint32_t parameter, uint32_t reg);
  // Expands the entry into its slots (afterError: discards it). Raises
  // kErrEntryOccupiedByMicrocode or kErrEntryAlreadyUsed after all slots were tried.
  void CloseEntry(bool afterError);

  // After the pass: resolves start labels and builds the final table. Returns the number
  // of label errors (kErrLabelNotFound, kErrLabelNotInBank), which are reported only when
  // report is set.
  int BuildEntryTable(CSourceContext& context, const CSymbolTable& symbols, int report);

  // Microcode was placed on ROM address romAddress: its declared entries are left out.
  void MarkOverlapped(uint32_t romAddress);

  const CEntryPointList& DeclaredEntries() const { return declared_; }
  const CEntryPointList& FinalTable() const { return table_; }
  const CMapDWordToWord& ConditionMap() const { return conditionMap_; }
  // The warnings BuildEntryTable reported about the table as a whole (undefined entries,
  // no entries), in the order it reported them; they belong to no source line.
  const std::vector<EMessage>& TableWarnings() const { return tableWarnings_; }

 private:
  CRomPlacer& allocator_;
  CMapDWordToWord conditionMap_;
  CEntryPointList declared_;
  CEntryPointList table_;
  std::vector<EMessage> tableWarnings_;

  static constexpr uint16_t kEmptyHalfWord = entryhalf::kEmpty;

  // The entry under construction.
  uint32_t functionBase_ = 0;  // function number times 8
  uint16_t halfWord_ = kEmptyHalfWord;
  std::string name_;
  std::string conditionText_;  // six characters '0', '1' or 'X'
  std::string startLabel_;     // empty for '*'
  uint32_t startBank_ = 0;
  bool bankGiven_ = false;
  int32_t refColumn_ = -1;
  CListPosition refLine_ = kNoPosition;
  uint32_t bankSet_ = 0;    // bit b: bank b
  uint16_t slotMask_ = 0;   // bit s: slot s
  // Across declarations: the banks that received entries and the functions declared.
  uint32_t banksUsed_ = 0;
  uint16_t functionsUsed_ = 0;

  void BuildConditionMap();
  void ResetEntry();
  // Resolves the start label of a declared entry into its half-word. Returns false (and
  // zeroes the half-word) when the label is not found; reports when asked to.
  bool ResolveStart(CSourceContext& context, const CSymbolTable& symbols, CEntryPoint& entry,
                    int report, int& errors);
};

// Places the next microcode word in the ROM and, when it lands on a declared entry's word,
// marks that entry overlapped: microcode placed on an entry word takes it from the table.
EMessage PlaceMicrocode(CRomPlacer& allocator, CEntryTable& entries, uint32_t& bank,
                        uint32_t& address);
