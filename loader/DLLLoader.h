// Lays a DLL out in memory from a byte stream, without the platform's loader: the
// module is relocated, linked and initialised, but the platform never knows it.
//
// Before anything is allocated or run, the image is checked as a whole (PEImage.h): a
// malformed image makes Create raise EBadImage and leaves the loader unloaded.
// The module's TLS callbacks are called for process attach and detach, before its
// entry point, as the platform does; threads are not announced to it (the platform
// does not know the module), and static TLS slots are not set up: a module must not
// use __declspec(thread) data (MinGW's thread_local is emulated and needs none).
#pragma once

#include "base/Stream.h"
#include "loader/PEImage.h"

#include <windows.h>

#include <cstdint>
#include <vector>

class TDLLLoader {
public:
  TDLLLoader() = default;
  TDLLLoader(const TDLLLoader&) = delete;
  TDLLLoader& operator=(const TDLLLoader&) = delete;
  virtual ~TDLLLoader();

  // Reads the stream whole from its start and loads the module it holds. Raises
  // EBadImage for a malformed image or one whose entry point refuses to attach,
  // EReadError for a short stream, std::runtime_error when memory cannot be had.
  // A loader that is already loaded is destroyed first.
  void Create(TStream& Stream);
  // Address of the export named exactly lpProcName; null when not exported or nothing
  // is loaded.
  FARPROC GetProcAddress(const char* lpProcName) const;
  // Detaches and unloads the module; nothing when it is not loaded.
  void Destroy();

  // Base of the laid-out image; 0 while not loaded.
  uintptr_t hModule = 0;

protected:
  // Asked for every import before the platform. lpszProcName is an ordinal (a value not
  // above 0xFFFF) for imports by number. Null: ask the platform.
  virtual FARPROC OnGetImportedProcAddress(const char* lpszDLLName, const char* lpszProcName);

private:
  void RunInitialisers(DWORD reason);

  std::vector<HMODULE> ListOfLoadedModules;
  TPEHeaders FHeaders;
  std::vector<uint32_t> FTlsCallbacks;
};
