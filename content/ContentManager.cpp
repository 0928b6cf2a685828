#include "content/ContentManager.h"

#include "base/MemoryStream.h"
#include "base/TextConversion.h"
#include "content/ContentURL.h"
#include "content/MyMoniker.h"
#include "content/OleStream.h"

#include <oleauto.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <vector>

using Microsoft::WRL::ComPtr;

TCreateURLMonikerProc PlatformCreateURLMoniker = nullptr;
TRegisterBindStatusCallbackProc PlatformRegisterBindStatusCallback = nullptr;
TContentManager* ContentManager = nullptr;

namespace {

std::unique_ptr<TContentManager> OwnedContentManager;
HMODULE UrlmonModule = nullptr;

// The system writes no log: the trace texts go nowhere.
void DebugTrace(const char*, const char*) {}

// Asked by name at each use; without the entry, the runtime's own query.
std::wstring CurrentDirectory() {
  using TGetCurrentDirectoryW = DWORD(WINAPI*)(DWORD, LPWSTR);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  auto query =
      kernel ? reinterpret_cast<TGetCurrentDirectoryW>(GetProcAddress(kernel, "GetCurrentDirectoryW")) : nullptr;
  if (!query) {
    std::error_code ec;
    return std::filesystem::current_path(ec).wstring();
  }
  // The directory may change between the two calls; ask until it fits.
  for (;;) {
    const DWORD need = query(0, nullptr);
    if (need == 0)
      return std::wstring();
    std::wstring dir(need, L'\0');
    const DWORD got = query(need, dir.data());
    if (got < need) {
      dir.resize(got);
      return dir;
    }
  }
}

}  // namespace

// --- registries ---------------------------------------------------------------------

std::wstring TContentManager::MakeContentURL() { return FRegistry.MakeContentURL(); }

void TContentManager::RegisterControl(int32_t id, IFlashPlayerControlBase* FlashPlayerControl) {
  FRegistry.RegisterControl(id, ComPtr<IFlashPlayerControlBase>(FlashPlayerControl));
}

ComPtr<IFlashPlayerControlBase> TContentManager::FindControl(int32_t id) { return FRegistry.FindControl(id); }

ComPtr<IContentProvider> TContentManager::FindContentProviderAndRemove(const std::wstring& strURL) {
  return FRegistry.FindContentProviderAndRemove(strURL);
}

void TContentManager::RemoveObject(IFlashPlayerControlBase* FlashPlayerControl) {
  FRegistry.RemoveObject(ComPtr<IFlashPlayerControlBase>(FlashPlayerControl));
}

// --- movies -------------------------------------------------------------------------

std::unique_ptr<TStream> TContentManager::LoadMovieUsingStream(IFlashPlayerControlBase* FlashPlayerControl,
                                                               bool bUseLayer, LONG layer) {
  ComPtr<IStream> providerStream;
  ComPtr<IContentProvider> provider = TContentProvider::Create(providerStream);
  auto stream = std::make_unique<TOleStream>(providerStream);
  providerStream.Reset();

  const std::wstring url = MakeContentURL();
  int32_t id = 0;
  std::wstring path;
  ParseContentURL(url, id, path);
  // Registered before the control hears of the URL: the component may bind at once.
  FRegistry.AddContentProvider(url, provider);
  RegisterControl(id, FlashPlayerControl);

  const std::wstring first(kFirstMovieURL);
  if (bUseLayer) {
    FlashPlayerControl->LoadMovieURL(layer, first.c_str());
    FlashPlayerControl->LoadMovieURL(layer, url.c_str());
  } else {
    FlashPlayerControl->SetMovieURL(first.c_str());
    FlashPlayerControl->SetMovieURL(url.c_str());
  }
  return stream;
}

