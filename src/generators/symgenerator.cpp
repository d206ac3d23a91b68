#include "generators/symgenerator.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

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

void CSymGenerator::WriteLabels() {
  // The records of each part of the table's order lie together in the file. The walk
  // visits the parts turn about, so each has a buffer of its own, written out at the
  // part's place whenever it fills: the records are read in their own order, and the
  // file is written a buffer at a time all the same.
  constexpr size_t kRecord = symlayout::kLabelRecordSize;
  constexpr size_t kBufferRecords = 2048;  // 56 KiB a part
  const CSymbolTable& symbols = assembly_.symbols;
  const CSymbolTable::COrderParts& sizes = symbols.DefinedLabelParts();
  const size_t count = symbols.DefinedLabelCount();
  if (count == 0) return;
  struct Part {
    uint64_t at = 0;  // where in the file its next buffer goes
    char* buffer = nullptr;
    size_t used = 0;  // records in the buffer
    size_t capacity = 0;
  };
  std::array<Part, CSymbolTable::kOrderParts> parts{};
  size_t buffered = 0;
  for (const uint32_t size : sizes) buffered += std::min<size_t>(size, kBufferRecords);
  const std::unique_ptr<char[]> buffers(new char[buffered * kRecord]);
  uint64_t at = file_.AppendSpace(uint64_t{count} * kRecord);
  char* buffer = buffers.get();
  for (size_t p = 0; p < parts.size(); ++p) {
    parts[p].at = at;
    parts[p].buffer = buffer;
    parts[p].capacity = std::min<size_t>(sizes[p], kBufferRecords);
    at += uint64_t{sizes[p]} * kRecord;
    buffer += parts[p].capacity * kRecord;
  }
  const auto flush = [this](Part& part) {
    file_.PatchBytes(part.at, part.buffer, part.used * kRecord);
    part.at += part.used * kRecord;
    part.used = 0;
  };
  symbols.ForEachDefinedLabel([&](uint32_t p, const CLabelInfo& label) {
    Part& part = parts[p];
    if (part.used == part.capacity) flush(part);
    // The key begins with the bank digit, which the record holds as a number already.
    symlayout::EncodeLabel(
        {label.name.empty() ? std::string_view() : std::string_view(label.name).substr(1),
         static_cast<uint32_t>(label.bank), static_cast<uint32_t>(label.address)},
        part.buffer + part.used * kRecord);
    ++part.used;
  });
  for (Part& part : parts) flush(part);
}

void CSymGenerator::Generate() {
  const CMacroInfoList& macros = assembly_.symbols.GetMacroInfoList();
  WriteLabels();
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
