// The full path of a loaded module, however long it is.
#pragma once

#ifdef _WIN32
#include <windows.h>

#include <string>

// Null: the executable.
inline std::wstring ModuleFileName(HMODULE module = nullptr) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}
#endif
