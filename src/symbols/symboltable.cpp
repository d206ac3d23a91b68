#include "symbols/symboltable.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "diagnostics/errorinfo.h"
#include "diagnostics/kavrellexception.h"
#include "program/programlist.h"
#include "program/rom.h"
#include "source/source.h"
#include "source/sourcecontext.h"
#include "source/sourcereport.h"

// The enumeration order is that of a chained hash table of 17 buckets which inserts at the
// head of a chain: buckets in ascending order, and inside a bucket the newest key first.
// The symbol table file shows this order, so it is reproduced exactly; the index that
// serves the lookups is an ordinary hash index, and the order is derived when a snapshot is
// taken, from each key's bucket and its place in the insertion sequence.
namespace {
constexpr size_t kBlockSize = 64 * 1024;
// The first blocks of keys and bodies come from the heap; a table that needs more than
// these gets the rest in large blocks (see platform/memory.h).
constexpr size_t kHeapBlocks = 16;
constexpr size_t kLargeArenaBlock = size_t{4} << 20;
constexpr size_t kFirstIndexSize = 64;
// Symbols from which the index grows to the size the source foretells, and the largest
// index it grows to that way.
constexpr size_t kForetoldFrom = 4096;
constexpr size_t kLargestIndex = size_t{1} << 28;
// The index's groups of slots: 16 slots of 4 bytes, one cache line.
constexpr unsigned kGroupBits = 4;
constexpr size_t kGroupMask = (size_t{1} << kGroupBits) - 1;
// The index is at most five eighths full. A probe that passes a full slot mostly stays in
// its line, so a fuller index costs little more a lookup, and at ten million symbols it is
// 64 MiB rather than 128 MiB to touch.
constexpr size_t kLoadEighths = 5;
}  // namespace

CSymbolTable::LabelKey::LabelKey(std::string_view name, uint16_t bank) {
  char digits[8];
  size_t prefix = 1;
  if (bank < 10) {
    digits[0] = static_cast<char>('0' + bank);
  } else {
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, bank);
    prefix = static_cast<size_t>(end - digits);
  }
  size_ = prefix + name.size();
  char* out = small_;
  if (size_ > sizeof small_) {
    data_ = std::make_unique<char[]>(size_);
    out = data_.get();
  }
  for (size_t i = 0; i < prefix; ++i) out[i] = digits[i];
  if (!name.empty()) std::memcpy(out + prefix, name.data(), name.size());
  // From the pieces rather than from the key just written: reading bytes back straight
  // after the copy wrote them waits for the copy.
  hash_ = KeyHash(name, KeyHash({digits, prefix}));
}

CSymbolTable::CSymbolTable(CSourceContext& context) : context_(context) {
  static_assert(sizeof(void*) != 8 || sizeof(Symbol) == 24, "a symbol record is 24 bytes");
}

CSymbolTable::~CSymbolTable() = default;

uint32_t CSymbolTable::KeyHash(std::string_view key, uint32_t h) {
  // Each byte counts as a signed value, so bytes above 7F subtract.
  const auto byte = [&key](size_t i) {
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(key[i])));
  };
  // h * 33 + c four bytes at a time, the same sum modulo 2^32 with one multiplication of
  // h in the chain instead of four.
  constexpr uint32_t k1 = 33;
  constexpr uint32_t k2 = k1 * k1;
  constexpr uint32_t k3 = k2 * k1;
  constexpr uint32_t k4 = k3 * k1;
  size_t i = 0;
  for (; i + 4 <= key.size(); i += 4) {
    h = h * k4 + byte(i) * k3 + byte(i + 1) * k2 + byte(i + 2) * k1 + byte(i + 3);
  }
  for (; i < key.size(); ++i) h = h * k1 + byte(i);
  return h;
}

// The slot is the key hash spread by a multiplication (its top bits): the hash alone puts
// names of letters and digits, whose byte ranges overlap once multiplied by 33, into long
// runs of neighbouring values, which linear probing would have to walk. Only the bits
// above the lowest four are spread, though; those four pick the slot within a group of
// sixteen, one cache line of the index. Names that differ in their last character (LOOP1
// to LOOP9, or a program's generated labels) have hashes that differ there, so a run of
// them is defined in one line of the index rather than in one line each: at a million
// symbols every other line is a cache miss. Within the line they are strewn (the four bits
// times 7, an odd number, is a permutation of the sixteen slots), not side by side: a run
// of ten neighbours would be a cluster that every other key landing in it walks to its
// end, some thirty probes a new label at a million of them.
size_t CSymbolTable::Slot(uint32_t hash) const {
  const auto spread = static_cast<size_t>(
      (uint64_t{hash >> kGroupBits} * 0x9E3779B97F4A7C15u) >> (64 - indexBits_));
  return (spread & ~kGroupMask) | ((hash * 7) & kGroupMask);
}

