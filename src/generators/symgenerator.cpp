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
    // One record of 28 bytes: 0 (a word), 1, the bank, the name in 20 characters, the
    // address within the bank (low byte first) and CR LF, put together and written at once.
    char record[28];
    record[0] = 0;
    record[1] = 0;
    record[2] = 1;
    record[3] = static_cast<char>(static_cast<uint8_t>(label.bank));
    // The key begins with the bank digit, which the record holds as a number already.
    const std::string_view name =
        label.name.empty() ? std::string_view() : label.name.substr(1, 20);
    std::fill(std::copy(name.begin(), name.end(), record + 4), record + 24, ' ');
    const auto address = static_cast<uint16_t>(label.address);
    record[24] = static_cast<char>(address & 0xFF);
    record[25] = static_cast<char>(address >> 8);
    record[26] = '\r';
    record[27] = '\n';
    file_.AppendText(std::string_view(record, sizeof record));
  }
  for (const CMacroInfo& macro : macros) {
    file_.AppendWord(0);
    file_.AppendByte(0);
    WriteName(macro.name, 20);
    file_.AppendText(macro.body);
    file_.AppendText("\r\n");
  }
}
