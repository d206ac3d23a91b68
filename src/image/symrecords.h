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

// Whether the whole label record at `at` ends as the layout says.
inline bool LabelRecordEnds(std::string_view bytes, size_t at) {
  static_assert(symlayout::kRecordEnd.size() == 2);
  return bytes[at + symlayout::kLabelEndAt] == symlayout::kRecordEnd[0] &&
         bytes[at + symlayout::kLabelEndAt + 1] == symlayout::kRecordEnd[1];
}

// onLabel(fields, offset) (symlayout::CLabelFields) and onMacro(name, body, offset) for
// each record; names without their fill blanks.
template <typename OnLabel, typename OnMacro>
CSymWalkEnd WalkSymRecords(std::string_view bytes, OnLabel&& onLabel, OnMacro&& onMacro) {
  size_t at = 0;
  while (at < bytes.size()) {
    const size_t record = at;
    if (bytes.size() - at < 3) return {"the file ends inside a record header", at};
    if (bytes[at] != 0 || bytes[at + 1] != 0) {
      return {"a record starts with " + Hex(ReadLe16(bytes, at), 4) + ", not 0000", at};
    }
    const uint8_t kind = static_cast<uint8_t>(bytes[at + symlayout::kKindAt]);
    if (kind == symlayout::kLabelKind) {
      if (bytes.size() - at < kSymLabelRecordSize) return {"the file ends inside a label record", at};
      if (!LabelRecordEnds(bytes, at)) {
        return {"a label record does not end with CR LF", at + symlayout::kLabelEndAt};
      }
      onLabel(symlayout::DecodeLabel(bytes, at), record);
      at += kSymLabelRecordSize;
    } else if (kind == symlayout::kMacroKind) {
      const size_t bodyAt = at + symlayout::kMacroBodyAt;
      if (bytes.size() < bodyAt) return {"the file ends inside a macro record", at};
      // A body is one source line's string, so it never holds a line end.
      const size_t end = bytes.find("\r\n", bodyAt);
      if (end == std::string_view::npos) return {"a macro record has no CR LF at its end", at};
      onMacro(symlayout::TrimFill(bytes.substr(at + symlayout::kMacroNameAt, kSymNameWidth)),
              bytes.substr(bodyAt, end - bodyAt),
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
      const uint8_t kind = static_cast<uint8_t>(bytes[at_ + symlayout::kKindAt]);
      if (kind == symlayout::kLabelKind) {
        if (bytes.size() - at_ < kSymLabelRecordSize) return false;
        if (!LabelRecordEnds(bytes, at_)) return damaged_ = true;
        at_ += kSymLabelRecordSize;
      } else if (kind == symlayout::kMacroKind) {
        const size_t bodyAt = at_ + symlayout::kMacroBodyAt;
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
