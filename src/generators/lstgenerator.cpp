#include "generators/lstgenerator.h"

#include <algorithm>
#include <cstdio>

#include "assembly/assembly.h"
#include "diagnostics/kavrellexception.h"
#include "diagnostics/messages.h"
#include "program/rom.h"

namespace {

std::string Format(const char* format, unsigned long value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Elementary writers

void CLstGenerator::WriteText(const std::string& text, bool newline) {
  if (remaining_ == 0) NewPage(true);
  file_.AppendText(text);
  if (newline) {
    file_.AppendText("\r\n");
    if (remaining_ > 0) --remaining_;
  }
}

void CLstGenerator::WriteField(const std::string& text, size_t width, bool pad,
                               bool newline) {
  std::string copy = text.substr(0, width);
  if (pad) copy.resize(width, ' ');
  WriteText(copy, newline);
}

void CLstGenerator::WriteBankAddress(int32_t bank, int32_t address, bool newline) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%01lu/%03lu",
                static_cast<unsigned long>(static_cast<uint32_t>(bank) % kBanks),
                static_cast<unsigned long>(static_cast<uint32_t>(address) % kBankWords));
  WriteText(buffer, newline);
}

void CLstGenerator::WriteHexAddress(int32_t bank, int32_t address, bool newline) {
  const uint32_t rom = RomAddress(static_cast<uint32_t>(bank), static_cast<uint32_t>(address));
  WriteText(Format("%03lX", rom), newline);
}

void CLstGenerator::WriteCode(const CMicroInstruction& record, bool newline) {
  WriteHexAddress(record.bank, record.address, false);
  WriteText(Format("/%08lX", record.word), newline);
}

void CLstGenerator::WriteSourceText(const CInnerFormat& line, bool newline) {
  std::string text = line.includeLevel == 0
                         ? std::string("   ")
                         : Format("%3lu", static_cast<uint32_t>(line.includeLevel));
  text += ' ';
  text += Format("%5lu", static_cast<uint32_t>(line.lineNumber));
  text += ' ';
  text += line.text;
  WriteText(text, newline);
}

void CLstGenerator::WriteSymbolName(const std::string& name, bool pad, bool newline) {
  WriteField(name.empty() ? MessageText(kMsgListUndefined) : name, 20, pad, newline);
}

void CLstGenerator::WriteEndOfFile() { file_.AppendByte(0x1A); }

// ---------------------------------------------------------------------------------------
// Line writers

void CLstGenerator::WriteSourceLine(const CInnerFormat& line, bool newline) {
  std::string lead = textMark_;
  lead.append(14, ' ');
  WriteText(lead, false);
  WriteSourceText(line, newline);
}

void CLstGenerator::WriteCodeLine(const CMicroInstruction& record, bool newline) {
  WriteText(codeMark_ + " ", false);
  WriteCode(record, newline);
}

void CLstGenerator::WriteCodeSourceLine(const CMicroInstruction& record,
                                        const CInnerFormat& line, bool newline) {
  WriteCodeLine(record, false);
  WriteText(" ", false);
  WriteSourceText(line, newline);
}

// "$ ERROR 47               ^Label not found": the tag fills 22 characters, so the caret
// stands under the source character of the error's column.
void CLstGenerator::WriteErrorLine(const CErrorInfo& error, bool newline) {
  const std::string kind =
      MessageText(IsWarning(error.number) ? kMsgListWarning : kMsgListError);
  char tag[64];
  std::snprintf(tag, sizeof tag, "%s %d", kind.c_str(), static_cast<int>(error.number));
  char padded[64];
  std::snprintf(padded, sizeof padded, "%-22s", tag);
  std::string text = textMark_ + " " + padded + " ";
  if (error.column >= 0) {
    text.append(static_cast<size_t>(error.column), ' ');
    text += '^';
  }
  if (error.fatal) {
    text += error.text;
  } else {
    text += MessageText(static_cast<uint32_t>(error.number));
    text += error.text;
  }
  WriteText(text, newline);
}

void CLstGenerator::WriteCountLine(int32_t count, const std::string& text, bool newline) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, " ====> %ld ", static_cast<long>(count));
  WriteText(textMark_ + buffer + text, newline);
}

void CLstGenerator::WriteEntryLine(const CEntryPoint& record, bool newline) {
  WriteCodeLine(record, false);
  WriteText(" ", false);
  WriteSymbolName(record.evenName, true, false);
  WriteText(" ", false);
  WriteSymbolName(record.oddName, false, newline);
}

char CLstGenerator::MapCellChar(int kind) {
  switch (kind) {
    case 0: return '.';
    case 1: return 'X';
    case 2: return 'E';
    default: return '?';
  }
}

// ---------------------------------------------------------------------------------------
// Pages

