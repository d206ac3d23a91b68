/*
 * Decodes a debugger table in one forward pass, checking the length of each part before reading
 * it. The two counts in the header drive the loops, and `at` carries the position from one part to
 * the next. The first misfit ends the pass with its offset and text.
 */
#include "image/tabfile.h"

#include "image/binaryreader.h"

CTabFile ReadTabFile(std::string_view bytes) {
  CTabFile file;
  // Returns a copy of the file as filled so far, so the records stored before the failure reach
  // the caller.
  auto fail = [&](size_t offset, std::string text) {
    file.error = std::move(text);
    file.errorOffset = offset;
    return file;
  };
  if (bytes.size() < kTabHeaderSize) {
    return fail(bytes.size(), "the file ends inside the " + std::to_string(kTabHeaderSize) +
                                  "-byte header");
  }
  file.wordCount = ReadLe16(bytes, tablayout::kWordCountAt);
  file.fileCount = ReadLe16(bytes, tablayout::kFileCountAt);
  file.constant = ReadLe16(bytes, tablayout::kConstantAt);
  file.title = std::string(bytes.substr(tablayout::kTitleAt, kTabTitleSize));
  if (file.constant != kTabConstant) {
    return fail(tablayout::kConstantAt,
                "the header constant is " + std::to_string(file.constant) + ", not 500");
  }

  size_t at = kTabHeaderSize;
  for (uint32_t i = 0; i < file.wordCount; ++i, at += kTabWordSize) {
    // Each step forward follows a length check, so `at` never exceeds the size and this unsigned
    // subtraction cannot wrap.
    if (bytes.size() - at < kTabWordSize) {
      return fail(at, "the file ends inside word record " + std::to_string(i + 1) + " of " +
                          std::to_string(file.wordCount));
    }
    CTabWord word;
    word.address = ReadLe16(bytes, at + tablayout::kWordAddressAt);
    word.word = ReadLe32(bytes, at + tablayout::kWordValueAt);
    word.file = static_cast<uint8_t>(bytes[at + tablayout::kWordFileAt]);
    word.offset = ReadLe32(bytes, at + tablayout::kWordOffsetAt);
    word.length = ReadLe16(bytes, at + tablayout::kWordLengthAt);
    word.lines = static_cast<uint8_t>(bytes[at + tablayout::kWordLinesAt]);
    if (word.address > 511) {
      return fail(at, "word record " + std::to_string(i + 1) + " has address " +
                          std::to_string(word.address) + ", beyond a bank of 512 words");
    }
    // With two files, 1 and 2 pass while 0 and 3 fail; with a file count of 0 every word record is
    // refused.
    if (word.file == 0 || word.file > file.fileCount) {
      return fail(at + tablayout::kWordFileAt,
                  "word record " + std::to_string(i + 1) + " names file " +
                      std::to_string(word.file) + " of " + std::to_string(file.fileCount));
    }
    file.words.push_back(word);
  }
  for (uint32_t i = 0; i < file.fileCount; ++i, at += kTabFileSize) {
    if (bytes.size() - at < kTabFileSize) {
      return fail(at, "the file ends inside file entry " + std::to_string(i + 1) + " of " +
                          std::to_string(file.fileCount));
    }
    file.files.push_back(
        {TrimFill(bytes.substr(at, tablayout::kFileNameSize)),
         TrimFill(bytes.substr(at + tablayout::kFileNameSize, tablayout::kFileDirectorySize))});
  }
  if (bytes.size() - at < kTabMaskSize) {
    return fail(at, "the file ends inside the entry masks");
  }
  for (size_t bank = 0; bank < tablayout::kMaskBanks; ++bank) {
    for (size_t function = 0; function < tablayout::kMaskFunctions; ++function) {
      // The masks lie bank by bank, two bytes each: bank 1, function 2 is at 2 * (1 * 16 + 2) = 36
      // from their start.
      file.masks[bank][function] =
          ReadLe16(bytes, at + 2 * (bank * tablayout::kMaskFunctions + function));
    }
  }
  file.masksRead = true;
  at += kTabMaskSize;
  // One word and one file make 41 + 14 + 92 + 128 = 275 bytes; a 276th fails here, with the masks
  // already kept.
  if (at != bytes.size()) {
    return fail(at, std::to_string(bytes.size() - at) + " bytes follow the entry masks");
  }
  return file;
}
