/*
 * Decodes the debugger table in one forward pass: header, word records, file entries, entry masks.
 * The two counts in the header decide how many records and entries are expected, so each later
 * part is found only by stepping over the ones before it. The size is checked before each part is
 * read, and the first error ends the reading.
 */
#include "image/tabfile.h"

#include "image/binaryreader.h"

CTabFile ReadTabFile(std::string_view bytes) {
  CTabFile file;
  auto fail = [&](size_t offset, std::string text) {
    file.error = std::move(text);
    file.errorOffset = offset;
    // Returns a copy of what has been read so far, so the caller gets the earlier records along
    // with the error.
    return file;
  };
  if (bytes.size() < kTabHeaderSize) {
    return fail(bytes.size(), "the file ends inside the " + std::to_string(kTabHeaderSize) +
                                  "-byte header");
  }
  file.wordCount = ReadLe16(bytes, 0);
  file.fileCount = ReadLe16(bytes, 2);
  file.constant = ReadLe16(bytes, 4);
  file.title = std::string(bytes.substr(6, kTabTitleSize));
  if (file.constant != kTabConstant) {
    return fail(4, "the header constant is " + std::to_string(file.constant) + ", not 500");
  }

  size_t at = kTabHeaderSize;
  for (uint32_t i = 0; i < file.wordCount; ++i, at += kTabWordSize) {
    if (bytes.size() - at < kTabWordSize) {
      return fail(at, "the file ends inside word record " + std::to_string(i + 1) + " of " +
                          std::to_string(file.wordCount));
    }
    CTabWord word;
    word.address = ReadLe16(bytes, at);
    word.word = ReadLe32(bytes, at + 2);
    word.file = static_cast<uint8_t>(bytes[at + 6]);
    word.offset = ReadLe32(bytes, at + 7);
    word.length = ReadLe16(bytes, at + 11);
    word.lines = static_cast<uint8_t>(bytes[at + 13]);
    if (word.address > 511) {
      return fail(at, "word record " + std::to_string(i + 1) + " has address " +
                          std::to_string(word.address) + ", beyond a bank of 512 words");
    }
    // File numbers start at 1, so 0 is invalid. The header's count serves as the limit because the
    // file entries come after the words.
    if (word.file == 0 || word.file > file.fileCount) {
      return fail(at + 6, "word record " + std::to_string(i + 1) + " names file " +
                              std::to_string(word.file) + " of " +
                              std::to_string(file.fileCount));
    }
    file.words.push_back(word);
  }
  for (uint32_t i = 0; i < file.fileCount; ++i, at += kTabFileSize) {
    if (bytes.size() - at < kTabFileSize) {
      return fail(at, "the file ends inside file entry " + std::to_string(i + 1) + " of " +
                          std::to_string(file.fileCount));
    }
    file.files.push_back({TrimFill(bytes.substr(at, 12)), TrimFill(bytes.substr(at + 12, 80))});
  }
  if (bytes.size() - at < kTabMaskSize) {
    return fail(at, "the file ends inside the entry masks");
  }
  for (size_t bank = 0; bank < 4; ++bank) {
    for (size_t function = 0; function < 16; ++function) {
      // The masks lie bank by bank, 2 bytes each: bank 2, function 5 is at offset 2 * 37 = 74.
      file.masks[bank][function] = ReadLe16(bytes, at + 2 * (bank * 16 + function));
    }
  }
  // Set before the check for surplus bytes, so the masks still count as read when that check
  // fails.
  file.masksRead = true;
  at += kTabMaskSize;
  if (at != bytes.size()) {
    return fail(at, std::to_string(bytes.size() - at) + " bytes follow the entry masks");
  }
  return file;
}
