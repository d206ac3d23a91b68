#include "platform/files.h"

#include <windows.h>
#include <bcrypt.h>

#include <chrono>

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

bool ReadRegularFile(const std::string& path, uint64_t limit, std::string& content) {
  // Others may read meanwhile, nobody may write. A directory cannot be opened this way.
  const HANDLE file = ::CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  // A pipe or a device (CON, NUL, COM1) is no file to read whole.
  LARGE_INTEGER size{};
  if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileSizeEx(file, &size) || size.QuadPart < 0 ||
      static_cast<uint64_t>(size.QuadPart) > limit) {
    ::CloseHandle(file);
    return false;
  }
  try {
    content.resize(static_cast<size_t>(size.QuadPart));
  } catch (...) {
    ::CloseHandle(file);
    throw;
  }
  size_t done = 0;
  while (done < content.size()) {
    const size_t left = content.size() - done;
    const DWORD chunk = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
    DWORD read = 0;
    if (!::ReadFile(file, content.data() + done, chunk, &read, nullptr) || read == 0) {
      ::CloseHandle(file);
      content.clear();
      return false;
    }
    done += read;
  }
  ::CloseHandle(file);
  return true;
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

bool CTemporaryFile::CreateBeside(const std::string& target) {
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
}