uint32_t CSymbolTable::Find(std::string_view key) const {
  if (index_.empty()) return kNoSymbol;
  const size_t mask = index_.size() - 1;
  const uint32_t hash = KeyHash(key);
  const uint32_t tag = Tag(hash);
  for (size_t slot = Slot(hash);; slot = (slot + 1) & mask) {
    const uint32_t entry = index_[slot];
    if (entry == 0) return kNoSymbol;
    if (EntryTag(entry) != tag) continue;
    const uint32_t number = EntryNumber(entry);
    const Symbol& symbol = symbols_[number];
    if (symbol.hash == hash && symbol.keyLength == key.size() &&
        std::memcmp(symbol.key, key.data(), key.size()) == 0) {
      return number;
    }
  }
}

size_t CSymbolTable::GrownIndexSize() const {
  size_t size = index_.empty() ? kFirstIndexSize : index_.size() * 2;
  // Past a few thousand symbols the index would be rebuilt a dozen times more on its way
  // to the size of a program of millions, each time a pass over all of it that misses the
  // cache. It grows instead to hold, within its greatest load, the symbols that those
  // read so far foretell for the whole source (at most one for two bytes of it), but at
  // most eightfold at a time: a source whose labels all come first, before a long tail
  // without any, is not given an index for labels it never has.
  if (symbols_.size() < kForetoldFrom) return size;
  const size_t most = std::min(size * 4, kLargestIndex);
  uint64_t total = 0;
  for (const auto& source : context_.sources) total += source->size;
  const uint64_t read = context_.programList.SourceBytes();
  if (read == 0 || total <= read) return size;
  const double foretold = std::min(static_cast<double>(symbols_.size()) *
                                       static_cast<double>(total) / static_cast<double>(read),
                                   static_cast<double>(total) / 2);
  while (size < most && static_cast<double>(size) * kLoadEighths < 8 * foretold) {
    size *= 2;
  }
  return size;
}

void CSymbolTable::Grow() {
  const size_t size = GrownIndexSize();
  decltype(index_) grown(size, 0);
  indexBits_ = 0;
  while ((size_t{1} << indexBits_) < size) ++indexBits_;
  const size_t mask = size - 1;
  // The records are read in order, but each lands at a slot strewn over an index larger
  // than the cache: the slot of a record some way on is asked for ahead.
  constexpr size_t kAhead = 16;
  const size_t count = symbols_.size();
  for (size_t i = 0; i < count; ++i) {
    if (i + kAhead < count) Prefetch(&grown[Slot(symbols_[i + kAhead].hash)]);
    size_t slot = Slot(symbols_[i].hash);
    while (grown[slot] != 0) slot = (slot + 1) & mask;
    grown[slot] = Entry(symbols_[i].hash, static_cast<uint32_t>(i));
  }
  index_.swap(grown);
}

const char* CSymbolTable::Store(std::string_view key, std::string_view body, bool macro) {
  const uint32_t bodyLength = static_cast<uint32_t>(body.size());
  const size_t size = key.size() + (macro ? sizeof bodyLength + body.size() : 0);
  char* at = nullptr;
  if (size > kBlockSize / 4) {
    // A large body gets a block of its own, so a block is never mostly waste; the current
    // block keeps filling.
    blocks_.push_back(std::make_unique<char[]>(size == 0 ? 1 : size));
    at = blocks_.back().get();
  } else {
    if (current_ == nullptr || blockUsed_ + size > blockSize_) {
      if (arenaBlocks_ < kHeapBlocks) {
        blocks_.push_back(std::make_unique<char[]>(kBlockSize));
        current_ = blocks_.back().get();
        blockSize_ = kBlockSize;
      } else {
        largeBlocks_.emplace_back(kLargeArenaBlock);
        current_ = static_cast<char*>(largeBlocks_.back().data());
        blockSize_ = kLargeArenaBlock;
      }
      ++arenaBlocks_;
      blockUsed_ = 0;
    }
    at = current_ + blockUsed_;
    blockUsed_ += size;
  }
  if (!key.empty()) std::memcpy(at, key.data(), key.size());
  if (macro) {
    std::memcpy(at + key.size(), &bodyLength, sizeof bodyLength);
    if (!body.empty()) std::memcpy(at + key.size() + sizeof bodyLength, body.data(), body.size());
  }
  return at;
}

void CSymbolTable::PrefetchKey(const LabelKey& key) const {
  if (!index_.empty()) Prefetch(&index_[Slot(key.Hash())]);
}

