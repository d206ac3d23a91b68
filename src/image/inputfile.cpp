#include "image/inputfile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

// Reads up to `limit` + 1 bytes, so that a longer stream is told from one of the limit.
// Reads on up to `limit` + 1 bytes, so that a longer stream is told from one of the
// limit, in pieces, asking `enough` after each.
bool ReadBounded(std::FILE* in, uint64_t limit, std::string& bytes,
                 const std::function<bool(std::string_view)>& enough) {
  std::vector<char> chunk(1 << 20);
  while (bytes.size() <= limit) {
    const size_t want =
        static_cast<size_t>(std::min<uint64_t>(chunk.size(), limit + 1 - bytes.size()));
    const size_t got = std::fread(chunk.data(), 1, want, in);
    bytes.append(chunk.data(), got);
    if (got < want) return std::ferror(in) == 0;
    if (enough && enough(bytes)) return true;
  }
  return true;
}

std::string TooLong(uint64_t limit) {
  return "longer than the " + std::to_string(limit) + " bytes a file of its kind can hold";
}

}  // namespace

CInputFile ReadInputFile(const std::string& name, uint64_t limit,
                         const std::function<bool(std::string_view)>& enough) {
  CInputFile file;
  if (name == "-") {
    if (!ReadBounded(stdin, limit, file.bytes, enough)) {
      file.error = std::string("cannot read standard input: ") + std::strerror(errno);
    } else if (file.bytes.size() > limit) {
      file.error = "standard input is " + TooLong(limit);
    }
    return file;
  }
  std::error_code failure;
  const std::filesystem::file_status status = std::filesystem::status(name, failure);
  if (failure) {
    file.error = name + ": cannot read: " + failure.message();
    return file;
  }
  if (!std::filesystem::is_regular_file(status)) {
    file.error = name + ": cannot read: " +
                 (std::filesystem::is_directory(status) ? "it is a directory"
                                                        : "it is no regular file");
    return file;
  }
  const uint64_t size = std::filesystem::file_size(name, failure);
  if (!failure && size > limit) {
    file.error = name + ": " + TooLong(limit);
    return file;
  }
  std::FILE* in = std::fopen(name.c_str(), "rb");
  if (in == nullptr) {
    file.error = name + ": cannot read: " + std::strerror(errno);
    return file;
  }
  // The size the directory gives is read in one piece, or in pieces for `enough`; a file
  // that grew since is read on in pieces, up to the limit.
  bool read = true;
  if (!failure && size > 0 && !enough) {
    file.bytes.resize(static_cast<size_t>(size));
    file.bytes.resize(std::fread(file.bytes.data(), 1, file.bytes.size(), in));
    read = std::ferror(in) == 0;
  } else if (!failure) {
    file.bytes.reserve(static_cast<size_t>(size));
  }
  if (read && (enough || file.bytes.size() == size)) {
    read = ReadBounded(in, limit, file.bytes, enough);
  }
  const int readError = errno;
  std::fclose(in);
  if (!read) {
    file.error = name + ": cannot read: " + std::strerror(readError);
  } else if (file.bytes.size() > limit) {
    file.error = name + ": " + TooLong(limit);
  }
  if (!file.error.empty()) file.bytes.clear();
  return file;
}
