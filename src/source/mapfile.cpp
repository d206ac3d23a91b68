#include "source/mapfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "driver/kavrellexception.h"

namespace {

constexpr size_t kFlushSize = 64 * 1024;

bool WriteAll(int fd, const char* data, size_t size, uint64_t offset) {
  while (size > 0) {
    ssize_t n = ::pwrite(fd, data, size, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

}  // namespace

CMapFile::~CMapFile() {
  if (fd_ >= 0) ::close(fd_);
}

uint32_t CMapFile::Open(const std::string& name, bool write) {
  name_ = name;
  write_ = write;
  content_.clear();
  size_ = 0;
  flushed_ = 0;
  int fd = write ? ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666)
                 : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Raise(kErrCannotOpenFile, name, true);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || (!write && !S_ISREG(st.st_mode)) ||
      static_cast<uint64_t>(st.st_size) > UINT32_MAX) {
    ::close(fd);
    Raise(kErrCannotOpenFile, name, true);
  }
  const auto size = static_cast<uint32_t>(st.st_size);
  if (write) {
    fd_ = fd;
    size_ = size;
    flushed_ = size;
    return size;
  }
  // An empty file has nothing to map: it is refused like an unreadable one.
  if (size == 0) {
    ::close(fd);
    Raise(kErrCannotOpenFile, name, true);
  }
  content_.resize(size);
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::read(fd, content_.data() + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      content_.clear();
      Raise(kErrCannotOpenFile, name, true);
    }
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  size_ = size;
  return size;
}

void CMapFile::AppendText(std::string_view text) {
  content_.append(text);
  size_ += static_cast<uint32_t>(text.size());
  if (content_.size() >= kFlushSize) Flush();
}

void CMapFile::AppendByte(uint8_t b) {
  content_.push_back(static_cast<char>(b));
  ++size_;
  if (content_.size() >= kFlushSize) Flush();
}

void CMapFile::AppendWord(uint16_t w) {
  AppendByte(static_cast<uint8_t>(w & 0xFF));
  AppendByte(static_cast<uint8_t>(w >> 8));
}

void CMapFile::AppendDWord(uint32_t d) {
  AppendWord(static_cast<uint16_t>(d & 0xFFFF));
  AppendWord(static_cast<uint16_t>(d >> 16));
}

void CMapFile::PatchBytes(uint32_t offset, const void* data, size_t size) {
  const char* bytes = static_cast<const char*>(data);
  // A patch past the end is refused whole, never half applied.
  if (static_cast<uint64_t>(offset) + size > size_) Raise(kErrUnexpected, true);
  for (size_t i = 0; i < size; ++i) {
    uint64_t at = static_cast<uint64_t>(offset) + i;
    if (at >= flushed_) {
      content_[static_cast<size_t>(at - flushed_)] = bytes[i];
    } else if (fd_ < 0 || !WriteAll(fd_, bytes + i, 1, at)) {
      Raise(kErrCannotWriteFile, name_, true);
    }
  }
}

void CMapFile::Flush() {
  if (!write_ || content_.empty()) return;
  if (fd_ < 0 || !WriteAll(fd_, content_.data(), content_.size(), flushed_)) {
    Raise(kErrCannotWriteFile, name_, true);
  }
  flushed_ += content_.size();
  content_.clear();
}

void CMapFile::Close() {
  if (fd_ < 0) return;
  if (write_) {
    Flush();
    if (::ftruncate(fd_, static_cast<off_t>(size_)) != 0) {
      ::close(fd_);
      fd_ = -1;
      Raise(kErrCannotWriteFile, name_, true);
    }
  }
  int rc = ::close(fd_);
  fd_ = -1;
  if (rc != 0 && write_) Raise(kErrCannotWriteFile, name_, true);
}
