#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifndef __EMSCRIPTEN__
#include <sys/random.h>
#include <sys/xattr.h>
#endif

#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/paths.h"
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

namespace {

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
// True when the file has extended attributes (an access list, a security label), or
// cannot say: a file made anew might not get the same ones.
bool HasExtendedAttributes(int fd) {
  const ssize_t size = ::flistxattr(fd, nullptr, 0);
  return size != 0 && !(size < 0 && errno == ENOTSUP);
}

// True when no other open file holds the file: a reader of the old file keeps reading
// the old bytes, never the new ones written over them. The system grants a write lease
// only then; it is given back at once. Another open in between would break it and wait
// for that; the signal that tells the holder so is one ignored unless asked for.
bool HeldByNoOne(int fd) {
  if (::fcntl(fd, F_SETSIG, SIGWINCH) != 0 || ::fcntl(fd, F_SETLEASE, F_WRLCK) != 0) {
    return false;
  }
  ::fcntl(fd, F_SETLEASE, F_UNLCK);
  return true;
}

// Whether the file at `earlier` (opened as `fd`) could stand for the new file `made`:
// nothing but the content tells them apart, and no one reads it.
bool CanStandFor(int fd, int made) {
  struct stat old {};
  struct stat fresh {};
  return ::fstat(fd, &old) == 0 && ::fstat(made, &fresh) == 0 && S_ISREG(old.st_mode) &&
         old.st_nlink == 1 && old.st_dev == fresh.st_dev && old.st_uid == fresh.st_uid &&
         old.st_gid == fresh.st_gid && (old.st_mode & 07777) == (fresh.st_mode & 07777) &&
         !HasExtendedAttributes(fd) && !HasExtendedAttributes(made) && HeldByNoOne(fd);
}
#endif

}  // namespace

bool CSetAsideFile::MoveAside(const std::string& path) {
  Remove();
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1) {
    for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
      std::string candidate =
          TemporaryNameBeside(path, RandomBits(static_cast<uint64_t>(attempt)));
      // Never over a name that exists: it could be another run's file.
      if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, candidate.c_str(),
                      RENAME_NOREPLACE) == 0) {
        path_ = std::move(candidate);
        return true;
      }
      if (errno != EEXIST && errno != EINTR) break;
    }
  }
#endif
  DeleteFileQuietly(path);
  return false;
}

bool CTemporaryFile::CreateBeside(const std::string& target, CSetAsideFile* earlier) {
  Discard();
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    std::string candidate = TemporaryNameBeside(target, RandomBits(static_cast<uint64_t>(attempt)));
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      path_ = std::move(candidate);
      handle_ = fd;
      break;
    }
    if (errno != EEXIST && errno != EINTR) return false;
  }
  if (!IsOpen()) return false;
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
  if (earlier != nullptr && earlier->IsHeld()) {
    // The new file was made first, so that what it was given is known, not guessed.
    const int fd = ::open(earlier->path_.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0 && CanStandFor(fd, static_cast<int>(handle_))) {
      Discard();
      path_ = std::move(earlier->path_);
      earlier->path_.clear();
      handle_ = fd;
      reused_ = true;
    } else if (fd >= 0) {
      ::close(fd);
    }
  }
#else
  (void)earlier;
#endif
  return true;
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

bool CTemporaryFile::SetLength(uint64_t length) {
  if (!IsOpen()) return false;
  for (;;) {
    if (::ftruncate(static_cast<int>(handle_), static_cast<off_t>(length)) == 0) return true;
    if (errno != EINTR) return false;
  }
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
  reused_ = false;
}
