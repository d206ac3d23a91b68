#include "dis/disassembler.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "dis/entrydecoder.h"
#include "diagnostics/messages.h"
#include "image/srecordfile.h"
#include "kavrell/assembler.h"

namespace {

constexpr uint32_t kSlots = kRomWords;
constexpr uint32_t kImageBytes = kSlots * 4;

// The digit count is a minimum, not a cut: Hex(5, 3) gives "005", while Hex(0x1234, 3) gives
// "1234".
std::string Hex(uint32_t value, int digits) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%0*X", digits, value);
  return buffer;
}

// A text from a file or the command line as it may stand in a // comment or a message:
// every byte outside printable ASCII, and the backslash that introduces the escapes, as
// \xNN. A line end can never end the comment and turn the rest into source.
std::string CommentText(std::string_view text) {
  std::string out;
  for (const unsigned char c : text) {
    if (c < 0x20 || c >= 0x7F || c == '\\') {
      out += "\\x" + Hex(c, 2);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// A word as a POSIX shell reads it back unchanged: as it is when every character is one
// the shell takes literally, else in single quotes ('$' would start an expansion, a blank
// would split the word).
std::string ShellWord(const std::string& word) {
  bool plain = !word.empty();
  for (const char c : word) {
    const bool literal = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || std::string_view("_-./,:+=@%").find(c) !=
                                                       std::string_view::npos;
    plain = plain && literal;
  }
  if (plain) return word;
  std::string out = "'";
  for (const char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// A ROM position as the listing and the messages show it: bank:address.
std::string Where(uint32_t slot) {
  return std::to_string(slot / kBankWords) + ":" + Hex(slot % kBankWords, 3);
}

// The control store of the named type and size.
struct Rom {
  bool vep1 = false;
  uint32_t highestBank = 0;
  uint32_t lowest = 0;  // lowest usable ROM address
  uint32_t limit = 0;   // one past the highest
  std::string name;     // "VEP2, 1024"

  bool Holds(uint32_t slot) const { return slot >= lowest && slot < limit; }
};

Rom MakeRom(const CDisOptions& options) {
  Rom rom;
  rom.vep1 = options.type == 1;
  rom.name = "VEP" + std::to_string(options.type) + ", " + std::to_string(options.romSize);
  const CRomGeometry geometry = RomGeometry(options.romSize);
  rom.lowest = geometry.lowest;
  rom.limit = geometry.limit;
  rom.highestBank = geometry.banks == 0 ? 0 : geometry.banks - 1;
  return rom;
}

// Whether a name from a symbol file can stand in a source as a label or macro name: an
// upper-case identifier of at most 20 characters that is no reserved word.
bool SourceName(const std::string& name) {
  if (name.empty() || name.size() > 20 || name[0] < 'A' || name[0] > 'Z') return false;
  for (char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '\\';
    if (!ok) return false;
  }
  for (std::string_view word : CAssembler::ReservedWords()) {
    if (word == name) return false;
  }
  return true;
}

// One data record as it lies in the image: where its bytes go and whether it is sound.
struct DataRecord {
  size_t index = 0;  // into CSRecordFile::records
  uint32_t offset = 0;  // byte offset from the base, within the image when `inside`
  uint32_t length = 0;
  bool inside = false;
};

// What a byte of the image holds: the value and the line of the record that gave it, and
// whether it belongs to the entry words written after the microcode.
struct ImageByte {
  // The bytes of one word may come from different records, so the origin is kept per byte.
  uint8_t value = 0;
  int32_t line = 0;  // 0: not given
  bool entry = false;
};

struct Label {
  std::string name;
  bool fromSym = false;
};

class CDisassembler {
 public:
  // The image and the options are referred to, not copied, and must outlive this object.
  CDisassembler(std::string_view image, const CDisOptions& options)
      : image_(image), options_(options), rom_(MakeRom(options)) {}

  CDisResult Run();

 private:
  // After this many messages the rest are only counted: a damaged or foreign file of many
  // lines gets a screenful, not a line for each.
  static constexpr size_t kMaxMessages = 50;

  void Message(int32_t line, std::optional<uint32_t> address, const std::string& text) {
    result_.reassembles = false;
    if (messages_.size() >= kMaxMessages) {
      ++messagesLeftOut_;
      return;
    }
    std::string out = CommentText(options_.imageName);
    if (line > 0) out += ":" + std::to_string(line);
    out += ": ";
    if (address) out += "address $" + Hex(*address, 4) + ": ";
    messages_.push_back(out + text);
  }
  // A message that does not concern the image's bytes.
  void Note(const std::string& text) {
    if (messages_.size() >= kMaxMessages) {
      ++messagesLeftOut_;
      return;
    }
    messages_.push_back(CommentText(options_.imageName) + ": " + text);
  }
  // A comment line of the output's head for what cannot be written back; the same bound.
  void Comment(const std::string& text) {
    if (problems_.size() >= kMaxMessages) {
      ++commentsLeftOut_;
      return;
    }
    problems_.push_back("// " + text);
  }

  void ReadRecords();
  void PlaceBytes();
  void SplitEntries();
  void CollectWords();
  void ReadSymbols();
  void DecodeCode();
  void DecodeEntries();
  void CheckLayout();
  std::string Source() const;
  std::string Listing() const;

  // The address must be below kBankWords, otherwise the sum would name a slot of a later bank.
  // ReadSymbols tests that before it asks.
  bool Definable(uint32_t bank, uint32_t address) const {
    return bank <= rom_.highestBank && rom_.Holds(bank * kBankWords + address);
  }
  std::string NameAt(uint32_t bank, uint32_t address) const;
  // Adds a name only where no label stands yet, so the labels of the symbol file must be in place
  // before the first call.
  void NeedLabel(uint32_t bank, uint32_t address) {
    const uint32_t slot = bank * kBankWords + address;
    if (labels_[slot].empty()) labels_[slot].push_back({NameAt(bank, address), false});
  }
  std::string Org(uint32_t slot) const;
  uint32_t ByteAddress(uint32_t slot) const { return options_.base + 4 * slot; }

  std::string_view image_;
  const CDisOptions& options_;
  Rom rom_;
  CDisResult result_;
  std::vector<std::string> messages_;
  std::vector<std::string> problems_;  // comment lines for what cannot be written back
  size_t messagesLeftOut_ = 0;
  size_t commentsLeftOut_ = 0;

  CSRecordFile file_;
  int dataType_ = 0;  // 1, 2 or 3
  int endType_ = 0;   // 7, 8 or 9
  std::vector<DataRecord> data_;
  size_t entryStart_ = 0;  // index into data_ of the first entry record
  std::vector<ImageByte> bytes_ = std::vector<ImageByte>(kImageBytes);
  std::string header_;  // the S0 data

  // The ordered keys matter: SRecords finds contiguous runs by walking these maps in slot order.
  std::map<uint32_t, uint32_t> codeWords_;   // slot -> word
  std::map<uint32_t, uint32_t> entryWords_;  // slot -> word
  std::map<uint32_t, int32_t> wordLines_;    // slot -> line of its first byte

  std::map<uint32_t, std::vector<Label>> labels_;  // slot -> labels defined there
  // Serves as a set of the labels accepted so far. The bank is part of the key, so one name may
  // stand in several banks.
  std::map<std::pair<uint32_t, std::string>, bool> symNames_;  // (bank, name)
  // Includes names that were left out as labels, so that generated names avoid them as well.
  std::set<std::string> allSymNames_;
  std::map<uint32_t, std::string> symFirst_;  // slot -> first .sym name there

  std::map<uint32_t, CDecodedWord> decoded_;  // code slots that have a statement
  std::map<uint32_t, std::string> badWords_;  // slot -> why it stays a comment
  std::vector<CEntryDeclaration> declarations_;
  std::map<uint32_t, std::array<CEntryHalf, 2>> entryHalves_;  // for the listing
  uint32_t width_ = 0;  // the /SRECWIDTH that reproduces the records, 0 when none
};

void CDisassembler::ReadRecords() {
  for (size_t i = 0; i < file_.records.size(); ++i) {
    const CSRecord& record = file_.records[i];
    if (!record.problem.empty()) {
      Message(record.line, record.hasAddress ? std::optional<uint32_t>(record.address) : std::nullopt,
              "damaged S" + std::to_string(record.type) + " record: " + record.problem);
      std::string bytes;
      for (uint8_t b : record.data) {
        bytes += ' ';
        bytes += Hex(b, 2);
      }
      Comment("line " + std::to_string(record.line) + " (damaged):" +
              (bytes.empty() ? std::string(" no data") : bytes));
      continue;
    }
    switch (record.type) {
      case 0: header_.append(record.data.begin(), record.data.end()); break;
      case 1:
      case 2:
      case 3:
        if (dataType_ == 0) dataType_ = record.type;
        if (record.type != dataType_) {
          Message(record.line, record.address,
                  "S" + std::to_string(record.type) + " data record among S" +
                      std::to_string(dataType_) + " records");
        }
        // The assembler never writes a data record without data; it places nothing.
        if (record.data.empty()) {
          Message(record.line, record.address,
                  "S" + std::to_string(record.type) + " data record without data");
          break;
        }
        data_.push_back({i, 0, static_cast<uint32_t>(record.data.size()), false});
        break;
      case 7:
      case 8:
      case 9: endType_ = record.type; break;
      default: break;
    }
  }
  for (const CSRecordLineProblem& other : file_.otherLines) {
    Message(other.line, std::nullopt, "not an S-record: \"" + other.text + "\"");
  }
}

void CDisassembler::PlaceBytes() {
  // Records beyond the image: said once, with the lowest address of the data and the
  // base that would put the data at the start of the ROM.
  size_t outside = 0;
  int32_t firstOutside = 0;
  uint32_t lowest = UINT32_MAX;
  uint64_t highest = 0;
  for (const DataRecord& d : data_) {
    const CSRecord& record = file_.records[d.index];
    lowest = std::min(lowest, record.address);
    highest = std::max(highest, uint64_t{record.address} + (d.length - 1));
  }
  for (DataRecord& d : data_) {
    const CSRecord& record = file_.records[d.index];
    // The writer cuts base + 4 * slot to the record's address width.
    const int addressBytes = SRecordAddressBytes(record.type);
    const uint64_t modulus = uint64_t{1} << (8 * addressBytes);
    const uint64_t offset = (uint64_t{record.address} + modulus - (options_.base % modulus)) % modulus;
    if (offset + d.length > kImageBytes) {
      if (outside++ == 0) firstOutside = record.line;
      std::string bytes;
      for (uint8_t b : record.data) {
        bytes += ' ';
        bytes += Hex(b, 2);
      }
      Comment("line " + std::to_string(record.line) + " (outside the image):" + bytes);
      continue;
    }
    d.offset = static_cast<uint32_t>(offset);
    d.inside = true;
    int32_t overlapped = 0;
    for (uint32_t i = 0; i < d.length; ++i) {
      ImageByte& b = bytes_[d.offset + i];
      if (b.line != 0) {
        if (overlapped == 0) overlapped = b.line;
        continue;
      }
      b.value = record.data[i];
      b.line = record.line;
    }
    if (overlapped != 0) {
      Message(record.line, record.address,
              "record overlaps the record on line " + std::to_string(overlapped) +
                  "; its bytes there are left out");
    }
  }
  if (outside == 0) return;
  std::string text = std::to_string(outside) + " of " + std::to_string(data_.size()) +
                     " data records lie beyond the 2048 words of a ROM image at base $" +
                     Hex(options_.base, 4) + "; the lowest address of the data is $" +
                     Hex(lowest, 4);
  // The data from the lowest ROM word on, when it spans no more than an image.
  const uint64_t romStart = uint64_t{4} * rom_.lowest;
  if (lowest >= romStart && highest - lowest < kImageBytes - romStart &&
      (lowest - romStart) % 2 == 0) {
    text += ": --base $" + Hex(static_cast<uint32_t>(lowest - romStart), 4) + " would fit it";
  } else {
    text += ", and no base puts all of it in one image";
  }
  Message(firstOutside, std::nullopt, text);
}

// The assembler writes the microcode first and the entry words after it, each in slot
// order. A record that goes back in the image starts the entry words. Without one, the
// entry words are the longest tail of runs that lies in the entry regions and reads as
// entry words; either reading of such a tail gives the same records.
void CDisassembler::SplitEntries() {
  std::vector<const DataRecord*> inside;
  for (const DataRecord& d : data_) {
    if (d.inside) inside.push_back(&d);
  }
  // Starts as "no entry records". The value is a position in `inside`, so records that PlaceBytes
  // left out do not count.
  entryStart_ = inside.size();
  uint32_t longest = 0;
  // The longest data record is taken as the length of a full one; a shorter record is then a sign
  // that its run ended there.
  for (const DataRecord* d : inside) longest = std::max(longest, d->length);
  for (size_t i = 1; i < inside.size(); ++i) {
    // A record at offset 64 after one that covers 100 to 127 goes back, so the entry words start
    // with it. They are not decoded first in this case; DecodeEntries reports those that cannot be
    // read.
    if (inside[i]->offset < inside[i - 1]->offset + inside[i - 1]->length) {
      entryStart_ = i;
      break;
    }
  }
  auto inEntryRegion = [&](const DataRecord* d) {
    for (uint32_t byte = d->offset; byte < d->offset + d->length; byte += 1) {
      if ((byte / 4) % kBankWords < kEntryRegion) return false;
    }
    return true;
  };
  if (entryStart_ == inside.size()) {
    // Walks back from the last record to find where the tail lying wholly in entry regions begins;
    // the searches below stay within it.
    size_t first = inside.size();
    while (first > 0 && inEntryRegion(inside[first - 1])) --first;
    // Every word a record touches must be whole and read as an entry word. Records may
    // end inside a word; the next record goes on with its bytes.
    auto entryWords = [&](const DataRecord* d) {
      for (uint32_t slot = d->offset / 4; slot <= (d->offset + d->length - 1) / 4; ++slot) {
        uint32_t word = 0;
        for (uint32_t i = 0; i < 4; ++i) {
          // Read from the image rather than from the record, because a neighbouring record may
          // hold the rest of the word.
          const ImageByte& b = bytes_[4 * slot + i];
          if (b.line == 0) return false;
          word = word << 8 | b.value;
        }
        if (!DecodeEntryWord(word, slot, rom_.vep1, rom_.highestBank, rom_.lowest, rom_.limit)
                 .expressible) {
          return false;
        }
      }
      return true;
    };
    // The first k in the tail that starts a run (after a gap or a short record) and from
    // which on every word reads as an entry word.
    std::vector<bool> entriesFrom(inside.size() + 1, true);
    // Works from the end: an element is true when its record and those after it read as entry
    // words. The extra last element stands for the empty tail, and one failure makes the earlier
    // elements of the tail false.
    for (size_t j = inside.size(); j > first; --j) {
      entriesFrom[j - 1] = entriesFrom[j] && entryWords(inside[j - 1]);
    }
    // A code run that ends with a full record and an entry run right after it leave no
    // mark between them; there the reading that gives every word a meaning wins.
    auto codeWords = [&](const DataRecord* d) {
      for (uint32_t slot = d->offset / 4; slot <= (d->offset + d->length - 1) / 4; ++slot) {
        uint32_t word = 0;
        for (uint32_t i = 0; i < 4; ++i) word = word << 8 | bytes_[4 * slot + i].value;
        const CDecodedWord decoded = DecodeWord(word, rom_.vep1);
        // A branch to a place where no label can stand counts against the code reading, just as
        // DecodeCode would refuse it.
        if (!decoded.expressible ||
            (decoded.target && !Definable(slot / kBankWords, *decoded.target))) {
          return false;
        }
      }
      return true;
    };
    std::vector<bool> codeFrom(inside.size() + 1, true);
    // The same backward pass for the code reading, so codeFrom[k] tells whether the tail from k on
    // could be plain microcode.
    for (size_t j = inside.size(); j > first; --j) {
      codeFrom[j - 1] = codeFrom[j] && codeWords(inside[j - 1]);
    }
    for (size_t k = first; k < inside.size(); ++k) {
      // Takes the first whole-word boundary from which the tail reads as entries but not entirely
      // as code. This choice is provisional: the next loop replaces it if it finds a run start
      // that qualifies.
      if (inside[k]->offset % 4 == 0 && entriesFrom[k] && !codeFrom[k]) {
        entryStart_ = k;
        break;
      }
    }
    for (size_t k = first; k < inside.size(); ++k) {
      // With a longest record of 28 bytes, a record that directly follows one of 20 bytes starts a
      // run, as does one after a gap. One that directly follows a full 28-byte record does not.
      const bool runStart =
          inside[k]->offset % 4 == 0 &&
          (k == 0 || inside[k - 1]->offset + inside[k - 1]->length != inside[k]->offset ||
           inside[k - 1]->length < longest);
      if (runStart && entriesFrom[k]) {
        entryStart_ = k;
        break;
      }
    }
  }
  for (size_t i = entryStart_; i < inside.size(); ++i) {
    const DataRecord* d = inside[i];
    const int32_t line = file_.records[d->index].line;
    for (uint32_t j = 0; j < d->length; ++j) {
      ImageByte& b = bytes_[d->offset + j];
      // Where records overlap, the byte belongs to the earlier one; comparing lines keeps this
      // record from marking bytes it did not supply.
      if (b.line == line) b.entry = true;
    }
  }
}

// Joins the bytes into words and sorts them into code and entries. A word that fails one of the
// tests gets one message and one comment and enters neither map, so the decoding stages see whole
// words inside the ROM.
void CDisassembler::CollectWords() {
  for (uint32_t slot = 0; slot < kSlots; ++slot) {
    int given = 0;
    int entries = 0;
    uint32_t word = 0;
    int32_t line = 0;
    for (uint32_t i = 0; i < 4; ++i) {
      const ImageByte& b = bytes_[4 * slot + i];
      // Bytes are joined with the highest first: 12 34 56 78 gives 12345678.
      word = word << 8 | b.value;
      if (b.line != 0) {
        ++given;
        if (line == 0) line = b.line;
        if (b.entry) ++entries;
      }
    }
    if (given == 0) continue;
    const uint32_t address = ByteAddress(slot);
    if (given < 4) {
      Message(line, address, "only " + std::to_string(given) + " of the 4 bytes of the word at " +
                                 Where(slot) + " are given");
      Comment(Where(slot) + ": incomplete word");
      continue;
    }
    // The four bytes must agree on their kind, because the assembler writes code and entry words
    // in separate passes.
    if (entries != 0 && entries != 4) {
      Message(line, address, "the word at " + Where(slot) +
                                 " is split between the microcode and the entry words");
      Comment(Where(slot) + ": " + Hex(word, 8) + " split between microcode and entries");
      continue;
    }
    if (!rom_.Holds(slot)) {
      Message(line, address, "word " + Hex(word, 8) + " at " + Where(slot) +
                                 " lies outside the ROM of " + rom_.name);
      Comment(Where(slot) + ": " + Hex(word, 8) + " outside the ROM of " + rom_.name);
      continue;
    }
    wordLines_[slot] = line;
    (entries != 0 ? entryWords_ : codeWords_)[slot] = word;
  }
}

void CDisassembler::ReadSymbols() {
  if (!options_.sym) return;
  for (const CSymLabel& label : options_.sym->labels) allSymNames_.insert(label.name);
  for (const CSymLabel& label : options_.sym->labels) {
    if (!SourceName(label.name)) {
      Note("label \"" + CommentText(label.name) +
           "\" of the symbol file is no name a source can define; left out");
      continue;
    }
    if (label.address >= kBankWords || !Definable(label.bank, label.address)) {
      Note("label " + label.name + " of the symbol file (" + std::to_string(label.bank) + ":" +
           Hex(label.address, 3) + ") lies outside the ROM of " + rom_.name + "; left out");
      continue;
    }
    if (symNames_.count({label.bank, label.name}) != 0) continue;
    symNames_[{label.bank, label.name}] = true;
    const uint32_t slot = label.bank * kBankWords + label.address;
    labels_[slot].push_back({label.name, true});
    symFirst_.emplace(slot, label.name);
  }
}

// The .sym name of the first label at the place, else a generated one that no .sym label
// uses.
std::string CDisassembler::NameAt(uint32_t bank, uint32_t address) const {
  const auto found = symFirst_.find(bank * kBankWords + address);
  if (found != symFirst_.end()) return found->second;
  // Bank 1, address $02A gives "L1_02A", or "L1_02AX" if the symbol file uses that name. The
  // result depends on the place and the symbol file alone, so operands, definitions and entry
  // declarations agree without sharing a table.
  std::string name = "L" + std::to_string(bank) + "_" + Hex(address, 3);
  while (allSymNames_.count(name) != 0) name += "X";
  return name;
}

// Gives each code word either a statement in decoded_ or a reason in badWords_. Listing relies on
// finding one of the two.
void CDisassembler::DecodeCode() {
  for (const auto& [slot, word] : codeWords_) {
    const uint32_t bank = slot / kBankWords;
    CDecodedWord decoded =
        DecodeWord(word, rom_.vep1, [&](uint32_t address) { return NameAt(bank, address); });
    // DecodeWord is told the type but not the ROM size, so the range of the target is tested here.
    // A target lies in the same bank as its word.
    if (decoded.expressible && decoded.target && !Definable(bank, *decoded.target)) {
      decoded.expressible = false;
      decoded.problem = "its target " + std::to_string(bank) + ":" + Hex(*decoded.target, 3) +
                        " lies outside the ROM of " + rom_.name;
    }
    if (!decoded.expressible) {
      Message(wordLines_[slot], ByteAddress(slot),
              "no statement gives the word " + Hex(word, 8) + " at " + Where(slot) + ": " +
                  decoded.problem);
      badWords_[slot] = decoded.problem;
      continue;
    }
    // The target may hold no word at all; the label makes Source visit that slot and define the
    // name there.
    if (decoded.target) NeedLabel(bank, *decoded.target);
    decoded_.emplace(slot, std::move(decoded));
  }
}

// Decodes the entry words, gathers their halves by bank and function, and lets CoverEntries turn
// each group into declarations. The ordered map puts the declarations in order of bank, then
// function.
void CDisassembler::DecodeEntries() {
  std::map<std::pair<uint32_t, uint32_t>, std::map<uint32_t, CEntryHalf>> functions;
  for (const auto& [slot, word] : entryWords_) {
    const CEntryWord decoded = DecodeEntryWord(word, slot, rom_.vep1, rom_.highestBank,
                                               rom_.lowest, rom_.limit);
    if (!decoded.expressible) {
      Message(wordLines_[slot], ByteAddress(slot),
              "no %ENTRY gives the entry word " + Hex(word, 8) + " at " + Where(slot) + ": " +
                  decoded.problem);
      badWords_[slot] = decoded.problem;
      continue;
    }
    entryHalves_[slot] = decoded.halves;
    const uint32_t bank = slot / kBankWords;
    // Eight words belong to one function: the word 19 places into the entry region belongs to
    // function 2.
    const uint32_t function = (slot % kBankWords - kEntryRegion) / 8;
    for (const CEntryHalf& half : decoded.halves) {
      // Done for both halves, so that each name a declaration uses is defined in the source.
      NeedLabel(half.bank, half.address);
      functions[{bank, function}][half.slot] = half;
    }
  }
  for (const auto& [key, slots] : functions) {
    for (CEntryDeclaration& d : CoverEntries(key.first, key.second, slots)) {
      declarations_.push_back(std::move(d));
    }
  }
}

// The S-record text the assembler writes for these words with the given line width, to
// compare with the input byte for byte.
std::string SRecords(uint32_t w, int type, uint32_t base, const std::string& header,
                     const std::map<uint32_t, uint32_t>& code,
                     const std::map<uint32_t, uint32_t>& entries) {
  const int addressBytes = type + 1;
  // Makes a full record 2 * w characters long without its line end. For w = 33 and two address
  // bytes, 28 data bytes remain; the count is 28 + 2 + 1 = 31, and 4 + 2 * 31 = 66. The width must
  // exceed type + 4, or no data byte would fit.
  const uint32_t d = w - 3 - static_cast<uint32_t>(addressBytes);
  const uint32_t h = w - 5;
  std::string out;
  auto record = [&](int recordType, int bytesOfAddress, uint32_t address, const uint8_t* data,
                    uint32_t n) {
    // The count covers the address, the data and the checksum byte, but not itself.
    uint32_t count = n + 1 + static_cast<uint32_t>(bytesOfAddress);
    uint32_t sum = count;
    out += "S" + std::to_string(recordType) + Hex(count, 2);
    for (int i = bytesOfAddress - 1; i >= 0; --i) {
      const uint32_t b = (address >> (8 * i)) & 0xFF;
      out += Hex(b, 2);
      sum += b;
    }
    for (uint32_t i = 0; i < n; ++i) {
      out += Hex(data[i], 2);
      sum += data[i];
    }
    // The checksum is the ones' complement of the low byte of the sum. A record of type 5 with
    // address 1 and no data sums to 3 + 1 = 4 and reads S5030001FB.
    out += Hex(255 - (sum & 255), 2) + "\r\n";
  };
  auto records = [&](int recordType, int bytesOfAddress, uint32_t most, uint32_t address,
                     const std::vector<uint8_t>& data) {
    size_t at = 0;
    // The body runs at least once, so empty data still gives one record; the S5 record, the end
    // record and an empty header depend on that.
    do {
      const uint32_t n = static_cast<uint32_t>(std::min<size_t>(most, data.size() - at));
      record(recordType, bytesOfAddress, address, data.data() + at, n);
      at += n;
      // Continued S0 records keep address 0.
      if (recordType != 0) address += n;
    } while (at < data.size());
  };
  records(5, 2, h, 1, {});
  records(0, 2, h, 0, std::vector<uint8_t>(header.begin(), header.end()));
  // Code and entries are handled apart, so a new record begins at the first entry word even when
  // it directly follows the last code word.
  for (const auto* words : {&code, &entries}) {
    std::vector<uint8_t> block;
    uint32_t first = 0;
    uint32_t next = 0;
    auto flush = [&]() {
      if (!block.empty()) records(type, addressBytes, d, base + 4 * first, block);
      block.clear();
    };
    for (const auto& [slot, word] : *words) {
      // A gap in the slots ends the block, because a record can describe contiguous bytes only.
      if (block.empty() || slot != next) {
        flush();
        first = slot;
      }
      for (int shift = 24; shift >= 0; shift -= 8) block.push_back(static_cast<uint8_t>(word >> shift));
      next = slot + 1;
    }
    flush();
  }
  // The end record pairs with the data type: S1 with S9, S2 with S8, S3 with S7.
  records(10 - type, addressBytes, d, 0, {});
  return out;
}

// Finds the line width with which the assembler writes exactly the input, and says where
// the input differs from what it would write.
void CDisassembler::CheckLayout() {
  const std::string banner = BannerText();
  if (header_ != banner) {
    Message(0, std::nullopt, "the S0 header holds \"" + CommentText(header_) +
                                 "\", not this assembler's banner \"" + banner + "\"");
  }
  // An image without data records still tells its type by its end record.
  const int type = dataType_ != 0 ? dataType_ : endType_ != 0 ? 10 - endType_ : 1;
  if (dataType_ == 0) dataType_ = type;
  std::map<uint32_t, uint32_t> code = codeWords_;
  std::map<uint32_t, uint32_t> entries = entryWords_;
  // The default width first, then the others the command line accepts.
  std::vector<uint32_t> widths = {33};
  for (uint32_t w = 8; w <= 40; ++w) {
    if (w != 33) widths.push_back(w);
  }
  std::string best;
  for (uint32_t w : widths) {
    if (w <= static_cast<uint32_t>(type + 4)) continue;
    std::string expected = SRecords(w, type, options_.base, banner, code, entries);
    if (expected == image_) {
      width_ = 2 * w;
      return;
    }
    if (best.empty()) best = std::move(expected);
  }
  if (!result_.reassembles) return;  // the damage found already explains the difference
  // Point at the first line that differs from the default layout.
  size_t at = 0;
  int32_t line = 1;
  while (at < best.size() && at < image_.size() && best[at] == image_[at]) {
    if (best[at] == '\n') ++line;
    ++at;
  }
  Message(line, std::nullopt,
          "the records are not laid out as the assembler writes them (line ends, record "
          "lengths, order or the S5 and end records); the reassembled image holds the same "
          "words in other records");
}

std::string CDisassembler::Org(uint32_t slot) const {
  if (rom_.vep1) return "%ORG " + std::to_string(slot) + ".";
  // Slot 517 becomes "%ORG 1, 5." with banks of 512 words.
  return "%ORG " + std::to_string(slot / kBankWords) + ", " + std::to_string(slot % kBankWords) + ".";
}

std::string CDisassembler::Source() const {
  std::string out;
  auto line = [&](const std::string& text) { out += text + "\n"; };
  line("// " + CommentText(options_.imageName) + " read back by kavrell-dis");
  // Pasted into a shell, the command gives the image: every word as the shell reads it
  // back (the '$' of a hexadecimal base quoted).
  std::string command =
      "kavrell " + ShellWord(options_.outputName.empty() ? std::string("<this file>")
                                                         : options_.outputName);
  if (width_ != 0 && width_ != 66) command += " /SRECWIDTH " + std::to_string(width_);
  if (dataType_ > 1) command += " /SRECTYPE " + std::to_string(dataType_);
  if (options_.base != 0) command += " /SRECBASE " + ShellWord("$" + Hex(options_.base, 1));
  command = CommentText(command);
  line(result_.reassembles ? "// Reassembles to the same image with: " + command
                           : "// Does NOT reassemble to the same image; see the messages. "
                             "Assemble with: " + command);
  for (const std::string& problem : problems_) line(problem);
  if (commentsLeftOut_ != 0) {
    line("// and " + std::to_string(commentsLeftOut_) + " more records that cannot be written back");
  }
  line("");
  line("%TYPE " + rom_.name + ".");

  if (options_.sym && !options_.sym->macros.empty()) {
    line("");
    std::set<std::string> defined;
    for (const CSymMacro& macro : options_.sym->macros) {
      if (!defined.insert(macro.name).second) {
        line("// macro " + CommentText(macro.name) +
             " stands twice in the symbol file; the first is kept");
        continue;
      }
      if (!SourceName(macro.name)) {
        line("// macro \"" + CommentText(macro.name) +
             "\" of the symbol file has no name a source can define");
        continue;
      }
      // A string holds one line, and the scanner expands a tab and may end the file at a
      // control character: such a body would not come back as it was.
      const bool control = std::any_of(macro.body.begin(), macro.body.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
      });
      if (control) {
        line("// macro " + macro.name +
             " has a control character in its body and cannot be written: \"" +
             CommentText(macro.body) + "\"");
        continue;
      }
      std::string body;
      for (char c : macro.body) body += c == '\'' ? std::string("''") : std::string(1, c);
      line("%MACRO " + macro.name + " '" + body + "'.");
    }
  }

  if (!declarations_.empty()) line("");
  for (const CEntryDeclaration& d : declarations_) {
    line(EntryText(d, rom_.vep1, rom_.highestBank > 0,
                   [&](uint32_t bank, uint32_t address) { return NameAt(bank, address); }));
  }

  // Labels, statements and the words that stay comments, in ROM order.
  std::set<uint32_t> places;
  for (const auto& [slot, labels] : labels_) places.insert(slot);
  for (const auto& [slot, decoded] : decoded_) places.insert(slot);
  for (const auto& [slot, why] : badWords_) places.insert(slot);
  std::array<uint32_t, 4> counters = {0, 512, 1024, 1536};
  counters[0] = rom_.lowest;
  uint32_t bank = 0;
  line("");
  for (uint32_t slot : places) {
    const auto bad = badWords_.find(slot);
    if (bad != badWords_.end()) {
      const bool entry = entryWords_.count(slot) != 0;
      const uint32_t word = entry ? entryWords_.at(slot) : codeWords_.at(slot);
      line("// " + Where(slot) + " " + Hex(word, 8) + (entry ? " (entry word)" : "") + ": " +
           bad->second);
    }
    const auto labels = labels_.find(slot);
    const auto decoded = decoded_.find(slot);
    if (labels == labels_.end() && decoded == decoded_.end()) continue;
    const uint32_t b = slot / kBankWords;
    if (b != bank || counters[b] != slot) {
      line(Org(slot));
      bank = b;
      counters[b] = slot;
    }
    if (labels != labels_.end()) {
      for (const Label& label : labels->second) line(label.name + ":");
    }
    if (decoded != decoded_.end()) {
      line("        " + decoded->second.statement);
      ++counters[b];
    }
  }
  return out;
}

std::string CDisassembler::Listing() const {
  std::string out;
  auto line = [&](const std::string& text) { out += text + "\n"; };
  line("// " + CommentText(options_.imageName) + ": " + rom_.name);
  for (const std::string& problem : problems_) line(problem);
  if (commentsLeftOut_ != 0) {
    line("// and " + std::to_string(commentsLeftOut_) + " more records that cannot be written back");
  }
  std::set<uint32_t> slots;
  for (const auto& [slot, word] : codeWords_) slots.insert(slot);
  for (const auto& [slot, word] : entryWords_) slots.insert(slot);
  for (const auto& [slot, labels] : labels_) slots.insert(slot);
  for (uint32_t slot : slots) {
    const auto labels = labels_.find(slot);
    if (labels != labels_.end()) {
      for (const Label& label : labels->second) line(std::string(26, ' ') + label.name + ":");
    }
    std::string head = Where(slot) + "  ";
    const auto code = codeWords_.find(slot);
    const auto entry = entryWords_.find(slot);
    const auto bad = badWords_.find(slot);
    if (code != codeWords_.end()) {
      head += Hex(code->second, 8) + "  " + std::to_string(FormatOf(code->second)) + "  ";
      const auto decoded = decoded_.find(slot);
      line(head + (decoded != decoded_.end() ? decoded->second.statement
                                             : "// no statement: " + bad->second));
    } else if (entry != entryWords_.end()) {
      head += Hex(entry->second, 8) + "  E  ";
      const auto halves = entryHalves_.find(slot);
      if (halves == entryHalves_.end()) {
        line(head + "// no %ENTRY: " + bad->second);
        continue;
      }
      std::string text;
      for (const CEntryHalf& half : halves->second) {
        if (!text.empty()) text += "; ";
        text += "slot " + std::to_string(half.slot) + ": " +
                EntryHalfText(half, [&](uint32_t b, uint32_t a) { return NameAt(b, a); });
      }
      line(head + text);
    }
  }
  return out;
}

CDisResult CDisassembler::Run() {
  file_ = ReadSRecords(image_);
  if (!file_.anyRecord) {
    result_.messages.push_back(CommentText(options_.imageName) + ": not an S-record file (no line starts with S and a digit)");
    return result_;
  }
  result_.readable = true;
  result_.reassembles = true;
  ReadRecords();
  PlaceBytes();
  SplitEntries();
  CollectWords();
  ReadSymbols();
  DecodeCode();
  DecodeEntries();
  CheckLayout();
  result_.output = options_.listing ? Listing() : Source();
  if (messagesLeftOut_ != 0) {
    messages_.push_back(CommentText(options_.imageName) + ": and " +
                        std::to_string(messagesLeftOut_) + " more messages left out");
  }
  result_.messages = std::move(messages_);
  return result_;
}

}  // namespace

bool ValidRom(int type, uint32_t romSize) {
  return IsVepType(type) && IsRomSizeOf(static_cast<EVepType>(type), romSize);
}

// The options must hold a type and size that ValidRom accepts, as they are not tested again on
// this path.
CDisResult Disassemble(std::string_view image, const CDisOptions& options) {
  CDisassembler dis(image, options);
  return dis.Run();
}
