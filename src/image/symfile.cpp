/*
 * Walks through the symbol table bytes record by record, choosing the layout by the kind byte that
 * follows the leading zero word. Label records have a fixed size, while macro records run up to
 * their CR LF. Each size is checked before the bytes are read, and the first mismatch sets the
 * error and ends the loop.
 */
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
    if (ReadLe16(bytes, at) != 0) {
      fail(at, "a record starts with " + Hex(ReadLe16(bytes, at), 4) + ", not 0000");
      break;
    }
    const uint8_t kind = static_cast<uint8_t>(bytes[at + 2]);
    if (kind == 1) {
      if (bytes.size() - at < kSymLabelRecordSize) {
        fail(at, "the file ends inside a label record");
        break;
      }
      // Looked for at its fixed place and not searched, because the address before it may hold the
      // same two bytes: 0x0A0D is stored as 0D 0A.
      if (bytes.substr(at + 26, 2) != "\r\n") {
        fail(at + 26, "a label record does not end with CR LF");
        break;
      }
      CSymLabel label;
      label.bank = static_cast<uint8_t>(bytes[at + 3]);
      label.name = TrimFill(bytes.substr(at + 4, kSymNameWidth));
      label.address = ReadLe16(bytes, at + 24);
      label.offset = record;
      file.labels.push_back(std::move(label));
      at += kSymLabelRecordSize;
    } else if (kind == 0) {
      // The body starts 23 bytes into the record. With the body "ADD" in a record at 0, end is 26
      // and the next record starts at 28.
      const size_t bodyAt = at + 3 + kSymNameWidth;
      if (bytes.size() < bodyAt) {
        fail(at, "the file ends inside a macro record");
        break;
      }
      // A body is one source line's string, so it never holds a line end.
      const size_t end = bytes.find("\r\n", bodyAt);
      if (end == std::string_view::npos) {
        fail(at, "a macro record has no CR LF at its end");
        break;
      }
      CSymMacro macro;
      macro.name = TrimFill(bytes.substr(at + 3, kSymNameWidth));
      macro.body = std::string(bytes.substr(bodyAt, end - bodyAt));
      macro.offset = record;
      file.macros.push_back(std::move(macro));
      at = end + 2;
    } else {
      fail(at + 2, "record kind " + std::to_string(kind) + " is neither 1 (label) nor 0 (macro)");
      break;
    }
  }
  return file;
}
