/*
 * Splits S-record text into lines and decodes the ones that start like a record, keeping damaged
 * records together with a description of the problem. ReadSRecords finds the line ends and sorts
 * the lines; ParseRecord then decodes the digits, takes out address and data, and checks count and
 * checksum. The first problem found in a record is the one reported.
 */
#include "image/srecordfile.h"

#include <cstdio>

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string Printable(std::string_view text) {
  std::string out;
  // The limit applies to input characters, so escapes can make the result longer. The unsigned
  // type keeps bytes from 0x80 up from turning negative; a tab comes out as \x09.
  for (unsigned char c : text.substr(0, 40)) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\x%02X", c);
      out += buffer;
    }
  }
  if (text.size() > 40) out += "...";
  return out;
}

// Reads one record line (without its line end) into `record`.
void ParseRecord(std::string_view text, CSRecord& record) {
  // Relies on the caller having checked that text[1] exists and is a digit.
  record.type = text[1] - '0';
  const int addressBytes = SRecordAddressBytes(record.type);
  if (addressBytes == 0) {
    record.problem = "record type S" + std::to_string(record.type) + " does not exist";
    return;
  }
  // The hexadecimal pairs after "Sn": count, address, data, checksum.
  std::vector<uint8_t> bytes;
  size_t at = 2;
  for (; at + 1 < text.size(); at += 2) {
    const int high = HexDigit(text[at]);
    const int low = HexDigit(text[at + 1]);
    if (high < 0 || low < 0) break;
    bytes.push_back(static_cast<uint8_t>(high * 16 + low));
  }
  // The address is taken before any problem is reported, so that a damaged record can still be
  // located. Bytes 01 2C give 0x012C.
  if (bytes.size() >= 1 + static_cast<size_t>(addressBytes)) {
    for (int i = 0; i < addressBytes; ++i) record.address = (record.address << 8) | bytes[1 + i];
    record.hasAddress = true;
  }
  if (at < text.size()) {
    // The loop above stops at the first pair it cannot decode, or with one character left over. In
    // "S903000" the last 0 has no partner, which makes an odd tail and not a bad character.
    const bool oddTail = at + 1 == text.size() && HexDigit(text[at]) >= 0;
    record.problem = oddTail ? "odd number of hexadecimal digits"
                             : "character '" + Printable(text.substr(at, 1)) +
                                   "' in column " + std::to_string(at + 1) +
                                   " is no hexadecimal digit";
  }
  if (bytes.size() < 2 + static_cast<size_t>(addressBytes)) {
    if (record.problem.empty()) record.problem = "line too short for its address and checksum";
    return;
  }
  // A line cut short by a bad character has no checksum to leave out.
  record.data.assign(bytes.begin() + 1 + addressBytes,
                     record.problem.empty() ? bytes.end() - 1 : bytes.end());
  if (!record.problem.empty()) return;
  // The count does not include itself: S9030000FC decodes to 4 bytes, and its count is 3.
  if (bytes[0] != bytes.size() - 1) {
    record.problem = "count " + std::to_string(bytes[0]) + " but " +
                     std::to_string(bytes.size() - 1) + " bytes follow it";
    return;
  }
  unsigned sum = 0;
  // The count byte is summed too, only the checksum is left out. For S9030000FC the sum is 3 and
  // 255 - 3 is FC.
  for (size_t i = 0; i + 1 < bytes.size(); ++i) sum += bytes[i];
  const unsigned expected = 255u - (sum & 255u);
  if (bytes.back() != expected) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "checksum %02X, the bytes give %02X", bytes.back(),
                  expected);
    record.problem = buffer;
  }
}

}  // namespace

int SRecordAddressBytes(int type) {
  switch (type) {
    case 0: case 1: case 5: case 9: return 2;
    case 2: case 8: return 3;
    case 3: case 7: return 4;
    default: return 0;
  }
}

CSRecordFile ReadSRecords(std::string_view bytes) {
  CSRecordFile file;
  int32_t lineNumber = 0;
  size_t start = 0;
  while (start < bytes.size()) {
    ++lineNumber;
    size_t end = bytes.find('\n', start);
    const bool lineEnd = end != std::string_view::npos;
    if (!lineEnd) end = bytes.size();
    std::string_view text = bytes.substr(start, end - start);
    start = end + 1;
    bool crlf = false;
    if (!text.empty() && text.back() == '\r') {
      text.remove_suffix(1);
      // A carriage return at the very end of the input is removed as well, but without a line feed
      // after it the line does not count as CR LF.
      crlf = lineEnd;
    }
    if (text.size() >= 2 && (text[0] == 'S' || text[0] == 's') && text[1] >= '0' &&
        text[1] <= '9') {
      file.anyRecord = true;
      CSRecord record;
      record.line = lineNumber;
      record.text = std::string(text);
      record.crlf = crlf;
      record.lineEnd = lineEnd;
      ParseRecord(text, record);
      file.records.push_back(std::move(record));
    } else if (!text.empty()) {
      file.otherLines.push_back({lineNumber, Printable(text)});
    }
  }
  return file;
}
