// Small Win32 owners and queries shared by the subsystems.
#pragma once

#ifdef _WIN32
#include <windows.h>

#include <string>

// An open registry key, closed with its owner.
class TRegKey {
public:
  TRegKey() = default;
  TRegKey(const TRegKey&) = delete;
  TRegKey& operator=(const TRegKey&) = delete;
  ~TRegKey() {
    if (FKey)
      RegCloseKey(FKey);
  }
  HKEY* put() { return &FKey; }
  HKEY get() const { return FKey; }

private:
  HKEY FKey = nullptr;
};

// The full path of a loaded module (null: the executable), however long it is.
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
