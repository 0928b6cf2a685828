// Where the module's URL monikers and file opens go. The content manager installs its
// own handlers when it starts; until then (and after null is set) they reach the
// platform's CreateURLMoniker and CreateFileA unchanged.
#pragma once

#include <windows.h>
#include <objbase.h>

using TContentCreateMoniker = HRESULT (*)(IMoniker* pMkCtx, LPCWSTR szURL, IMoniker** ppmk);
using TContentCreateFile = HANDLE (*)(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                      LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                                      DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);

// Null restores the platform's function. Set on the start-up thread, before the module
// can call them.
void SetContentHooks(TContentCreateMoniker createMoniker, TContentCreateFile createFile);

HRESULT ContentCreateMoniker(IMoniker* pMkCtx, LPCWSTR szURL, IMoniker** ppmk);
HANDLE ContentCreateFile(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                         LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                         DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
