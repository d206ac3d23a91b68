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
  const CSymbolTable& symbols = assembly_.symbols;
  const CMacroInfoList& macros = symbols.GetMacroInfoList();
  const CSymbolTable::CLabelNumbers& numbers = symbols.GetLabelNumbers();
  for (size_t i = 0; i < numbers.size(); ++i) {
    // The table's order strews the records over the table.
    symbols.PrefetchAhead(numbers, i);
    const CLabelInfo label = symbols.LabelAt(numbers[i]);
    // One label record, put together and written at once. The key begins with the bank
    // digit, which the record holds as a number already.
    char record[symlayout::kLabelRecordSize];
    symlayout::EncodeLabel(
        {label.name.empty() ? std::string_view() : std::string_view(label.name).substr(1),
         static_cast<uint32_t>(label.bank), static_cast<uint32_t>(label.address)},
        record);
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
