#include "dump/dumper.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <deque>
#include <future>
#include <system_error>
#include <thread>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "image/symrecords.h"

namespace {

using nlohmann::ordered_json;

constexpr char kHexDigits[] = "0123456789ABCDEF";

// The one rule for the texts of the files, in both forms: a byte is the Latin-1
// character of its value. In the text form the control characters (C0, DEL, C1) stand
// as \xNN and the backslash as \\; the others are written in UTF-8.
bool ShownEscaped(unsigned char c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

void AppendLatin1(std::string& out, unsigned char c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string Latin1ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const unsigned char c : bytes) AppendLatin1(out, c);
  return out;
}

// A text of the file as the text form shows it, and the columns that takes.
std::string Visible(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const unsigned char c : bytes) {
    if (ShownEscaped(c)) {
      out += "\\x";
      out += kHexDigits[c >> 4];
      out += kHexDigits[c & 15];
    } else if (c == '\\') {
      out += "\\\\";
    } else {
      AppendLatin1(out, c);
    }
  }
  return out;
}

size_t VisibleWidth(std::string_view bytes) {
  size_t width = 0;
  for (const unsigned char c : bytes) width += ShownEscaped(c) ? 4 : c == '\\' ? 2 : 1;
  return width;
}

// The columns a UTF-8 text takes: its bytes that start a character.
size_t Columns(std::string_view utf8) {
  size_t columns = 0;
  for (const unsigned char c : utf8) columns += (c & 0xC0) != 0x80;
  return columns;
}

// Printable ASCII without a backslash: shown as it is.
bool Plain(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) {
    const unsigned char b = static_cast<unsigned char>(c);
    return b >= 0x20 && b < 0x7F && b != '\\';
  });
}

void AppendVisible(CDumpOutput& out, std::string_view bytes) {
  if (Plain(bytes)) {
    out.Append(bytes);
  } else {
    out.Append(Visible(bytes));
  }
}

// A JSON string of the Latin-1 text: quote, backslash and the C0 controls escaped as
// JSON requires (the short forms where JSON has them), everything else in UTF-8.
void AppendJsonString(CDumpOutput& out, std::string_view bytes) {
  out.Append('"');
  size_t run = 0;  // bytes from `run` on that need no change, not yet appended
  for (size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') continue;
    out.Append(bytes.substr(run, i - run));
    run = i + 1;
    switch (c) {
      case '"': out.Append("\\\""); break;
      case '\\': out.Append("\\\\"); break;
      case '\b': out.Append("\\b"); break;
      case '\f': out.Append("\\f"); break;
      case '\n': out.Append("\\n"); break;
      case '\r': out.Append("\\r"); break;
      case '\t': out.Append("\\t"); break;
      default:
        if (c < 0x20) {
          const char escape[] = {'\\', 'u', '0', '0', "0123456789abcdef"[c >> 4],
                                 "0123456789abcdef"[c & 15]};
          out.Append(std::string_view(escape, sizeof escape));
        } else {
          const char utf8[] = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
          out.Append(std::string_view(utf8, 2));
        }
    }
  }
  out.Append(bytes.substr(run));
  out.Append('"');
}