uint32_t CSymbolTable::FindOrAdd(std::string_view key, uint32_t hash, std::string_view body,
                                 bool macro, bool& added) {
  // At most five eighths full, so a probe sequence stays short.
  if ((symbols_.size() + 1) * 8 > index_.size() * kLoadEighths) Grow();
  const size_t mask = index_.size() - 1;
  const uint32_t tag = Tag(hash);
  size_t slot = Slot(hash);
  for (;; slot = (slot + 1) & mask) {
    const uint32_t entry = index_[slot];
    if (entry == 0) break;
    if (EntryTag(entry) != tag) continue;
    const uint32_t number = EntryNumber(entry);
    const Symbol& symbol = symbols_[number];
    if (symbol.hash == hash && symbol.keyLength == key.size() &&
        std::memcmp(symbol.key, key.data(), key.size()) == 0) {
      added = false;
      return number;
    }
  }
  Symbol symbol;
  if (!macro && key.size() <= kBlockSize / 4 && current_ != nullptr &&
      blockUsed_ + key.size() <= blockSize_) {
    // A label's key fits the current block: what Store would do, without the call.
    char* const at = current_ + blockUsed_;
    blockUsed_ += key.size();
    if (!key.empty()) std::memcpy(at, key.data(), key.size());
    symbol.key = at;
  } else {
    symbol.key = Store(key, body, macro);
  }
  symbol.keyLength = static_cast<uint32_t>(key.size());
  symbol.hash = hash;
  symbol.macro = macro;
  symbols_.push_back(symbol);
  ++(macro ? macros_ : labels_)[hash % kBuckets];
  const auto number = static_cast<uint32_t>(symbols_.size() - 1);
  index_[slot] = Entry(hash, number);
  added = true;
  Changed();
  return number;
}

uint32_t CSymbolTable::FindLabel(std::string_view key) const {
  const uint32_t found = Find(key);
  // A label key starts with a digit and a macro name with a letter: a label key holding
  // anything else means the table is corrupt.
  if (found != kNoSymbol && symbols_[found].macro) Raise(kErrUnexpected, true);
  return found;
}

template <typename Out, typename Keep, typename Make>
void CSymbolTable::InOrder(Out& out, const std::array<uint32_t, kBuckets>& counts,
                           const Keep& keep, const Make& make) const {
  // Where each bucket starts; newest first, so walking the insertion sequence backwards
  // fills each bucket in order.
  std::array<size_t, kBuckets> start{};
  std::array<size_t, kBuckets> end{};
  size_t total = 0;
  for (uint32_t b = 0; b < kBuckets; ++b) {
    start[b] = total;
    total += counts[b];
    end[b] = total;
  }
  out.clear();
  out.resize(total);
  size_t left = total;
  for (size_t i = symbols_.size(); i-- > 0 && left > 0;) {
    const Symbol& symbol = symbols_[i];
    if (!keep(symbol)) continue;
    const uint32_t bucket = symbol.hash % kBuckets;
    // The counts are kept as symbols come and are defined; one more than counted would
    // mean the table is corrupt.
    if (start[bucket] == end[bucket]) Raise(kErrUnexpected, true);
    out[start[bucket]++] = make(symbol, static_cast<uint32_t>(i));
    --left;
  }
}

std::string_view CSymbolTable::PlainName(const Symbol& label) {
  const std::string_view key = label.Key();
  size_t first = 0;
  while (first < key.size()) {
    const char c = key[first];
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) break;
    ++first;
  }
  return key.substr(first);
}

void CSymbolTable::SetAddress(Symbol& label, uint16_t bank, uint16_t address) {
  if (label.IsDefined()) --defined_[label.hash % kBuckets];
  if (bank != kUndefined && address != kUndefined) {
    label.address = static_cast<uint16_t>(RomAddress(bank, address));
  } else {
    label.address = kUndefined;
  }
  if (label.IsDefined()) ++defined_[label.hash % kBuckets];
  Changed();
  if (label.refs == kNoRef) return;
  // Every word that waits for the label on a line that referred to it gets the address.
  const std::string_view plain = PlainName(label);
  for (uint32_t r = label.refs; r != kNoRef; r = refs_[r].next) {
    for (CMicroInstruction& micro : context_.programList.WordsFrom(refs_[r].ref.record)) {
      if (micro.labelName == plain) micro.ResolveLabel(label.address);
    }
  }
}

void CSymbolTable::DefineLabel(const std::string& name, uint16_t bank, uint16_t address) {
  DefineLabel(LabelKey(name, bank), bank, address);
}

void CSymbolTable::DefineLabel(const LabelKey& key, uint16_t bank, uint16_t address) {
  bool added = false;
  const uint32_t number = FindOrAdd(key.View(), key.Hash(), {}, false, added);
  Symbol& label = symbols_[number];
  if (!added) {
    if (label.macro) Raise(kErrUnexpected, true);
    if (label.IsDefined()) Raise(kErrDuplicateLabel, false);  // the first definition stays
  }
  SetAddress(label, bank, address);
}

