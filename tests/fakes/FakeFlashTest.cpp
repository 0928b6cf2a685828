// The simulated component is the host's test double, so what it records and answers
// must be exact: these cases check its v-table, its activation protocol against a
// recording site, its window, its events and its reference counting.
#include "tests/fakes/FakeFlashCodeProvider.h"

#include <gtest/gtest.h>
#include <olectl.h>
#include <oleauto.h>

#include <memory>
#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

// A BSTR owner for arguments.
struct TBstr {
  BSTR b;
  explicit TBstr(const wchar_t* s) : b(SysAllocString(s)) {}
  TBstr() : b(nullptr) {}
  ~TBstr() { SysFreeString(b); }
  TBstr(const TBstr&) = delete;
  TBstr& operator=(const TBstr&) = delete;
  std::wstring Text() const { return b ? std::wstring(b, SysStringLen(b)) : std::wstring(); }
};

// The function at a v-table slot, called the way the host's compiled code does.
template <class TFn>
TFn Slot(void* itf, int index) {
  return reinterpret_cast<TFn>((*static_cast<void***>(itf))[index]);
}
using TPutString = HRESULT(STDMETHODCALLTYPE*)(void*, BSTR);
using TGetString = HRESULT(STDMETHODCALLTYPE*)(void*, BSTR*);

// A parent window for the fake's window; hidden, so nothing paints on its own.
class TParentWindow {
public:
  TParentWindow() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"FakeFlashTestParent";
    RegisterClassW(&wc);
    FHandle = CreateWindowExW(0, wc.lpszClassName, L"", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 640, 480,
                              nullptr, nullptr, wc.hInstance, nullptr);
  }
  ~TParentWindow() { DestroyWindow(FHandle); }
  HWND Handle() const { return FHandle; }

private:
  HWND FHandle;
};

// A container site that records what it is called with into the fake's log (prefix
// "got:"), asks for the in-place object on OnInPlaceActivate as a host does, and
// answers one ambient property. It counts references only and never frees itself.
class TRecordingSite : public IOleClientSite, public IOleInPlaceSite, public IDispatch {
public:
  explicit TRecordingSite(std::shared_ptr<TCallLog> log, HWND parent) : FLog(std::move(log)), FParent(parent) {}
  LONG Refs = 0;
  ComPtr<IOleInPlaceObject> InPlaceObject;  // taken in OnInPlaceActivate
  IOleObject* Object = nullptr;             // set by the test, for OnInPlaceActivate
  RECT Pos = {0, 0, 200, 100};

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IOleClientSite))
      *ppv = static_cast<IOleClientSite*>(this);
    else if (IsEqualIID(riid, IID_IOleInPlaceSite) || IsEqualIID(riid, IID_IOleWindow))
      *ppv = static_cast<IOleInPlaceSite*>(this);
    else if (IsEqualIID(riid, IID_IDispatch))
      *ppv = static_cast<IDispatch*>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++Refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --Refs; }

  // IOleClientSite
  HRESULT STDMETHODCALLTYPE SaveObject() override { return Got(L"SaveObject"); }
  HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker** ppmk) override {
    *ppmk = nullptr;
    return Got(L"GetMoniker", E_NOTIMPL);
  }
  HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer** pp) override {
    *pp = nullptr;
    return Got(L"GetContainer", E_NOINTERFACE);
  }
  HRESULT STDMETHODCALLTYPE ShowObject() override { return Got(L"ShowObject"); }
  HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL) override { return Got(L"OnShowWindow"); }
  HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override { return Got(L"RequestNewObjectLayout"); }

  // IOleWindow / IOleInPlaceSite
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* phwnd) override {
    *phwnd = FParent;
    return Got(L"GetWindow");
  }
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return Got(L"ContextSensitiveHelp"); }
  HRESULT STDMETHODCALLTYPE CanInPlaceActivate() override { return Got(L"CanInPlaceActivate"); }
  HRESULT STDMETHODCALLTYPE OnInPlaceActivate() override {
    Got(L"OnInPlaceActivate");
    if (Object) Object->QueryInterface(IID_PPV_ARGS(&InPlaceObject));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnUIActivate() override { return Got(L"OnUIActivate"); }
  HRESULT STDMETHODCALLTYPE GetWindowContext(IOleInPlaceFrame** ppFrame, IOleInPlaceUIWindow** ppDoc, LPRECT pos,
                                             LPRECT clip, LPOLEINPLACEFRAMEINFO info) override {
    *ppFrame = nullptr;
    *ppDoc = nullptr;
    *pos = Pos;
    *clip = RECT{0, 0, 32767, 32767};
    info->fMDIApp = FALSE;
    info->hwndFrame = FParent;
    info->haccel = nullptr;
    info->cAccelEntries = 0;
    return Got(L"GetWindowContext");
  }
  HRESULT STDMETHODCALLTYPE Scroll(SIZE) override { return Got(L"Scroll", E_NOTIMPL); }
  HRESULT STDMETHODCALLTYPE OnUIDeactivate(BOOL fUndoable) override {
    return Got(L"OnUIDeactivate(" + std::to_wstring(fUndoable) + L")");
  }
  HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() override {
    InPlaceObject.Reset();
    return Got(L"OnInPlaceDeactivate");
  }
  HRESULT STDMETHODCALLTYPE DiscardUndoState() override { return Got(L"DiscardUndoState", E_NOTIMPL); }
  HRESULT STDMETHODCALLTYPE DeactivateAndUndo() override { return Got(L"DeactivateAndUndo"); }
  HRESULT STDMETHODCALLTYPE OnPosRectChange(LPCRECT) override { return Got(L"OnPosRectChange"); }

  // IDispatch: ambient properties; only user mode is answered.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* p) override {
    *p = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                                   UINT*) override {
    Got(L"Invoke(" + std::to_wstring(id) + L")");
    if (id != DISPID_AMBIENT_USERMODE || !(flags & DISPATCH_PROPERTYGET) || !result) return DISP_E_MEMBERNOTFOUND;
    result->vt = VT_BOOL;
    result->boolVal = VARIANT_TRUE;
    return S_OK;
  }

private:
  HRESULT Got(const std::wstring& what, HRESULT answer = S_OK) {
    FLog->Add(L"got:" + what);
    return answer;
  }
  std::shared_ptr<TCallLog> FLog;
  HWND FParent;
};

