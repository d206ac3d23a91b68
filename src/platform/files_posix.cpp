#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifndef __EMSCRIPTEN__
#include <sys/random.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/readhandle.h"
#include "platform/temporaryname.h"

namespace {

uint64_t RandomBits(uint64_t attempt) {
#ifndef __EMSCRIPTEN__
  uint64_t bits = 0;
  if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof bits)) {
    return bits;
  }
#endif
  // Without the kernel's generator (WebAssembly has none to call) the clock and the
  // process id still make a name that the exclusive create then proves unused.
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  return static_cast<uint64_t>(now) * 0x9E3779B97F4A7C15ull ^
         (static_cast<uint64_t>(::getpid()) << 32) ^ attempt;
}

}  // namespace

CReadOutcome OpenForReading(const std::string& path, CReadHandle& file) {
  CReadOutcome outcome;
  // Without O_NONBLOCK the open of a FIFO waits for a writer, for ever; O_NOCTTY keeps a
  // terminal opened by mistake from becoming the process's own.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    // A socket cannot be opened at all: it is no file either.
    outcome.failure = errno == ENXIO ? EReadFailure::kNotRegular : EReadFailure::kCannotOpen;
    outcome.systemText = std::strerror(errno);
    return outcome;
  }
  // Asked of the descriptor, not the name: whatever stands at the name by now is what is read.
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    outcome.failure = EReadFailure::kCannotOpen;
    outcome.systemText = std::strerror(errno);
  } else if (S_ISDIR(st.st_mode)) {
    outcome.failure = EReadFailure::kDirectory;
  } else if (!S_ISREG(st.st_mode)) {
    outcome.failure = EReadFailure::kNotRegular;
  }
  if (!outcome.Read()) {
    ::close(fd);
    return outcome;
  }
  file.handle = fd;
  file.sizeKnown = true;
  file.size = static_cast<uint64_t>(st.st_size);
  return outcome;
}

CReadHandle StandardInputForReading() {
  CReadHandle input;
  input.handle = STDIN_FILENO;
  input.owned = false;
  return input;
}

// Runs read (a call of read or pread) again for as long as a signal interrupts it.
template <typename Read>
bool ReadRetried(const Read& read, size_t& got, std::string& systemText) {
  for (;;) {
    const ssize_t n = read();
    if (n >= 0) {
      got = static_cast<size_t>(n);
      return true;
    }
    if (errno != EINTR) {
      systemText = std::strerror(errno);
      return false;
    }
  }
}

bool ReadPiece(const CReadHandle& file, char* into, size_t want, size_t& got,
               std::string& systemText) {
  return ReadRetried([&] { return ::read(static_cast<int>(file.handle), into, want); }, got,
                     systemText);
}

bool ReadPieceAt(const CReadHandle& file, uint64_t offset, char* into, size_t want,
                 size_t& got, std::string& systemText) {
  return ReadRetried(
      [&] {
        return ::pread(static_cast<int>(file.handle), into, want, static_cast<off_t>(offset));
      },
      got, systemText);
}

bool SeekForReading(const CReadHandle& file, uint64_t offset) {
  return ::lseek(static_cast<int>(file.handle), static_cast<off_t>(offset), SEEK_SET) ==
         static_cast<off_t>(offset);
}

void CloseForReading(CReadHandle& file) {
  if (file.owned && file.handle >= 0) ::close(static_cast<int>(file.handle));
  file.handle = -1;
}

bool IsDirectoryEntry(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool RenameReplacing(const std::string& from, const std::string& to) {
  // rename replaces whatever the name is now (a link stays unfollowed) in one step.
  return std::rename(from.c_str(), to.c_str()) == 0;
}

bool CTemporaryFile::CreateBeside(const std::string& target) {
  Discard();
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    std::string candidate = TemporaryNameBeside(target, RandomBits(static_cast<uint64_t>(attempt)));
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      path_ = std::move(candidate);
      handle_ = fd;
      return true;
    }
    if (errno != EEXIST && errno != EINTR) return false;
  }
  return false;
}

bool CTemporaryFile::WriteAt(uint64_t offset, const char* data, size_t size) {
  if (!IsOpen()) return false;
  const int fd = static_cast<int>(handle_);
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

bool CTemporaryFile::CloseHandle() {
  if (!IsOpen()) return true;
  const int rc = ::close(static_cast<int>(handle_));
  handle_ = kNoHandle;
  return rc == 0;
}

void CTemporaryFile::Discard() {
  CloseHandle();
  if (!path_.empty()) ::unlink(path_.c_str());
  path_.clear();
}