// Decimal and hexadecimal digits without a library call per number.
std::string_view Decimal(uint64_t value, std::array<char, 24>& buffer) {
  size_t at = buffer.size();
  do {
    buffer[--at] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return std::string_view(buffer.data() + at, buffer.size() - at);
}

std::string_view HexDigits(uint32_t value, size_t digits, std::array<char, 24>& buffer) {
  size_t at = buffer.size();
  do {
    buffer[--at] = kHexDigits[value & 15];
    value >>= 4;
  } while (value != 0 || buffer.size() - at < digits);
  return std::string_view(buffer.data() + at, buffer.size() - at);
}

void AppendSpaces(CDumpOutput& out, size_t n) {
  static constexpr std::string_view kSpaces = "                                                                ";
  while (n > 0) {
    const size_t piece = std::min(n, kSpaces.size());
    out.Append(kSpaces.substr(0, piece));
    n -= piece;
  }
}

std::string DamageLine(const std::string& error, size_t offset) {
  if (error.empty()) return "";
  return "damaged at offset " + std::to_string(offset) + " ($" +
         Hex(static_cast<uint32_t>(offset), 4) + "): " + error + "\n";
}

void AppendJsonDamage(CDumpOutput& out, const std::string& error, size_t offset) {
  if (error.empty()) return;
  std::array<char, 24> buffer;
  out.Append(",\n  \"damage\": {\n    \"offset\": ");
  out.Append(Decimal(offset, buffer));
  out.Append(",\n    \"text\": ");
  AppendJsonString(out, error);
  out.Append("\n  }");
}

// A table of text columns: every column as wide as its widest cell, numbers
// right-aligned, the last column unpadded unless right-aligned. For the small tables.
class CTable {
 public:
  explicit CTable(std::vector<std::pair<std::string, bool>> columns) : columns_(std::move(columns)) {
    for (const auto& [title, right] : columns_) widths_.push_back(title.size());
  }
  // Cells as the text form shows them (in UTF-8).
  void Add(std::vector<std::string> row) {
    for (size_t i = 0; i < row.size() && i < widths_.size(); ++i) {
      widths_[i] = std::max(widths_[i], Columns(row[i]));
    }
    rows_.push_back(std::move(row));
  }
  void Write(CDumpOutput& out) const {
    std::vector<std::string> titles;
    for (const auto& [title, right] : columns_) titles.push_back(title);
    Row(out, titles);
    for (const auto& row : rows_) Row(out, row);
  }

 private:
  void Row(CDumpOutput& out, const std::vector<std::string>& row) const {
    for (size_t i = 0; i < row.size(); ++i) {
      const bool last = i + 1 == row.size();
      const size_t fill = widths_[i] - std::min(widths_[i], Columns(row[i]));
      out.Append("  ");
      if (columns_[i].second) AppendSpaces(out, fill);
      out.Append(row[i]);
      if (!columns_[i].second && !last) AppendSpaces(out, fill);
    }
    out.Append('\n');
  }

  std::vector<std::pair<std::string, bool>> columns_;
  std::vector<size_t> widths_;
  std::vector<std::vector<std::string>> rows_;
};

// The dump of a debugger table file: at most a few MB, read whole, then written.
CDumpDamage Damage(const CTabFile& file) { return {file.error, file.errorOffset}; }

// The label rows of a large symbol table are made in chunks of records on a few threads
// and written in file order, at most a few chunks ahead of the writing. A chunk starts at
// a record that the first walk marked, every kChunkLabels labels, and the last one ends
// where that walk stopped.
constexpr size_t kChunkLabels = 8192;

struct CChunks {
  std::vector<size_t> starts{0};  // record offsets
  size_t end = 0;
  void Mark(size_t labelIndex, size_t offset) {
    if (labelIndex != 0 && labelIndex % kChunkLabels == 0) starts.push_back(offset);
  }
};

// format(records, chunk index, out) for each chunk.
template <typename Format>
void WriteChunks(std::string_view bytes, const CChunks& chunks, const Format& format,
                 CDumpOutput& out) {
  if (chunks.starts.size() == 1) {  // a small table: no thread
    format(bytes.substr(0, chunks.end), 0, out);
    return;
  }
  const size_t window = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 3);
  std::deque<std::future<std::string>> pending;
  size_t next = 0;
  auto launch = [&] {
    const size_t index = next++;
    const size_t from = chunks.starts[index];
    const size_t to = index + 1 < chunks.starts.size() ? chunks.starts[index + 1] : chunks.end;
    auto make = [&format, records = bytes.substr(from, to - from), index] {
      // Room for the rows of plain names in either form (a JSON label takes about 2.7
      // times its record), so that the text is seldom copied as it grows; only what is
      // written is touched.
      std::string text;
      text.reserve(records.size() * 3);
      CDumpOutput chunk(text);
      format(records, index, chunk);
      return text;
    };
    try {
      pending.push_back(std::async(std::launch::async, make));
    } catch (const std::system_error&) {
      pending.push_back(std::async(std::launch::deferred, make));  // no thread to be had
    }
  };
  while (next < chunks.starts.size() && pending.size() < window) launch();
  while (!pending.empty()) {
    const std::string text = pending.front().get();
    pending.pop_front();
    if (next < chunks.starts.size()) launch();
    out.Append(text);
  }
}

}  // namespace