// An event sink that keeps copies of every Invoke's arguments, in rgvarg order.
class TRecordingSink : public IDispatch, public IPropertyNotifySink {
public:
  struct TCall {
    DISPID Id;
    WORD Flags;
    bool HadResult;
    std::vector<std::wstring> Args;  // "I4:3", "BSTR:text", rgvarg[0] first
  };
  std::vector<TCall> Calls;
  std::vector<std::wstring> Notifications;
  LONG Refs = 0;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch))
      *ppv = static_cast<IDispatch*>(this);
    else if (IsEqualIID(riid, IID_IPropertyNotifySink))
      *ppv = static_cast<IPropertyNotifySink*>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++Refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --Refs; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* p) override {
    *p = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO*, UINT*) override {
    TCall call{id, flags, result != nullptr, {}};
    for (UINT i = 0; i < params->cArgs; ++i) {
      const VARIANT& v = params->rgvarg[i];
      if (v.vt == VT_I4)
        call.Args.push_back(L"I4:" + std::to_wstring(v.lVal));
      else if (v.vt == VT_BSTR)
        call.Args.push_back(L"BSTR:" + std::wstring(v.bstrVal, SysStringLen(v.bstrVal)));
      else if (v.vt == VT_R8)
        call.Args.push_back(L"R8:" + std::to_wstring(v.dblVal));
      else
        call.Args.push_back(L"vt:" + std::to_wstring(v.vt));
    }
    Calls.push_back(call);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnChanged(DISPID id) override {
    Notifications.push_back(L"OnChanged(" + std::to_wstring(id) + L")");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnRequestEdit(DISPID id) override {
    Notifications.push_back(L"OnRequestEdit(" + std::to_wstring(id) + L")");
    return S_FALSE;
  }
};

RECT WindowRectInParent(HWND window) {
  RECT r;
  GetWindowRect(window, &r);
  MapWindowPoints(HWND_DESKTOP, GetParent(window), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

class FakeFlash : public testing::Test {
protected:
  void TearDown() override {
    EXPECT_EQ(0, TFakeFlashComponent::LiveCount()) << "a fake outlived its test";
    EXPECT_EQ(0, TFakeFlashComponent::OutstandingRefs());
    EXPECT_EQ(0, FakeFlashLiveWindowCount());
  }
};

}  // namespace

// --- the automation interface ---------------------------------------------------------------

// A put through a slot and a get through its partner slot, both as raw v-table calls:
// this is what the host's compiled calls do, so a slot off by one shows here.
TEST_F(FakeFlash, StringPropertySlotsReachTheirMethods) {
  struct TCase {
    int Major;
    int PutSlot;
    int GetSlot;
    const wchar_t* Entry;  // what the put logs
    const wchar_t* Property;
  } cases[] = {
      {11, 22, 21, L"IShockwaveFlash::put_Movie(Z:\\a.swf)", L"Movie"},
      {11, 41, 40, L"IShockwaveFlash::put_WMode(Z:\\a.swf)", L"WMode"},
      {11, 57, 56, L"IShockwaveFlash::put_Quality2(Z:\\a.swf)", L"Quality2"},
      {11, 75, 74, L"IShockwaveFlash::put_SWRemote(Z:\\a.swf)", L"SWRemote"},
      {11, 77, 76, L"IShockwaveFlash::put_FlashVars(Z:\\a.swf)", L"FlashVars"},
      {11, 81, 80, L"IShockwaveFlash::put_MovieData(Z:\\a.swf)", L"MovieData"},
      {6, 75, 74, L"IShockwaveFlash::put_SWRemote(Z:\\a.swf)", L"SWRemote"},
      // The version 4/5 layout: SWRemote at 73/74, Stacking at 75/76.
      {5, 74, 73, L"IShockwaveFlash::put_SWRemote(Z:\\a.swf)", L"SWRemote"},
      {5, 76, 75, L"IShockwaveFlash::put_Stacking(Z:\\a.swf)", L"Stacking"},
      {4, 74, 73, L"IShockwaveFlash::put_SWRemote(Z:\\a.swf)", L"SWRemote"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "major " << c.Major << " slot " << c.PutSlot);
    TFakeFlashConfig config;
    config.MajorVersion = c.Major;
    auto fake = TFakeFlashComponent::Create(config);
    ComPtr<IUnknown> flash;
    ASSERT_EQ(S_OK, fake->QueryInterfaceUnlogged(IID_IShockwaveFlash, &flash));
    TBstr value(L"Z:\\a.swf");
    EXPECT_EQ(S_OK, Slot<TPutString>(flash.Get(), c.PutSlot)(flash.Get(), value.b));
    TBstr read;
    EXPECT_EQ(S_OK, Slot<TGetString>(flash.Get(), c.GetSlot)(flash.Get(), &read.b));
    EXPECT_EQ(L"Z:\\a.swf", read.Text());
    std::wstring getter = std::wstring(L"IShockwaveFlash::get_") + c.Property + L"()";
    EXPECT_TRUE(CallsAre(fake->Log(), {c.Entry, getter}));
    EXPECT_EQ(L"Z:\\a.swf", fake->StringProperty(c.Property));
  }
}

// Numbers, methods with several arguments, and the last slots.
TEST_F(FakeFlash, NumberAndMethodSlotsReachTheirMethods) {
  auto fake = TFakeFlashComponent::Create();
  ComPtr<IShockwaveFlash> flash;
  ASSERT_EQ(S_OK, fake->QueryInterfaceUnlogged(IID_IShockwaveFlash, &flash));
  void* p = flash.Get();

  EXPECT_EQ(S_OK, (Slot<HRESULT(STDMETHODCALLTYPE*)(void*, INT)>(p, 12)(p, 2)));
  INT quality = -1;
  EXPECT_EQ(S_OK, (Slot<HRESULT(STDMETHODCALLTYPE*)(void*, INT*)>(p, 11)(p, &quality)));
  EXPECT_EQ(2, quality);

  TBstr target(L"/"), name(L"v"), value(L"1");
  EXPECT_EQ(S_OK, (Slot<HRESULT(STDMETHODCALLTYPE*)(void*, BSTR, BSTR)>(p, 65)(p, name.b, value.b)));
  TBstr var;
  EXPECT_EQ(S_OK, (Slot<HRESULT(STDMETHODCALLTYPE*)(void*, BSTR, BSTR*)>(p, 66)(p, name.b, &var.b)));
  EXPECT_EQ(L"1", var.Text());

  EXPECT_EQ(S_OK, (Slot<HRESULT(STDMETHODCALLTYPE*)(void*, BSTR, INT, double)>(p, 71)(p, target.b, 2, 1.5)));
  double number = 0;
  EXPECT_EQ(S_OK, (Slot<HRESULT(STDMETHODCALLTYPE*)(void*, BSTR, INT, double*)>(p, 73)(p, target.b, 2, &number)));
  EXPECT_EQ(1.5, number);

  TBstr request(L"<invoke/>"), response;
  EXPECT_EQ(S_OK, (Slot<HRESULT(STDMETHODCALLTYPE*)(void*, BSTR, BSTR*)>(p, 93)(p, request.b, &response.b)));
  EXPECT_EQ(L"<string>ok</string>", response.Text());
  TBstr returned(L"<number>4</number>");
  EXPECT_EQ(S_OK, (Slot<HRESULT(STDMETHODCALLTYPE*)(void*, BSTR)>(p, 94)(p, returned.b)));
  EXPECT_EQ(L"<number>4</number>", fake->StringProperty(L"ReturnValue"));

  LONG version = 0;
  EXPECT_EQ(S_OK, (Slot<HRESULT(STDMETHODCALLTYPE*)(void*, LONG*)>(p, 39)(p, &version)));
  EXPECT_EQ(11 << 16, version);

  EXPECT_TRUE(CallsAre(fake->Log(), {
                                        L"IShockwaveFlash::put_Quality(2)",
                                        L"IShockwaveFlash::get_Quality()",
                                        L"IShockwaveFlash::SetVariable(v,1)",
                                        L"IShockwaveFlash::GetVariable(v)",
                                        L"IShockwaveFlash::TSetPropertyNum(/,2,1.5)",
                                        L"IShockwaveFlash::TGetPropertyAsNumber(/,2)",
                                        L"IShockwaveFlash::CallFunction(<invoke/>)",
                                        L"IShockwaveFlash::SetReturnValue(<number>4</number>)",
                                        L"IShockwaveFlash::FlashVersion()",
                                    }));
}

TEST_F(FakeFlash, FlashVersionAndTheFaceFollowTheConfiguredVersion) {
  struct TCase {
    int Major, Minor;
    LONG Version;
    bool Face5;
  } cases[] = {{3, 0, 0x30000, false}, {4, 0, 0x40000, true}, {5, 2, 0x50002, true},
               {6, 0, 0x60000, false}, {8, 24, 0x80018, false}, {11, 5, 0xB0005, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "major " << c.Major);
    TFakeFlashConfig config;
    config.MajorVersion = c.Major;
    config.MinorVersion = c.Minor;
    auto fake = TFakeFlashComponent::Create(config);
    ComPtr<IShockwaveFlash> flash;
    ASSERT_EQ(S_OK, fake->QueryInterface(IID_IShockwaveFlash, &flash));
    LONG version = 0;
    EXPECT_EQ(S_OK, flash->FlashVersion(&version));
    EXPECT_EQ(c.Version, version);
    ComPtr<IDispatch> dispatch;
    ASSERT_EQ(S_OK, fake->QueryInterface(IID_IDispatch, &dispatch));
    EXPECT_EQ(static_cast<void*>(flash.Get()), static_cast<void*>(dispatch.Get()))
        << "IDispatch is the automation face";
    // Slot 73 tells the two layouts apart.
    fake->Log().Clear();
    if (c.Face5) {
      TBstr ignored;
      Slot<TGetString>(flash.Get(), 73)(flash.Get(), &ignored.b);
    } else {
      double ignored = 0;
      Slot<HRESULT(STDMETHODCALLTYPE*)(void*, BSTR, INT, double*)>(flash.Get(), 73)(flash.Get(), nullptr, 0,
                                                                                   &ignored);
    }
    EXPECT_EQ(c.Face5 ? L"IShockwaveFlash::get_SWRemote()" : L"IShockwaveFlash::TGetPropertyAsNumber(,0)",
              fake->Log().Entries().at(0));
  }
}

// --- identity, refusals and configured failures ---------------------------------------------

TEST_F(FakeFlash, EveryFaceHasOneIdentityAndRefusedInterfacesAreRefused) {
  const IID* faces[] = {&IID_IOleObject,          &IID_IOleControl,         &IID_IOleInPlaceObject,
                        &IID_IOleWindow,          &IID_IOleInPlaceActiveObject, &IID_IConnectionPointContainer,
                        &IID_IDispatch,           &IID_IShockwaveFlash,     &IID_IPerPropertyBrowsing};
  auto fake = TFakeFlashComponent::Create();
  ComPtr<IUnknown> identity;
  ASSERT_EQ(S_OK, fake->QueryInterface(IID_IUnknown, &identity));
  for (const IID* iid : faces) {
    const std::wstring name = FakeFlashInterfaceName(*iid);
    SCOPED_TRACE(testing::Message() << name);
    ComPtr<IUnknown> face, back;
    ASSERT_EQ(S_OK, fake->QueryInterface(*iid, &face));
    ASSERT_EQ(S_OK, face->QueryInterface(IID_IUnknown, &back));
    EXPECT_EQ(identity.Get(), back.Get());
  }
  void* sentinel = reinterpret_cast<void*>(0xdeadbeef);
  void* out = sentinel;
  EXPECT_EQ(E_NOINTERFACE, fake->QueryInterface(IID_IPersistStreamInit, &out));
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ(L"IUnknown::QueryInterface(IPersistStreamInit)", fake->Log().Entries().back());

  const IID* refusable[] = {&IID_IOleControl, &IID_IDispatch, &IID_IConnectionPointContainer,
                            &IID_IPerPropertyBrowsing, &IID_IOleInPlaceActiveObject};
  for (const IID* iid : refusable) {
    TFakeFlashConfig config;
    config.Refused = {*iid};
    auto refusing = TFakeFlashComponent::Create(config);
    ComPtr<IUnknown> face;
    EXPECT_EQ(E_NOINTERFACE, refusing->QueryInterface(*iid, &face));
    EXPECT_EQ(nullptr, face.Get());
    EXPECT_EQ(S_OK, refusing->QueryInterface(IID_IOleObject, &face)) << "the others are still there";
  }
}

TEST_F(FakeFlash, ConfiguredFailuresAnswerTheirResultWithoutEffect) {
  TFakeFlashConfig config;
  config.Properties[L"Quality"] = LONG(1);
  config.Properties[L"Movie"] = std::wstring(L"old.swf");
  auto fake = TFakeFlashComponent::Create(config);
  ComPtr<IShockwaveFlash> flash;
  ASSERT_EQ(S_OK, fake->QueryInterface(IID_IShockwaveFlash, &flash));

  fake->Config().Failures[L"put_Quality"] = E_ACCESSDENIED;
  EXPECT_EQ(E_ACCESSDENIED, flash->put_Quality(2));
  INT quality = 0;
  EXPECT_EQ(S_OK, flash->get_Quality(&quality));
  EXPECT_EQ(1, quality) << "a refused put stores nothing";

  fake->Config().Failures[L"get_Movie"] = E_FAIL;
  BSTR movie = reinterpret_cast<BSTR>(0xdeadbeef);
  EXPECT_EQ(E_FAIL, flash->get_Movie(&movie));
  EXPECT_EQ(nullptr, movie) << "a failed read clears its out pointer";

  fake->Config().Failures[L"Play"] = E_UNEXPECTED;
  EXPECT_EQ(E_UNEXPECTED, flash->Play());
  EXPECT_FALSE(fake->HasStored(L"Playing"));

  // The qualified key picks one connection point; the other still connects.
  fake->Config().Failures[L"IConnectionPoint(events)::Advise"] = CONNECT_E_ADVISELIMIT;
  TRecordingSink sink;
  ComPtr<IConnectionPointContainer> container;
  ASSERT_EQ(S_OK, fake->QueryInterface(IID_IConnectionPointContainer, &container));
  ComPtr<IConnectionPoint> events, notify;
  ASSERT_EQ(S_OK, container->FindConnectionPoint(DIID_ShockwaveFlashEvents, &events));
  ASSERT_EQ(S_OK, container->FindConnectionPoint(IID_IPropertyNotifySink, &notify));
  DWORD cookie = 77;
  EXPECT_EQ(CONNECT_E_ADVISELIMIT, events->Advise(static_cast<IDispatch*>(&sink), &cookie));
  EXPECT_EQ(0u, cookie);
  EXPECT_EQ(S_OK, notify->Advise(static_cast<IDispatch*>(&sink), &cookie));
  EXPECT_EQ(S_OK, notify->Unadvise(cookie));

  EXPECT_TRUE(CallsAre(fake->Log(), {
                                        L"IUnknown::QueryInterface(IShockwaveFlash)",
                                        L"IShockwaveFlash::put_Quality(2)",
                                        L"IShockwaveFlash::get_Quality()",
                                        L"IShockwaveFlash::get_Movie()",
                                        L"IShockwaveFlash::Play()",
                                        L"IUnknown::QueryInterface(IConnectionPointContainer)",
                                        L"IConnectionPointContainer::FindConnectionPoint(DIID_ShockwaveFlashEvents)",
                                        L"IConnectionPointContainer::FindConnectionPoint(IPropertyNotifySink)",
                                        L"IConnectionPoint(events)::Advise()",
                                        L"IConnectionPoint(propnotify)::Advise()",
                                        L"IConnectionPoint(propnotify)::Unadvise(101)",
                                    }));
  container.Reset();
  events.Reset();
  notify.Reset();
  flash.Reset();
  fake.Reset();
  EXPECT_EQ(0, sink.Refs) << "the fake released the sink";
}

TEST_F(FakeFlash, ExtentAnswersAndRefusal) {
  auto fake = TFakeFlashComponent::Create();
  SIZEL size = {};
  EXPECT_EQ(S_OK, fake->GetExtent(DVASPECT_CONTENT, &size));
  EXPECT_EQ(25400, size.cx);
  EXPECT_EQ(12700, size.cy);

  SIZEL wanted = {5292, 2646};
  EXPECT_EQ(S_OK, fake->SetExtent(DVASPECT_CONTENT, &wanted));
  fake->Config().SetExtentResult = E_FAIL;
  SIZEL refused = {100, 100};
  EXPECT_EQ(E_FAIL, fake->SetExtent(DVASPECT_CONTENT, &refused));
  EXPECT_EQ(S_OK, fake->GetExtent(DVASPECT_CONTENT, &size));
  EXPECT_EQ(5292, size.cx) << "the refused size is not kept";
  EXPECT_EQ(2646, size.cy);

  fake->Config().Failures[L"GetExtent"] = E_UNEXPECTED;
  EXPECT_EQ(E_UNEXPECTED, fake->GetExtent(DVASPECT_ICON, &size));
  EXPECT_EQ(0, size.cx);
  EXPECT_TRUE(CallsAre(fake->Log(), {L"IOleObject::GetExtent()", L"IOleObject::SetExtent(5292,2646)",
                                     L"IOleObject::SetExtent(100,100)", L"IOleObject::GetExtent()",
                                     L"IOleObject::GetExtent(aspect 4)"}));
}

// --- activation against a recording site ----------------------------------------------------

namespace {

struct TActivationFixture {
  TParentWindow Parent;
  ComPtr<TFakeFlashComponent> Fake;
  TRecordingSite Site;
  explicit TActivationFixture(TFakeFlashConfig config = {})
      : Fake(TFakeFlashComponent::Create(std::move(config))), Site(Fake->SharedLog(), Parent.Handle()) {
    Site.Object = Fake.Get();
    Fake->SetClientSite(&Site);
    // Our own log entries are checked in the sequences; the fake's "site:" entries
    // mirror the "got:" ones, checked in their own case.
    Fake->Log().Ignore(L"site:");
    Fake->Log().Clear();
  }
  ~TActivationFixture() {
    Fake->Close(OLECLOSE_NOSAVE);
    Fake->SetClientSite(nullptr);
    Site.InPlaceObject.Reset();
    Fake.Reset();
  }
  HRESULT Activate(LONG verb, RECT rect = {10, 20, 210, 120}) {
    return Fake->DoVerb(verb, nullptr, &Site, 0, Parent.Handle(), &rect);
  }
};

}  // namespace

TEST_F(FakeFlash, InPlaceActivationCallsTheSiteInOrder) {
  struct TCase {
    const char* Name;
    bool CallsOnInPlaceActivate;
    bool CallsShowObject;
    std::vector<std::wstring> Expected;
  } cases[] = {
      {"full",
       true,
       true,
       {L"IOleObject::DoVerb(-5)", L"got:CanInPlaceActivate", L"got:OnInPlaceActivate",
        L"IUnknown::QueryInterface(IOleInPlaceObject)", L"got:GetWindowContext", L"window:WM_SIZE(200,100)",
        L"got:ShowObject"}},
      {"without OnInPlaceActivate",
       false,
       true,
       {L"IOleObject::DoVerb(-5)", L"got:CanInPlaceActivate", L"got:GetWindowContext", L"window:WM_SIZE(200,100)",
        L"got:ShowObject"}},
      {"without ShowObject",
       true,
       false,
       {L"IOleObject::DoVerb(-5)", L"got:CanInPlaceActivate", L"got:OnInPlaceActivate",
        L"IUnknown::QueryInterface(IOleInPlaceObject)", L"got:GetWindowContext", L"window:WM_SIZE(200,100)"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFakeFlashConfig config;
    config.CallsOnInPlaceActivate = c.CallsOnInPlaceActivate;
    config.CallsShowObject = c.CallsShowObject;
    TActivationFixture f(config);
    ASSERT_EQ(S_OK, f.Activate(OLEIVERB_INPLACEACTIVATE));
    EXPECT_TRUE(CallsAre(f.Fake->Log(), c.Expected));

    HWND window = f.Fake->Window();
    ASSERT_TRUE(IsWindow(window));
    EXPECT_EQ(f.Parent.Handle(), GetParent(window));
    f.Fake->Log().Clear();
    EXPECT_EQ(S_OK, f.Fake->Close(OLECLOSE_NOSAVE));
    if (c.CallsOnInPlaceActivate)
      EXPECT_TRUE(CallsAre(f.Fake->Log(), {L"IOleObject::Close(1)", L"got:OnInPlaceDeactivate"}));
    else
      EXPECT_TRUE(CallsAre(f.Fake->Log(), {L"IOleObject::Close(1)"})) << "no end without a start";
    EXPECT_FALSE(IsWindow(window));
    f.Fake->Log().Clear();
    ASSERT_EQ(S_OK, f.Activate(OLEIVERB_INPLACEACTIVATE)) << "activates anew after Close";
    EXPECT_TRUE(CallsAre(f.Fake->Log(), c.Expected));
    window = f.Fake->Window();
    const RECT given = {10, 20, 210, 120};
    EXPECT_TRUE(EqualRect(&f.Fake->LastDoVerb().PosRect, &given));
    RECT placed = WindowRectInParent(window);
    EXPECT_TRUE(EqualRect(&placed, &given));
    EXPECT_EQ(S_OK, f.Fake->LastWindowContext().Result);
    EXPECT_EQ(f.Parent.Handle(), f.Fake->LastWindowContext().FrameInfo.hwndFrame);
    EXPECT_EQ(sizeof(OLEINPLACEFRAMEINFO), f.Fake->LastWindowContext().FrameInfo.cb);
  }
}

TEST_F(FakeFlash, UIActivationDeactivationAndClose) {
  TActivationFixture f;
  ASSERT_EQ(S_OK, f.Activate(OLEIVERB_INPLACEACTIVATE));
  HWND window = f.Fake->Window();
  f.Fake->Log().Clear();

  // Re-activation with the same bounds moves nothing and activates nothing again.
  ASSERT_EQ(S_OK, f.Activate(OLEIVERB_INPLACEACTIVATE));
  // New bounds move the window.
  ASSERT_EQ(S_OK, f.Activate(OLEIVERB_INPLACEACTIVATE, RECT{0, 0, 300, 150}));
  ASSERT_EQ(S_OK, f.Activate(OLEIVERB_UIACTIVATE, RECT{0, 0, 300, 150}));
  EXPECT_TRUE(f.Fake->UIActive());
  EXPECT_EQ(S_OK, f.Site.InPlaceObject->UIDeactivate());
  EXPECT_FALSE(f.Fake->UIActive());
  ASSERT_EQ(S_OK, f.Activate(OLEIVERB_UIACTIVATE, RECT{0, 0, 300, 150}));
  EXPECT_EQ(S_OK, f.Fake->Close(OLECLOSE_NOSAVE));
  EXPECT_FALSE(IsWindow(window)) << "Close destroys the window";
  EXPECT_EQ(nullptr, f.Fake->Window());
  EXPECT_FALSE(f.Fake->InPlaceActive());

  EXPECT_TRUE(CallsAre(f.Fake->Log(), {
                                          L"IOleObject::DoVerb(-5)",
                                          L"got:GetWindowContext",
                                          L"got:ShowObject",
                                          L"IOleObject::DoVerb(-5)",
                                          L"got:GetWindowContext",
                                          L"window:WM_SIZE(300,150)",
                                          L"got:ShowObject",
                                          L"IOleObject::DoVerb(-4)",
                                          L"got:GetWindowContext",
                                          L"got:ShowObject",
                                          L"got:OnUIActivate",
                                          L"IOleInPlaceObject::UIDeactivate()",
                                          L"got:OnUIDeactivate(0)",
                                          L"IOleObject::DoVerb(-4)",
                                          L"got:GetWindowContext",
                                          L"got:ShowObject",
                                          L"got:OnUIActivate",
                                          L"IOleObject::Close(1)",
                                          L"got:OnUIDeactivate(0)",
                                          L"got:OnInPlaceDeactivate",
                                      }));
}

// The fake's own record of its calls to the site matches what the site received.
TEST_F(FakeFlash, OutgoingCallsAreLoggedAsTheSiteReceivesThem) {
  TActivationFixture f;
  f.Fake->Log().ClearIgnored();
  ASSERT_EQ(S_OK, f.Activate(OLEIVERB_UIACTIVATE));
  VARIANT userMode;
  VariantInit(&userMode);
  EXPECT_EQ(S_OK, f.Fake->QueryAmbient(DISPID_AMBIENT_USERMODE, &userMode));
  EXPECT_EQ(VT_BOOL, userMode.vt);
  EXPECT_EQ(DISP_E_MEMBERNOTFOUND, f.Fake->QueryAmbient(-713, &userMode));
  EXPECT_EQ(S_OK, f.Fake->RequestNewObjectLayout());
  EXPECT_EQ(S_OK, f.Fake->OnPosRectChange(RECT{1, 2, 3, 4}));
  EXPECT_EQ(S_OK, f.Fake->Close(OLECLOSE_NOSAVE));
  f.Fake->Log().Ignore(L"IOleObject::");
  f.Fake->Log().Ignore(L"IUnknown::");
  f.Fake->Log().Ignore(L"window:");
  EXPECT_TRUE(CallsAre(f.Fake->Log(), {
                                          L"site:IOleClientSite::QueryInterface(IOleInPlaceSite)",
                                          L"site:IOleInPlaceSite::CanInPlaceActivate()",
                                          L"got:CanInPlaceActivate",
                                          L"site:IOleInPlaceSite::OnInPlaceActivate()",
                                          L"got:OnInPlaceActivate",
                                          L"site:IOleInPlaceSite::GetWindowContext()",
                                          L"got:GetWindowContext",
                                          L"site:IOleClientSite::ShowObject()",
                                          L"got:ShowObject",
                                          L"site:IOleInPlaceSite::OnUIActivate()",
                                          L"got:OnUIActivate",
                                          L"site:IDispatch::Invoke(-709)",
                                          L"got:Invoke(-709)",
                                          L"site:IDispatch::Invoke(-713)",
                                          L"got:Invoke(-713)",
                                          L"site:IOleClientSite::RequestNewObjectLayout()",
                                          L"got:RequestNewObjectLayout",
                                          L"site:IOleInPlaceSite::OnPosRectChange((1,2,3,4))",
                                          L"got:OnPosRectChange",
                                          L"site:IOleInPlaceSite::OnUIDeactivate(0)",
                                          L"got:OnUIDeactivate(0)",
                                          L"site:IOleInPlaceSite::OnInPlaceDeactivate()",
                                          L"got:OnInPlaceDeactivate",
                                      }));
}

TEST_F(FakeFlash, InPlaceObjectAnswersWindowRectsAndKeys) {
  HACCEL accelerators;
  {
    ACCEL table[] = {{FVIRTKEY | FCONTROL, 'P', 1}};
    accelerators = CreateAcceleratorTableW(table, 1);
  }
  TFakeFlashConfig config;
  config.Accelerators = accelerators;
  config.AcceleratorCount = 1;
  config.TranslateAcceleratorResult = S_OK;
  TActivationFixture f(config);
  ASSERT_EQ(S_OK, f.Activate(OLEIVERB_INPLACEACTIVATE));
  ComPtr<IOleInPlaceObject> inPlace = f.Site.InPlaceObject;
  ASSERT_TRUE(inPlace);
  HWND window = nullptr;
  EXPECT_EQ(S_OK, inPlace->GetWindow(&window));
  EXPECT_EQ(f.Fake->Window(), window);

  RECT pos = {5, 6, 105, 56}, clip = {0, 0, 32767, 32767};
  f.Fake->Log().Clear();
  EXPECT_EQ(S_OK, inPlace->SetObjectRects(&pos, &clip));
  RECT placed = WindowRectInParent(window);
  EXPECT_TRUE(EqualRect(&placed, &pos));

  ComPtr<IOleControl> control;
  ASSERT_EQ(S_OK, f.Fake->QueryInterface(IID_IOleControl, &control));
  CONTROLINFO info = {};
  info.cb = 16;
  EXPECT_EQ(S_OK, control->GetControlInfo(&info));
  EXPECT_EQ(accelerators, info.hAccel);
  EXPECT_EQ(1, info.cAccel);
  MSG key = {window, WM_KEYDOWN, 'P', 0x00190001, 1234, {0x115DE1F1, 0x115DE1F1}};
  EXPECT_EQ(S_OK, control->OnMnemonic(&key));
  EXPECT_EQ(0x00190001, f.Fake->LastMnemonicMessage().lParam);

  ComPtr<IOleInPlaceActiveObject> active;
  ASSERT_EQ(S_OK, f.Fake->QueryInterface(IID_IOleInPlaceActiveObject, &active));
  EXPECT_EQ(S_OK, active->TranslateAccelerator(&key));
  EXPECT_EQ(1234u, f.Fake->LastAcceleratorMessage().time);
  EXPECT_EQ(0x115DE1F1, f.Fake->LastAcceleratorMessage().pt.x);
  f.Fake->Config().GetWindowAnswersNull = true;
  window = reinterpret_cast<HWND>(0xdeadbeef);
  EXPECT_EQ(S_OK, active->GetWindow(&window));
  EXPECT_EQ(nullptr, window);

  EXPECT_TRUE(CallsAre(f.Fake->Log(), {
                                          L"IOleInPlaceObject::SetObjectRects((5,6,105,56),(0,0,32767,32767))",
                                          L"window:WM_SIZE(100,50)",
                                          L"IUnknown::QueryInterface(IOleControl)",
                                          L"IOleControl::GetControlInfo(16)",
                                          L"IOleControl::OnMnemonic(WM_KEYDOWN,80)",
                                          L"IUnknown::QueryInterface(IOleInPlaceActiveObject)",
                                          L"IOleInPlaceActiveObject::TranslateAccelerator(WM_KEYDOWN,80)",
                                          L"IOleInPlaceActiveObject::GetWindow()",
                                      }));
  DestroyAcceleratorTable(accelerators);
}

// --- the window -------------------------------------------------------------------------------

TEST_F(FakeFlash, WindowRecordsItsMessagesAndAnswersAsConfigured) {
  TFakeFlashConfig config;
  config.QueryNewPaletteResult = 1;
  config.MessageResults[0x2111] = 42;
  TActivationFixture f(config);
  ASSERT_EQ(S_OK, f.Activate(OLEIVERB_INPLACEACTIVATE));
  HWND window = f.Fake->Window();
  f.Fake->Log().Clear();
  struct TCase {
    UINT Msg;
    WPARAM WParam;
    LPARAM LParam;
    const wchar_t* Entry;
    LRESULT Result;
  } cases[] = {
      {WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 20), L"window:WM_LBUTTONDOWN(10,20)", 0},
      {WM_RBUTTONUP, 0, MAKELPARAM(-5, 7), L"window:WM_RBUTTONUP(-5,7)", 0},
      {WM_MBUTTONDBLCLK, 0, MAKELPARAM(1, 2), L"window:WM_MBUTTONDBLCLK(1,2)", 0},
      {WM_MOUSEMOVE, 0, MAKELPARAM(3, 4), L"window:WM_MOUSEMOVE(3,4)", 0},
      {WM_KEYDOWN, VK_APPS, 0, L"window:WM_KEYDOWN(93)", 0},
      {WM_SYSKEYUP, VK_MENU, 0, L"window:WM_SYSKEYUP(18)", 0},
      {WM_COMMAND, FLASH_CMD_PRINT, 0, L"window:WM_COMMAND(20054)", 0},
      {WM_COMMAND, FLASH_CMD_SHOWALL, 0, L"window:WM_COMMAND(20034)", 0},
      {WM_USER + 5, 1, 2, L"window:WM_USER+5(1,2)", 0},
      {0x2111, 3, 4, L"window:0x2111(3,4)", 42},
      {WM_QUERYNEWPALETTE, 0, 0, L"window:WM_QUERYNEWPALETTE()", 1},
  };
  for (const TCase& c : cases) {
    f.Fake->Log().Clear();
    EXPECT_EQ(c.Result, SendMessageW(window, c.Msg, c.WParam, c.LParam)) << c.Msg;
    EXPECT_TRUE(CallsAre(f.Fake->Log(), {c.Entry})) << c.Msg;
  }
}

TEST_F(FakeFlash, PaintFillsTheClientAreaWithTheConfiguredColour) {
  TFakeFlashConfig config;
  config.PaintColour = RGB(200, 10, 30);
  TActivationFixture f(config);
  ASSERT_EQ(S_OK, f.Activate(OLEIVERB_INPLACEACTIVATE));
  HWND window = f.Fake->Window();

  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 200, 100);
  HGDIOBJ old = SelectObject(memory, bitmap);
  RECT all = {0, 0, 200, 100};
  FillRect(memory, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  f.Fake->Log().Clear();
  SendMessageW(window, WM_PAINT, reinterpret_cast<WPARAM>(memory), 0);
  EXPECT_EQ(RGB(200, 10, 30), GetPixel(memory, 0, 0));
  EXPECT_EQ(RGB(200, 10, 30), GetPixel(memory, 199, 99));
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);

  // Without a device context it paints between BeginPaint and EndPaint, which
  // validates the window.
  InvalidateRect(window, nullptr, FALSE);
  SendMessageW(window, WM_PAINT, 0, 0);
  EXPECT_FALSE(GetUpdateRect(window, nullptr, FALSE));
  EXPECT_TRUE(CallsInclude(f.Fake->Log(), {L"window:WM_PAINT(dc)", L"window:WM_PAINT()"}));
}

// --- events -----------------------------------------------------------------------------------

TEST_F(FakeFlash, EventsArriveWithTheirArgumentsLastFirst) {
  auto fake = TFakeFlashComponent::Create();
  TRecordingSink sink;
  ComPtr<IConnectionPointContainer> container;
  ASSERT_EQ(S_OK, fake->QueryInterface(IID_IConnectionPointContainer, &container));
  ComPtr<IConnectionPoint> events, notify;
  ASSERT_EQ(S_OK, container->FindConnectionPoint(DIID_ShockwaveFlashEvents, &events));
  ASSERT_EQ(S_OK, container->FindConnectionPoint(IID_IPropertyNotifySink, &notify));
  IID iid = {};
  EXPECT_EQ(S_OK, events->GetConnectionInterface(&iid));
  EXPECT_TRUE(IsEqualIID(DIID_ShockwaveFlashEvents, iid));
  ComPtr<IConnectionPoint> unknownPoint;
  EXPECT_EQ(CONNECT_E_NOCONNECTION, container->FindConnectionPoint(IID_IDispatch, &unknownPoint));

  DWORD eventCookie = 0, notifyCookie = 0;
  ASSERT_EQ(S_OK, events->Advise(static_cast<IDispatch*>(&sink), &eventCookie));
  ASSERT_EQ(S_OK, notify->Advise(static_cast<IDispatch*>(&sink), &notifyCookie));
  EXPECT_NE(eventCookie, notifyCookie);
  EXPECT_EQ(1u, fake->EventSinkCount());
  EXPECT_EQ(1u, fake->PropertySinkCount());

  fake->Log().Clear();
  EXPECT_EQ(S_OK, fake->FireReadyStateChange(3));
  EXPECT_EQ(S_OK, fake->FireProgress(55));
  EXPECT_EQ(S_OK, fake->FireFSCommand(L"quit", L"now"));
  EXPECT_EQ(S_OK, fake->FireFlashCall(L"<invoke name=\"f\"/>"));
  EXPECT_EQ(S_OK, fake->InvokeSink(4711, 1, L"two", 3.5));
  EXPECT_EQ(S_OK, fake->InvokeSink(4712, DWORD(7), std::wstring(L"a\0b", 3), true));
  EXPECT_EQ(S_OK, fake->FirePropertyChanged(-525));
  EXPECT_EQ(S_FALSE, fake->FirePropertyRequestEdit(-525));
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  VARIANT result;
  VariantInit(&result);
  EXPECT_EQ(S_OK, fake->InvokeSinkRaw(4713, none, &result));

  struct TExpected {
    DISPID Id;
    std::vector<std::wstring> Args;
  } expected[] = {
      {-609, {L"I4:3"}},
      {1958, {L"I4:55"}},
      {150, {L"BSTR:now", L"BSTR:quit"}},
      {197, {L"BSTR:<invoke name=\"f\"/>"}},
      {4711, {L"R8:3.500000", L"BSTR:two", L"I4:1"}},
      {4712, {L"I4:-1", std::wstring(L"BSTR:a\0b", 8), L"I4:7"}},
      {4713, {}},
  };
  ASSERT_EQ(std::size(expected), sink.Calls.size());
  for (size_t i = 0; i < sink.Calls.size(); ++i) {
    EXPECT_EQ(expected[i].Id, sink.Calls[i].Id);
    EXPECT_EQ(expected[i].Args, sink.Calls[i].Args) << "dispid " << expected[i].Id;
    EXPECT_EQ(DISPATCH_METHOD, sink.Calls[i].Flags);
    EXPECT_EQ(expected[i].Id == 4713, sink.Calls[i].HadResult) << "only the raw call passes a result";
  }
  EXPECT_EQ((std::vector<std::wstring>{L"OnChanged(-525)", L"OnRequestEdit(-525)"}), sink.Notifications);
  EXPECT_TRUE(CallsAre(fake->Log(), {L"sink:IDispatch::Invoke(-609)", L"sink:IDispatch::Invoke(1958)",
                                     L"sink:IDispatch::Invoke(150)", L"sink:IDispatch::Invoke(197)",
                                     L"sink:IDispatch::Invoke(4711)", L"sink:IDispatch::Invoke(4712)",
                                     L"sink:IPropertyNotifySink::OnChanged(-525)",
                                     L"sink:IPropertyNotifySink::OnRequestEdit(-525)",
                                     L"sink:IDispatch::Invoke(4713)"}));

  // Cookies belong to their point: the other point's cookie is no connection.
  EXPECT_EQ(CONNECT_E_NOCONNECTION, events->Unadvise(notifyCookie));
  EXPECT_EQ(S_OK, events->Unadvise(eventCookie));
  EXPECT_EQ(S_OK, notify->Unadvise(notifyCookie));
  EXPECT_EQ(CONNECT_E_NOCONNECTION, events->Unadvise(eventCookie));
  EXPECT_EQ(S_FALSE, fake->FireProgress(60)) << "no sink left";
  EXPECT_EQ(7u, sink.Calls.size());
  EXPECT_EQ(0, sink.Refs);
}

// --- reference counting -----------------------------------------------------------------------

TEST(FakeFlashCounts, ReleasesItselfOnItsLastReference) {
  LONG before = FakeFlashLiveCount();
  {
    auto fake = TFakeFlashComponent::Create();
    EXPECT_EQ(before + 1, FakeFlashLiveCount());
  }
  EXPECT_EQ(before, FakeFlashLiveCount());
  EXPECT_EQ(0, FakeFlashReferenceCount());
}

TEST_F(FakeFlash, AFullLifecycleLeavesNoReferenceBehind) {
  TParentWindow parent;
  HWND window = nullptr;
  LONG siteRefs = 0;
  {
    auto fake = TFakeFlashComponent::Create();
    TRecordingSite site(fake->SharedLog(), parent.Handle());
    site.Object = fake.Get();
    TRecordingSink sink;
    EXPECT_EQ(1, TFakeFlashComponent::LiveCount());
    ComPtr<IOleObject> object;
    ASSERT_EQ(S_OK, fake.As(&object));
    object->SetClientSite(&site);
    ComPtr<IConnectionPointContainer> container;
    ComPtr<IConnectionPoint> events;
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, object.As(&container));
    ASSERT_EQ(S_OK, container->FindConnectionPoint(DIID_ShockwaveFlashEvents, &events));
    ASSERT_EQ(S_OK, events->Advise(static_cast<IDispatch*>(&sink), &cookie));
    RECT rect = {0, 0, 100, 100};
    ASSERT_EQ(S_OK, object->DoVerb(OLEIVERB_UIACTIVATE, nullptr, &site, 0, parent.Handle(), &rect));
    window = fake->Window();
    EXPECT_EQ(1, FakeFlashLiveWindowCount());
    EXPECT_GT(TFakeFlashComponent::OutstandingRefs(), 4);
    EXPECT_EQ(S_OK, events->Unadvise(cookie));
    object->Close(OLECLOSE_NOSAVE);
    object->SetClientSite(nullptr);
    siteRefs = site.Refs;
    EXPECT_EQ(0, sink.Refs);
  }
  EXPECT_EQ(0, siteRefs) << "the fake released every site reference it took";
  EXPECT_FALSE(IsWindow(window));
  // TearDown checks the live and reference counts.
}

TEST_F(FakeFlash, TheLastReleaseDestroysAWindowThatWasNeverClosed) {
  TParentWindow parent;
  auto fake = TFakeFlashComponent::Create();
  TRecordingSite site(fake->SharedLog(), parent.Handle());
  fake->SetClientSite(&site);
  RECT rect = {0, 0, 50, 50};
  ASSERT_EQ(S_OK, fake->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, nullptr, &rect))
      << "without a parent given, the site's window is the parent";
  HWND window = fake->Window();
  EXPECT_EQ(parent.Handle(), GetParent(window));
  fake.Reset();
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(0, site.Refs);
}

