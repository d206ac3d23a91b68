#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "image/binaryreader.h"
#include "image/symfile.h"

// The records of a symbol table file walked in file order without copying anything: each
// label and macro is handed over as views into the bytes, so that a reader of a file of
// millions of labels keeps the file and nothing per record. ReadSymFile is built on it.

// Where the walk stopped: `text` empty when the whole file was read.
struct CSymWalkEnd {
  std::string text;
  size_t offset = 0;
};

inline std::string_view TrimFillView(std::string_view field) {
  size_t end = field.size();
  while (end > 0 && field[end - 1] == ' ') --end;
  return field.substr(0, end);
}

// onLabel(name, bank, address, offset) and onMacro(name, body, offset) for each record;
// names without their fill blanks.
template <typename OnLabel, typename OnMacro>
CSymWalkEnd WalkSymRecords(std::string_view bytes, OnLabel&& onLabel, OnMacro&& onMacro) {
  size_t at = 0;
  while (at < bytes.size()) {
    const size_t record = at;
    if (bytes.size() - at < 3) return {"the file ends inside a record header", at};
    if (bytes[at] != 0 || bytes[at + 1] != 0) {
      return {"a record starts with " + Hex(ReadLe16(bytes, at), 4) + ", not 0000", at};
    }
    const uint8_t kind = static_cast<uint8_t>(bytes[at + 2]);
    if (kind == 1) {
      if (bytes.size() - at < kSymLabelRecordSize) return {"the file ends inside a label record", at};
      if (bytes[at + 26] != '\r' || bytes[at + 27] != '\n') {
        return {"a label record does not end with CR LF", at + 26};
      }
      onLabel(TrimFillView(bytes.substr(at + 4, kSymNameWidth)),
              static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])), ReadLe16(bytes, at + 24),
              record);
      at += kSymLabelRecordSize;
    } else if (kind == 0) {
      const size_t bodyAt = at + 3 + kSymNameWidth;
      if (bytes.size() < bodyAt) return {"the file ends inside a macro record", at};
      // A body is one source line's string, so it never holds a line end.
      const size_t end = bytes.find("\r\n", bodyAt);
      if (end == std::string_view::npos) return {"a macro record has no CR LF at its end", at};
      onMacro(TrimFillView(bytes.substr(at + 3, kSymNameWidth)), bytes.substr(bodyAt, end - bodyAt),
              record);
      at = end + 2;
    } else {
      return {"record kind " + std::to_string(kind) + " is neither 1 (label) nor 0 (macro)", at + 2};
    }
  }
  return {};
}

// Looks at a symbol table file as it arrives, for a reader that stops reading at the
// first byte that cannot be part of a sound file (a foreign file is refused without
// being read to its end). Each call gets the bytes so far, a longer prefix every time;
// every byte is looked at once.
class CSymPrefixCheck {
 public:
  // True when the bytes so far hold damage that no later byte can mend.
  bool Damaged(std::string_view bytes) {
    while (!damaged_) {
      if (bytes.size() - at_ < 3) return false;
      if (bytes[at_] != 0 || bytes[at_ + 1] != 0) return damaged_ = true;
      const uint8_t kind = static_cast<uint8_t>(bytes[at_ + 2]);
      if (kind == 1) {
        if (bytes.size() - at_ < kSymLabelRecordSize) return false;
        if (bytes[at_ + 26] != '\r' || bytes[at_ + 27] != '\n') return damaged_ = true;
        at_ += kSymLabelRecordSize;
      } else if (kind == 0) {
        const size_t bodyAt = at_ + 3 + kSymNameWidth;
        if (bytes.size() < bodyAt) return false;
        // The search for the body's end goes on where the last call left it.
        const size_t end = bytes.find("\r\n", std::max(bodyAt, scan_));
        if (end == std::string_view::npos) {
          scan_ = bytes.size() - 1;
          return false;
        }
        at_ = end + 2;
      } else {
        return damaged_ = true;
      }
    }
    return true;
  }

 private:
  size_t at_ = 0;    // the first record not yet whole
  size_t scan_ = 0;  // where the search for a macro body's end goes on
  bool damaged_ = false;
};
