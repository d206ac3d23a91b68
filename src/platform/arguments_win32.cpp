#include "platform/arguments.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/wide_win32.h"

CArguments::CArguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide != nullptr) {
    for (int i = 0; i < count; ++i) strings_.push_back(Narrow(wide[i]));
    ::LocalFree(wide);
  } else {
    // Out of memory this early: the code-page arguments are better than none.
    for (int i = 0; i < argc && argv != nullptr && argv[i] != nullptr; ++i) strings_.emplace_back(argv[i]);
  }
  Point();
}