void CDumpOutput::Write(std::string_view piece) {
  if (std::fwrite(piece.data(), 1, piece.size(), file_) != piece.size()) failed_ = true;
}

bool CDumpOutput::Flush() {
  if (file_ != nullptr && !buffer_.empty()) {
    Write(buffer_);
    buffer_.clear();
  }
  if (file_ != nullptr && std::fflush(file_) != 0) failed_ = true;
  return !failed_;
}

CDumpDamage DumpSymText(std::string_view bytes, CDumpOutput& out) {
  // First walk: the counts and the column widths.
  size_t labels = 0;
  size_t macros = 0;
  size_t nameWidth = 4;  // "NAME"
  // A bank is one byte and an address two: "255" and "$FFFF" are never wider than the
  // titles "BANK" and "ADDRESS".
  constexpr size_t bankWidth = 4;
  constexpr size_t addressWidth = 7;
  size_t macroNameWidth = 4;
  std::array<char, 24> buffer;
  CChunks chunks;
  const CSymWalkEnd end = WalkSymRecords(
      bytes,
      [&](const symlayout::CLabelFields& label, size_t offset) {
        const std::string_view name = label.name;
        chunks.Mark(labels, offset);
        ++labels;
        // Escapes take at most 4 columns a byte.
        if (4 * name.size() > nameWidth) nameWidth = std::max(nameWidth, VisibleWidth(name));
      },
      [&](std::string_view name, std::string_view, size_t) {
        ++macros;
        macroNameWidth = std::max(macroNameWidth, VisibleWidth(name));
      });
  chunks.end = end.text.empty() ? bytes.size() : end.offset;
  auto noMacro = [](std::string_view, std::string_view, size_t) {};
  auto noLabel = [](const symlayout::CLabelFields&, size_t) {};

  out.Append("labels: ");
  out.Append(Decimal(labels, buffer));
  out.Append('\n');
  if (labels != 0) {
    out.Append("  NAME");
    AppendSpaces(out, nameWidth - 4);
    out.Append("  BANK  ADDRESS\n");
    // Each row is made in one piece: the name (at most 20 bytes, 80 columns escaped),
    // bank and address fit a small buffer whatever the widths.
    auto rows = [&](std::string_view records, size_t, CDumpOutput& chunk) {
      std::array<char, 24> digits;
      WalkSymRecords(
        records,
        [&](const symlayout::CLabelFields& label, size_t) {
          const std::string_view name = label.name;
          const uint32_t bank = label.bank;
          const uint32_t address = label.address;
          std::array<char, 256> row;
          size_t n = 0;
          row[n++] = ' ';
          row[n++] = ' ';
          size_t width = name.size();
          if (Plain(name)) {
            std::copy(name.begin(), name.end(), row.begin() + static_cast<std::ptrdiff_t>(n));
            n += name.size();
          } else {
            const std::string shown = Visible(name);
            std::copy(shown.begin(), shown.end(), row.begin() + static_cast<std::ptrdiff_t>(n));
            n += shown.size();
            width = VisibleWidth(name);
          }
          const std::string_view bankText = Decimal(bank, digits);
          const size_t fill = nameWidth - width + 2 + bankWidth - bankText.size();
          std::fill_n(row.begin() + static_cast<std::ptrdiff_t>(n), fill, ' ');
          n += fill;
          std::copy(bankText.begin(), bankText.end(), row.begin() + static_cast<std::ptrdiff_t>(n));
          n += bankText.size();
          const std::string_view addressText = HexDigits(address, 3, digits);
          const size_t gap = 2 + addressWidth - 1 - addressText.size();
          std::fill_n(row.begin() + static_cast<std::ptrdiff_t>(n), gap, ' ');
          n += gap;
          row[n++] = '$';
          std::copy(addressText.begin(), addressText.end(), row.begin() + static_cast<std::ptrdiff_t>(n));
          n += addressText.size();
          row[n++] = '\n';
          chunk.Append(std::string_view(row.data(), n));
        },
        noMacro);
    };
    WriteChunks(bytes, chunks, rows, out);
  }
  out.Append("macros: ");
  out.Append(Decimal(macros, buffer));
  out.Append('\n');
  if (macros != 0) {
    out.Append("  NAME");
    AppendSpaces(out, macroNameWidth - 4);
    out.Append("  BODY\n");
    WalkSymRecords(bytes, noLabel, [&](std::string_view name, std::string_view body, size_t) {
      out.Append("  ");
      AppendVisible(out, name);
      AppendSpaces(out, macroNameWidth - VisibleWidth(name) + 2);
      AppendVisible(out, body);
      out.Append('\n');
    });
  }
  out.Append(DamageLine(end.text, end.offset));
  return {end.text, end.offset};
}

