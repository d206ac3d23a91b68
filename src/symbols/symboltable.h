#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "program/elements.h"
#include "symbols/labelinfo.h"
#include "symbols/macroinfo.h"
#include "symbols/microlinefinder.h"
#include "symbols/stelement.h"

class CSourceContext;
class CLabel;

// Every label and macro of one run under a text key. A label's key is its bank digit
// followed by its name (LOOP in bank 1 is "1LOOP"); a macro's key is its name, which starts
// with a letter, so the two never collide. Address 4096 means "not defined yet".
class CSymbolTable {
 public:
  static constexpr uint16_t kUndefined = 4096;

  explicit CSymbolTable(CSourceContext& context);
  ~CSymbolTable();
  CSymbolTable(const CSymbolTable&) = delete;
  CSymbolTable& operator=(const CSymbolTable&) = delete;

  // Defines the label at (bank, address within bank) and patches its forward references;
  // 16 when it is defined already.
  void DefineLabel(const std::string& name, uint16_t bank, uint16_t address);
  void AddReference(const std::string& name, uint16_t bank, CListPosition record,
                    int32_t column);
  // Address within the bank, or 4096.
  uint16_t GetLabelAddress(const std::string& name, uint16_t bank) const;
  // With flag 1: reports every reference to a still undefined label as 47 and returns
  // their number; otherwise does nothing and returns 0.
  int ReportUndefinedLabels(int flag);

  bool Contains(const std::string& key) const;
  void AddMacro(const std::string& name, const std::string& body);  // kErrMacroAlreadyDefined
  std::string GetMacroBody(const std::string& name) const;          // kErrMacroNotFound

  // Snapshots in the table's enumeration order (see symboltable.cpp).
  CLabelInfoList GetLabelInfoList() const;
  CMacroInfoList GetMacroInfoList() const;

  void Clear();

 private:
  // One key of the map. The hash fixes the key's bucket in the enumeration order that the
  // listing and the symbol table file show; lookups go through the unordered map.
  struct Entry {
    std::unique_ptr<CSTElement> element;
    uint32_t hash = 0;
  };
  using Map = std::unordered_map<std::string, Entry>;

  static uint32_t KeyHash(const std::string& key);
  static std::string LabelKey(const std::string& name, uint16_t bank);
  CSTElement* Find(const std::string& key) const;
  CLabel* FindLabel(const std::string& key) const;
  Entry& Insert(const std::string& key, std::unique_ptr<CSTElement> element);
  // The elements in enumeration order: buckets ascending, newest first within a bucket.
  std::vector<const Map::value_type*> Enumerate() const;

  CSourceContext& context_;
  Map map_;
  // Map entries in insertion order; the entries are never removed and the nodes of an
  // unordered map never move, so the pointers stay valid.
  std::vector<Map::value_type*> inserted_;
  CMicroLineFinder finder_;
};