void TContentManager::LoadMovieFromMemory(IFlashPlayerControlBase* FlashPlayerControl, bool bUseLayer, LONG layer,
                                          TStream& Stream) {
  std::unique_ptr<TStream> adapter = LoadMovieUsingStream(FlashPlayerControl, bUseLayer, layer);
  // A movie already in memory is written from where it is: a copy of a large movie
  // would only double the memory it takes while it loads.
  if (auto* memory = dynamic_cast<TMemoryStream*>(&Stream)) {
    memory->Seek(0, TSeekOrigin::soEnd);
    adapter->WriteBuffer(memory->Memory(), memory->Size());
    return;
  }
  TMemoryStream buffer;
  buffer.LoadFromStream(Stream);
  adapter->WriteBuffer(buffer.Memory(), buffer.Size());
  // Freeing the adapter ends the data, also when the write above raised.
}

// --- binding ------------------------------------------------------------------------

bool TContentManager::CallExternalResourceHandlers(IFlashPlayerControlBase* FlashPlayerControl,
                                                   const std::wstring& path, IStream* stream) {
  const std::wstring name = !path.empty() && path.front() == L'/' ? path.substr(1) : path;

  auto adapter = std::make_unique<TOleStream>(ComPtr<IStream>(stream));
  BOOL bHandled = FALSE;
  FlashPlayerControl->DoLoadExternalResourceEx(name.c_str(), adapter.get(), &bHandled);
  if (bHandled) {
    // The handler owns the adapter now and frees it when the file is complete.
    adapter.release();
    return true;
  }

  TMemoryStream buffer;
  FlashPlayerControl->DoLoadExternalResource(name.c_str(), &buffer);
  const bool handled = buffer.Size() > 0;
  if (handled) {
    try {
      adapter->WriteBuffer(buffer.Memory(), buffer.Size());
    } catch (const EStreamError&) {
      // The component saw the file and refused it; it was served all the same.
    }
  }
  return handled;
}

std::wstring TContentManager::GetControlBasePath(IFlashPlayerControlBase* FlashPlayerControl) {
  BSTR base = nullptr;
  FlashPlayerControl->GetBaseURL(&base);
  std::wstring result = base ? std::wstring(base, SysStringLen(base)) : std::wstring();
  SysFreeString(base);
  // A BSTR may carry a terminator inside; the Base text ends there.
  result.resize(std::wcslen(result.c_str()));
  if (result.empty())
    result = CurrentDirectory();
  return result;
}

HRESULT TContentManager::BindToStorage(IBindCtx* bc, IMoniker* mkToLeft, REFIID iid, IMoniker* /*pmkContext*/,
                                       IBindStatusCallback* pBindStatusCallback, const std::wstring& URL,
                                       void** vObj) {
  if (vObj)
    *vObj = nullptr;
  bool handled = false;

  if (ComPtr<IContentProvider> provider = FindContentProviderAndRemove(URL)) {
    provider->SetBindStatusCallback(pBindStatusCallback);
    return MK_S_ASYNCHRONOUS;
  }

  // A provider for a relative file. Held until we return, so a file written by the
  // plain event ends (OnStopBinding) as this returns.
  ComPtr<IStream> providerStream;
  ComPtr<IContentProvider> provider = TContentProvider::Create(providerStream);
  provider->SetBindStatusCallback(pBindStatusCallback);

  int32_t id = 0;
  std::wstring path;
  if (ParseContentURL(URL, id, path)) {
    ComPtr<IFlashPlayerControlBase> control = FindControl(id);
    if (!control)
      return E_FAIL;
    handled = CallExternalResourceHandlers(control.Get(), path, providerStream.Get());
    if (!handled && provider->IsDataSaved() == S_OK)
      handled = true;
    if (!handled) {
      const std::wstring name = GetControlBasePath(control.Get()) + L"/" + path;
      ComPtr<IMoniker> moniker;
      if (PlatformCreateURLMoniker && SUCCEEDED(PlatformCreateURLMoniker(nullptr, name.c_str(), &moniker)) &&
          moniker) {
        const HRESULT hr = moniker->BindToStorage(bc, mkToLeft, iid, vObj);
        handled = hr == S_OK || hr == MK_S_ASYNCHRONOUS;
      }
    }
  } else {
    ComPtr<IMoniker> moniker;
    if (PlatformCreateURLMoniker && SUCCEEDED(PlatformCreateURLMoniker(nullptr, URL.c_str(), &moniker)) &&
        moniker) {
      const HRESULT hr = moniker->BindToStorage(bc, mkToLeft, iid, vObj);
      // An asynchronous platform binding goes on delivering through the callback, so
      // it counts as served, as it does for files from the base directory.
      handled = hr == S_OK || hr == MK_S_ASYNCHRONOUS;
    }
  }
  return handled ? MK_S_ASYNCHRONOUS : MK_E_NOSTORAGE;
}

