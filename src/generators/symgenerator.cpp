#include "generators/symgenerator.h"

#include <algorithm>

#include "assembly/assembly.h"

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
    file_.AppendWord(0);
    file_.AppendByte(1);
    file_.AppendByte(static_cast<uint8_t>(label.bank));
    // The key begins with the bank digit, which the record holds as a number already.
    WriteName(label.name.empty() ? std::string_view() : label.name.substr(1), 20);
    file_.AppendWord(static_cast<uint16_t>(label.address));
    file_.AppendText("\r\n");
  }
  for (const CMacroInfo& macro : macros) {
    file_.AppendWord(0);
    file_.AppendByte(0);
    WriteName(macro.name, 20);
    file_.AppendText(macro.body);
    file_.AppendText("\r\n");
  }
}
