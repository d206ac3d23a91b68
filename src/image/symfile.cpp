#include "image/symfile.h"

#include "image/binaryreader.h"

CSymFile ReadSymFile(std::string_view bytes) {
  CSymFile file;
  auto fail = [&](size_t offset, std::string text) {
    file.error = std::move(text);
    file.errorOffset = offset;
  };
  size_t at = 0;
  while (at < bytes.size()) {
    const size_t record = at;
    if (bytes.size() - at < 3) {
      fail(at, "the file ends inside a record header");
      break;
    }
    if (ReadLe16(bytes, at + symlayout::kLeadAt) != 0) {
      fail(at, "a record starts with " + Hex(ReadLe16(bytes, at + symlayout::kLeadAt), 4) +
                   ", not 0000");
      break;
    }
    const uint8_t kind = static_cast<uint8_t>(bytes[at + symlayout::kKindAt]);
    if (kind == symlayout::kLabelKind) {
      if (bytes.size() - at < kSymLabelRecordSize) {
        fail(at, "the file ends inside a label record");
        break;
      }
      if (bytes.substr(at + symlayout::kLabelEndAt, 2) != symlayout::kRecordEnd) {
        fail(at + symlayout::kLabelEndAt, "a label record does not end with CR LF");
        break;
      }
      CSymLabel label;
      label.bank = static_cast<uint8_t>(bytes[at + symlayout::kLabelBankAt]);
      label.name = TrimFill(bytes.substr(at + symlayout::kLabelNameAt, kSymNameWidth));
      label.address = ReadLe16(bytes, at + symlayout::kLabelAddressAt);
      label.offset = record;
      file.labels.push_back(std::move(label));
      at += kSymLabelRecordSize;
    } else if (kind == symlayout::kMacroKind) {
      const size_t bodyAt = at + symlayout::kMacroBodyAt;
      if (bytes.size() < bodyAt) {
        fail(at, "the file ends inside a macro record");
        break;
      }
      // A body is one source line's string, so it never holds a line end.
      const size_t end = bytes.find(symlayout::kRecordEnd, bodyAt);
      if (end == std::string_view::npos) {
        fail(at, "a macro record has no CR LF at its end");
        break;
      }
      CSymMacro macro;
      macro.name = TrimFill(bytes.substr(at + symlayout::kMacroNameAt, kSymNameWidth));
      macro.body = std::string(bytes.substr(bodyAt, end - bodyAt));
      macro.offset = record;
      file.macros.push_back(std::move(macro));
      at = end + symlayout::kRecordEnd.size();
    } else {
      fail(at + 2, "record kind " + std::to_string(kind) + " is neither 1 (label) nor 0 (macro)");
      break;
    }
  }
  return file;
}
