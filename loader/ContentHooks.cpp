#include "loader/ContentHooks.h"

#include <urlmon.h>

namespace {
TContentCreateMoniker CreateMonikerHook = nullptr;
TContentCreateFile CreateFileHook = nullptr;
}  // namespace

void SetContentHooks(TContentCreateMoniker createMoniker, TContentCreateFile createFile) {
  CreateMonikerHook = createMoniker;
  CreateFileHook = createFile;
}

HRESULT ContentCreateMoniker(IMoniker* pMkCtx, LPCWSTR szURL, IMoniker** ppmk) {
  if (CreateMonikerHook)
    return CreateMonikerHook(pMkCtx, szURL, ppmk);
  return ::CreateURLMoniker(pMkCtx, szURL, ppmk);
}

HANDLE ContentCreateFile(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                         LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                         DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) {
  if (CreateFileHook)
    return CreateFileHook(lpFileName, dwDesiredAccess, dwShareMode, lpSecurityAttributes, dwCreationDisposition,
                          dwFlagsAndAttributes, hTemplateFile);
  return ::CreateFileA(lpFileName, dwDesiredAccess, dwShareMode, lpSecurityAttributes, dwCreationDisposition,
                       dwFlagsAndAttributes, hTemplateFile);
}
