#pragma once

#include <cstdint>
#include <string>

#include "symbols/elements.h"
#include "symbols/labelinfo.h"
#include "symbols/macroinfo.h"

class CAssembly;

// Every label and macro of one run under a text key. A label's key is its bank digit
// followed by its name (LOOP in bank 1 is "1LOOP"); a macro's key is its name, which starts
// with a letter, so the two never collide. Address 4096 means "not defined yet".
class CSymbolTable {
 public:
  static constexpr uint16_t kUndefined = 4096;

  explicit CSymbolTable(CAssembly& assembly);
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
  void AddMacro(const std::string& name, const std::string& body);  // 105
  std::string GetMacroBody(const std::string& name) const;          // 104

  // Snapshots in the table's enumeration order (see symboltable.cpp).
  CLabelInfoList GetLabelInfoList() const;
  CMacroInfoList GetMacroInfoList() const;

  void Clear();

 private:
  CAssembly& assembly_;
  // The implementation adds its storage here.
};