void CLstGenerator::StartListing() {
  textMark_ = "$";
  codeMark_ = "+";
  const CLocalTime now = clock_();
  const std::optional<std::string> time = FormatListingTime(now);
  const std::optional<std::string> date = FormatListingDate(now);
  if (!time || !date) Raise(kErrOutOfMemory, true);
  const std::string indent(13, ' ');
  pageHeader_ = textMark_ + indent + BannerText() + "\r\n" + textMark_ + indent + *date +
                "  " + *time;
  headerLines_ =
      2 + static_cast<int32_t>(std::count(pageHeader_.begin(), pageHeader_.end(), '\n'));
  NewPage(false);
}

void CLstGenerator::NewPage(bool formFeed) {
  if (formFeed) file_.AppendByte(0x0C);
  file_.AppendText(pageHeader_);
  file_.AppendText("\r\n");
  file_.AppendText(textMark_);
  file_.AppendText("\r\n");
  remaining_ = pageLength_ > headerLines_ ? pageLength_ - headerLines_ : -1;
}

// ---------------------------------------------------------------------------------------
// Sections

const CEntryPoint* CLstGenerator::EntryAt(size_t slot) const {
  const auto& index = assembly_.entryIndex;
  return slot < index.size() ? index[slot] : nullptr;
}

bool CLstGenerator::EntryDefined(size_t slot) const {
  const CEntryPoint* e = EntryAt(slot);
  return e != nullptr && (!e->evenName.empty() || !e->oddName.empty());
}

void CLstGenerator::WriteTitle(const std::string& title) {
  WriteText(textMark_ + " " + title, true);
  WriteText(textMark_ + " " + std::string(title.size(), '='), true);
}

void CLstGenerator::WriteSourceSection() {
  for (const CInnerFormat& line : assembly_.programList) {
    if (line.micros.empty()) {
      WriteSourceLine(line, true);
    } else {
      // The source text stands once, beside the last word of its line.
      for (size_t i = 0; i + 1 < line.micros.size(); ++i) WriteCodeLine(line.micros[i], true);
      WriteCodeSourceLine(line.micros.back(), line, true);
    }
    for (const CErrorInfo& error : line.errors) WriteErrorLine(error, true);
    if (line.pageBreak) NewPage(true);
  }
  WriteText(textMark_, true);
}

void CLstGenerator::WriteEntryTable() {
  WriteTitle(MessageText(kMsgEntryTable));
  bool anyGroup = false;
  for (size_t group = 0; group < CAssembly::kRomSlots; group += 8) {
    bool defined = false;
    for (size_t slot = group; slot < group + 8; ++slot) defined = defined || EntryDefined(slot);
    if (!defined) continue;
    anyGroup = true;
    bool incomplete = false;
    for (size_t slot = group; slot < group + 8; ++slot) {
      if (const CEntryPoint* e = EntryAt(slot)) {
        WriteEntryLine(*e, true);
        incomplete = incomplete || e->evenName.empty() || e->oddName.empty();
      } else {
        CEntryPoint blank;
        blank.bank = static_cast<int32_t>(BankOfRom(static_cast<uint32_t>(slot)));
        blank.address = static_cast<int32_t>(AddressInBank(static_cast<uint32_t>(slot)));
        blank.word = 0xFFFFFFFFu;
        WriteEntryLine(blank, true);
        incomplete = true;
      }
    }
    if (incomplete) {
      CErrorInfo warning;
      warning.number = kWarnUndefinedEntries;
      WriteErrorLine(warning, true);
      ++warnings_;
    }
  }
  if (!anyGroup) {
    CErrorInfo warning;
    warning.number = kWarnNoEntries;
    WriteErrorLine(warning, true);
    ++warnings_;
  }
  WriteText(textMark_, true);
}

void CLstGenerator::WriteRomMap() {
  WriteTitle(MessageText(kMsgRomMap));
  WriteText(textMark_ + "    0123456789ABCDEF", true);
  WriteText(textMark_ + "    ----------------", true);
  const uint32_t limit = assembly_.allocator.Limit();
  const auto& rom = assembly_.romIndex;
  int32_t micros = 0;
  int32_t entries = 0;
  for (uint32_t r = assembly_.allocator.LowestAddress(); r < limit; r += 16) {
    std::string cells;
    for (uint32_t a = r; a < r + 16; ++a) {
      int kind = 0;
      if (EntryDefined(a)) {
        kind = 2;
        ++entries;
      } else if (a < rom.size() && rom[a] != nullptr) {
        kind = 1;
        ++micros;
      }
      cells += MapCellChar(kind);
    }
    WriteText(textMark_ + " " + Format("%02lX", (r / 16) % 128) + " " + cells, true);
  }
  WriteText(textMark_, true);
  WriteCountLine(micros, MessageText(kMsgMicroLines), true);
  WriteCountLine(entries, MessageText(kMsgEntryLines), true);
  WriteCountLine(micros + entries, MessageText(kMsgTotal), true);
  WriteText(textMark_, true);
}

