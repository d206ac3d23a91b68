#include "source/mapfile.h"

#include <fcntl.h>
#ifndef __EMSCRIPTEN__
#include <sys/random.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "diagnostics/kavrellexception.h"

namespace {

// Names tried for the temporary file before the directory counts as unwritable.
constexpr int kTemporaryAttempts = 64;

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

uint64_t RandomBits(uint64_t attempt) {
#ifndef __EMSCRIPTEN__
  uint64_t bits = 0;
  if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof bits)) {
    return bits;
  }
#endif
  // Without the kernel's generator the clock and the process id still make a name that
  // the exclusive create then proves unused.
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  return static_cast<uint64_t>(now) * 0x9E3779B97F4A7C15ull ^
         (static_cast<uint64_t>(::getpid()) << 32) ^ attempt;
}

// A new file beside `name` (same directory, so the final rename stays on one file system),
// created exclusively: a name that exists already, a link included, is never opened.
int CreateTemporary(const std::string& name, std::string& temporary) {
  const size_t slash = name.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : name.substr(0, slash + 1);
  static constexpr char kHex[] = "0123456789abcdef";
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    uint64_t bits = RandomBits(static_cast<uint64_t>(attempt));
    std::string candidate = directory;
    candidate += ".kavrell-";
    for (int i = 0; i < 12; ++i, bits >>= 4) candidate.push_back(kHex[bits & 15]);
    candidate += ".tmp";
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      temporary = std::move(candidate);
      return fd;
    }
    if (errno != EEXIST && errno != EINTR) return -1;
  }
  return -1;
}

}  // namespace

CMapFile::~CMapFile() { Discard(); }

void CMapFile::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

uint64_t CMapFile::Open(const std::string& name, bool write) {
  Discard();
  name_ = name;
  write_ = write;
  content_.clear();
  pending_ = 0;
  capacity_ = 0;
  size_ = 0;
  flushed_ = 0;
  if (write) {
    // A directory at the name could never be replaced by the file.
    struct stat st {};
    if (::lstat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      Raise(kErrCannotOpenFile, name, true);
    }
    fd_ = CreateTemporary(name, temporary_);
    if (fd_ < 0) Raise(kErrCannotOpenFile, name, true);
    content_.resize(kBufferSize);
    capacity_ = kBufferSize;
    return 0;
  }
  // Without O_NONBLOCK the open of a FIFO waits for a writer, for ever.
  const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) Raise(kErrCannotOpenFile, name, true);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<uint64_t>(st.st_size) > UINT32_MAX) {
    ::close(fd);
    Raise(kErrCannotOpenFile, name, true);
  }
  const auto size = static_cast<size_t>(st.st_size);
  // An empty file has nothing to map: it is refused like an unreadable one.
  if (size == 0) {
    ::close(fd);
    Raise(kErrCannotOpenFile, name, true);
  }
  try {
    content_.resize(size);
  } catch (...) {
    ::close(fd);
    throw;
  }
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

void CMapFile::AppendLong(std::string_view text) {
  if (!write_) {
    content_.append(text);
    size_ += text.size();
    return;
  }
  while (!text.empty()) {
    const size_t take = std::min(text.size(), capacity_ - pending_);
    std::memcpy(content_.data() + pending_, text.data(), take);
    pending_ += take;
    size_ += take;
    text.remove_prefix(take);
    if (pending_ == capacity_) Flush();
  }
}

void CMapFile::AppendWord(uint16_t w) {
  AppendByte(static_cast<uint8_t>(w & 0xFF));
  AppendByte(static_cast<uint8_t>(w >> 8));
}

void CMapFile::AppendDWord(uint32_t d) {
  AppendWord(static_cast<uint16_t>(d & 0xFFFF));
  AppendWord(static_cast<uint16_t>(d >> 16));
}

void CMapFile::PatchBytes(uint64_t offset, const void* data, size_t size) {
  const char* bytes = static_cast<const char*>(data);
  // A patch past the end is refused whole, never half applied.
  if (offset > size_ || size > size_ - offset) Raise(kErrUnexpected, true);
  for (size_t i = 0; i < size; ++i) {
    const uint64_t at = offset + i;
    if (at >= flushed_) {
      content_[static_cast<size_t>(at - flushed_)] = bytes[i];
    } else if (fd_ < 0 || !WriteAll(fd_, bytes + i, 1, at)) {
      Raise(kErrCannotWriteFile, name_, true);
    }
  }
}

void CMapFile::Flush() {
  if (!write_ || pending_ == 0) return;
  if (fd_ < 0 || !WriteAll(fd_, content_.data(), pending_, flushed_)) {
    Raise(kErrCannotWriteFile, name_, true);
  }
  flushed_ += pending_;
  pending_ = 0;
}

void CMapFile::Close() {
  if (fd_ < 0) return;
  if (!write_) {
    ::close(fd_);
    fd_ = -1;
    return;
  }
  try {
    Flush();
  } catch (...) {
    Discard();
    throw;
  }
  const int rc = ::close(fd_);
  fd_ = -1;
  // rename replaces whatever the name is now (a link stays unfollowed) in one step.
  if (rc != 0 || ::rename(temporary_.c_str(), name_.c_str()) != 0) {
    Discard();
    Raise(kErrCannotWriteFile, name_, true);
  }
  temporary_.clear();
}