CDumpDamage DumpSymJson(std::string_view bytes, CDumpOutput& out) {
  // First walk: where it stops, and the chunks of the labels.
  size_t labels = 0;
  CChunks chunks;
  const CSymWalkEnd end = WalkSymRecords(
      bytes,
      [&](const symlayout::CLabelFields&, size_t offset) { chunks.Mark(labels++, offset); },
      [](std::string_view, std::string_view, size_t) {});
  chunks.end = end.text.empty() ? bytes.size() : end.offset;
  bool first = labels == 0;
  out.Append("{\n  \"labels\": [");
  auto rows = [](std::string_view records, size_t index, CDumpOutput& chunk) {
    std::array<char, 24> buffer;
    bool firstRow = index == 0;
    WalkSymRecords(
        records,
        [&](const symlayout::CLabelFields& label, size_t) {
          const std::string_view name = label.name;
          const uint32_t bank = label.bank;
          const uint32_t address = label.address;
          static constexpr std::string_view kFirst = "\n    {\n      \"name\": ";
          static constexpr std::string_view kNext = ",\n    {\n      \"name\": ";
          static constexpr std::string_view kBank = ",\n      \"bank\": ";
          static constexpr std::string_view kAddress = ",\n      \"address\": ";
          static constexpr std::string_view kEnd = "\n    }";
          const std::string_view start = firstRow ? kFirst : kNext;
          firstRow = false;
          if (!Plain(name) || name.find('"') != std::string_view::npos) {
            chunk.Append(start);
            AppendJsonString(chunk, name);
          } else {
            // The common row, a name JSON takes as it is, made in one piece.
            std::array<char, 160> row;
            auto put = [&row, n = size_t{0}](std::string_view piece) mutable {
              std::copy(piece.begin(), piece.end(), row.begin() + static_cast<std::ptrdiff_t>(n));
              n += piece.size();
              return n;
            };
            put(start);
            put("\"");
            put(name);
            put("\"");
            put(kBank);
            put(Decimal(bank, buffer));
            put(kAddress);
            put(Decimal(address, buffer));
            chunk.Append(std::string_view(row.data(), put(kEnd)));
            return;
          }
          chunk.Append(kBank);
          chunk.Append(Decimal(bank, buffer));
          chunk.Append(kAddress);
          chunk.Append(Decimal(address, buffer));
          chunk.Append(kEnd);
        },
        [](std::string_view, std::string_view, size_t) {});
  };
  if (!first) WriteChunks(bytes, chunks, rows, out);
  out.Append(first ? "]" : "\n  ]");
  first = true;
  out.Append(",\n  \"macros\": [");
  WalkSymRecords(
      bytes, [](const symlayout::CLabelFields&, size_t) {},
      [&](std::string_view name, std::string_view body, size_t) {
        out.Append(first ? "\n    {\n      \"name\": " : ",\n    {\n      \"name\": ");
        first = false;
        AppendJsonString(out, name);
        out.Append(",\n      \"body\": ");
        AppendJsonString(out, body);
        out.Append("\n    }");
      });
  out.Append(first ? "]" : "\n  ]");
  AppendJsonDamage(out, end.text, end.offset);
  out.Append("\n}\n");
  return {end.text, end.offset};
}

