#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "program/rom.h"
#include "symbols/labelref.h"
#include "symbols/stelement.h"

class CSourceContext;
class CMicroLineFinder;

// A label of one bank. Its address is the ROM address bank * 512 + address within the
// bank, or 4096 while it is not defined; the uses made before the definition are kept in
// the order they were written, and they stay after the definition has patched them.
class CLabel final : public CSTElement {
 public:
  static constexpr uint16_t kUndefined = 4096;

  explicit CLabel(std::string key) : name_(std::move(key)) {}
  const char* ClassName() const override { return "CLabel"; }
  bool IsLabel() const override { return true; }

  // Sets the address and writes it into every pending word of the references.
  void Define(uint16_t bank, uint16_t address, CMicroLineFinder& finder);
  void AddRef(CListPosition record, int32_t column) { refs_.push_back({record, column}); }
  // For a label never defined: 47 on each referencing line, and the words that wait for
  // it become empty microinstructions. Returns the number of diagnostics.
  int ReportUnresolved(CSourceContext& context, CMicroLineFinder& finder);

  uint16_t Address() const { return address_; }
  bool IsDefined() const { return address_ != kUndefined; }
  uint16_t Bank() const {
    return IsDefined() ? static_cast<uint16_t>(BankOfRom(address_)) : kUndefined;
  }
  uint16_t AddressInBank() const {
    return IsDefined() ? static_cast<uint16_t>(::AddressInBank(address_)) : kUndefined;
  }
  const std::string& Name() const { return name_; }
  const std::vector<CLabelRef>& References() const { return refs_; }

 private:
  // The name as the branch words carry it: the key without its bank digit.
  std::string PlainName() const;

  uint16_t address_ = kUndefined;
  std::vector<CLabelRef> refs_;
  std::string name_;  // the key: bank digit and name
};
