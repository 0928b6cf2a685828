#include "tests/fakes/FakeFlashComponent.h"

#include "flashhost/IFlashPlayerControlBase.h"

#include <olectl.h>

#include <atomic>
#include <cstdio>
#include <cwchar>
#include <utility>

using Microsoft::WRL::ComPtr;

const wchar_t FakeFlashWindowClass[] = L"KavrinFakeFlashWindow";

namespace {

std::atomic<LONG> LiveFakes{0};
std::atomic<LONG> FakeReferences{0};
// Every window a fake made; counted by asking the system, since a window may be
// destroyed while another procedure is installed on it.
std::vector<HWND> FakeWindows;

std::wstring Num(long long v) { return std::to_wstring(v); }

std::wstring Dbl(double v) {
  wchar_t text[64];
  std::swprintf(text, std::size(text), L"%g", v);
  return text;
}

std::wstring Str(BSTR s) { return s ? std::wstring(s, SysStringLen(s)) : std::wstring(); }

std::wstring RectText(const RECT& r) {
  return L"(" + Num(r.left) + L"," + Num(r.top) + L"," + Num(r.right) + L"," + Num(r.bottom) + L")";
}

std::wstring Join(std::initializer_list<std::wstring> parts) {
  std::wstring out;
  bool first = true;
  for (const auto& p : parts) {
    if (!first) out += L",";
    out += p;
    first = false;
  }
  return out;
}

std::wstring ValueText(const TFakeValue& v) {
  if (auto l = std::get_if<LONG>(&v)) return Num(*l);
  if (auto d = std::get_if<double>(&v)) return Dbl(*d);
  return std::get<std::wstring>(v);
}

LONG ValueLong(const TFakeValue& v) {
  if (auto l = std::get_if<LONG>(&v)) return *l;
  if (auto d = std::get_if<double>(&v)) return static_cast<LONG>(*d);
  return std::wcstol(std::get<std::wstring>(v).c_str(), nullptr, 10);
}

double ValueDouble(const TFakeValue& v) {
  if (auto l = std::get_if<LONG>(&v)) return *l;
  if (auto d = std::get_if<double>(&v)) return *d;
  return std::wcstod(std::get<std::wstring>(v).c_str(), nullptr);
}

HINSTANCE ThisModule() { return GetModuleHandleW(nullptr); }

}  // namespace

LONG FakeFlashLiveCount() { return LiveFakes.load(); }
LONG FakeFlashReferenceCount() { return FakeReferences.load(); }
LONG TFakeFlashComponent::LiveCount() { return LiveFakes.load(); }

LONG FakeFlashLiveWindowCount() {
  std::erase_if(FakeWindows, [](HWND window) {
    wchar_t name[64] = {};
    return !IsWindow(window) || !GetClassNameW(window, name, std::size(name)) ||
           std::wcscmp(name, FakeFlashWindowClass) != 0;
  });
  return static_cast<LONG>(FakeWindows.size());
}
LONG TFakeFlashComponent::OutstandingRefs() { return FakeReferences.load(); }

std::wstring FakeFlashMessageName(UINT msg) {
  static const std::pair<UINT, const wchar_t*> names[] = {
      {WM_NULL, L"WM_NULL"},
      {WM_CREATE, L"WM_CREATE"},
      {WM_DESTROY, L"WM_DESTROY"},
      {WM_MOVE, L"WM_MOVE"},
      {WM_SIZE, L"WM_SIZE"},
      {WM_SETFOCUS, L"WM_SETFOCUS"},
      {WM_KILLFOCUS, L"WM_KILLFOCUS"},
      {WM_PAINT, L"WM_PAINT"},
      {WM_ERASEBKGND, L"WM_ERASEBKGND"},
      {WM_SHOWWINDOW, L"WM_SHOWWINDOW"},
      {WM_CONTEXTMENU, L"WM_CONTEXTMENU"},
      {WM_KEYDOWN, L"WM_KEYDOWN"},
      {WM_KEYUP, L"WM_KEYUP"},
      {WM_CHAR, L"WM_CHAR"},
      {WM_DEADCHAR, L"WM_DEADCHAR"},
      {WM_SYSKEYDOWN, L"WM_SYSKEYDOWN"},
      {WM_SYSKEYUP, L"WM_SYSKEYUP"},
      {WM_SYSCHAR, L"WM_SYSCHAR"},
      {WM_SYSDEADCHAR, L"WM_SYSDEADCHAR"},
      {WM_COMMAND, L"WM_COMMAND"},
      {WM_MOUSEMOVE, L"WM_MOUSEMOVE"},
      {WM_LBUTTONDOWN, L"WM_LBUTTONDOWN"},
      {WM_LBUTTONUP, L"WM_LBUTTONUP"},
      {WM_LBUTTONDBLCLK, L"WM_LBUTTONDBLCLK"},
      {WM_RBUTTONDOWN, L"WM_RBUTTONDOWN"},
      {WM_RBUTTONUP, L"WM_RBUTTONUP"},
      {WM_RBUTTONDBLCLK, L"WM_RBUTTONDBLCLK"},
      {WM_MBUTTONDOWN, L"WM_MBUTTONDOWN"},
      {WM_MBUTTONUP, L"WM_MBUTTONUP"},
      {WM_MBUTTONDBLCLK, L"WM_MBUTTONDBLCLK"},
      {WM_QUERYNEWPALETTE, L"WM_QUERYNEWPALETTE"},
  };
  for (const auto& [number, name] : names)
    if (number == msg) return name;
  wchar_t text[16];
  // The OLE reflected range (0x2000 on) lies inside the WM_USER range; it keeps its
  // number so a renumbered notification reads as the host sent it.
  bool reflected = msg >= 0x2000 && msg < 0x2400;
  if (msg >= WM_USER && msg <= 0x7FFF && !reflected) {
    std::swprintf(text, std::size(text), L"WM_USER+%u", msg - WM_USER);
  } else {
    std::swprintf(text, std::size(text), L"0x%04X", msg);
  }
  return text;
}

std::wstring FakeFlashInterfaceName(REFIID iid) {
  static const std::pair<const IID*, const wchar_t*> names[] = {
      {&IID_IUnknown, L"IUnknown"},
      {&IID_IOleObject, L"IOleObject"},
      {&IID_IOleControl, L"IOleControl"},
      {&IID_IOleWindow, L"IOleWindow"},
      {&IID_IOleInPlaceObject, L"IOleInPlaceObject"},
      {&IID_IOleInPlaceActiveObject, L"IOleInPlaceActiveObject"},
      {&IID_IOleInPlaceObjectWindowless, L"IOleInPlaceObjectWindowless"},
      {&IID_IConnectionPointContainer, L"IConnectionPointContainer"},
      {&IID_IConnectionPoint, L"IConnectionPoint"},
      {&IID_IDispatch, L"IDispatch"},
      {&IID_IShockwaveFlash, L"IShockwaveFlash"},
      {&DIID_ShockwaveFlashEvents, L"DIID_ShockwaveFlashEvents"},
      {&IID_IPropertyNotifySink, L"IPropertyNotifySink"},
      {&IID_IPerPropertyBrowsing, L"IPerPropertyBrowsing"},
      {&IID_IPersistStreamInit, L"IPersistStreamInit"},
      {&IID_IPersistStream, L"IPersistStream"},
      {&IID_IPersistStorage, L"IPersistStorage"},
      {&IID_IPersistPropertyBag, L"IPersistPropertyBag"},
      {&IID_IViewObject, L"IViewObject"},
      {&IID_IViewObject2, L"IViewObject2"},
      {&IID_IViewObjectEx, L"IViewObjectEx"},
      {&IID_IDataObject, L"IDataObject"},
      {&IID_IProvideClassInfo, L"IProvideClassInfo"},
      {&IID_IProvideClassInfo2, L"IProvideClassInfo2"},
      {&IID_IQuickActivate, L"IQuickActivate"},
      {&IID_IRunnableObject, L"IRunnableObject"},
      {&IID_IMarshal, L"IMarshal"},
      {&IID_IClassFactory, L"IClassFactory"},
      {&IID_IOleClientSite, L"IOleClientSite"},
      {&IID_IOleInPlaceSite, L"IOleInPlaceSite"},
      {&IID_IOleInPlaceSiteEx, L"IOleInPlaceSiteEx"},
      {&IID_IOleInPlaceSiteWindowless, L"IOleInPlaceSiteWindowless"},
      {&IID_IOleInPlaceFrame, L"IOleInPlaceFrame"},
      {&IID_IOleInPlaceUIWindow, L"IOleInPlaceUIWindow"},
      {&IID_IOleControlSite, L"IOleControlSite"},
      {&IID_ISimpleFrameSite, L"ISimpleFrameSite"},
      {&IID_IServiceProvider, L"IServiceProvider"},
      {&IID_IFlashPlayerControlBase, L"IFlashPlayerControlBase"},
  };
  for (const auto& [id, name] : names)
    if (IsEqualIID(*id, iid)) return name;
  wchar_t text[40];
  StringFromGUID2(iid, text, std::size(text));
  return text;
}

