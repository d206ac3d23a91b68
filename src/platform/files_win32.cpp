#include "platform/files.h"

#include <windows.h>
#include <bcrypt.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "platform/paths.h"
#include "platform/readhandle.h"
#include "platform/temporaryname.h"
#include "platform/wide_win32.h"

namespace {

uint64_t RandomBits(uint64_t attempt) {
  uint64_t bits = 0;
  if (BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&bits), sizeof bits,
                                       BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
    return bits;
  }
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  return static_cast<uint64_t>(now) * 0x9E3779B97F4A7C15ull ^
         (static_cast<uint64_t>(::GetCurrentProcessId()) << 32) ^ attempt;
}

HANDLE AsHandle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

namespace {

// The words the C library has for the failures a name can meet, as the tools have always
// reported them; the rest in the system's own.
std::string OpenFailureText(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return std::strerror(ENOENT);
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return std::strerror(EACCES);
    default:
      return std::system_category().message(static_cast<int>(error));
  }
}

}  // namespace

CReadOutcome OpenForReading(const std::string& path, CReadHandle& file) {
  CReadOutcome outcome;
  // Others may read meanwhile, nobody may write. Backup semantics let a directory be opened,
  // so that it is told apart from a name that cannot be opened.
  const HANDLE opened =
      ::CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (opened == INVALID_HANDLE_VALUE) {
    outcome.failure = EReadFailure::kCannotOpen;
    outcome.systemText = OpenFailureText(::GetLastError());
    return outcome;
  }
  // Asked of the handle, not the name. A pipe or a device (CON, NUL, COM1) is no file to
  // read whole.
  BY_HANDLE_FILE_INFORMATION information{};
  if (::GetFileType(opened) != FILE_TYPE_DISK) {
    outcome.failure = EReadFailure::kNotRegular;
  } else if (!::GetFileInformationByHandle(opened, &information)) {
    outcome.failure = EReadFailure::kCannotOpen;
    outcome.systemText = OpenFailureText(::GetLastError());
  } else if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    outcome.failure = EReadFailure::kDirectory;
  }
  if (!outcome.Read()) {
    ::CloseHandle(opened);
    return outcome;
  }
  file.handle = reinterpret_cast<intptr_t>(opened);
  file.sizeKnown = true;
  file.size = (static_cast<uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
  return outcome;
}

CReadHandle StandardInputForReading() {
  // The bytes as they are: no CR LF made into LF, no end at a Ctrl-Z.
  _setmode(_fileno(stdin), _O_BINARY);
  CReadHandle input;
  input.handle = reinterpret_cast<intptr_t>(::GetStdHandle(STD_INPUT_HANDLE));
  input.owned = false;
  return input;
}

namespace {

// A ReadFile of at most 1 GiB, at the handle's own place or at `at`.
bool ReadFileInto(const CReadHandle& file, char* into, size_t want, OVERLAPPED* at,
                  size_t& got, std::string& systemText) {
  const DWORD chunk = want > 0x40000000 ? 0x40000000 : static_cast<DWORD>(want);
  DWORD read = 0;
  if (!::ReadFile(AsHandle(file.handle), into, chunk, &read, at)) {
    const DWORD error = ::GetLastError();
    // The writing end of a pipe closed: that is its end, not a failure.
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) {
      got = 0;
      return true;
    }
    systemText = std::system_category().message(static_cast<int>(error));
    return false;
  }
  got = read;
  return true;
}

}  // namespace

bool ReadPiece(const CReadHandle& file, char* into, size_t want, size_t& got,
               std::string& systemText) {
  return ReadFileInto(file, into, want, nullptr, got, systemText);
}

bool ReadPieceAt(const CReadHandle& file, uint64_t offset, char* into, size_t want,
                 size_t& got, std::string& systemText) {
  // On a handle opened for plain reads the offset goes with the read; the system keeps
  // reads of one such handle in turn, each at its own offset.
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return ReadFileInto(file, into, want, &at, got, systemText);
}

bool SeekForReading(const CReadHandle& file, uint64_t offset) {
  LARGE_INTEGER to{};
  to.QuadPart = static_cast<LONGLONG>(offset);
  return ::SetFilePointerEx(AsHandle(file.handle), to, nullptr, FILE_BEGIN) != 0;
}

void CloseForReading(CReadHandle& file) {
  if (file.owned && file.handle != -1) ::CloseHandle(AsHandle(file.handle));
  file.handle = -1;
}

bool IsDirectoryEntry(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(Widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
         (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

bool RenameReplacing(const std::string& from, const std::string& to) {
  // A plain rename refuses an existing target; this replaces it in one step, and the
  // write-through waits until the move is on the disk.
  return ::MoveFileExW(Widen(from).c_str(), Widen(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

// Here an earlier output is deleted, as it always was: a file that a reader holds open
// cannot be moved on this system, and what writing over a file saves was measured only
// where deleting one releases its cached pages on the spot.
bool CSetAsideFile::MoveAside(const std::string& path) {
  Remove();
  DeleteFileQuietly(path);
  return false;
}

bool CTemporaryFile::CreateBeside(const std::string& target, CSetAsideFile*) {
  Discard();
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    std::string candidate =
        TemporaryNameBeside(target, RandomBits(static_cast<uint64_t>(attempt)), "/\\:");
    // CREATE_NEW fails on any existing name; no sharing while it is written.
    const HANDLE file = ::CreateFileW(Widen(candidate).c_str(), GENERIC_WRITE, 0, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      path_ = std::move(candidate);
      handle_ = reinterpret_cast<intptr_t>(file);
      return true;
    }
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}

bool CTemporaryFile::WriteAt(uint64_t offset, const char* data, size_t size) {
  if (!IsOpen()) return false;
  while (size > 0) {
    const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD written = 0;
    if (!::WriteFile(AsHandle(handle_), data, chunk, &written, &at) || written == 0) return false;
    data += written;
    size -= written;
    offset += written;
  }
  return true;
}

bool CTemporaryFile::SetLength(uint64_t length) {
  if (!IsOpen()) return false;
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(length);
  return ::SetFileInformationByHandle(AsHandle(handle_), FileEndOfFileInfo, &end, sizeof end) != 0;
}

bool CTemporaryFile::CloseHandle() {
  if (!IsOpen()) return true;
  const BOOL closed = ::CloseHandle(AsHandle(handle_));
  handle_ = kNoHandle;
  return closed != 0;
}

void CTemporaryFile::Discard() {
  CloseHandle();
  if (!path_.empty()) ::DeleteFileW(Widen(path_).c_str());
  path_.clear();
  reused_ = false;
}