CDumpDamage DumpTabText(std::string_view bytes, CDumpOutput& out) {
  const CTabFile file = ReadTabFile(bytes);
  out.Append("header:\n");
  CTable header({{"FIELD", false}, {"VALUE", false}});
  header.Add({"words", std::to_string(file.wordCount)});
  header.Add({"files", std::to_string(file.fileCount)});
  header.Add({"constant", std::to_string(file.constant)});
  header.Add({"title", Visible(file.title)});
  header.Write(out);
  out.Append("words: " + std::to_string(file.words.size()) + "\n");
  CTable words({{"ADDRESS", true}, {"WORD", false}, {"FILE", true}, {"OFFSET", true},
                {"LENGTH", true}, {"LINES", true}});
  for (const CTabWord& w : file.words) {
    words.Add({std::string("$").append(Hex(w.address, 3)), Hex(w.word, 8), std::to_string(w.file),
               std::to_string(w.offset), std::to_string(w.length), std::to_string(w.lines)});
  }
  if (!file.words.empty()) words.Write(out);
  out.Append("files: " + std::to_string(file.files.size()) + "\n");
  CTable files({{"FILE", true}, {"NAME", false}, {"DIRECTORY", false}});
  for (size_t i = 0; i < file.files.size(); ++i) {
    files.Add({std::to_string(i + 1), Visible(file.files[i].name), Visible(file.files[i].directory)});
  }
  if (!file.files.empty()) files.Write(out);
  if (file.masksRead) {
    out.Append("entry masks (bit 15 - s set: slot s of the function declared):\n");
    std::vector<std::pair<std::string, bool>> columns = {{"BANK", true}};
    for (int f = 0; f < 16; ++f) columns.push_back({std::string("F").append(std::to_string(f)), false});
    CTable masks(columns);
    for (size_t bank = 0; bank < 4; ++bank) {
      std::vector<std::string> row = {std::to_string(bank)};
      for (uint32_t mask : file.masks[bank]) row.push_back(Hex(mask, 4));
      masks.Add(row);
    }
    masks.Write(out);
  }
  out.Append(DamageLine(file.error, file.errorOffset));
  return Damage(file);
}

CDumpDamage DumpTabJson(std::string_view bytes, CDumpOutput& out) {
  const CTabFile file = ReadTabFile(bytes);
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
  if (file.masksRead) {
    json["entryMasks"] = ordered_json::array();
    for (const auto& bank : file.masks) json["entryMasks"].push_back(bank);
  }
  if (!file.error.empty()) {
    json["damage"] = {{"offset", file.errorOffset}, {"text", file.error}};
  }
  out.Append(json.dump(2));
  out.Append('\n');
  return Damage(file);
}

namespace {

template <typename Dump>
std::string ToString(std::string_view bytes, Dump dump) {
  std::string text;
  {
    CDumpOutput out(text);
    dump(bytes, out);
  }
  return text;
}

}  // namespace

std::string SymText(std::string_view bytes) { return ToString(bytes, DumpSymText); }
std::string SymJson(std::string_view bytes) { return ToString(bytes, DumpSymJson); }
std::string TabText(std::string_view bytes) { return ToString(bytes, DumpTabText); }
std::string TabJson(std::string_view bytes) { return ToString(bytes, DumpTabJson); }
