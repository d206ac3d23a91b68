#include "platform/shortpath.h"

#include <windows.h>

#include <vector>

#include "platform/wide_win32.h"

std::string ShortPath(std::string_view path) {
  if (path.empty()) return {};
  const std::wstring wide = Widen(path);
  std::vector<wchar_t> buffer(1024);
  for (;;) {
    const DWORD n =
        ::GetShortPathNameW(wide.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    // No short form (the file is gone, the volume makes none): an empty result.
    if (n == 0) return {};
    if (n < buffer.size()) return Narrow(std::wstring_view(buffer.data(), n));
    buffer.resize(n + 1);
  }
}