HRESULT TContentManager::CreateMoniker(IMoniker* MkCtx, LPCWSTR szURL, IMoniker** mk) {
  if (!mk)
    return E_POINTER;
  *mk = nullptr;
  // Called from the component through its redirected import: nothing may escape.
  try {
    *mk = TMyMoniker::Create(MkCtx, szURL ? std::wstring(szURL) : std::wstring()).Detach();
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

// --- files --------------------------------------------------------------------------

HANDLE TContentManager::CreateFile(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                   LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) {
  HANDLE handle = INVALID_HANDLE_VALUE;
  DebugTrace("TContentManager.CreateFile: %s", lpFileName);
  int32_t id = 0;
  std::wstring path;
  // Called from the component through its redirected import: a failure to map the
  // name (even out of memory) leaves only the name asked for.
  try {
    if (lpFileName && ParseContentURL(MultiByteToWide(lpFileName, CP_ACP), id, path)) {
      if (ComPtr<IFlashPlayerControlBase> control = FindControl(id)) {
        std::wstring name = GetControlBasePath(control.Get()) + L"\\" + path;
        std::replace(name.begin(), name.end(), L'/', L'\\');
        DebugTrace("TContentManager.CreateFile, new path: %s", WideToMultiByte(name, CP_ACP).c_str());
        // Opened by its wide name: a base directory outside the ANSI code page still maps.
        handle = ::CreateFileW(name.c_str(), dwDesiredAccess, dwShareMode, lpSecurityAttributes,
                               dwCreationDisposition, dwFlagsAndAttributes, hTemplateFile);
      }
    }
  } catch (...) {
    handle = INVALID_HANDLE_VALUE;
  }
  if (handle == INVALID_HANDLE_VALUE)
    handle = ::CreateFileA(lpFileName, dwDesiredAccess, dwShareMode, lpSecurityAttributes, dwCreationDisposition,
                           dwFlagsAndAttributes, hTemplateFile);
  return handle;
}

// --- unit start and end -------------------------------------------------------------

void ContentManagerUnitInit() {
  OwnedContentManager = std::make_unique<TContentManager>();
  ContentManager = OwnedContentManager.get();

  UrlmonModule = LoadLibraryW(L"urlmon.dll");
  if (!UrlmonModule)
    throw std::runtime_error("LoadLibrary(urlmon.dll) failed");
  PlatformCreateURLMoniker =
      reinterpret_cast<TCreateURLMonikerProc>(GetProcAddress(UrlmonModule, "CreateURLMoniker"));
  if (!PlatformCreateURLMoniker)
    throw std::runtime_error("GetProcAddress(CreateURLMoniker) failed");
  PlatformRegisterBindStatusCallback =
      reinterpret_cast<TRegisterBindStatusCallbackProc>(GetProcAddress(UrlmonModule, "RegisterBindStatusCallback"));
  if (!PlatformRegisterBindStatusCallback)
    throw std::runtime_error("GetProcAddress(RegisterBindStatusCallback) failed");
}

void ContentManagerUnitFinal() {
  ContentManager = nullptr;
  OwnedContentManager.reset();
  PlatformCreateURLMoniker = nullptr;
  PlatformRegisterBindStatusCallback = nullptr;
  if (UrlmonModule) {
    FreeLibrary(UrlmonModule);
    UrlmonModule = nullptr;
  }
}
