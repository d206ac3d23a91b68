#include "generators/symgenerator.h"

#include <algorithm>

#include "assembly/assembly.h"
#include "image/symlayout.h"

void CSymGenerator::WriteName(std::string_view text, size_t width) {
  // The name cut or filled with blanks to the width, without a copy of it.
  static constexpr std::string_view kBlanks = "                                ";
  text = text.substr(0, width);
  file_.AppendText(text);
  for (size_t left = width - text.size(); left > 0;) {
    const size_t piece = std::min(left, kBlanks.size());
    file_.AppendText(kBlanks.substr(0, piece));
    left -= piece;
  }
}

void CSymGenerator::Generate() {
  const CLabelInfoList& labels = assembly_.symbols.GetLabelInfoList();
  const CMacroInfoList& macros = assembly_.symbols.GetMacroInfoList();
  for (const CLabelInfo& label : labels) {
    // One label record, put together and written at once.
    char record[symlayout::kLabelRecordSize];
    record[symlayout::kLeadAt] = 0;
    record[symlayout::kLeadAt + 1] = 0;
    record[symlayout::kKindAt] = static_cast<char>(symlayout::kLabelKind);
    record[symlayout::kLabelBankAt] = static_cast<char>(static_cast<uint8_t>(label.bank));
    // The key begins with the bank digit, which the record holds as a number already.
    const std::string_view name =
        label.name.empty() ? std::string_view() : label.name.substr(1, symlayout::kNameWidth);
    char* const nameField = record + symlayout::kLabelNameAt;
    std::fill(std::copy(name.begin(), name.end(), nameField), nameField + symlayout::kNameWidth,
              ' ');
    const auto address = static_cast<uint16_t>(label.address);
    record[symlayout::kLabelAddressAt] = static_cast<char>(address & 0xFF);
    record[symlayout::kLabelAddressAt + 1] = static_cast<char>(address >> 8);
    std::copy(symlayout::kRecordEnd.begin(), symlayout::kRecordEnd.end(),
              record + symlayout::kLabelEndAt);
    file_.AppendText(std::string_view(record, sizeof record));
  }
  for (const CMacroInfo& macro : macros) {
    // Lead word and kind, then the name and the body.
    static_assert(symlayout::kMacroNameAt == symlayout::kKindAt + 1);
    file_.AppendWord(0);
    file_.AppendByte(symlayout::kMacroKind);
    WriteName(macro.name, symlayout::kNameWidth);
    file_.AppendText(macro.body);
    file_.AppendText(symlayout::kRecordEnd);
  }
}
