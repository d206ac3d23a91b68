/*
 * Turns the assembled microcode into S-record text. Generate picks the record types from type_,
 * works out how many data bytes fit in the line width, and passes on the banner, the code words
 * and the entry words in that order. WriteRuns gathers neighbouring occupied slots into blocks,
 * WriteRecords cuts a block into lines, and WriteRecord formats one line with its checksum.
 */
#include "generators/srecordgenerator.h"

#include <cstdio>

#include "assembly/assembly.h"
#include "diagnostics/kavrellexception.h"
#include "diagnostics/messages.h"

namespace {

// Number of address bytes of each address class (1, 2, 3).
uint32_t AddressBytes(uint32_t addressClass) { return addressClass + 1; }

}  // namespace

// The count byte c covers address, data and checksum; the checksum is 255 less every byte from the
// count on, modulo 256. For class 1, type 5, address 1 and no data, c is 3 and s ends at 251,
// which gives S5030001FB.
void CSRecordGenerator::WriteRecord(uint32_t addressClass, uint32_t recordType,
                                    uint32_t address, const uint8_t* data, uint32_t count) {
  if (addressClass < 1 || addressClass > 3) Raise(kErrSrecTypeRange, true);
  switch (recordType) {
    case 0: case 1: case 2: case 3: case 5: case 7: case 8: case 9:
      break;
    default:
      Raise(kErrSrecTypeRange, true);
  }
  const uint32_t addressBytes = AddressBytes(addressClass);
  const auto c = static_cast<uint8_t>(count + 1 + addressBytes);
  char text[16];
  std::string line;
  line.reserve(2 * (count + 8) + 2);
  std::snprintf(text, sizeof text, "S%01u%02X", static_cast<unsigned>(recordType),
                static_cast<unsigned>(c));
  line += text;
  auto s = static_cast<uint8_t>(255 - c);
  // The field shows the low address bytes, most significant first; exactly those bytes
  // enter the checksum.
  for (uint32_t i = addressBytes; i-- > 0;) {
    auto b = static_cast<uint8_t>(address >> (8 * i));
    std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(b));
    line += text;
    s = static_cast<uint8_t>(s - b);
  }
  for (uint32_t i = 0; i < count; ++i) {
    std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(data[i]));
    line += text;
    s = static_cast<uint8_t>(s - data[i]);
  }
  std::snprintf(text, sizeof text, "%02X\r\n", static_cast<unsigned>(s));
  line += text;
  file_.AppendText(line);
}

void CSRecordGenerator::WriteRecords(uint32_t addressClass, uint32_t recordType,
                                     uint32_t maxPerLine, uint32_t address,
                                     const uint8_t* data, uint32_t total) {
  const uint32_t perLine = maxPerLine % 256;
  uint32_t left = total;
  // The body runs before the test, so a block of 0 bytes still gets its line. A data block of 70
  // bytes at 28 per line gives lines of 28, 28 and 14 bytes at offsets 0, 28 and 56.
  do {
    uint32_t n = perLine < left ? perLine : left;
    WriteRecord(addressClass, recordType, address, data, n);
    data += n;
    left -= n;
    // Header records repeat their address; data records continue at the next byte.
    if (recordType >= 1 && recordType <= 3) address += n;
    // A line limit of 0 (a width of 256 and more taken modulo 256) would never finish.
    if (n == 0) break;
  } while (left > 0);
}

void CSRecordGenerator::WriteRuns(uint32_t addressClass, uint32_t recordType,
                                  uint32_t maxPerLine,
                                  const std::function<const CMicroInstruction*(size_t)>& slot) {
  std::vector<uint8_t> block;
  size_t first = 0;
  auto flush = [&] {
    // Without this test each empty slot would put out a line without data, since WriteRecords
    // writes one for an empty block.
    if (block.empty()) return;
    WriteRecords(addressClass, recordType, maxPerLine,
                 base_ + 4 * static_cast<uint32_t>(first), block.data(),
                 static_cast<uint32_t>(block.size()));
    block.clear();
  };
  for (size_t i = 0; i < CAssembly::kRomSlots; ++i) {
    const CMicroInstruction* record = slot(i);
    if (record == nullptr) {
      flush();
      continue;
    }
    // The first slot fixes the address of the run: with slots 0, 1 and 5 occupied, 8 bytes go to
    // base_ and 4 bytes to base_ + 20.
    if (block.empty()) first = i;
    for (int shift = 24; shift >= 0; shift -= 8) {
      block.push_back(static_cast<uint8_t>(record->word >> shift));
    }
  }
  flush();
}

void CSRecordGenerator::Generate() {
  uint32_t dataType = 0;
  uint32_t endType = 0;
  switch (type_) {
    case 1: dataType = 1; endType = 9; break;
    case 2: dataType = 2; endType = 8; break;
    case 3: dataType = 3; endType = 7; break;
    default: Raise(kErrSrecTypeRange, true);
  }
  // Two characters make a byte, so w is the line width in bytes, CR LF not counted. Type, count
  // and checksum take 3 of them: width 66 and type 1 leave 33 - 3 - 2 = 28 data bytes.
  const int32_t w = static_cast<int32_t>(width_ / 2);
  const int32_t d = w - 3 - static_cast<int32_t>(AddressBytes(type_));
  const int32_t h = w - 5;
  // Signed arithmetic lets a width that is too small show up as negative here; type 3 needs at
  // least 16 characters.
  if (d <= 0 || h <= 0) Raise(kErrSrecWidthRange, true);

  WriteRecords(1, 5, static_cast<uint32_t>(h), 1, nullptr, 0);
  const std::string banner = BannerText();
  WriteRecords(1, 0, static_cast<uint32_t>(h), 0,
               reinterpret_cast<const uint8_t*>(banner.data()),
               static_cast<uint32_t>(banner.size()));

  const auto& rom = assembly_.romIndex;
  WriteRuns(type_, dataType, static_cast<uint32_t>(d), [&rom](size_t i) {
    return i < rom.size() ? rom[i] : nullptr;
  });
  // An entry word goes out only when both of its halves are declared.
  const auto& entries = assembly_.entryIndex;
  WriteRuns(type_, dataType, static_cast<uint32_t>(d),
            [&entries](size_t i) -> const CMicroInstruction* {
              if (i >= entries.size() || entries[i] == nullptr) return nullptr;
              const CEntryPoint* e = entries[i];
              return (e->evenName.empty() || e->oddName.empty()) ? nullptr : e;
            });
  WriteRecords(type_, endType, static_cast<uint32_t>(d), 0, nullptr, 0);
}
