#include "symbols/symboltable.h"

#include <array>

#include "source/sourcecontext.h"
#include "diagnostics/kavrellexception.h"
#include "symbols/label.h"
#include "symbols/macro.h"

// The enumeration order is that of a chained hash table of 17 buckets which inserts at the
// head of a chain: buckets in ascending order, and inside a bucket the newest key first.
// The symbol table file shows this order, so it is reproduced exactly; the map that
// serves the lookups is an ordinary hash map, and the order is derived when a snapshot is
// taken, from each key's bucket and its place in the insertion sequence.
namespace {
constexpr uint32_t kBuckets = 17;
}

CSymbolTable::CSymbolTable(CSourceContext& context)
    : context_(context), finder_(context.programList) {}

CSymbolTable::~CSymbolTable() = default;

uint32_t CSymbolTable::KeyHash(const std::string& key) {
  uint32_t h = 0;
  for (const char c : key) {
    // Each byte counts as a signed value, so bytes above 7F subtract.
    h = h * 33 + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
  }
  return h;
}

std::string CSymbolTable::LabelKey(const std::string& name, uint16_t bank) {
  return std::to_string(bank) + name;
}

CSTElement* CSymbolTable::Find(const std::string& key) const {
  const auto found = map_.find(key);
  return found == map_.end() ? nullptr : found->second.element.get();
}

CLabel* CSymbolTable::FindLabel(const std::string& key) const {
  CSTElement* element = Find(key);
  if (element == nullptr) return nullptr;
  // A label key starts with a digit and a macro name with a letter: a label key holding
  // anything else means the table is corrupt.
  if (!element->IsLabel()) Raise(kErrUnexpected, true);
  return static_cast<CLabel*>(element);
}

CSymbolTable::Entry& CSymbolTable::Insert(const std::string& key,
                                          std::unique_ptr<CSTElement> element) {
  const auto [position, added] = map_.try_emplace(key);
  position->second.element = std::move(element);
  position->second.hash = KeyHash(key);
  if (added) inserted_.push_back(&*position);
  return position->second;
}

std::vector<const CSymbolTable::Map::value_type*> CSymbolTable::Enumerate() const {
  // Counting pass: where each bucket starts in the result.
  std::array<size_t, kBuckets + 1> start{};
  for (const auto* entry : inserted_) ++start[entry->second.hash % kBuckets + 1];
  for (uint32_t b = 0; b < kBuckets; ++b) start[b + 1] += start[b];

  // Newest first: walking the insertion sequence backwards fills each bucket in order.
  std::vector<const Map::value_type*> order(inserted_.size());
  for (auto it = inserted_.rbegin(); it != inserted_.rend(); ++it) {
    order[start[(*it)->second.hash % kBuckets]++] = *it;
  }
  return order;
}

void CSymbolTable::DefineLabel(const std::string& name, uint16_t bank, uint16_t address) {
  const std::string key = LabelKey(name, bank);
  CLabel* label = FindLabel(key);
  if (label == nullptr) {
    auto created = std::make_unique<CLabel>(key);
    label = created.get();
    label->Define(bank, address, finder_);
    Insert(key, std::move(created));
    return;
  }
  if (label->IsDefined()) Raise(kErrDuplicateLabel, false);  // the first definition stays
  label->Define(bank, address, finder_);
}

void CSymbolTable::AddReference(const std::string& name, uint16_t bank, CListPosition record,
                                int32_t column) {
  const std::string key = LabelKey(name, bank);
  CLabel* label = FindLabel(key);
  if (label == nullptr) {
    auto created = std::make_unique<CLabel>(key);
    label = created.get();
    Insert(key, std::move(created));
  }
  label->AddRef(record, column);
}

uint16_t CSymbolTable::GetLabelAddress(const std::string& name, uint16_t bank) const {
  const CSTElement* element = Find(LabelKey(name, bank));
  if (element == nullptr || !element->IsLabel()) return kUndefined;
  return static_cast<const CLabel*>(element)->AddressInBank();
}

int CSymbolTable::ReportUndefinedLabels(int flag) {
  if (flag != 1) return 0;
  int count = 0;
  for (const auto* entry : Enumerate()) {
    CSTElement* element = entry->second.element.get();
    if (!element->IsLabel()) continue;
    auto* label = static_cast<CLabel*>(element);
    if (!label->IsDefined()) count += label->ReportUnresolved(context_, finder_);
  }
  return count;
}

bool CSymbolTable::Contains(const std::string& key) const { return map_.count(key) != 0; }

void CSymbolTable::AddMacro(const std::string& name, const std::string& body) {
  if (Contains(name)) Raise(kErrMacroAlreadyDefined, false);
  Insert(name, std::make_unique<CMacro>(body));
}

std::string CSymbolTable::GetMacroBody(const std::string& name) const {
  const CSTElement* element = Find(name);
  if (element == nullptr || !element->IsMacro()) Raise(kErrMacroNotFound, name, false);
  return static_cast<const CMacro*>(element)->Body();
}

CLabelInfoList CSymbolTable::GetLabelInfoList() const {
  CLabelInfoList list;
  for (const auto* entry : Enumerate()) {
    const CSTElement* element = entry->second.element.get();
    if (!element->IsLabel()) continue;
    const auto* label = static_cast<const CLabel*>(element);
    if (!label->IsDefined()) continue;
    list.push_back(CLabelInfo{entry->first, label->Bank(), label->AddressInBank()});
  }
  return list;
}

CMacroInfoList CSymbolTable::GetMacroInfoList() const {
  CMacroInfoList list;
  for (const auto* entry : Enumerate()) {
    const CSTElement* element = entry->second.element.get();
    if (!element->IsMacro()) continue;
    list.push_back(CMacroInfo{entry->first, static_cast<const CMacro*>(element)->Body()});
  }
  return list;
}

void CSymbolTable::Clear() {
  inserted_.clear();
  map_.clear();
  finder_.Reset();
}
