#include "generators/tabgenerator.h"

#include <vector>

#include "assembly/assembly.h"
#include "diagnostics/kavrellexception.h"
#include "diagnostics/messages.h"
#include "image/tablayout.h"
#include "platform/ascii.h"
#include "program/rom.h"
#include "platform/shortpath.h"
#include "source/source.h"

namespace {

constexpr size_t kNameField = tablayout::kFileNameSize;
constexpr size_t kDirectoryField = tablayout::kFileDirectorySize;

}  // namespace

std::string CTabGenerator::FileNamePart(const std::string& path, size_t n) {
  std::string head = path.substr(0, n);
  // A short path separates its components by '\' on Windows, by '/' elsewhere; neither
  // is ever part of a component.
  size_t slash = head.find_last_of("\\/");
  return slash == std::string::npos ? head : head.substr(slash + 1);
}

std::string CTabGenerator::DirectoryPart(const std::string& path, size_t n) {
  std::string head = path.substr(0, n);
  size_t slash = head.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : head.substr(0, slash + 1);
}

void CTabGenerator::Generate() {
  const size_t n = assembly_.source.sources.size();
  if (n == 0) Raise(kErrUnexpected, true);

  // The header; its two counts are patched in when they are known.
  static_assert(tablayout::kFileCountAt == tablayout::kWordCountAt + 2 &&
                tablayout::kConstantAt == tablayout::kFileCountAt + 2 &&
                tablayout::kTitleAt == tablayout::kConstantAt + 2);
  WriteWord(0);
  WriteWord(0);
  WriteWord(static_cast<uint16_t>(tablayout::kConstant));
  WriteText(MessageText(kMsgTabHeader));

  uint32_t records = 0;
  // Indexed by source-file index: what of each file has been passed so far, and its
  // place in the file table (files enter it in the order of their first word).
  std::vector<uint32_t> bytesSoFar;
  std::vector<uint32_t> linesSoFar;
  std::vector<int32_t> fileOrder;
  std::vector<int32_t> tableIndex;
  int32_t k = 0;
  const CProgramList& list = assembly_.source.programList;
  // A read point of its own: the listing may be reading the list at the same time.
  CProgramList::CReadPoint point;
  if (!list.IsEmpty()) {
    bytesSoFar.assign(n, 0);
    linesSoFar.assign(n, 0);
    fileOrder.assign(n, -1);
    tableIndex.assign(n, -1);
    const auto fileOf = [n](int32_t fileIndex) {
      if (fileIndex < 0 || static_cast<size_t>(fileIndex) >= n) Raise(kErrUnexpected, true);
      return static_cast<size_t>(fileIndex);
    };
    // Lines without words count only towards their file's lines and bytes: a stretch of
    // them is added up at once.
    const auto plain = [&](const CProgramList::CPlainLines& lines) {
      const size_t f = fileOf(lines.FileIndex());
      linesSoFar[f] += static_cast<uint32_t>(lines.size());
      bytesSoFar[f] += static_cast<uint32_t>(lines.Bytes());
    };
    const auto visit = [&](CListPosition pos, const CProgramList::CLineFacts& line) {
      const size_t f = fileOf(line.fileIndex);
      linesSoFar[f] += 1;
      bytesSoFar[f] += static_cast<uint32_t>(line.length);
      for (const CMicroInstruction& word : line.words) {
        if (tableIndex[f] == -1) {
          tableIndex[f] = k;
          fileOrder[static_cast<size_t>(k)] = static_cast<int32_t>(f);
          ++k;
        }
        // The fields in the order of their places in the record.
        static_assert(tablayout::kWordValueAt == tablayout::kWordAddressAt + 2 &&
                      tablayout::kWordFileAt == tablayout::kWordValueAt + 4 &&
                      tablayout::kWordOffsetAt == tablayout::kWordFileAt + 1 &&
                      tablayout::kWordLengthAt == tablayout::kWordOffsetAt + 4 &&
                      tablayout::kWordLinesAt == tablayout::kWordLengthAt + 2 &&
                      tablayout::kWordSize == tablayout::kWordLinesAt + 1);
        WriteWord(static_cast<uint16_t>(word.address));
        WriteDWord(word.word);
        WriteByte(static_cast<uint8_t>(tableIndex[f] + 1));
        // The statement runs from the line it began on (S) to this one; its lines are
        // the records just before this one, all of the same file.
        const int32_t s = word.sourceLine;
        // Summed in 64 bits: a statement longer than the field must be refused, not
        // wrapped into a small length.
        uint64_t length = 0;
        if (line.lineNumber <= s) {
          length = static_cast<uint64_t>(line.length);
        } else {
          CListPosition back = pos;
          while (true) {
            const CLineRecord& earlier = list.GetAt(back, point);
            length += static_cast<uint64_t>(earlier.length);
            if (earlier.lineNumber <= s || back == 0) break;
            --back;
          }
        }
        WriteDWord(bytesSoFar[f] - static_cast<uint32_t>(length));
        if (length > 65535) Raise(kErrMicroinstructionTooLong, true);
        WriteWord(static_cast<uint16_t>(length));
        const uint32_t lines = linesSoFar[f] - static_cast<uint32_t>(s) + 1;
        if (lines > 255) Raise(kErrMicroinstructionTooManyLines, true);
        WriteByte(static_cast<uint8_t>(lines));
        ++records;
      }
    };
    if (list.LengthsFromText()) {
      list.ForEachStretch(plain, visit);
    } else {
      list.ForEachLine(visit);
    }
  }
  bytesSoFar.clear();
  linesSoFar.clear();
  const uint8_t countBytes[2] = {static_cast<uint8_t>(records & 0xFF),
                                 static_cast<uint8_t>((records >> 8) & 0xFF)};
  file_.PatchBytes(tablayout::kWordCountAt, countBytes, 2);

  for (int32_t i = 0; i < k; ++i) {
    const CSource& source =
        *assembly_.source.sources[static_cast<size_t>(fileOrder[static_cast<size_t>(i)])];
    const std::string p = ToUpperAscii(ShortPath(source.fullPath));
    // A path without a short form leaves both fields blank.
    std::string name = FileNamePart(p, p.size());
    if (name.size() > kNameField) Raise(kErrUnexpected, true);
    name.resize(kNameField, ' ');
    WriteText(name);
    std::string directory = DirectoryPart(p, p.size());
    if (directory.size() > kDirectoryField) Raise(kErrPathTooLongForTable, true);
    directory.resize(kDirectoryField, ' ');
    WriteText(directory);
  }
  if (k > 65535) Raise(kErrUnexpected, true);
  const uint8_t fileBytes[2] = {static_cast<uint8_t>(k & 0xFF),
                                static_cast<uint8_t>((k >> 8) & 0xFF)};
  file_.PatchBytes(tablayout::kFileCountAt, fileBytes, 2);

  WriteEntryMasks();
}

void CTabGenerator::WriteEntryMasks() {
  const uint32_t banks = RomGeometry(assembly_.allocator.Limit()).banks;
  const auto& index = assembly_.entryIndex;
  for (uint32_t b = 0; b < tablayout::kMaskBanks; ++b) {
    for (uint32_t f = 0; f < tablayout::kMaskFunctions; ++f) {
      uint16_t mask = 0;
      if (b < banks) {
        for (uint32_t j = 0; j < 8; ++j) {
          const size_t slot = RomAddress(b, kEntryRegion + 8 * f + j);
          const CEntryPoint* e = slot < index.size() ? index[slot] : nullptr;
          if (e == nullptr) continue;
          // The even slot of a word is its high half: slot 2j is bit 15 - 2j.
          if (!e->evenName.empty()) mask = static_cast<uint16_t>(mask | (1u << (15 - 2 * j)));
          if (!e->oddName.empty()) mask = static_cast<uint16_t>(mask | (1u << (14 - 2 * j)));
        }
      }
      WriteWord(mask);
    }
  }
}
