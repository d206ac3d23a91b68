/*
 * Runs the assembler over a program and answers questions about the result by source line. Open
 * buffers are read ahead of the disk, and each text handed to the assembler is kept, so that lines
 * and columns found later refer to what was really read. AssembleProgram copies the assembler's
 * tables into one run object; the describing functions then scan those tables and ask the
 * assembler, which the run keeps alive, for the processor type and declared entries. Lines in the
 * tables count from 1, while document positions count from 0.
 */
#include "lsp/programrun.h"

#include <cctype>
#include <utility>


std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Filled from the last digit backwards, four bits at a time, so short values get leading zeros and
// bits beyond the width are dropped: 0x2A in 3 digits gives "$02A", 0x1234 gives "$234".
std::string HexText(uint32_t value, int digits) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out(static_cast<size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i) {
    out[static_cast<size_t>(i)] = kDigits[value & 15];
    value >>= 4;
  }
  return "$" + out;
}

std::string CServingReader::Read(const std::string& fullPath,
                                 const std::string& nameAsWritten) const {
  if (const CDocumentText* buffer = buffers_(fullPath)) {
    // An empty buffer is refused as the disk reader refuses an empty file.
    if (buffer->Text().empty()) return disk_.Read("", nameAsWritten);
    // A second read of the same path replaces the kept text, so Served answers with the latest
    // one.
    return served_.insert_or_assign(fullPath, *buffer).first->second.Text();
  }
  std::string text = disk_.Read(fullPath, nameAsWritten);
  served_.insert_or_assign(fullPath, CDocumentText(text));
  return text;
}

// The pointer leads into the map: other insertions leave it valid, but a new Read of the same path
// changes the text behind it.
const CDocumentText* CServingReader::Served(const std::string& fullPath) const {
  const auto found = served_.find(fullPath);
  return found == served_.end() ? nullptr : &found->second;
}

int32_t CProgramRun::IndexOf(const std::string& file) const {
  for (size_t i = 0; i < files.size(); ++i) {
    if (files[i].fullPath == file) return static_cast<int32_t>(i);
  }
  return -1;
}

// An index of -1, as IndexOf gives for an unknown file, is answered with null.
const CDocumentText* CProgramRun::Text(int32_t fileIndex) const {
  if (fileIndex < 0 || static_cast<size_t>(fileIndex) >= files.size()) return nullptr;
  return reader->Served(files[static_cast<size_t>(fileIndex)].fullPath);
}

int32_t CProgramRun::TypeLine() const {
  for (const CSourcePlace& place : places) {
    if (place.kind == CSourcePlace::Kind::kType && place.fileIndex == 0) return place.line - 1;
  }
  return 0;
}

std::unique_ptr<CProgramRun> AssembleProgram(const std::string& path, CAssemblerOptions options,
                                             const CBufferLookup& buffers,
                                             const volatile std::sig_atomic_t* runFlag) {
  auto run = std::make_unique<CProgramRun>();
  run->path = path;
  run->workingDirectory = options.workingDirectory;
  // The reader must exist before the assembler, which gets a bare pointer to it. The run declares
  // console and reader ahead of the assembler, so both also outlive it on destruction.
  run->reader = std::make_unique<CServingReader>(buffers);
  run->assembler = std::make_unique<CAssembler>(run->console, run->reader.get(), runFlag);
  run->assembler->Assemble(path, options);
  // The tables are filled by Assemble, so they are taken only after it returns.
  run->files = run->assembler->Files();
  run->diagnostics = run->assembler->Diagnostics();
  run->places = run->assembler->Places();
  run->words = run->assembler->Words();
  run->labels = run->assembler->Labels();
  run->macros = run->assembler->Macros();
  return run;
}

namespace {

// A code word read back: its format, the statement that gives it (targets named by the
// labels of its bank) and the fields it sets.
std::string DescribeWord(const CProgramRun& run, const CPlacedWord& placed) {
  const bool vep1 = run.assembler->VepType() == EVepType::kVep1;
  const CDecodedWord decoded = DecodeWord(placed.word, vep1, [&](uint32_t address) {
    for (const CLabelSymbol& label : run.labels) {
      if (label.bank == placed.bank && static_cast<uint32_t>(label.address) == address) {
        return label.name;
      }
    }
    // An address without a label in this bank gets a made-up name, with the "$" cut off: 0x2A
    // becomes "L_02A".
    return "L_" + HexText(address, 3).substr(1);
  });
  std::string out = ", format " + std::to_string(decoded.format);
  if (decoded.expressible) {
    out += "\n```kavrell\n" + decoded.statement + "\n```";
  } else if (!decoded.problem.empty()) {
    out += "\n\n" + decoded.problem;
  }
  for (const CDecodedField& field : decoded.fields) {
    out += "\n- " + field.name + ": " + std::to_string(field.value);
    if (!field.text.empty()) out += " (" + field.text + ")";
  }
  return out;
}

}  // namespace