void CLstGenerator::WriteEntryTableMaps() {
  const uint32_t limit = assembly_.allocator.Limit();
  uint32_t banks = 0;
  while (banks < kBanks && RomAddress(banks, kEntryRegion) < limit) ++banks;
  for (uint32_t k = 0; k < banks; ++k) {
    const size_t start = RomAddress(k, kEntryRegion);
    bool any = false;
    for (size_t slot = start; slot < start + kEntryRegionWords; ++slot) {
      any = any || EntryDefined(slot);
    }
    if (!any) continue;
    std::string title = MessageText(banks == 1 ? kMsgEntryTableMap : kMsgEntryTableMapBank);
    if (banks != 1) title += " " + std::to_string(k);
    WriteTitle(title);
    int32_t count = 0;
    for (size_t row = start; row < start + 128; row += 8) {
      std::string text = textMark_ + " " + Format("%03lX", row);
      for (size_t slot = row; slot < row + 8; ++slot) {
        const CEntryPoint* e = EntryAt(slot);
        text += ' ';
        if (e == nullptr) {
          text += "..";
          continue;
        }
        for (const std::string* half : {&e->evenName, &e->oddName}) {
          if (half->empty()) {
            text += '.';
          } else {
            text += 'E';
            ++count;
          }
        }
      }
      WriteText(text, true);
    }
    WriteText(textMark_, true);
    WriteCountLine(count, MessageText(kMsgEntriesGenerated), true);
    WriteText(textMark_, true);
  }
}

void CLstGenerator::WriteLabels(CLabelInfoList labels) {
  if (labels.empty()) return;
  WriteTitle(MessageText(kMsgLabels));
  const std::string label = MessageText(kMsgLabel);
  const std::string hex = MessageText(kMsgHex);
  const std::string dec = MessageText(kMsgDec);
  WriteText(textMark_ + " ", false);
  WriteField(label, 20, true, false);
  WriteText(" ", false);
  WriteField(hex, 3, true, false);
  WriteText(" " + dec, true);
  WriteText(textMark_ + " ", false);
  WriteField(std::string(label.size(), '-'), 20, true, false);
  WriteText(" ", false);
  WriteField(std::string(hex.size(), '-'), 3, true, false);
  WriteText(" " + std::string(dec.size(), '-'), true);
  // The key begins with the bank digit, so this orders by bank, then by name.
  std::sort(labels.begin(), labels.end(),
            [](const CLabelInfo& a, const CLabelInfo& b) { return a.name < b.name; });
  for (const CLabelInfo& info : labels) {
    WriteText(textMark_ + " ", false);
    WriteField(info.name.empty() ? std::string() : info.name.substr(1), 20, true, false);
    WriteText(" ", false);
    WriteHexAddress(info.bank, info.address, false);
    WriteText(" ", false);
    WriteBankAddress(info.bank, info.address, true);
  }
  WriteText(textMark_, true);
}

void CLstGenerator::WriteMacros(CMacroInfoList macros) {
  if (macros.empty()) return;
  WriteTitle(MessageText(kMsgMacros));
  WriteText(textMark_ + " ", false);
  WriteField(MessageText(kMsgMacro), 20, true, false);
  WriteText(" " + MessageText(kMsgBody), true);
  WriteText(textMark_ + " ", false);
  WriteField("-----", 20, true, false);
  WriteText(" ----", true);
  std::sort(macros.begin(), macros.end(),
            [](const CMacroInfo& a, const CMacroInfo& b) { return a.name < b.name; });
  for (const CMacroInfo& info : macros) {
    WriteText(textMark_ + " ", false);
    WriteField(info.name, 20, true, false);
    WriteText(" " + info.body, true);
  }
  WriteText(textMark_, true);
}

void CLstGenerator::WriteTotals() {
  WriteTitle(MessageText(kMsgErrors));
  int32_t errors = 0;
  for (const CInnerFormat& line : assembly_.programList) {
    for (const CErrorInfo& error : line.errors) {
      if (!IsWarning(error.number)) {
        ++errors;
      } else {
        ++warnings_;
      }
    }
  }
  const std::string errorText = errors > 0
                                    ? std::to_string(errors) + " " + MessageText(kMsgErrorCount)
                                    : MessageText(kMsgNoErrors);
  const std::string warningText =
      warnings_ > 0 ? std::to_string(warnings_) + " " + MessageText(kMsgWarningCount)
                    : MessageText(kMsgNoWarnings);
  WriteText(textMark_ + " " + errorText, true);
  WriteText(textMark_ + " " + std::string(std::max(errorText.size(), warningText.size()), '-'),
            true);
  WriteText(textMark_ + " " + warningText, true);
}

void CLstGenerator::Generate() {
  // Both snapshots are taken before anything is written.
  CLabelInfoList labels = assembly_.symbols.GetLabelInfoList();
  CMacroInfoList macros = assembly_.symbols.GetMacroInfoList();
  warnings_ = 0;
  StartListing();
  WriteSourceSection();
  WriteEntryTable();
  if (!noTables_) {
    WriteRomMap();
    WriteEntryTableMaps();
    WriteLabels(std::move(labels));
    WriteMacros(std::move(macros));
  }
  WriteTotals();
  WriteEndOfFile();
}
