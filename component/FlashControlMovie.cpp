// Loading movies (files by CreateFileA, everything else by URL moniker), the ready
// state with its events, and the settings that reach the engine.
#include "component/FlashControl.h"

#include "base/StartupTrace.h"
#include "base/TextConversion.h"
#include "component/PropertyText.h"
#include "component/ScriptAccess.h"
#include "component/StreamFetch.h"
#include "script/UrlVariables.h"

#include <algorithm>
#include <cwctype>
#include <utility>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace component {

void TFlashControl::UnloadMovie() {
  if (FDownload) {
    FDownload->Cancel();
    FDownload.Reset();
  }
  // The device goes first (its thread mixes), then the voices that point into the
  // movie's bytes, then the movie.
  FSound.CloseDevice();
  FSound.StopAll();
  FSound.Forget();
  FEngine.Unload();
  FAnnouncedPercent = -1;
}

void TFlashControl::LoadMovieUrl(const std::wstring& url, std::vector<uint8_t>* embedded) {
  ComPtr<IUnknown> self(static_cast<IOleObject*>(this));  // an event handler may drop us
  UnloadMovie();
  // Taken over before the kept bytes are dropped, which they may be.
  std::vector<uint8_t> bytes = embedded ? std::move(*embedded) : std::vector<uint8_t>();
  FEmbeddedBytes = {};
  FEmbedding = FEmbedMovie;  // kept only when on from the first byte
  FEmbeddedComplete = false;
  StartOrStopTimer();
  Redraw();
  // "-" (or nothing) only unloads.
  if (url.empty() || url == L"-") {
    FReadyState = 4;
    MovieStateChanged();
    return;
  }
  FReadyState = -1;  // announce Loading even when it was already
  MovieStateChanged();
  std::wstring name = url;
  if (!HasScheme(url) && IsRelativePath(url) && !FBase.empty()) name = FBase + L"\\" + url;
  FLoadedName = name;
  FEngine.SetMovieUrl(WideToMultiByte(name, kUtf8CodePage));
  // FlashVars, then the variables of the URL's query, reach the main timeline before its
  // first frame; a file is read without its query.
  auto vars = script::ParseUrlVariables(WideToMultiByte(FFlashVars, kUtf8CodePage));
  const size_t query = name.find(L'?');
  if (query != std::wstring::npos)
    for (auto& v : script::ParseUrlVariables(WideToMultiByte(name.substr(query + 1), kUtf8CodePage)))
      vars.push_back(std::move(v));
  FEngine.SetRootVariables(std::move(vars));
  if (embedded) {
    MovieDataSize(bytes.size());
    MovieData(bytes.data(), bytes.size());
    MovieDataEnd(S_OK);
    return;
  }
  if (!HasScheme(url) && LoadFromFile(query == std::wstring::npos ? name : name.substr(0, query))) return;
  // Not a readable file (a movie held by the host is named like one): by moniker.
  FDownload = TMovieDownload::Start(name, *this);
}

bool TFlashControl::LoadFromFile(const std::wstring& path) {
  HANDLE file = CreateFileA(WideToMultiByte(path, kAnsiCodePage).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  if (GetFileSizeEx(file, &size) && size.QuadPart > 0) MovieDataSize(uint64_t(size.QuadPart));
  std::vector<uint8_t> buffer(1 << 20);
  DWORD read = 0;
  bool ok = true;
  while ((ok = ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr) != FALSE) && read > 0)
    MovieData(buffer.data(), read);
  CloseHandle(file);
  MovieDataEnd(ok ? S_OK : HRESULT_FROM_WIN32(GetLastError()));
  return true;
}

void TFlashControl::MovieDataSize(uint64_t bytes) { FEngine.ExpectData(bytes); }

void TFlashControl::MovieData(const uint8_t* data, size_t size) {
  ComPtr<IUnknown> self(static_cast<IOleObject*>(this));
  const bool had = FEngine.HasMovie();
  if (FEmbedding) FEmbeddedBytes.insert(FEmbeddedBytes.end(), data, data + size);
  FEngine.AppendData(data, size);
  MovieStateChanged();
  // Frames play as soon as they are in.
  if (FEngine.HasMovie() && !had) {
    StartupMark("component: first frame in");
    StartOrStopTimer();
  }
  if (FEngine.HasMovie()) Redraw();
}

