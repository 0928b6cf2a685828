// An open registry key, closed with its owner.
#pragma once

#ifdef _WIN32
#include <windows.h>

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
#endif
