/*
 * Renders parsed symbol and table files as aligned text or as indented JSON. The text functions
 * collect rows in a CTable, which can set its column widths only once the rows are in, and pass
 * names through Visible. The JSON functions build an ordered object and convert names to UTF-8.
 * Both forms end with the damage the reader recorded, so whatever was read before it is still
 * shown.
 */
#include "dump/dumper.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::ordered_json;

// The digit count is a minimum: 5 with three digits gives "005", but 0x1234 with three digits
// stays "1234". Eight digits and the terminator fit the buffer.
std::string Hex(uint32_t value, int digits) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%0*X", digits, value);
  return buffer;
}

// Bytes of the file as Latin-1 characters in UTF-8.
std::string Latin1ToUtf8(const std::string& bytes) {
  // The JSON library throws when it dumps a string that is not valid UTF-8, so raw bytes must pass
  // through here. A byte from 0x80 up becomes two: 0xE9 gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 =
  // 0xA9.
  std::string out;
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Control characters would break the columns; they are shown as \xNN.
std::string Visible(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c < 0x20 || c == 0x7F) {
      out += "\\x" + Hex(c, 2);
    } else if (c == '\\') {
      // Doubling the backslash keeps a literal "\x0A" in a name distinct from an escaped line
      // feed.
      out += "\\\\";
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Text that is already wide enough is returned whole, never cut.
std::string Pad(const std::string& text, size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

std::string PadLeft(const std::string& text, size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// A table of text columns: every column as wide as its widest cell, numbers right-aligned.
class CTable {
 public:
  // Each column is a title and a flag, true for right-aligned. Widths start at the title lengths,
  // so a title fits even over narrow cells.
  explicit CTable(std::vector<std::pair<std::string, bool>> columns) : columns_(std::move(columns)) {
    for (const auto& [title, right] : columns_) widths_.push_back(title.size());
  }
  // A row must not have more cells than there are columns, because Row looks up the alignment and
  // width by cell index.
  void Add(std::vector<std::string> row) {
    for (size_t i = 0; i < row.size() && i < widths_.size(); ++i) {
      widths_[i] = std::max(widths_[i], row[i].size());
    }
    rows_.push_back(std::move(row));
  }
  std::string Text() const {
    std::string out = Row(Titles());
    for (const auto& row : rows_) out += Row(row);
    return out;
  }

 private:
  std::vector<std::string> Titles() const {
    std::vector<std::string> titles;
    for (const auto& [title, right] : columns_) titles.push_back(title);
    return titles;
  }
  std::string Row(const std::vector<std::string>& row) const {
    std::string line;
    for (size_t i = 0; i < row.size(); ++i) {
      const bool last = i + 1 == row.size();
      line += "  ";
      if (columns_[i].second) {
        line += PadLeft(row[i], widths_[i]);
      } else {
        // A left-aligned last cell is not padded, which avoids trailing blanks.
        line += last ? row[i] : Pad(row[i], widths_[i]);
      }
    }
    return line + "\n";
  }

  std::vector<std::pair<std::string, bool>> columns_;
  std::vector<size_t> widths_;
  std::vector<std::vector<std::string>> rows_;
};

// Offset 26 reads "damaged at offset 26 ($001A): " and the error; without an error the result is
// empty, so callers can append it unconditionally.
std::string Damage(const std::string& error, size_t offset) {
  if (error.empty()) return "";
  return "damaged at offset " + std::to_string(offset) + " ($" + Hex(static_cast<uint32_t>(offset), 4) +
         "): " + error + "\n";
}

// The key is left out when there is no error, so its presence alone tells a reader of the JSON
// that the file was damaged.
void AddDamage(ordered_json& json, const std::string& error, size_t offset) {
  if (error.empty()) return;
  json["damage"] = {{"offset", offset}, {"text", error}};
}

}  // namespace

std::string SymText(const CSymFile& file) {
  std::string out = "labels: " + std::to_string(file.labels.size()) + "\n";
  CTable labels({{"NAME", false}, {"BANK", true}, {"ADDRESS", true}});
  for (const CSymLabel& label : file.labels) {
    labels.Add({Visible(label.name), std::to_string(label.bank), "$" + Hex(label.address, 3)});
  }
  // With no labels the count line stands alone, without a table of bare titles.
  if (!file.labels.empty()) out += labels.Text();
  out += "macros: " + std::to_string(file.macros.size()) + "\n";
  CTable macros({{"NAME", false}, {"BODY", false}});
  for (const CSymMacro& macro : file.macros) macros.Add({Visible(macro.name), Visible(macro.body)});
  if (!file.macros.empty()) out += macros.Text();
  return out + Damage(file.error, file.errorOffset);
}

std::string SymJson(const CSymFile& file) {
  ordered_json json;
  // Set as an array up front so that a file without labels gives [] and not null.
  json["labels"] = ordered_json::array();
  for (const CSymLabel& label : file.labels) {
    json["labels"].push_back(
        {{"name", Latin1ToUtf8(label.name)}, {"bank", label.bank}, {"address", label.address}});
  }
  json["macros"] = ordered_json::array();
  for (const CSymMacro& macro : file.macros) {
    json["macros"].push_back(
        {{"name", Latin1ToUtf8(macro.name)}, {"body", Latin1ToUtf8(macro.body)}});
  }
  AddDamage(json, file.error, file.errorOffset);
  return json.dump(2) + "\n";
}

std::string TabText(const CTabFile& file) {
  std::string out = "header:\n";
  CTable header({{"FIELD", false}, {"VALUE", false}});
  // These counts are the header's own statements; the ones printed above the tables below come
  // from the records actually held, so the two can be compared.
  header.Add({"words", std::to_string(file.wordCount)});
  header.Add({"files", std::to_string(file.fileCount)});
  header.Add({"constant", std::to_string(file.constant)});
  header.Add({"title", Visible(file.title)});
  out += header.Text();
  out += "words: " + std::to_string(file.words.size()) + "\n";
  CTable words({{"ADDRESS", true}, {"WORD", false}, {"FILE", true}, {"OFFSET", true},
                {"LENGTH", true}, {"LINES", true}});
  for (const CTabWord& w : file.words) {
    words.Add({"$" + Hex(w.address, 3), Hex(w.word, 8), std::to_string(w.file),
               std::to_string(w.offset), std::to_string(w.length), std::to_string(w.lines)});
  }
  if (!file.words.empty()) out += words.Text();
  out += "files: " + std::to_string(file.files.size()) + "\n";
  CTable files({{"FILE", true}, {"NAME", false}, {"DIRECTORY", false}});
  for (size_t i = 0; i < file.files.size(); ++i) {
    // File numbers shown here start at 1, one more than the index.
    files.Add({std::to_string(i + 1), Visible(file.files[i].name), Visible(file.files[i].directory)});
  }
  if (!file.files.empty()) out += files.Text();
  if (file.masksRead) {
    out += "entry masks (bit 15 - s set: slot s of the function declared):\n";
    std::vector<std::pair<std::string, bool>> columns = {{"BANK", true}};
    // The titles run from F0 to F15, one for each mask of a bank's row.
    for (int f = 0; f < 16; ++f) columns.push_back({"F" + std::to_string(f), false});
    CTable masks(columns);
    for (size_t bank = 0; bank < 4; ++bank) {
      std::vector<std::string> row = {std::to_string(bank)};
      // A mask of 8001 has bits 15 and 0 set, which stand for slots 0 and 15.
      for (uint32_t mask : file.masks[bank]) row.push_back(Hex(mask, 4));
      masks.Add(row);
    }
    out += masks.Text();
  }
  return out + Damage(file.error, file.errorOffset);
}

std::string TabJson(const CTabFile& file) {
  ordered_json json;
  json["header"] = {{"words", file.wordCount},
                    {"files", file.fileCount},
                    {"constant", file.constant},
                    {"title", Latin1ToUtf8(file.title)}};
  json["words"] = ordered_json::array();
  for (const CTabWord& w : file.words) {
    json["words"].push_back({{"address", w.address}, {"word", w.word}, {"file", w.file},
                             {"offset", w.offset}, {"length", w.length}, {"lines", w.lines}});
  }
  json["files"] = ordered_json::array();
  for (const CTabFileEntry& entry : file.files) {
    json["files"].push_back(
        {{"name", Latin1ToUtf8(entry.name)}, {"directory", Latin1ToUtf8(entry.directory)}});
  }
  // Without masks the key is absent, not an empty array. The values are plain numbers here, where
  // the text form shows four hexadecimal digits.
  if (file.masksRead) {
    json["entryMasks"] = ordered_json::array();
    for (const auto& bank : file.masks) json["entryMasks"].push_back(bank);
  }
  AddDamage(json, file.error, file.errorOffset);
  return json.dump(2) + "\n";
}