void CSymbolTable::AddReference(const std::string& name, uint16_t bank, CListPosition record,
                                int32_t column) {
  const LabelKey key(name, bank);
  bool added = false;
  const uint32_t number = FindOrAdd(key.View(), key.Hash(), {}, false, added);
  Symbol& label = symbols_[number];
  if (label.macro) Raise(kErrUnexpected, true);
  refs_.push_back(Reference{CLabelRef{record, column}, label.refs});
  label.refs = static_cast<uint32_t>(refs_.size() - 1);
}

uint16_t CSymbolTable::GetLabelAddress(const std::string& name, uint16_t bank) const {
  const LabelKey key(name, bank);
  const uint32_t found = Find(key.View());
  if (found == kNoSymbol || symbols_[found].macro) return kUndefined;
  const Symbol& label = symbols_[found];
  return label.IsDefined() ? static_cast<uint16_t>(AddressInBank(label.address)) : kUndefined;
}

int CSymbolTable::ReportUnresolved(const Symbol& label) {
  const std::string_view plain = PlainName(label);
  CProgramList& list = context_.programList;
  // The list holds the newest first; they are reported in the order they were written.
  std::vector<uint32_t> written;
  for (uint32_t r = label.refs; r != kNoRef; r = refs_[r].next) written.push_back(r);
  int count = 0;
  for (auto r = written.rbegin(); r != written.rend(); ++r) {
    const CLabelRef ref = refs_[*r].ref;
    // A reference always names a line that was read; anything else is an internal fault.
    if (ref.record >= list.GetCount()) Raise(kErrUnexpected, true);
    ReportDiagnostic(context_, kErrLabelNotFound, "",
                     PlaceOfRecord(context_, ref.record, ref.column));
    ++count;

    for (CMicroInstruction& micro : list.WordsFrom(ref.record)) {
      if (micro.labelName == plain) micro.Invalidate();
    }
  }
  return count;
}

int CSymbolTable::ReportUndefinedLabels(int flag) {
  if (flag != 1) return 0;
  // Reporting changes no symbol, but the undefined ones are gathered first all the same.
  std::array<uint32_t, kBuckets> undefined{};
  for (uint32_t b = 0; b < kBuckets; ++b) undefined[b] = labels_[b] - defined_[b];
  std::vector<uint32_t> numbers;
  InOrder(
      numbers, undefined,
      [](const Symbol& symbol) { return !symbol.macro && !symbol.IsDefined(); },
      [](const Symbol&, uint32_t number) { return number; });
  int count = 0;
  for (const uint32_t number : numbers) count += ReportUnresolved(symbols_[number]);
  return count;
}

bool CSymbolTable::Contains(std::string_view key) const { return Find(key) != kNoSymbol; }

void CSymbolTable::AddMacro(const std::string& name, std::string_view body) {
  bool added = false;
  FindOrAdd(name, body, true, added);
  if (!added) Raise(kErrMacroAlreadyDefined, false);
}

std::string_view CSymbolTable::GetMacroBody(std::string_view name) const {
  const uint32_t found = Find(name);
  if (found == kNoSymbol || !symbols_[found].macro) {
    Raise(kErrMacroNotFound, std::string(name), false);
  }
  return symbols_[found].Body();
}

const CLabelInfoList& CSymbolTable::GetLabelInfoList() const {
  if (labelInfoVersion_ == version_) return labelInfo_;
  InOrder(
      labelInfo_, defined_,
      [](const Symbol& symbol) { return !symbol.macro && symbol.IsDefined(); },
      [](const Symbol& symbol, uint32_t) { return InfoOf(symbol); });
  labelInfoVersion_ = version_;
  return labelInfo_;
}

size_t CSymbolTable::DefinedLabelCount() const {
  size_t count = 0;
  for (const uint32_t defined : defined_) count += defined;
  return count;
}

void CSymbolTable::RaiseCorrupt() { Raise(kErrUnexpected, true); }

const CMacroInfoList& CSymbolTable::GetMacroInfoList() const {
  if (macroInfoVersion_ == version_) return macroInfo_;
  InOrder(
      macroInfo_, macros_, [](const Symbol& symbol) { return symbol.macro; },
      [](const Symbol& symbol, uint32_t) { return CMacroInfo{symbol.Key(), symbol.Body()}; });
  macroInfoVersion_ = version_;
  return macroInfo_;
}

void CSymbolTable::Clear() {
  symbols_.clear();
  refs_.clear();
  decltype(index_)().swap(index_);
  indexBits_ = 0;
  blocks_.clear();
  largeBlocks_.clear();
  current_ = nullptr;
  arenaBlocks_ = 0;
  blockUsed_ = 0;
  blockSize_ = 0;
  labels_ = {};
  macros_ = {};
  defined_ = {};
  Changed();
  CLabelInfoList().swap(labelInfo_);
  CMacroInfoList().swap(macroInfo_);
}