// What a line holds in the ROM: the words whose statements run over it, and the entry
// slots of the %ENTRY declaration it is part of.
std::string DescribeLine(const CProgramRun& run, int32_t fileIndex, int32_t line,
                         const CDocumentText& text) {
  // A line of many macro calls can hold hundreds of words: the first few stand for them.
  constexpr int kShownWords = 16;
  std::string out;
  int words = 0;
  for (const CPlacedWord& word : run.words) {
    // Without a first line the word belongs to its last line alone.
    const int32_t first = word.firstLine > 0 ? word.firstLine : word.lastLine;
    if (word.fileIndex != fileIndex || line < first || line > word.lastLine) continue;
    // Words past the limit are still counted for the closing remark: of 20 words, 16 are shown and
    // "and 4 more words" follows.
    if (++words > kShownWords) continue;
    if (!out.empty()) out += "\n\n";
    out += "bank " + std::to_string(word.bank) + ", address " +
           HexText(static_cast<uint32_t>(word.address), 3) + " (ROM " + HexText(word.romAddress, 3) +
           "): word `" + HexText(word.word, 8) + "`";
    out += DescribeWord(run, word);
  }
  if (words > kShownWords) {
    out += "\n\nand " + std::to_string(words - kShownWords) + " more words";
  }
  for (const CEntrySlot& slot : EntrySlotsAt(run, fileIndex, line, text)) {
    if (!out.empty()) out += "\n\n";
    out += "entry bank " + std::to_string(slot.bank) + ", address " + HexText(slot.address, 3) +
           (slot.half == 0 ? ", even" : ", odd") + " half: `" + HexText(slot.halfWord, 4) + "`";
    if (!slot.name.empty()) out += " (" + slot.name + ")";
  }
  return out;
}

std::vector<CEntrySlot> EntrySlotsAt(const CProgramRun& run, int32_t fileIndex, int32_t line,
                                     const CDocumentText& text, int32_t* lastLine) {
  // The %ENTRY statement around the line, by its first line and its full stop.
  int32_t entryFirst = -1;
  int32_t entryLast = -1;
  for (const CSourcePlace& place : run.places) {
    if (place.kind != CSourcePlace::Kind::kEntry || place.fileIndex != fileIndex ||
        place.line > line) {
      continue;
    }
    const size_t from = text.OffsetOf({place.line - 1, 0}) +
                        ExpandedColumnToByte(text.Line(static_cast<size_t>(place.line - 1)),
                                             place.column);
    // PositionOf counts lines from 0, so 1 is added to compare with the line asked for.
    const auto last = static_cast<int32_t>(text.PositionOf(StatementEnd(text.Text(), from)).line + 1);
    if (last >= line) {
      // There is no break here: if several statements reach the line, the last one in the table
      // wins.
      entryFirst = place.line;
      entryLast = last;
    }
  }
  std::vector<CEntrySlot> slots;
  // The caller's lastLine is left untouched in this case.
  if (entryFirst < 0) return slots;
  if (lastLine != nullptr) *lastLine = entryLast;
  bool inDeclaration = false;
  for (const CDeclaredEntry& entry : run.assembler->DeclaredEntries()) {
    // Only the entry that opens a declaration is checked against the statement's lines; those
    // after it share its verdict until the next opening one.
    if (entry.opensDeclaration) {
      inDeclaration = entry.line >= 0 && entry.fileIndex == fileIndex &&
                      entry.line >= entryFirst && entry.line <= entryLast;
    }
    if (!inDeclaration) continue;
    const uint32_t rom = entry.romAddress;
    // A bank holds 512 words: ROM address 1029 is bank 2, address 5.
    slots.push_back({static_cast<int32_t>(rom / 512), rom % 512, entry.half, entry.halfWord & 0xFFFF,
                     entry.name});
  }
  return slots;
}