// ---------------------------------------------------------------------------------------
// The faces. Each delegates IUnknown to the object, so there is one identity and one
// reference count; the connection points share the count but answer QueryInterface for
// themselves, as separate sub-objects do.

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

struct TFakeFlashComponent::TFaces {
  TFakeFlashComponent* o;

  struct TOleControl : IOleControl {
    TFakeFlashComponent* o;
    FAKE_DELEGATE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE GetControlInfo(CONTROLINFO* pCI) override {
      FAKE_ENTER(L"IOleControl", L"GetControlInfo", pCI ? Num(pCI->cb) : L"null");
      if (!pCI) return E_POINTER;
      pCI->hAccel = o->FConfig.Accelerators;
      pCI->cAccel = o->FConfig.AcceleratorCount;
      pCI->dwFlags = o->FConfig.ControlInfoFlags;
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnMnemonic(MSG* pMsg) override {
      FAKE_ENTER(L"IOleControl", L"OnMnemonic",
                 pMsg ? Join({FakeFlashMessageName(pMsg->message), Num(pMsg->wParam)}) : L"null");
      if (!pMsg) return E_POINTER;
      o->FLastMnemonicMessage = *pMsg;
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnAmbientPropertyChange(DISPID dispID) override {
      FAKE_ENTER(L"IOleControl", L"OnAmbientPropertyChange", Num(dispID));
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE FreezeEvents(BOOL bFreeze) override {
      FAKE_ENTER(L"IOleControl", L"FreezeEvents", Num(bFreeze));
      return S_OK;
    }
  } OleControl;

  static HRESULT AnswerWindow(TFakeFlashComponent* o, HWND* phwnd) {
    if (!phwnd) return E_POINTER;
    if (o->FConfig.GetWindowAnswersNull) {
      *phwnd = nullptr;
      return S_OK;
    }
    *phwnd = o->FWindow;
    return o->FWindow ? S_OK : E_FAIL;
  }

  struct TInPlaceObject : IOleInPlaceObject {
    TFakeFlashComponent* o;
    FAKE_DELEGATE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* phwnd) override {
      if (phwnd) *phwnd = nullptr;
      FAKE_ENTER(L"IOleInPlaceObject", L"GetWindow", L"");
      return AnswerWindow(o, phwnd);
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL fEnterMode) override {
      FAKE_ENTER(L"IOleInPlaceObject", L"ContextSensitiveHelp", Num(fEnterMode));
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE InPlaceDeactivate() override {
      FAKE_ENTER(L"IOleInPlaceObject", L"InPlaceDeactivate", L"");
      o->InPlaceDeactivateSelf();
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE UIDeactivate() override {
      FAKE_ENTER(L"IOleInPlaceObject", L"UIDeactivate", L"");
      o->UIDeactivateSelf();
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetObjectRects(LPCRECT lprcPosRect, LPCRECT lprcClipRect) override {
      FAKE_ENTER(L"IOleInPlaceObject", L"SetObjectRects",
                 (lprcPosRect ? RectText(*lprcPosRect) : L"null") + L"," +
                     (lprcClipRect ? RectText(*lprcClipRect) : L"null"));
      if (!lprcPosRect) return E_POINTER;
      o->FLastObjectRect = *lprcPosRect;
      if (lprcClipRect) o->FLastClipRect = *lprcClipRect;
      if (o->FWindow) o->MoveOrCreateWindow(GetParent(o->FWindow), *lprcPosRect);
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ReactivateAndUndo() override {
      FAKE_ENTER(L"IOleInPlaceObject", L"ReactivateAndUndo", L"");
      return E_NOTIMPL;
    }
  } InPlaceObject;

  struct TInPlaceActiveObject : IOleInPlaceActiveObject {
    TFakeFlashComponent* o;
    FAKE_DELEGATE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* phwnd) override {
      if (phwnd) *phwnd = nullptr;
      FAKE_ENTER(L"IOleInPlaceActiveObject", L"GetWindow", L"");
      return AnswerWindow(o, phwnd);
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL fEnterMode) override {
      FAKE_ENTER(L"IOleInPlaceActiveObject", L"ContextSensitiveHelp", Num(fEnterMode));
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG lpmsg) override {
      FAKE_ENTER(L"IOleInPlaceActiveObject", L"TranslateAccelerator",
                 lpmsg ? Join({FakeFlashMessageName(lpmsg->message), Num(lpmsg->wParam)}) : L"null");
      if (!lpmsg) return E_POINTER;
      o->FLastAcceleratorMessage = *lpmsg;
      return o->FConfig.TranslateAcceleratorResult;
    }
    HRESULT STDMETHODCALLTYPE OnFrameWindowActivate(BOOL fActivate) override {
      FAKE_ENTER(L"IOleInPlaceActiveObject", L"OnFrameWindowActivate", Num(fActivate));
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnDocWindowActivate(BOOL fActivate) override {
      FAKE_ENTER(L"IOleInPlaceActiveObject", L"OnDocWindowActivate", Num(fActivate));
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ResizeBorder(LPCRECT prcBorder, IOleInPlaceUIWindow* pUIWindow,
                                           BOOL fFrameWindow) override {
      FAKE_ENTER(L"IOleInPlaceActiveObject", L"ResizeBorder",
                 (prcBorder ? RectText(*prcBorder) : L"null") + L"," + Num(fFrameWindow));
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EnableModeless(BOOL fEnable) override {
      FAKE_ENTER(L"IOleInPlaceActiveObject", L"EnableModeless", Num(fEnable));
      return S_OK;
    }
  } InPlaceActiveObject;

  struct TConnectionPoint : IConnectionPoint {
    TFakeFlashComponent* o;
    bool Events;  // the event interface; otherwise IPropertyNotifySink
    const wchar_t* Face() const { return Events ? L"IConnectionPoint(events)" : L"IConnectionPoint(propnotify)"; }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
      if (!ppv) return E_POINTER;
      *ppv = nullptr;
      FAKE_ENTER(Face(), L"QueryInterface", FakeFlashInterfaceName(riid));
      if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IConnectionPoint)) return E_NOINTERFACE;
      *ppv = static_cast<IConnectionPoint*>(this);
      AddRef();
      return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return o->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return o->Release(); }
    HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* pIID) override {
      FAKE_ENTER(Face(), L"GetConnectionInterface", L"");
      if (!pIID) return E_POINTER;
      *pIID = Events ? DIID_ShockwaveFlashEvents : IID_IPropertyNotifySink;
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** ppCPC) override {
      if (ppCPC) *ppCPC = nullptr;
      FAKE_ENTER(Face(), L"GetConnectionPointContainer", L"");
      if (!ppCPC) return E_POINTER;
      *ppCPC = &o->FFaces->Container;
      o->AddRef();
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override {
      if (pdwCookie) *pdwCookie = 0;
      FAKE_ENTER(Face(), L"Advise", L"");
      if (!pUnkSink || !pdwCookie) return E_POINTER;
      if (Events) {
        ComPtr<IDispatch> sink;
        if (FAILED(pUnkSink->QueryInterface(IID_PPV_ARGS(&sink))) || !sink) return CONNECT_E_CANNOTCONNECT;
        *pdwCookie = o->FNextEventCookie++;
        o->FEventSinks[*pdwCookie] = sink;
      } else {
        ComPtr<IPropertyNotifySink> sink;
        if (FAILED(pUnkSink->QueryInterface(IID_PPV_ARGS(&sink))) || !sink) return CONNECT_E_CANNOTCONNECT;
        *pdwCookie = o->FNextPropertyCookie++;
        o->FPropertySinks[*pdwCookie] = sink;
      }
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD dwCookie) override {
      FAKE_ENTER(Face(), L"Unadvise", Num(dwCookie));
      // The sink's last release may re-enter the fake: take it out of the table first.
      if (Events) {
        auto it = o->FEventSinks.find(dwCookie);
        if (it == o->FEventSinks.end()) return CONNECT_E_NOCONNECTION;
        ComPtr<IDispatch> sink = std::move(it->second);
        o->FEventSinks.erase(it);
      } else {
        auto it = o->FPropertySinks.find(dwCookie);
        if (it == o->FPropertySinks.end()) return CONNECT_E_NOCONNECTION;
        ComPtr<IPropertyNotifySink> sink = std::move(it->second);
        o->FPropertySinks.erase(it);
      }
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** ppEnum) override {
      if (ppEnum) *ppEnum = nullptr;
      FAKE_ENTER(Face(), L"EnumConnections", L"");
      return E_NOTIMPL;
    }
  } EventsPoint, PropertyPoint;

  struct TContainer : IConnectionPointContainer {
    TFakeFlashComponent* o;
    FAKE_DELEGATE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override {
      if (ppEnum) *ppEnum = nullptr;
      FAKE_ENTER(L"IConnectionPointContainer", L"EnumConnectionPoints", L"");
      return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override {
      if (ppCP) *ppCP = nullptr;
      FAKE_ENTER(L"IConnectionPointContainer", L"FindConnectionPoint", FakeFlashInterfaceName(riid));
      if (!ppCP) return E_POINTER;
      if (IsEqualIID(riid, DIID_ShockwaveFlashEvents)) {
        *ppCP = &o->FFaces->EventsPoint;
      } else if (IsEqualIID(riid, IID_IPropertyNotifySink)) {
        *ppCP = &o->FFaces->PropertyPoint;
      } else {
        return CONNECT_E_NOCONNECTION;
      }
      o->AddRef();
      return S_OK;
    }
  } Container;

  struct TPropertyBrowsing : IPerPropertyBrowsing {
    TFakeFlashComponent* o;
    FAKE_DELEGATE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE GetDisplayString(DISPID dispID, BSTR* pBstr) override {
      if (pBstr) *pBstr = nullptr;
      FAKE_ENTER(L"IPerPropertyBrowsing", L"GetDisplayString", Num(dispID));
      return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE MapPropertyToPage(DISPID dispID, CLSID* pClsid) override {
      FAKE_ENTER(L"IPerPropertyBrowsing", L"MapPropertyToPage", Num(dispID));
      return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetPredefinedStrings(DISPID dispID, CALPOLESTR* pCaStringsOut,
                                                   CADWORD* pCaCookiesOut) override {
      FAKE_ENTER(L"IPerPropertyBrowsing", L"GetPredefinedStrings", Num(dispID));
      return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetPredefinedValue(DISPID dispID, DWORD dwCookie, VARIANT* pVarOut) override {
      FAKE_ENTER(L"IPerPropertyBrowsing", L"GetPredefinedValue", Join({Num(dispID), Num(dwCookie)}));
      return E_NOTIMPL;
    }
  } PropertyBrowsing;

  // The automation face: the first half (slots 7 to 72) is shared by both v-table
  // layouts, so it is written once over the interface it ends up in.
  template <class TInterface>
  struct TFlashFace : TInterface {
    TFakeFlashComponent* o;
    FAKE_DELEGATE_IUNKNOWN

    // -- getters and setters over the property store --
    template <class T>
    HRESULT GetNumber(const wchar_t* method, const wchar_t* name, T* p) {
      if (p) *p = 0;
      FAKE_ENTER(L"IShockwaveFlash", method, L"");
      if (!p) return E_POINTER;
      *p = static_cast<T>(o->IntProperty(name));
      return S_OK;
    }
    HRESULT GetString(const wchar_t* method, const wchar_t* name, BSTR* p, const std::wstring& args = L"") {
      if (p) *p = nullptr;
      FAKE_ENTER(L"IShockwaveFlash", method, args);
      if (!p) return E_POINTER;
      std::wstring value = o->StringProperty(name);
      *p = SysAllocStringLen(value.data(), static_cast<UINT>(value.size()));
      return *p ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT GetDouble(const wchar_t* method, const std::wstring& name, double* p, const std::wstring& args) {
      if (p) *p = 0;
      FAKE_ENTER(L"IShockwaveFlash", method, args);
      if (!p) return E_POINTER;
      *p = o->NumProperty(name);
      return S_OK;
    }
    HRESULT PutNumber(const wchar_t* method, const wchar_t* name, LONG v) {
      FAKE_ENTER(L"IShockwaveFlash", method, Num(v));
      o->SetProperty(name, v);
      return S_OK;
    }
    HRESULT PutString(const wchar_t* method, const wchar_t* name, BSTR v) {
      FAKE_ENTER(L"IShockwaveFlash", method, Str(v));
      o->SetProperty(name, Str(v));
      return S_OK;
    }
    HRESULT Just(const wchar_t* method, const std::wstring& args = L"") {
      FAKE_ENTER(L"IShockwaveFlash", method, args);
      return S_OK;
    }

    // -- IDispatch: the host holds it, a component's own callers would use it --
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override {
      if (pctinfo) *pctinfo = 0;
      FAKE_ENTER(L"IDispatch", L"GetTypeInfoCount", L"");
      return pctinfo ? S_OK : E_POINTER;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override {
      if (ppTInfo) *ppTInfo = nullptr;
      FAKE_ENTER(L"IDispatch", L"GetTypeInfo", Num(iTInfo));
      return DISP_E_BADINDEX;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                                            DISPID* rgDispId) override {
      FAKE_ENTER(L"IDispatch", L"GetIDsOfNames", cNames && rgszNames && rgszNames[0] ? rgszNames[0] : L"");
      for (UINT i = 0; rgDispId && i < cNames; ++i) rgDispId[i] = DISPID_UNKNOWN;
      return DISP_E_UNKNOWNNAME;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                                     DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                                     UINT* puArgErr) override {
      FAKE_ENTER(L"IDispatch", L"Invoke", Num(dispIdMember));
      return DISP_E_MEMBERNOTFOUND;
    }

    // -- slots 7 to 72 --
    HRESULT STDMETHODCALLTYPE get_ReadyState(LONG* p) override { return GetNumber(L"get_ReadyState", L"ReadyState", p); }
    HRESULT STDMETHODCALLTYPE get_TotalFrames(LONG* p) override { return GetNumber(L"get_TotalFrames", L"TotalFrames", p); }
    HRESULT STDMETHODCALLTYPE get_Playing(VARIANT_BOOL* p) override { return GetNumber(L"get_Playing", L"Playing", p); }
    HRESULT STDMETHODCALLTYPE put_Playing(VARIANT_BOOL v) override { return PutNumber(L"put_Playing", L"Playing", v); }
    HRESULT STDMETHODCALLTYPE get_Quality(INT* p) override { return GetNumber(L"get_Quality", L"Quality", p); }
    HRESULT STDMETHODCALLTYPE put_Quality(INT v) override { return PutNumber(L"put_Quality", L"Quality", v); }
    HRESULT STDMETHODCALLTYPE get_ScaleMode(INT* p) override { return GetNumber(L"get_ScaleMode", L"ScaleMode", p); }
    HRESULT STDMETHODCALLTYPE put_ScaleMode(INT v) override { return PutNumber(L"put_ScaleMode", L"ScaleMode", v); }
    HRESULT STDMETHODCALLTYPE get_AlignMode(INT* p) override { return GetNumber(L"get_AlignMode", L"AlignMode", p); }
    HRESULT STDMETHODCALLTYPE put_AlignMode(INT v) override { return PutNumber(L"put_AlignMode", L"AlignMode", v); }
    HRESULT STDMETHODCALLTYPE get_BackgroundColor(LONG* p) override {
      return GetNumber(L"get_BackgroundColor", L"BackgroundColor", p);
    }
    HRESULT STDMETHODCALLTYPE put_BackgroundColor(LONG v) override {
      return PutNumber(L"put_BackgroundColor", L"BackgroundColor", v);
    }
    HRESULT STDMETHODCALLTYPE get_Loop(VARIANT_BOOL* p) override { return GetNumber(L"get_Loop", L"Loop", p); }
    HRESULT STDMETHODCALLTYPE put_Loop(VARIANT_BOOL v) override { return PutNumber(L"put_Loop", L"Loop", v); }
    HRESULT STDMETHODCALLTYPE get_Movie(BSTR* p) override { return GetString(L"get_Movie", L"Movie", p); }
    HRESULT STDMETHODCALLTYPE put_Movie(BSTR v) override { return PutString(L"put_Movie", L"Movie", v); }
    HRESULT STDMETHODCALLTYPE get_FrameNum(LONG* p) override { return GetNumber(L"get_FrameNum", L"FrameNum", p); }
    HRESULT STDMETHODCALLTYPE put_FrameNum(LONG v) override { return PutNumber(L"put_FrameNum", L"FrameNum", v); }
    HRESULT STDMETHODCALLTYPE SetZoomRect(LONG left, LONG top, LONG right, LONG bottom) override {
      return Just(L"SetZoomRect", Join({Num(left), Num(top), Num(right), Num(bottom)}));
    }
    HRESULT STDMETHODCALLTYPE Zoom(INT factor) override { return Just(L"Zoom", Num(factor)); }
    HRESULT STDMETHODCALLTYPE Pan(LONG x, LONG y, INT mode) override {
      return Just(L"Pan", Join({Num(x), Num(y), Num(mode)}));
    }
    HRESULT STDMETHODCALLTYPE Play() override {
      FAKE_ENTER(L"IShockwaveFlash", L"Play", L"");
      o->SetProperty(L"Playing", static_cast<LONG>(VARIANT_TRUE));
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Stop() override {
      FAKE_ENTER(L"IShockwaveFlash", L"Stop", L"");
      o->SetProperty(L"Playing", static_cast<LONG>(VARIANT_FALSE));
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Back() override { return Just(L"Back"); }
    HRESULT STDMETHODCALLTYPE Forward() override { return Just(L"Forward"); }
    HRESULT STDMETHODCALLTYPE Rewind() override { return Just(L"Rewind"); }
    HRESULT STDMETHODCALLTYPE StopPlay() override {
      FAKE_ENTER(L"IShockwaveFlash", L"StopPlay", L"");
      o->SetProperty(L"Playing", static_cast<LONG>(VARIANT_FALSE));
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GotoFrame(LONG FrameNum) override {
      FAKE_ENTER(L"IShockwaveFlash", L"GotoFrame", Num(FrameNum));
      o->SetProperty(L"FrameNum", FrameNum);
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CurrentFrame(LONG* FrameNum) override {
      return GetNumber(L"CurrentFrame", L"FrameNum", FrameNum);
    }
    HRESULT STDMETHODCALLTYPE IsPlaying(VARIANT_BOOL* Playing) override {
      return GetNumber(L"IsPlaying", L"Playing", Playing);
    }
    HRESULT STDMETHODCALLTYPE PercentLoaded(LONG* percent) override {
      return GetNumber(L"PercentLoaded", L"PercentLoaded", percent);
    }
    HRESULT STDMETHODCALLTYPE FrameLoaded(LONG FrameNum, VARIANT_BOOL* loaded) override {
      if (loaded) *loaded = VARIANT_FALSE;
      FAKE_ENTER(L"IShockwaveFlash", L"FrameLoaded", Num(FrameNum));
      if (!loaded) return E_POINTER;
      *loaded = static_cast<VARIANT_BOOL>(o->IntProperty(L"FrameLoaded"));
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE FlashVersion(LONG* version) override {
      if (version) *version = 0;
      FAKE_ENTER(L"IShockwaveFlash", L"FlashVersion", L"");
      if (!version) return E_POINTER;
      *version = (static_cast<LONG>(o->FConfig.MajorVersion) << 16) | (o->FConfig.MinorVersion & 0xFFFF);
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_WMode(BSTR* p) override { return GetString(L"get_WMode", L"WMode", p); }
    HRESULT STDMETHODCALLTYPE put_WMode(BSTR v) override { return PutString(L"put_WMode", L"WMode", v); }
    HRESULT STDMETHODCALLTYPE get_SAlign(BSTR* p) override { return GetString(L"get_SAlign", L"SAlign", p); }
    HRESULT STDMETHODCALLTYPE put_SAlign(BSTR v) override { return PutString(L"put_SAlign", L"SAlign", v); }
    HRESULT STDMETHODCALLTYPE get_Menu(VARIANT_BOOL* p) override { return GetNumber(L"get_Menu", L"Menu", p); }
    HRESULT STDMETHODCALLTYPE put_Menu(VARIANT_BOOL v) override { return PutNumber(L"put_Menu", L"Menu", v); }
    HRESULT STDMETHODCALLTYPE get_Base(BSTR* p) override { return GetString(L"get_Base", L"Base", p); }
    HRESULT STDMETHODCALLTYPE put_Base(BSTR v) override { return PutString(L"put_Base", L"Base", v); }
    HRESULT STDMETHODCALLTYPE get_Scale(BSTR* p) override { return GetString(L"get_Scale", L"Scale", p); }
    HRESULT STDMETHODCALLTYPE put_Scale(BSTR v) override { return PutString(L"put_Scale", L"Scale", v); }
    HRESULT STDMETHODCALLTYPE get_DeviceFont(VARIANT_BOOL* p) override {
      return GetNumber(L"get_DeviceFont", L"DeviceFont", p);
    }
    HRESULT STDMETHODCALLTYPE put_DeviceFont(VARIANT_BOOL v) override {
      return PutNumber(L"put_DeviceFont", L"DeviceFont", v);
    }
    HRESULT STDMETHODCALLTYPE get_EmbedMovie(VARIANT_BOOL* p) override {
      return GetNumber(L"get_EmbedMovie", L"EmbedMovie", p);
    }
    HRESULT STDMETHODCALLTYPE put_EmbedMovie(VARIANT_BOOL v) override {
      return PutNumber(L"put_EmbedMovie", L"EmbedMovie", v);
    }
    HRESULT STDMETHODCALLTYPE get_BGColor(BSTR* p) override { return GetString(L"get_BGColor", L"BGColor", p); }
    HRESULT STDMETHODCALLTYPE put_BGColor(BSTR v) override { return PutString(L"put_BGColor", L"BGColor", v); }
    HRESULT STDMETHODCALLTYPE get_Quality2(BSTR* p) override { return GetString(L"get_Quality2", L"Quality2", p); }
    HRESULT STDMETHODCALLTYPE put_Quality2(BSTR v) override { return PutString(L"put_Quality2", L"Quality2", v); }
    HRESULT STDMETHODCALLTYPE LoadMovie(INT layer, BSTR url) override {
      FAKE_ENTER(L"IShockwaveFlash", L"LoadMovie", Join({Num(layer), Str(url)}));
      o->SetProperty(L"layer:" + Num(layer), Str(url));
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE TGotoFrame(BSTR target, LONG FrameNum) override {
      return Just(L"TGotoFrame", Join({Str(target), Num(FrameNum)}));
    }
    HRESULT STDMETHODCALLTYPE TGotoLabel(BSTR target, BSTR label) override {
      return Just(L"TGotoLabel", Join({Str(target), Str(label)}));
    }
    HRESULT STDMETHODCALLTYPE TCurrentFrame(BSTR target, LONG* FrameNum) override {
      if (FrameNum) *FrameNum = 0;
      FAKE_ENTER(L"IShockwaveFlash", L"TCurrentFrame", Str(target));
      if (!FrameNum) return E_POINTER;
      *FrameNum = o->IntProperty(L"FrameNum");
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE TCurrentLabel(BSTR target, BSTR* pVal) override {
      return GetString(L"TCurrentLabel", L"CurrentLabel", pVal, Str(target));
    }
    HRESULT STDMETHODCALLTYPE TPlay(BSTR target) override { return Just(L"TPlay", Str(target)); }
    HRESULT STDMETHODCALLTYPE TStopPlay(BSTR target) override { return Just(L"TStopPlay", Str(target)); }
    HRESULT STDMETHODCALLTYPE SetVariable(BSTR name, BSTR value) override {
      FAKE_ENTER(L"IShockwaveFlash", L"SetVariable", Join({Str(name), Str(value)}));
      o->SetProperty(L"var:" + Str(name), Str(value));
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetVariable(BSTR name, BSTR* pVal) override {
      return GetString(L"GetVariable", (L"var:" + Str(name)).c_str(), pVal, Str(name));
    }
    static std::wstring PropKey(BSTR target, INT property) { return L"prop:" + Str(target) + L":" + Num(property); }
    HRESULT STDMETHODCALLTYPE TSetProperty(BSTR target, INT property, BSTR value) override {
      FAKE_ENTER(L"IShockwaveFlash", L"TSetProperty", Join({Str(target), Num(property), Str(value)}));
      o->SetProperty(PropKey(target, property), Str(value));
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE TGetProperty(BSTR target, INT property, BSTR* pVal) override {
      return GetString(L"TGetProperty", PropKey(target, property).c_str(), pVal,
                       Join({Str(target), Num(property)}));
    }
    HRESULT STDMETHODCALLTYPE TCallFrame(BSTR target, INT FrameNum) override {
      return Just(L"TCallFrame", Join({Str(target), Num(FrameNum)}));
    }
    HRESULT STDMETHODCALLTYPE TCallLabel(BSTR target, BSTR label) override {
      return Just(L"TCallLabel", Join({Str(target), Str(label)}));
    }
    HRESULT STDMETHODCALLTYPE TSetPropertyNum(BSTR target, INT property, double value) override {
      FAKE_ENTER(L"IShockwaveFlash", L"TSetPropertyNum", Join({Str(target), Num(property), Dbl(value)}));
      o->SetProperty(PropKey(target, property), value);
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE TGetPropertyNum(BSTR target, INT property, double* pVal) override {
      return GetDouble(L"TGetPropertyNum", PropKey(target, property), pVal, Join({Str(target), Num(property)}));
    }
  };

  // Major version 6 and later: slots 73 to 94.
  struct TFlash : TFlashFace<IShockwaveFlash> {
    HRESULT STDMETHODCALLTYPE TGetPropertyAsNumber(BSTR target, INT property, double* pVal) override {
      return GetDouble(L"TGetPropertyAsNumber", PropKey(target, property), pVal,
                       Join({Str(target), Num(property)}));
    }
    HRESULT STDMETHODCALLTYPE get_SWRemote(BSTR* p) override { return GetString(L"get_SWRemote", L"SWRemote", p); }
    HRESULT STDMETHODCALLTYPE put_SWRemote(BSTR v) override { return PutString(L"put_SWRemote", L"SWRemote", v); }
    HRESULT STDMETHODCALLTYPE get_FlashVars(BSTR* p) override { return GetString(L"get_FlashVars", L"FlashVars", p); }
    HRESULT STDMETHODCALLTYPE put_FlashVars(BSTR v) override { return PutString(L"put_FlashVars", L"FlashVars", v); }
    HRESULT STDMETHODCALLTYPE get_AllowScriptAccess(BSTR* p) override {
      return GetString(L"get_AllowScriptAccess", L"AllowScriptAccess", p);
    }
    HRESULT STDMETHODCALLTYPE put_AllowScriptAccess(BSTR v) override {
      return PutString(L"put_AllowScriptAccess", L"AllowScriptAccess", v);
    }
    HRESULT STDMETHODCALLTYPE get_MovieData(BSTR* p) override { return GetString(L"get_MovieData", L"MovieData", p); }
    HRESULT STDMETHODCALLTYPE put_MovieData(BSTR v) override { return PutString(L"put_MovieData", L"MovieData", v); }
#define FAKE_UNUSED_SLOT(n) \
  HRESULT STDMETHODCALLTYPE Unused##n() override { FAKE_ENTER(L"IShockwaveFlash", L"Unused" #n, L""); return E_NOTIMPL; }
    FAKE_UNUSED_SLOT(82)
    FAKE_UNUSED_SLOT(83)
    FAKE_UNUSED_SLOT(84)
    FAKE_UNUSED_SLOT(85)
    FAKE_UNUSED_SLOT(86)
    FAKE_UNUSED_SLOT(87)
    FAKE_UNUSED_SLOT(88)
    FAKE_UNUSED_SLOT(89)
    FAKE_UNUSED_SLOT(90)
    FAKE_UNUSED_SLOT(91)
    FAKE_UNUSED_SLOT(92)
#undef FAKE_UNUSED_SLOT
    HRESULT STDMETHODCALLTYPE CallFunction(BSTR request, BSTR* response) override {
      if (response) *response = nullptr;
      FAKE_ENTER(L"IShockwaveFlash", L"CallFunction", Str(request));
      if (!response) return E_POINTER;
      const std::wstring& text = o->FConfig.CallFunctionResponse;
      *response = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
      return *response ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE SetReturnValue(BSTR returnValue) override {
      return PutString(L"SetReturnValue", L"ReturnValue", returnValue);
    }
  } Flash;

  // Major versions 4 and 5: SWRemote at 73, Stacking at 75.
  struct TFlash5 : TFlashFace<IShockwaveFlash5> {
    HRESULT STDMETHODCALLTYPE get_SWRemote(BSTR* p) override { return GetString(L"get_SWRemote", L"SWRemote", p); }
    HRESULT STDMETHODCALLTYPE put_SWRemote(BSTR v) override { return PutString(L"put_SWRemote", L"SWRemote", v); }
    HRESULT STDMETHODCALLTYPE get_Stacking(BSTR* p) override { return GetString(L"get_Stacking", L"Stacking", p); }
    HRESULT STDMETHODCALLTYPE put_Stacking(BSTR v) override { return PutString(L"put_Stacking", L"Stacking", v); }
  } Flash5;

  explicit TFaces(TFakeFlashComponent* owner) : o(owner) {
    OleControl.o = InPlaceObject.o = InPlaceActiveObject.o = owner;
    EventsPoint.o = PropertyPoint.o = Container.o = PropertyBrowsing.o = owner;
    Flash.o = Flash5.o = owner;
    EventsPoint.Events = true;
    PropertyPoint.Events = false;
  }

  IDispatch* Automation() {
    int major = o->FConfig.MajorVersion;
    if (major == 4 || major == 5) return &Flash5;
    return &Flash;
  }
};

// ---------------------------------------------------------------------------------------

ComPtr<TFakeFlashComponent> TFakeFlashComponent::Create(TFakeFlashConfig config) {
  // MinGW's ComPtr::Attach adds a reference of its own: hand over the first one directly.
  ComPtr<TFakeFlashComponent> fake;
  *fake.GetAddressOf() = new TFakeFlashComponent(std::move(config));
  return fake;
}

TFakeFlashComponent::TFakeFlashComponent(TFakeFlashConfig config)
    : FConfig(std::move(config)), FFaces(std::make_unique<TFaces>(this)) {
  if (!FConfig.Log) FConfig.Log = std::make_shared<TCallLog>();
  ++LiveFakes;
  ++FakeReferences;
}

TFakeFlashComponent::~TFakeFlashComponent() {
  DestroyOwnWindow();
  FEventSinks.clear();
  FPropertySinks.clear();
  FInPlaceSite.Reset();
  FClientSite.Reset();
  --LiveFakes;
}

void TFakeFlashComponent::Note(const std::wstring& entry) { FConfig.Log->Add(FConfig.LogPrefix + entry); }

bool TFakeFlashComponent::Enter(const wchar_t* face, const wchar_t* method, const std::wstring& args, HRESULT* hr) {
  std::wstring qualified = std::wstring(face) + L"::" + method;
  Note(qualified + L"(" + args + L")");
  auto it = FConfig.Failures.find(qualified);
  if (it == FConfig.Failures.end()) it = FConfig.Failures.find(method);
  if (it == FConfig.Failures.end()) return false;
  *hr = it->second;
  return true;
}

// --- IUnknown ------------------------------------------------------------------------------

HRESULT TFakeFlashComponent::QueryInterfaceUnlogged(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  for (const IID& refused : FConfig.Refused)
    if (IsEqualIID(refused, riid)) return E_NOINTERFACE;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IOleObject)) {
    *ppv = static_cast<IOleObject*>(this);
  } else if (IsEqualIID(riid, IID_IOleControl)) {
    *ppv = &FFaces->OleControl;
  } else if (IsEqualIID(riid, IID_IOleInPlaceObject) || IsEqualIID(riid, IID_IOleWindow)) {
    *ppv = &FFaces->InPlaceObject;
  } else if (IsEqualIID(riid, IID_IOleInPlaceActiveObject)) {
    *ppv = &FFaces->InPlaceActiveObject;
  } else if (IsEqualIID(riid, IID_IConnectionPointContainer)) {
    *ppv = &FFaces->Container;
  } else if (IsEqualIID(riid, IID_IPerPropertyBrowsing)) {
    *ppv = &FFaces->PropertyBrowsing;
  } else if (IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, IID_IShockwaveFlash)) {
    *ppv = FFaces->Automation();
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE TFakeFlashComponent::QueryInterface(REFIID riid, void** ppv) {
  if (ppv) *ppv = nullptr;
  HRESULT hr;
  if (Enter(L"IUnknown", L"QueryInterface", FakeFlashInterfaceName(riid), &hr)) return hr;
  return QueryInterfaceUnlogged(riid, ppv);
}

ULONG STDMETHODCALLTYPE TFakeFlashComponent::AddRef() {
  ++FakeReferences;
  return static_cast<ULONG>(InterlockedIncrement(&FRefCount));
}

ULONG STDMETHODCALLTYPE TFakeFlashComponent::Release() {
  --FakeReferences;
  LONG left = InterlockedDecrement(&FRefCount);
  if (left == 0) delete this;
  return static_cast<ULONG>(left);
}

// --- IOleObject ----------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE TFakeFlashComponent::SetClientSite(IOleClientSite* pClientSite) {
  HRESULT hr;
  if (Enter(L"IOleObject", L"SetClientSite", pClientSite ? L"site" : L"null", &hr)) return hr;
  FClientSite = pClientSite;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE TFakeFlashComponent::GetClientSite(IOleClientSite** ppClientSite) {
  if (ppClientSite) *ppClientSite = nullptr;
  HRESULT hr;
  if (Enter(L"IOleObject", L"GetClientSite", L"", &hr)) return hr;
  if (!ppClientSite) return E_POINTER;
  *ppClientSite = FClientSite.Get();
  if (*ppClientSite) (*ppClientSite)->AddRef();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE TFakeFlashComponent::SetHostNames(LPCOLESTR szContainerApp, LPCOLESTR szContainerObj) {
  HRESULT hr;
  if (Enter(L"IOleObject", L"SetHostNames",
            Join({szContainerApp ? szContainerApp : L"null", szContainerObj ? szContainerObj : L"null"}), &hr))
    return hr;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE TFakeFlashComponent::Close(DWORD dwSaveOption) {
  HRESULT hr;
  if (Enter(L"IOleObject", L"Close", Num(dwSaveOption), &hr)) return hr;
  InPlaceDeactivateSelf();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE TFakeFlashComponent::SetMoniker(DWORD dwWhichMoniker, IMoniker* pmk) {
  HRESULT hr;
  if (Enter(L"IOleObject", L"SetMoniker", Num(dwWhichMoniker), &hr)) return hr;
  return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE TFakeFlashComponent::GetMoniker(DWORD dwAssign, DWORD dwWhichMoniker, IMoniker** ppmk) {
  if (ppmk) *ppmk = nullptr;
  HRESULT hr;
  if (Enter(L"IOleObject", L"GetMoniker", Join({Num(dwAssign), Num(dwWhichMoniker)}), &hr)) return hr;
  return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE TFakeFlashComponent::InitFromData(IDataObject* pDataObject, BOOL fCreation,
                                                            DWORD dwReserved) {
  HRESULT hr;
  if (Enter(L"IOleObject", L"InitFromData", Num(fCreation), &hr)) return hr;
  return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE TFakeFlashComponent::GetClipboardData(DWORD dwReserved, IDataObject** ppDataObject) {
  if (ppDataObject) *ppDataObject = nullptr;
  HRESULT hr;
  if (Enter(L"IOleObject", L"GetClipboardData", L"", &hr)) return hr;
  return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE TFakeFlashComponent::DoVerb(LONG iVerb, LPMSG lpmsg, IOleClientSite* pActiveSite,
                                                      LONG lindex, HWND hwndParent, LPCRECT lprcPosRect) {
  HRESULT hr;
  if (Enter(L"IOleObject", L"DoVerb", Num(iVerb), &hr)) return hr;
  FLastDoVerb.Verb = iVerb;
  FLastDoVerb.Parent = hwndParent;
  FLastDoVerb.HadPosRect = lprcPosRect != nullptr;
  FLastDoVerb.PosRect = lprcPosRect ? *lprcPosRect : RECT{};
  FLastDoVerb.HadActiveSite = pActiveSite != nullptr;
  FLastDoVerb.Index = lindex;
  FLastDoVerb.HadMessage = lpmsg != nullptr;
  switch (iVerb) {
    case OLEIVERB_INPLACEACTIVATE:
      return InPlaceActivate(lpmsg, pActiveSite, hwndParent, lprcPosRect);
    case OLEIVERB_UIACTIVATE:
    case OLEIVERB_SHOW:
    case OLEIVERB_PRIMARY:
      hr = InPlaceActivate(lpmsg, pActiveSite, hwndParent, lprcPosRect);
      return FAILED(hr) ? hr : UIActivate();
    case OLEIVERB_HIDE:
      if (FWindow) ShowWindow(FWindow, SW_HIDE);
      return S_OK;
    default:
      return OLEOBJ_S_INVALIDVERB;
  }
}

HRESULT STDMETHODCALLTYPE TFakeFlashComponent::EnumVerbs(IEnumOLEVERB** ppEnumOleVerb) {
  if (ppEnumOleVerb) *ppEnumOleVerb = nullptr;
  HRESULT hr;
  if (Enter(L"IOleObject", L"EnumVerbs", L"", &hr)) return hr;
  return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE TFakeFlashComponent::Update() {
  HRESULT hr;
  if (Enter(L"IOleObject", L"Update", L"", &hr)) return hr;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE TFakeFlashComponent::IsUpToDate() {
  HRESULT hr;
  if (Enter(L"IOleObject", L"IsUpToDate", L"", &hr)) return hr;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE TFakeFlashComponent::GetUserClassID(CLSID* pClsid) {
  HRESULT hr;
  if (Enter(L"IOleObject", L"GetUserClassID", L"", &hr)) return hr;
  if (!pClsid) return E_POINTER;
  *pClsid = CLSID_ShockwaveFlash;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE TFakeFlashComponent::GetUserType(DWORD dwFormOfType, LPOLESTR* pszUserType) {
  if (pszUserType) *pszUserType = nullptr;
  HRESULT hr;
  if (Enter(L"IOleObject", L"GetUserType", Num(dwFormOfType), &hr)) return hr;
  return OLE_S_USEREG;
}

static std::wstring AspectPrefix(DWORD aspect) {
  return aspect == DVASPECT_CONTENT ? std::wstring() : L"aspect " + Num(aspect);
}

HRESULT STDMETHODCALLTYPE TFakeFlashComponent::SetExtent(DWORD dwDrawAspect, SIZEL* psizel) {
  std::wstring args = AspectPrefix(dwDrawAspect);
  std::wstring size = psizel ? Join({Num(psizel->cx), Num(psizel->cy)}) : L"null";
  args = args.empty() ? size : args + L"," + size;
  HRESULT hr;
  if (Enter(L"IOleObject", L"SetExtent", args, &hr)) return hr;
  if (!psizel) return E_POINTER;
  if (FConfig.SetExtentResult == S_OK && dwDrawAspect == DVASPECT_CONTENT) FConfig.Extent = *psizel;
  return FConfig.SetExtentResult;
}

HRESULT STDMETHODCALLTYPE TFakeFlashComponent::GetExtent(DWORD dwDrawAspect, SIZEL* psizel) {
  if (psizel) *psizel = SIZEL{0, 0};
  HRESULT hr;
  if (Enter(L"IOleObject", L"GetExtent", AspectPrefix(dwDrawAspect), &hr)) return hr;
  if (!psizel) return E_POINTER;
  *psizel = FConfig.Extent;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE TFakeFlashComponent::Advise(IAdviseSink* pAdvSink, DWORD* pdwConnection) {
  if (pdwConnection) *pdwConnection = 0;
  HRESULT hr;
  if (Enter(L"IOleObject", L"Advise", pAdvSink ? L"sink" : L"null", &hr)) return hr;
  return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE TFakeFlashComponent::Unadvise(DWORD dwConnection) {
  HRESULT hr;
  if (Enter(L"IOleObject", L"Unadvise", Num(dwConnection), &hr)) return hr;
  return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE TFakeFlashComponent::EnumAdvise(IEnumSTATDATA** ppenumAdvise) {
  if (ppenumAdvise) *ppenumAdvise = nullptr;
  HRESULT hr;
  if (Enter(L"IOleObject", L"EnumAdvise", L"", &hr)) return hr;
  return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE TFakeFlashComponent::GetMiscStatus(DWORD dwAspect, DWORD* pdwStatus) {
  if (pdwStatus) *pdwStatus = 0;
  HRESULT hr;
  if (Enter(L"IOleObject", L"GetMiscStatus", Num(dwAspect), &hr)) return hr;
  if (!pdwStatus) return E_POINTER;
  *pdwStatus = OLEMISC_RECOMPOSEONRESIZE | OLEMISC_CANTLINKINSIDE | OLEMISC_INSIDEOUT |
               OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_SETCLIENTSITEFIRST;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE TFakeFlashComponent::SetColorScheme(LOGPALETTE* pLogpal) {
  HRESULT hr;
  if (Enter(L"IOleObject", L"SetColorScheme", L"", &hr)) return hr;
  return E_NOTIMPL;
}

// --- activation ----------------------------------------------------------------------------

HRESULT TFakeFlashComponent::InPlaceActivate(LPMSG lpmsg, IOleClientSite* pActiveSite, HWND hwndParent,
                                             LPCRECT lprcPosRect) {
  // Keep the site alive for the whole call: it may drop us from inside its callbacks.
  ComPtr<IOleClientSite> site = pActiveSite ? pActiveSite : FClientSite.Get();
  if (!site) return E_UNEXPECTED;
  ComPtr<TFakeFlashComponent> self(this);
  if (!FInPlaceActive) {
    ComPtr<IOleInPlaceSite> inPlaceSite;
    Note(L"site:IOleClientSite::QueryInterface(IOleInPlaceSite)");
    if (FAILED(site->QueryInterface(IID_PPV_ARGS(&inPlaceSite))) || !inPlaceSite) return E_NOINTERFACE;
    Note(L"site:IOleInPlaceSite::CanInPlaceActivate()");
    if (inPlaceSite->CanInPlaceActivate() != S_OK) return E_FAIL;
    if (FConfig.CallsOnInPlaceActivate) {
      Note(L"site:IOleInPlaceSite::OnInPlaceActivate()");
      HRESULT hr = inPlaceSite->OnInPlaceActivate();
      if (FAILED(hr)) return hr;
    }
    FSiteKnowsActive = FConfig.CallsOnInPlaceActivate;
    FInPlaceSite = inPlaceSite;
    FInPlaceActive = true;
  }

  TWindowContext context;
  ComPtr<IOleInPlaceFrame> frame;
  ComPtr<IOleInPlaceUIWindow> docWindow;
  context.FrameInfo.cb = sizeof(context.FrameInfo);
  Note(L"site:IOleInPlaceSite::GetWindowContext()");
  context.Result = FInPlaceSite->GetWindowContext(&frame, &docWindow, &context.PosRect, &context.ClipRect,
                                                  &context.FrameInfo);
  context.GotFrame = frame != nullptr;
  context.GotDocWindow = docWindow != nullptr;
  FLastWindowContext = context;

  RECT rect = {};
  if (lprcPosRect)
    rect = *lprcPosRect;
  else if (SUCCEEDED(context.Result))
    rect = context.PosRect;
  HWND parent = hwndParent;
  if (!parent) {
    Note(L"site:IOleInPlaceSite::GetWindow()");
    FInPlaceSite->GetWindow(&parent);
  }
  if (!parent) return E_FAIL;
  MoveOrCreateWindow(parent, rect);
  if (!FWindow) return E_FAIL;

  if (FConfig.CallsShowObject) {
    Note(L"site:IOleClientSite::ShowObject()");
    site->ShowObject();
  }
  return S_OK;
}

HRESULT TFakeFlashComponent::UIActivate() {
  if (FUIActive || !FInPlaceSite) return S_OK;
  FUIActive = true;
  Note(L"site:IOleInPlaceSite::OnUIActivate()");
  return FInPlaceSite->OnUIActivate();
}

void TFakeFlashComponent::UIDeactivateSelf() {
  if (!FUIActive) return;
  FUIActive = false;
  if (FInPlaceSite) {
    Note(L"site:IOleInPlaceSite::OnUIDeactivate(0)");
    FInPlaceSite->OnUIDeactivate(FALSE);
  }
}

void TFakeFlashComponent::InPlaceDeactivateSelf() {
  if (!FInPlaceActive) return;
  ComPtr<TFakeFlashComponent> self(this);
  UIDeactivateSelf();
  FInPlaceActive = false;
  DestroyOwnWindow();
  ComPtr<IOleInPlaceSite> site = std::move(FInPlaceSite);
  // The site hears of the end only when it heard of the start.
  if (site && std::exchange(FSiteKnowsActive, false)) {
    Note(L"site:IOleInPlaceSite::OnInPlaceDeactivate()");
    site->OnInPlaceDeactivate();
  }
}

// --- the window ----------------------------------------------------------------------------

void TFakeFlashComponent::MoveOrCreateWindow(HWND parent, const RECT& rect) {
  int width = rect.right - rect.left, height = rect.bottom - rect.top;
  if (FWindow) {
    if (GetParent(FWindow) != parent) SetParent(FWindow, parent);
    RECT current;
    GetWindowRect(FWindow, &current);
    MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&current), 2);
    // Moving to the same place would still be a call the host sees as messages; a real
    // component leaves its window alone then.
    if (!EqualRect(&current, &rect)) MoveWindow(FWindow, rect.left, rect.top, width, height, TRUE);
    return;
  }
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof(existing);
  if (!GetClassInfoExW(ThisModule(), FakeFlashWindowClass, &existing)) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_DBLCLKS;
    // The fake's pointer lives in the class's own extra bytes: the host may use
    // GWLP_USERDATA or properties of the window it adopts.
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.lpfnWndProc = &TFakeFlashComponent::StaticWindowProc;
    wc.hInstance = ThisModule();
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = FakeFlashWindowClass;
    RegisterClassExW(&wc);
  }
  FakeFlashLiveWindowCount();  // prunes the list
  FWindow = CreateWindowExW(0, FakeFlashWindowClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                            rect.left, rect.top, width, height, parent, nullptr, ThisModule(), this);
  if (FWindow) FakeWindows.push_back(FWindow);
}

void TFakeFlashComponent::DestroyOwnWindow() {
  HWND window = std::exchange(FWindow, nullptr);
  if (!window) return;
  // Our own destruction is not a message the tests look at.
  SetWindowLongPtrW(window, 0, 0);
  DestroyWindow(window);
}

LRESULT CALLBACK TFakeFlashComponent::StaticWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    auto* fake = static_cast<TFakeFlashComponent*>(create->lpCreateParams);
    SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(fake));
    // WM_SIZE of the creation comes before CreateWindowExW returns.
    if (fake) fake->FWindow = hwnd;
  }
  auto* fake = reinterpret_cast<TFakeFlashComponent*>(GetWindowLongPtrW(hwnd, 0));
  if (!fake) return DefWindowProcW(hwnd, msg, wParam, lParam);
  if (msg == WM_NCDESTROY) {
    // Destroyed by someone else (its parent, the host): forget it, so the fake never
    // destroys a reused handle later.
    SetWindowLongPtrW(hwnd, 0, 0);
    if (fake->FWindow == hwnd) fake->FWindow = nullptr;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  try {
    return fake->WindowProc(hwnd, msg, wParam, lParam);
  } catch (...) {
    return 0;
  }
}

LRESULT TFakeFlashComponent::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto Fill = [&](HDC dc) {
    RECT client;
    GetClientRect(hwnd, &client);
    HBRUSH brush = CreateSolidBrush(FConfig.PaintColour);
    FillRect(dc, &client, brush);
    DeleteObject(brush);
  };
  auto Answer = [&](UINT m) {
    auto it = FConfig.MessageResults.find(m);
    return it == FConfig.MessageResults.end() ? LRESULT(0) : it->second;
  };
  const std::wstring name = L"window:" + FakeFlashMessageName(msg);
  switch (msg) {
    case WM_SIZE:
      Note(name + L"(" + Join({Num(LOWORD(lParam)), Num(HIWORD(lParam))}) + L")");
      return Answer(msg);
    case WM_ERASEBKGND:
      Note(name + L"()");
      return 1;
    case WM_PAINT:
      if (wParam) {
        Note(name + L"(dc)");
        Fill(reinterpret_cast<HDC>(wParam));
      } else {
        Note(name + L"()");
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        Fill(dc);
        EndPaint(hwnd, &ps);
      }
      return 0;
    case WM_QUERYNEWPALETTE:
      Note(name + L"()");
      return FConfig.QueryNewPaletteResult;
    case WM_DESTROY:
      Note(name + L"()");
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      Note(name + L"()");
      return Answer(msg);
    case WM_COMMAND:
      Note(name + L"(" + Num(wParam) + L")");
      return Answer(msg);
    default:
      break;
  }
  if (msg == WM_MOUSEMOVE || (msg >= WM_LBUTTONDOWN && msg <= WM_MBUTTONDBLCLK)) {
    Note(name + L"(" + Join({Num(static_cast<short>(LOWORD(lParam))), Num(static_cast<short>(HIWORD(lParam)))}) +
         L")");
    return Answer(msg);
  }
  if (msg >= WM_KEYDOWN && msg <= WM_SYSDEADCHAR) {
    Note(name + L"(" + Num(wParam) + L")");
    return Answer(msg);
  }
  if (msg >= WM_USER && msg <= 0x7FFF) {
    Note(name + L"(" + Join({Num(wParam), Num(lParam)}) + L")");
    return Answer(msg);
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// --- properties ----------------------------------------------------------------------------

const TFakeValue* TFakeFlashComponent::Stored(const std::wstring& name) const {
  if (auto it = FStored.find(name); it != FStored.end()) return &it->second;
  if (auto it = FConfig.Properties.find(name); it != FConfig.Properties.end()) return &it->second;
  static const TFakeValue readyState = LONG(4), percentLoaded = LONG(100), frameLoaded = LONG(VARIANT_TRUE);
  if (name == L"ReadyState") return &readyState;
  if (name == L"PercentLoaded") return &percentLoaded;
  if (name == L"FrameLoaded") return &frameLoaded;
  return nullptr;
}

bool TFakeFlashComponent::HasStored(const std::wstring& name) const { return FStored.count(name) != 0; }

LONG TFakeFlashComponent::IntProperty(const std::wstring& name) const {
  const TFakeValue* v = Stored(name);
  return v ? ValueLong(*v) : 0;
}

double TFakeFlashComponent::NumProperty(const std::wstring& name) const {
  const TFakeValue* v = Stored(name);
  return v ? ValueDouble(*v) : 0.0;
}

std::wstring TFakeFlashComponent::StringProperty(const std::wstring& name) const {
  const TFakeValue* v = Stored(name);
  return v ? ValueText(*v) : std::wstring();
}

void TFakeFlashComponent::SetProperty(const std::wstring& name, TFakeValue value) {
  FStored[name] = std::move(value);
}

// --- events --------------------------------------------------------------------------------

HRESULT TFakeFlashComponent::InvokeSinkRaw(DISPID dispid, DISPPARAMS& params, VARIANT* variantResult) {
  // A handler may unadvise (or drop the host) during the call: work on a copy.
  ComPtr<TFakeFlashComponent> self(this);
  auto sinks = FEventSinks;
  HRESULT result = S_FALSE;
  for (auto& [cookie, sink] : sinks) {
    Note(L"sink:IDispatch::Invoke(" + Num(dispid) + L")");
    EXCEPINFO excep = {};
    UINT argErr = 0;
    result = sink->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, variantResult, &excep,
                          &argErr);
    SysFreeString(excep.bstrSource);
    SysFreeString(excep.bstrDescription);
    SysFreeString(excep.bstrHelpFile);
  }
  return result;
}

HRESULT TFakeFlashComponent::InvokeSinkArgs(DISPID dispid, const std::vector<TFakeValue>& args) {
  std::vector<VARIANT> variants(args.size());
  // The last argument goes first, as automation passes them.
  for (size_t i = 0; i < args.size(); ++i) {
    VARIANT& v = variants[args.size() - 1 - i];
    VariantInit(&v);
    if (auto l = std::get_if<LONG>(&args[i])) {
      v.vt = VT_I4;
      v.lVal = *l;
    } else if (auto d = std::get_if<double>(&args[i])) {
      v.vt = VT_R8;
      v.dblVal = *d;
    } else {
      const std::wstring& s = std::get<std::wstring>(args[i]);
      v.vt = VT_BSTR;
      v.bstrVal = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
    }
  }
  DISPPARAMS params = {variants.data(), nullptr, static_cast<UINT>(variants.size()), 0};
  HRESULT hr = InvokeSinkRaw(dispid, params);
  for (VARIANT& v : variants) VariantClear(&v);
  return hr;
}

HRESULT TFakeFlashComponent::FireReadyStateChange(LONG newState) {
  return InvokeSink(DISPID_FlashReadyStateChange, newState);
}
HRESULT TFakeFlashComponent::FireProgress(LONG percentDone) { return InvokeSink(DISPID_FlashOnProgress, percentDone); }
HRESULT TFakeFlashComponent::FireFSCommand(const std::wstring& command, const std::wstring& args) {
  return InvokeSink(DISPID_FlashFSCommand, command, args);
}
HRESULT TFakeFlashComponent::FireFlashCall(const std::wstring& request) {
  return InvokeSink(DISPID_FlashFlashCall, request);
}

HRESULT TFakeFlashComponent::FirePropertyChanged(DISPID dispid) {
  ComPtr<TFakeFlashComponent> self(this);
  auto sinks = FPropertySinks;
  HRESULT result = S_FALSE;
  for (auto& [cookie, sink] : sinks) {
    Note(L"sink:IPropertyNotifySink::OnChanged(" + Num(dispid) + L")");
    result = sink->OnChanged(dispid);
  }
  return result;
}

HRESULT TFakeFlashComponent::FirePropertyRequestEdit(DISPID dispid) {
  ComPtr<TFakeFlashComponent> self(this);
  auto sinks = FPropertySinks;
  HRESULT result = S_FALSE;
  for (auto& [cookie, sink] : sinks) {
    Note(L"sink:IPropertyNotifySink::OnRequestEdit(" + Num(dispid) + L")");
    result = sink->OnRequestEdit(dispid);
  }
  return result;
}

// --- calling the site ------------------------------------------------------------------------

HRESULT TFakeFlashComponent::QueryAmbient(DISPID dispid, VARIANT* result, WORD flags) {
  Note(L"site:IDispatch::Invoke(" + Num(dispid) + L")");
  if (!FClientSite) return E_UNEXPECTED;
  ComPtr<IDispatch> ambient;
  if (FAILED(FClientSite.As(&ambient)) || !ambient) return E_NOINTERFACE;
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  EXCEPINFO excep = {};
  UINT argErr = 0;
  HRESULT hr = ambient->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, flags, &none, result, &excep, &argErr);
  SysFreeString(excep.bstrSource);
  SysFreeString(excep.bstrDescription);
  SysFreeString(excep.bstrHelpFile);
  return hr;
}

HRESULT TFakeFlashComponent::RequestNewObjectLayout() {
  Note(L"site:IOleClientSite::RequestNewObjectLayout()");
  if (!FClientSite) return E_UNEXPECTED;
  ComPtr<IOleClientSite> site = FClientSite;
  return site->RequestNewObjectLayout();
}

HRESULT TFakeFlashComponent::OnPosRectChange(const RECT& rect) {
  Note(L"site:IOleInPlaceSite::OnPosRectChange(" + RectText(rect) + L")");
  if (!FInPlaceSite) return E_UNEXPECTED;
  ComPtr<IOleInPlaceSite> site = FInPlaceSite;
  return site->OnPosRectChange(&rect);
}
