#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "program/chunkedvector.h"
#include "program/elements.h"
#include "program/rom.h"
#include "platform/memory.h"
#include "source/lookups.h"
#include "symbols/labelinfo.h"
#include "symbols/labelref.h"
#include "symbols/macroinfo.h"

class CSourceContext;

// Every label and macro of one run under a text key. A label's key is its bank digit
// followed by its name (LOOP in bank 1 is "1LOOP"); a macro's key is its name, which starts
// with a letter, so the two never collide. Address 4096 means "not defined yet".
//
// The symbols are records in insertion order, their keys and bodies in an arena whose
// blocks never move; an open-addressing index of record numbers finds a key with one probe
// sequence, and a definition is one lookup. Nothing is ever removed but by Clear, so the
// names and bodies in a snapshot stay valid until then.
class CSymbolTable final : public CMacroLookup {
 public:
  static constexpr uint16_t kUndefined = 4096;

  explicit CSymbolTable(CSourceContext& context);
  ~CSymbolTable();
  CSymbolTable(const CSymbolTable&) = delete;
  CSymbolTable& operator=(const CSymbolTable&) = delete;

  // A label key, built without allocating: bank digits and the name, with its hash.
  class LabelKey {
   public:
    LabelKey(std::string_view name, uint16_t bank);
    std::string_view View() const { return {data_.get() ? data_.get() : small_, size_}; }
    uint32_t Hash() const { return hash_; }

   private:
    char small_[48];
    std::unique_ptr<char[]> data_;
    size_t size_ = 0;
    uint32_t hash_ = 0;
  };

  // Defines the label at (bank, address within bank) and patches its forward references;
  // 16 when it is defined already.
  void DefineLabel(const std::string& name, uint16_t bank, uint16_t address);
  void DefineLabel(const LabelKey& key, uint16_t bank, uint16_t address);
  // Asks for the place in the index where the key's lookup starts, without waiting for it:
  // a caller with other work to do before it defines the label hides the wait for memory
  // (at a million labels the index is far larger than the cache) behind that work.
  void PrefetchKey(const LabelKey& key) const;
  void AddReference(const std::string& name, uint16_t bank, CListPosition record,
                    int32_t column);
  // Address within the bank, or 4096.
  uint16_t GetLabelAddress(const std::string& name, uint16_t bank) const;
  // With flag 1: reports every reference to a still undefined label as 47 and returns
  // their number; otherwise does nothing and returns 0.
  int ReportUndefinedLabels(int flag);

  bool Contains(std::string_view key) const;
  void AddMacro(const std::string& name, std::string_view body);  // kErrMacroAlreadyDefined
  // The body stays valid until the table is cleared; kErrMacroNotFound when there is none.
  std::string_view GetMacroBody(std::string_view name) const override;

  // Snapshots in the table's enumeration order (see symboltable.cpp), built once for all
  // the generators and rebuilt only after the table changed. Their names and bodies point
  // into the table.
  const CLabelInfoList& GetLabelInfoList() const;
  const CMacroInfoList& GetMacroInfoList() const;

  // The defined labels for a writer that puts each in its place in the enumeration order
  // itself. That order is kOrderParts runs, one after the other, of DefinedLabelParts()[p]
  // labels each; visit(p, label) is called for every defined label, within each part in
  // the order, the parts taken turn about as they come. The walk reads the records and
  // their keys in their own order (backwards), where a walk in the enumeration order
  // strews its reads over the table: at a million labels each is a wait for memory.
  static constexpr uint32_t kOrderParts = 17;
  using COrderParts = std::array<uint32_t, kOrderParts>;
  const COrderParts& DefinedLabelParts() const { return defined_; }
  size_t DefinedLabelCount() const;
  template <typename Visit>
  void ForEachDefinedLabel(const Visit& visit) const {
    COrderParts left = defined_;
    for (size_t i = symbols_.size(); i-- > 0;) {
      const Symbol& symbol = symbols_[i];
      if (symbol.macro || !symbol.IsDefined()) continue;
      const uint32_t part = symbol.hash % kOrderParts;
      // The counts are kept as symbols come and are defined; one more than counted would
      // mean the table is corrupt.
      if (left[part] == 0) RaiseCorrupt();
      --left[part];
      visit(part, InfoOf(symbol));
    }
  }
  // Record numbers run from 0 to RecordCount() - 1, in insertion order; those of macros
  // and undefined labels are among them.
  uint32_t RecordCount() const { return static_cast<uint32_t>(symbols_.size()); }
  bool IsDefinedLabel(uint32_t number) const {
    const Symbol& symbol = symbols_[number];
    return !symbol.macro && symbol.IsDefined();
  }
  // The key of any record; the snapshot entry of a defined label's.
  std::string_view KeyAt(uint32_t number) const { return symbols_[number].Key(); }
  CLabelInfo LabelAt(uint32_t number) const { return InfoOf(symbols_[number]); }
  // A walk over records out of their order (numbers, any array of record numbers, at
  // place `at`), the labels by name, asks for them ahead: the record of a number some way on, and the key of a
  // nearer one whose record was asked for before. At a million labels each is otherwise a
  // wait for memory.
  template <typename Numbers>
  void PrefetchAhead(const Numbers& numbers, size_t at) const {
    constexpr size_t kRecordsAhead = 16;
    constexpr size_t kKeysAhead = 8;
    if (at + kRecordsAhead < numbers.size()) {
      Prefetch(&symbols_[static_cast<uint32_t>(numbers[at + kRecordsAhead])]);
    }
    if (at + kKeysAhead < numbers.size()) {
      Prefetch(symbols_[static_cast<uint32_t>(numbers[at + kKeysAhead])].key);
    }
  }