TEST_F(FakeFlash, AWindowDestroyedFromOutsideIsForgotten) {
  auto parent = std::make_unique<TParentWindow>();
  auto fake = TFakeFlashComponent::Create();
  TRecordingSite site(fake->SharedLog(), parent->Handle());
  fake->SetClientSite(&site);
  RECT rect = {0, 0, 50, 50};
  ASSERT_EQ(S_OK, fake->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, parent->Handle(), &rect));
  HWND window = fake->Window();
  // The host may keep its own data on the window it adopts.
  SetWindowLongPtrW(window, GWLP_USERDATA, 0x1234);
  fake->Log().Clear();
  SendMessageW(window, WM_KEYDOWN, 'A', 0);
  parent.reset();
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(nullptr, fake->Window());
  EXPECT_TRUE(CallsAre(fake->Log(), {L"window:WM_KEYDOWN(65)", L"window:WM_DESTROY()"}));
  EXPECT_EQ(S_OK, fake->Close(OLECLOSE_NOSAVE));
  fake->SetClientSite(nullptr);
  fake.Reset();
  EXPECT_EQ(0, site.Refs);
}

// --- the code provider ------------------------------------------------------------------------

TEST_F(FakeFlash, ProviderMakesFakesAndTheInstallerRestoresThePrevious) {
  TFlashOCXCodeProvider* before = FlashOCXCodeProvider;
  {
    TFakeFlashConfig config;
    config.MajorVersion = 8;
    config.MinorVersion = 1;
    TScopedFakeFlashProvider installed(config);
    ASSERT_EQ(&installed.Provider(), FlashOCXCodeProvider);
    EXPECT_EQ(0x08010000u, FlashOCXCodeProvider->GetVersion());

    struct TCase {
      TFakeFlashCodeProvider::TMode Mode;
      HRESULT Result;
      bool Instance;
    } cases[] = {{TFakeFlashCodeProvider::TMode::Create, S_OK, true},
                 {TFakeFlashCodeProvider::TMode::Fail, E_FAIL, false},
                 {TFakeFlashCodeProvider::TMode::NoInstance, S_OK, false}};
    for (const TCase& c : cases) {
      installed->Mode = c.Mode;
      void* object = reinterpret_cast<void*>(0xdeadbeef);
      EXPECT_EQ(c.Result, FlashOCXCodeProvider->CreateInstance(IID_IOleObject, &object));
      EXPECT_EQ(c.Instance, object != nullptr);
      if (object) static_cast<IOleObject*>(object)->Release();
    }
    EXPECT_EQ(1, installed->CreatedCount());
    ASSERT_NE(nullptr, installed->LastFake());
    EXPECT_EQ(1, installed->LastFake()->RefCount()) << "only the provider's reference is left";
    EXPECT_EQ(installed->SharedLog(), installed->LastFake()->SharedLog());
    EXPECT_TRUE(CallsAre(installed->Log(), {L"provider:CreateInstance(IOleObject)",
                                            L"provider:CreateInstance(IOleObject)",
                                            L"provider:CreateInstance(IOleObject)"}));
  }
  EXPECT_EQ(before, FlashOCXCodeProvider);
}

