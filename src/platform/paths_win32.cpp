#include "platform/paths.h"

#include <windows.h>

#include <vector>

#include "platform/wide_win32.h"

// <windows.h> names the system's DeleteFileA/W "DeleteFile"; ours is meant here.
#undef DeleteFile

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Absolute for joining with a base: rooted ("\x", "/x", "\\server\share") or on a drive
// ("C:\x", and "C:x", which the system takes against that drive's own directory).
bool StandsAlone(const std::wstring& name) {
  return (!name.empty() && IsSeparator(name[0])) || (name.size() >= 2 && name[1] == L':');
}

std::wstring SystemFullPath(const std::wstring& name) {
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  for (;;) {
    const DWORD n = ::GetFullPathNameW(name.c_str(), static_cast<DWORD>(buffer.size()),
                                       buffer.data(), nullptr);
    if (n == 0) return {};
    if (n < buffer.size()) return std::wstring(buffer.data(), n);
    buffer.resize(n + 1);
  }
}

// The last component as the directory spells it, when the file exists.
void TakeLetterCaseOfFile(std::wstring& full) {
  if (full.empty() || IsSeparator(full.back()) || full.find_first_of(L"*?") != std::wstring::npos) {
    return;
  }
  WIN32_FIND_DATAW found{};
  const HANDLE search = ::FindFirstFileW(full.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  ::FindClose(search);
  const size_t slash = full.find_last_of(L"\\/");
  const std::wstring last = full.substr(slash + 1);
  const std::wstring actual = found.cFileName;
  // Only a change of letter case is taken over, never another name (a short alias).
  if (actual.size() == last.size() &&
      ::CompareStringOrdinal(actual.c_str(), static_cast<int>(actual.size()), last.c_str(),
                             static_cast<int>(last.size()), TRUE) == CSTR_EQUAL) {
    full.replace(slash + 1, std::wstring::npos, actual);
  }
}

HANDLE OpenForQuery(const std::string& path) {
  // No access asked for, and every kind of sharing: this only reads attributes, and
  // works for a file that someone holds open.
  return ::CreateFileW(Widen(path).c_str(), 0,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

std::string FullPath(const std::string& name) { return FullPath(name, std::string()); }

std::string FullPath(const std::string& name, const std::string& base) {
  std::wstring wide = name.empty() ? std::wstring(L".") : Widen(name);
  if (!base.empty() && !StandsAlone(wide)) {
    std::wstring joined = Widen(base);
    if (!IsSeparator(joined.back())) joined.push_back(L'\\');
    wide = joined + wide;
  }
  std::wstring full = SystemFullPath(wide);
  if (full.empty()) return name;
  TakeLetterCaseOfFile(full);
  return Narrow(full);
}

bool FileNamesIgnoreCase() { return true; }

std::optional<CFileIdentity> FileIdentity(const std::string& path) {
  const HANDLE file = OpenForQuery(path);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const BOOL ok = ::GetFileInformationByHandle(file, &info);
  ::CloseHandle(file);
  if (!ok) return std::nullopt;
  return CFileIdentity{info.dwVolumeSerialNumber,
                       (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

void DeleteFileQuietly(const std::string& path) { ::DeleteFileW(Widen(path).c_str()); }

bool DeleteFile(const std::string& path) {
  const std::wstring wide = Widen(path);
  if (::DeleteFileW(wide.c_str())) return true;
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  return attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}