  void Clear();

 private:
  // 24 bytes: a million labels are 24 MB of records.
  struct Symbol {
    // In the arena; a macro's body follows its key there, after its length (4 bytes).
    const char* key = nullptr;
    uint32_t keyLength = 0;
    // Fixes the symbol's bucket in the enumeration order.
    uint32_t hash = 0;
    // References of a label, the newest first: a list through refs_.
    uint32_t refs = kNoRef;
    uint16_t address = kUndefined;  // ROM address bank * 512 + address within bank
    bool macro = false;

    std::string_view Key() const { return {key, keyLength}; }
    std::string_view Body() const {
      uint32_t length = 0;
      std::memcpy(&length, key + keyLength, sizeof length);
      return {key + keyLength + sizeof length, length};
    }
    bool IsDefined() const { return address != kUndefined; }
  };
  struct Reference {
    CLabelRef ref;
    uint32_t next = kNoRef;
  };
  static constexpr uint32_t kNoRef = UINT32_MAX;
  static constexpr uint32_t kNoSymbol = UINT32_MAX;
  // The enumeration order's buckets (see symboltable.cpp).
  static constexpr uint32_t kBuckets = kOrderParts;
  [[noreturn]] static void RaiseCorrupt();
  // The hash of a key; of a key that continues one whose hash is h, with h.
  static uint32_t KeyHash(std::string_view key, uint32_t h = 0);
  size_t Slot(uint32_t hash) const;
  // The record number of the key, or kNoSymbol.
  uint32_t Find(std::string_view key) const;
  // The record of the key, created (as an undefined label) when it is new; `added` tells.
  uint32_t FindOrAdd(std::string_view key, std::string_view body, bool macro, bool& added) {
    return FindOrAdd(key, KeyHash(key), body, macro, added);
  }
  uint32_t FindOrAdd(std::string_view key, uint32_t hash, std::string_view body, bool macro,
                     bool& added);
  uint32_t FindLabel(std::string_view key) const;
  void Grow();
  size_t GrownIndexSize() const;
  const char* Store(std::string_view key, std::string_view body, bool macro);
  void SetAddress(Symbol& label, uint16_t bank, uint16_t address);
  int ReportUnresolved(const Symbol& label);
  // The name as the branch words carry it: the key without its bank digit.
  static std::string_view PlainName(const Symbol& label);
  // Fills out with make(symbol, record number) for each symbol keep accepts, in the
  // enumeration order (buckets ascending, newest first within a bucket); counts holds how
  // many symbols of each bucket keep accepts.
  template <typename Out, typename Keep, typename Make>
  void InOrder(Out& out, const std::array<uint32_t, kBuckets>& counts,
               const Keep& keep, const Make& make) const;
  void Changed() { ++version_; }
  static CLabelInfo InfoOf(const Symbol& label) {
    return CLabelInfo{label.Key(), static_cast<int32_t>(BankOfRom(label.address)),
                      static_cast<int32_t>(AddressInBank(label.address))};
  }

  CSourceContext& context_;
  CChunkedVector<Symbol> symbols_;
  CChunkedVector<Reference> refs_;
  // Open addressing with linear probing; 0 = a free slot. The index has 2^indexBits_
  // slots and is at most 5/8 full, so record number + 1 fits in the low indexBits_ bits
  // of a slot; the bits above them carry that many low bits of the key hash, so a probe
  // passes over most other keys without reading their records (at a million symbols each
  // such read is a cache miss).
  uint32_t NumberMask() const {
    return indexBits_ >= 32 ? UINT32_MAX : (uint32_t{1} << indexBits_) - 1;
  }
  uint32_t Tag(uint32_t hash) const {
    return indexBits_ >= 32 ? 0 : hash & (UINT32_MAX >> indexBits_);
  }
  uint32_t Entry(uint32_t hash, uint32_t number) const {
    return indexBits_ >= 32 ? number + 1 : (Tag(hash) << indexBits_) | (number + 1);
  }
  uint32_t EntryTag(uint32_t entry) const { return indexBits_ >= 32 ? 0 : entry >> indexBits_; }
  uint32_t EntryNumber(uint32_t entry) const { return (entry & NumberMask()) - 1; }
  std::vector<uint32_t, CLargeAllocator<uint32_t>> index_;
  unsigned indexBits_ = 0;  // index_.size() == 1 << indexBits_
  // The arena: blocks of keys and bodies that never move. Keys and small bodies fill the
  // current block, of blockSize_ bytes, of which blockUsed_ are taken; it is the last of
  // blocks_ or of largeBlocks_, arenaBlocks_ of them having been begun so far.
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::vector<CLargeBlock> largeBlocks_;
  char* current_ = nullptr;
  size_t arenaBlocks_ = 0;
  size_t blockUsed_ = 0;
  size_t blockSize_ = 0;

  // Per bucket of the enumeration order: how many labels, how many of them defined, how
  // many macros. A snapshot is then one backward walk, and an empty one is none.
  std::array<uint32_t, kBuckets> labels_{};
  std::array<uint32_t, kBuckets> defined_{};
  std::array<uint32_t, kBuckets> macros_{};
  uint64_t version_ = 1;
  mutable CLabelInfoList labelInfo_;
  mutable uint64_t labelInfoVersion_ = 0;
  mutable CMacroInfoList macroInfo_;
  mutable uint64_t macroInfoVersion_ = 0;
};