// Two fakes of one provider write to one log; their prefixes tell them apart.
TEST_F(FakeFlash, FakesOfOneProviderShareTheLogWithTheirPrefixes) {
  TFakeFlashCodeProvider provider;
  ComPtr<IOleObject> first, second;
  provider.Config().LogPrefix = L"A:";
  ASSERT_EQ(S_OK, provider.CreateInstance(IID_IOleObject, &first));
  provider.Config().LogPrefix = L"B:";
  ASSERT_EQ(S_OK, provider.CreateInstance(IID_IOleObject, &second));
  first->Close(OLECLOSE_NOSAVE);
  second->Close(OLECLOSE_NOSAVE);
  EXPECT_TRUE(CallsAre(provider.Log(), {L"provider:CreateInstance(IOleObject)", L"provider:CreateInstance(IOleObject)",
                                        L"A:IOleObject::Close(1)", L"B:IOleObject::Close(1)"}));
}

// --- the call log -----------------------------------------------------------------------------

TEST(CallLog, SequencesWithOptionalAndPrefixEntries) {
  const std::vector<std::wstring> actual = {L"a(1)", L"b()", L"c(x)"};
  struct TCase {
    std::vector<std::wstring> Expected;
    bool Matches;
  } cases[] = {
      {{L"a(1)", L"b()", L"c(x)"}, true},
      {{L"a(1)", L"?z()", L"b()", L"c(x)"}, true},   // optional, absent
      {{L"a(1)", L"?b()", L"c(x)"}, true},           // optional, present
      {{L"a(*", L"b()", L"c*"}, true},               // prefixes
      {{L"a(1)", L"c(x)"}, false},                   // one missing
      {{L"a(1)", L"b()"}, false},                    // one more than expected
      {{L"a(1)", L"b()", L"c(x)", L"d()"}, false},   // one fewer
      {{L"b()", L"a(1)", L"c(x)"}, false},           // order
  };
  for (const TCase& c : cases) EXPECT_EQ(c.Matches, bool(CallSequenceIs(actual, c.Expected)));

  TCallLog log;
  std::vector<size_t> seenAt;
  log.SetOnAdd([&](const std::wstring&) { seenAt.push_back(log.AllEntries().size()); });
  for (const auto& e : actual) log.Add(e);
  log.Add(L"noise:1");
  log.Ignore(L"noise:");
  EXPECT_TRUE(CallsAre(log, actual));
  EXPECT_EQ(4u, log.AllEntries().size());
  EXPECT_EQ((std::vector<size_t>{1, 2, 3, 4}), seenAt) << "the hook runs after the entry is in";
  EXPECT_TRUE(CallsInclude(log, {L"a(1)", L"c(x)"}));
  EXPECT_FALSE(CallsInclude(log, {L"c(x)", L"a(1)"}));
  testing::AssertionResult mismatch = CallsAre(log, {L"a(1)", L"x()"});
  EXPECT_NE(std::string::npos, std::string(mismatch.message()).find(">> 1: x()"));
  EXPECT_NE(std::string::npos, std::string(mismatch.message()).find(">> 1: b()"));
}
