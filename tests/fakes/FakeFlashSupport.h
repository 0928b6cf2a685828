// Shared by the simulated component's implementation files: the text forms of
// logged arguments and the two boilerplate pieces every face repeats. Not for tests.
#pragma once

#include "tests/fakes/FakeFlashComponent.h"

#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <string>

namespace fake_flash_detail {

inline std::wstring Num(long long v) { return std::to_wstring(v); }

inline std::wstring Dbl(double v) {
  wchar_t text[64];
  std::swprintf(text, std::size(text), L"%g", v);
  return text;
}

inline std::wstring Str(BSTR s) { return s ? std::wstring(s, SysStringLen(s)) : std::wstring(); }

inline std::wstring RectText(const RECT& r) {
  return L"(" + Num(r.left) + L"," + Num(r.top) + L"," + Num(r.right) + L"," + Num(r.bottom) + L")";
}

inline std::wstring Join(std::initializer_list<std::wstring> parts) {
  std::wstring out;
  bool first = true;
  for (const auto& p : parts) {
    if (!first) out += L",";
    out += p;
    first = false;
  }
  return out;
}

}  // namespace fake_flash_detail

// The faces delegate IUnknown to the object, so there is one identity and one
// reference count. Each face keeps its object in a member named o.
#define FAKE_DELEGATE_IUNKNOWN                                                          \
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {          \
    return o->QueryInterface(riid, ppv);                                                \
  }                                                                                     \
  ULONG STDMETHODCALLTYPE AddRef() override { return o->AddRef(); }                     \
  ULONG STDMETHODCALLTYPE Release() override { return o->Release(); }

// Logs the call and answers the configured result when one is set.
#define FAKE_ENTER(face, method, args)          \
  do {                                          \
    HRESULT configured_;                        \
    if (o->Enter(face, method, args, &configured_)) \
      return configured_;                       \
  } while (0)