void TFlashControl::MovieDataEnd(HRESULT result) {
  ComPtr<IUnknown> self(static_cast<IOleObject*>(this));
  if (SUCCEEDED(result)) {
    FEmbeddedComplete = FEmbedding;
    FEngine.EndData();
  } else if (result != E_ABORT) {
    FEngine.EndData();  // what came so far is all there is
  }
  if (FEngine.HasMovie()) UpdateSound();
  MovieStateChanged();
  StartOrStopTimer();
  Redraw();
}

void TFlashControl::MovieStateChanged() {
  const LONG percent = FEngine.PercentLoaded();
  if (percent != FAnnouncedPercent && FReadyState >= 0) {
    FAnnouncedPercent = percent;
    VARIANT arg;
    VariantInit(&arg);
    arg.vt = VT_I4;
    arg.lVal = percent;
    FireEvent(DISPID_FlashOnProgress, &arg, 1);
  }
  LONG state = static_cast<LONG>(FEngine.ReadyState());
  if (FMovie.empty() || FMovie == L"-") state = 4;
  if (state == FReadyState) return;
  FReadyState = state;
  VARIANT arg;
  VariantInit(&arg);
  arg.vt = VT_I4;
  arg.lVal = state;
  FireEvent(DISPID_FlashReadyStateChange, &arg, 1);
  FirePropertyChanged(DISPID_READYSTATE);
}

void TFlashControl::FireEvent(DISPID dispid, VARIANT* argsLastFirst, UINT count) {
  if (FFreezeEvents > 0) return;
  DISPPARAMS params{argsLastFirst, nullptr, count, 0};
  for (const ComPtr<IUnknown>& sink : FEvents.Sinks())
    static_cast<IDispatch*>(sink.Get())
        ->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
}

void TFlashControl::FireFsCommand(const std::string& command, const std::string& args) {
  if (!MovieMayScriptHost(FAllowScriptAccess, FLoadedName)) return;
  ComPtr<IUnknown> self(static_cast<IOleObject*>(this));
  // The interpreter's text is UTF-8.
  const std::wstring c = MultiByteToWide(command, kUtf8CodePage), a = MultiByteToWide(args, kUtf8CodePage);
  VARIANT argv[2];  // last first: args, then command
  VariantInit(&argv[0]);
  VariantInit(&argv[1]);
  argv[0].vt = VT_BSTR;
  argv[0].bstrVal = SysAllocStringLen(a.data(), static_cast<UINT>(a.size()));
  argv[1].vt = VT_BSTR;
  argv[1].bstrVal = SysAllocStringLen(c.data(), static_cast<UINT>(c.size()));
  FireEvent(DISPID_FlashFSCommand, argv, 2);
  VariantClear(&argv[0]);
  VariantClear(&argv[1]);
}

std::string TFlashControl::FireFlashCall(const std::string& request) {
  // Refused, the movie's call answers null as one nobody answered.
  if (!MovieMayScriptHost(FAllowScriptAccess, FLoadedName)) return {};
  ComPtr<IUnknown> self(static_cast<IOleObject*>(this));
  const std::wstring r = MultiByteToWide(request, kUtf8CodePage);
  VARIANT arg;
  VariantInit(&arg);
  arg.vt = VT_BSTR;
  arg.bstrVal = SysAllocStringLen(r.data(), static_cast<UINT>(r.size()));
  // The host answers inside the event; a call made from its handler has its own answer.
  std::wstring answer;
  std::wstring* outer = std::exchange(FReturnValue, &answer);
  FireEvent(DISPID_FlashFlashCall, &arg, 1);
  FReturnValue = outer;
  VariantClear(&arg);
  return WideToMultiByte(answer, kUtf8CodePage);
}

void TFlashControl::FirePropertyChanged(DISPID dispid) {
  for (const ComPtr<IUnknown>& sink : FPropertyNotify.Sinks())
    static_cast<IPropertyNotifySink*>(sink.Get())->OnChanged(dispid);
}

void TFlashControl::ApplyQuality(int quality) {
  if (quality < 0 || quality > 5) return;
  FQuality = quality;
  FQuality2 = QualityText(quality);
  static constexpr TQuality kEngineQuality[] = {TQuality::Low,  TQuality::High,   TQuality::Low,
                                                TQuality::High, TQuality::Medium, TQuality::Best};
  FEngine.SetQuality(kEngineQuality[quality]);
  Redraw();
}

void TFlashControl::UpdateSound() {
  // Open before the first sound starts, so that it is not late; a movie whose sounds
  // start sooner opens the device itself.
  if (FEngine.HasSound()) FSound.OpenDevice();
}

}  // namespace component
