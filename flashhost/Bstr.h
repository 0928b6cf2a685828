// A BSTR owner for the calls into the component: strings go in as BSTRs the host frees,
// answers come back in BSTRs the host frees.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <new>
#include <string>

class TBstr {
public:
  TBstr() = default;
  // A copy of text; raises bad_alloc when the system has no memory for it.
  explicit TBstr(const std::wstring& text)
      : FValue(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {
    if (!FValue) throw std::bad_alloc();
  }
  TBstr(const TBstr&) = delete;
  TBstr& operator=(const TBstr&) = delete;
  ~TBstr() { SysFreeString(FValue); }

  BSTR Get() const { return FValue; }
  // For an out-parameter: frees what is held first.
  BSTR* Put() {
    SysFreeString(FValue);
    FValue = nullptr;
    return &FValue;
  }
  // The whole string (a null BSTR is empty).
  std::wstring Text() const { return FValue ? std::wstring(FValue, SysStringLen(FValue)) : std::wstring(); }

private:
  BSTR FValue = nullptr;
};
