// The automation interface as the host's compiled calls reach it, the identity of the
// faces, configured refusals and failures, and the extent answers.
#include "tests/fakes/FakeFlashTestSupport.h"

using namespace fake_flash_test;

// --- the automation interface ---------------------------------------------------------------

// A put through a slot and a get through its partner slot, both as raw v-table calls:
// this is what the host's compiled calls do, so a slot off by one shows here.
TEST_F(FakeFlash, StringPropertySlotsReachTheirMethods) {
  // The getter comes first in each pair, so a property's put slot is one above its get slot. The
  // same property can move with the version: SWRemote is 74/75 for major 11 and 6, but 73/74 for 5
  // and 4.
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
    // Names the failing row, since all the cases share the assertions below.
    SCOPED_TRACE(testing::Message() << "major " << c.Major << " slot " << c.PutSlot);
    TFakeFlashConfig config;
    config.MajorVersion = c.Major;
    auto fake = TFakeFlashComponent::Create(config);
    ComPtr<IUnknown> flash;
    // The unlogged query keeps the log empty, so the comparison below sees only the put and the
    // get.
    ASSERT_EQ(S_OK, fake->QueryInterfaceUnlogged(IID_IShockwaveFlash, &flash));
    TBstr value(L"Z:\\a.swf");
    // The interface pointer is passed twice: once to find the v-table and once as the explicit
    // this argument of the raw call.
    EXPECT_EQ(S_OK, Slot<TPutString>(flash.Get(), c.PutSlot)(flash.Get(), value.b));
    TBstr read;
    EXPECT_EQ(S_OK, Slot<TGetString>(flash.Get(), c.GetSlot)(flash.Get(), &read.b));
    EXPECT_EQ(L"Z:\\a.swf", read.Text());
    // The expected getter entry is built from the property name, so Movie gives
    // IShockwaveFlash::get_Movie().
    std::wstring getter = std::wstring(L"IShockwaveFlash::get_") + c.Property + L"()";
    EXPECT_TRUE(CallsAre(fake->Log(), {c.Entry, getter}));
    // Reads the store directly. A put and a get that both reached the wrong property would still
    // agree with each other, but not with this.
    EXPECT_EQ(L"Z:\\a.swf", fake->StringProperty(c.Property));
  }
}

// Numbers, methods with several arguments, and the last slots.
TEST_F(FakeFlash, NumberAndMethodSlotsReachTheirMethods) {
  auto fake = TFakeFlashComponent::Create();
  ComPtr<IShockwaveFlash> flash;
  ASSERT_EQ(S_OK, fake->QueryInterfaceUnlogged(IID_IShockwaveFlash, &flash));
  // As a void pointer the interface offers no typed methods, so each call below names its slot and
  // signature explicitly.
  void* p = flash.Get();

  EXPECT_EQ(S_OK, (Slot<HRESULT(STDMETHODCALLTYPE*)(void*, INT)>(p, 12)(p, 2)));
  // Starts at a value the put did not use, so a getter that writes nothing would be noticed.
  INT quality = -1;
  EXPECT_EQ(S_OK, (Slot<HRESULT(STDMETHODCALLTYPE*)(void*, INT*)>(p, 11)(p, &quality)));
  EXPECT_EQ(2, quality);

  TBstr target(L"/"), name(L"v"), value(L"1");
  // Slot 65 stores the value under var:v, and slot 66 reads the same key back.
  EXPECT_EQ(S_OK, (Slot<HRESULT(STDMETHODCALLTYPE*)(void*, BSTR, BSTR)>(p, 65)(p, name.b, value.b)));
  TBstr var;
  EXPECT_EQ(S_OK, (Slot<HRESULT(STDMETHODCALLTYPE*)(void*, BSTR, BSTR*)>(p, 66)(p, name.b, &var.b)));
  EXPECT_EQ(L"1", var.Text());

  // Written through slot 71 and read through slot 73, two methods on either side of the point
  // where the layouts part. They meet in the same key, prop:/:2.
  EXPECT_EQ(S_OK, (Slot<HRESULT(STDMETHODCALLTYPE*)(void*, BSTR, INT, double)>(p, 71)(p, target.b, 2, 1.5)));
  double number = 0;
  EXPECT_EQ(S_OK, (Slot<HRESULT(STDMETHODCALLTYPE*)(void*, BSTR, INT, double*)>(p, 73)(p, target.b, 2, &number)));
  EXPECT_EQ(1.5, number);

  TBstr request(L"<invoke/>"), response;
  EXPECT_EQ(S_OK, (Slot<HRESULT(STDMETHODCALLTYPE*)(void*, BSTR, BSTR*)>(p, 93)(p, request.b, &response.b)));
  // This is the answer of the default configuration; the request does not influence it.
  EXPECT_EQ(L"<string>ok</string>", response.Text());
  TBstr returned(L"<number>4</number>");
  // Slot 94 is the last one, so reaching it also shows that the unused slots before it are all in
  // place.
  EXPECT_EQ(S_OK, (Slot<HRESULT(STDMETHODCALLTYPE*)(void*, BSTR)>(p, 94)(p, returned.b)));
  EXPECT_EQ(L"<number>4</number>", fake->StringProperty(L"ReturnValue"));

  LONG version = 0;
  EXPECT_EQ(S_OK, (Slot<HRESULT(STDMETHODCALLTYPE*)(void*, LONG*)>(p, 39)(p, &version)));
  // The default minor version is 0, so only the upper half is set: 11 << 16 is 0xB0000.
  EXPECT_EQ(11 << 16, version);

  // The return values alone could not tell neighbouring slots with the same signature apart; the
  // logged names can. The comparison is exact, so an extra call would fail it too.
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

// Only majors 4 and 5 get the older layout; major 3 gets the newer one, although it is the lower
// number. The expected versions are packed, so 5 and 2 give 0x50002, and 11 and 5 give 0xB0005.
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
    // A typed call works for both layouts here because FlashVersion, slot 39, lies in the shared
    // part. From slot 73 on this pointer type no longer fits the older face, so the check below
    // uses raw calls.
    EXPECT_EQ(S_OK, flash->FlashVersion(&version));
    EXPECT_EQ(c.Version, version);
    ComPtr<IDispatch> dispatch;
    ASSERT_EQ(S_OK, fake->QueryInterface(IID_IDispatch, &dispatch));
    // Compared as void pointers to test for the same address, not merely the same object.
    EXPECT_EQ(static_cast<void*>(flash.Get()), static_cast<void*>(dispatch.Get()))
        << "IDispatch is the automation face";
    // Slot 73 tells the two layouts apart.
    fake->Log().Clear();
    // The signature has to fit the method that is really in the slot. With stdcall on x86 the
    // callee removes the arguments, so a wrong count would corrupt the stack.
    if (c.Face5) {
      TBstr ignored;
      Slot<TGetString>(flash.Get(), 73)(flash.Get(), &ignored.b);
    } else {
      // The null target is logged as empty text, hence the bare comma in TGetPropertyAsNumber(,0).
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
  // COM identifies an object by its IUnknown pointer: a query for IID_IUnknown has to give the
  // same address from every face, though the faces' own addresses may differ.
  for (const IID* iid : faces) {
    const std::wstring name = FakeFlashInterfaceName(*iid);
    SCOPED_TRACE(testing::Message() << name);
    ComPtr<IUnknown> face, back;
    ASSERT_EQ(S_OK, fake->QueryInterface(*iid, &face));
    ASSERT_EQ(S_OK, face->QueryInterface(IID_IUnknown, &back));
    EXPECT_EQ(identity.Get(), back.Get());
  }
  // A value that is not null, so the check can tell a cleared out pointer from one that was never
  // written.
  void* sentinel = reinterpret_cast<void*>(0xdeadbeef);
  void* out = sentinel;
  EXPECT_EQ(E_NOINTERFACE, fake->QueryInterface(IID_IPersistStreamInit, &out));
  EXPECT_EQ(nullptr, out);
  // A refused query is logged like a successful one, with the name of the interface asked for.
  EXPECT_EQ(L"IUnknown::QueryInterface(IPersistStreamInit)", fake->Log().Entries().back());

  const IID* refusable[] = {&IID_IOleControl, &IID_IDispatch, &IID_IConnectionPointContainer,
                            &IID_IPerPropertyBrowsing, &IID_IOleInPlaceActiveObject};
  for (const IID* iid : refusable) {
    TFakeFlashConfig config;
    // The refusal belongs to one component's configuration, so each interface is tried on a fresh
    // component with nothing else refused.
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
  // The stored values are typed: LONG for numbers and std::wstring for text. The Quality of 1 is
  // what must survive the refused put of 2.
  config.Properties[L"Quality"] = LONG(1);
  config.Properties[L"Movie"] = std::wstring(L"old.swf");
  auto fake = TFakeFlashComponent::Create(config);
  ComPtr<IShockwaveFlash> flash;
  ASSERT_EQ(S_OK, fake->QueryInterface(IID_IShockwaveFlash, &flash));

  // Set after the component was created and still effective, because failures are looked up when
  // the call is made.
  fake->Config().Failures[L"put_Quality"] = E_ACCESSDENIED;
  EXPECT_EQ(E_ACCESSDENIED, flash->put_Quality(2));
  INT quality = 0;
  EXPECT_EQ(S_OK, flash->get_Quality(&quality));
  EXPECT_EQ(1, quality) << "a refused put stores nothing";

  fake->Config().Failures[L"get_Movie"] = E_FAIL;
  // A garbage pointer, so the test sees whether the failed getter cleared it. A caller that frees
  // the string after a failure would otherwise free this address.
  BSTR movie = reinterpret_cast<BSTR>(0xdeadbeef);
  EXPECT_EQ(E_FAIL, flash->get_Movie(&movie));
  EXPECT_EQ(nullptr, movie) << "a failed read clears its out pointer";

  fake->Config().Failures[L"Play"] = E_UNEXPECTED;
  EXPECT_EQ(E_UNEXPECTED, flash->Play());
  // Playing was not configured, so a Play() that failed only after storing would leave it behind
  // here.
  EXPECT_FALSE(fake->HasStored(L"Playing"));

  // The qualified key picks one connection point; the other still connects.
  fake->Config().Failures[L"IConnectionPoint(events)::Advise"] = CONNECT_E_ADVISELIMIT;
  TRecordingSink sink;
  ComPtr<IConnectionPointContainer> container;
  ASSERT_EQ(S_OK, fake->QueryInterface(IID_IConnectionPointContainer, &container));
  ComPtr<IConnectionPoint> events, notify;
  ASSERT_EQ(S_OK, container->FindConnectionPoint(DIID_ShockwaveFlashEvents, &events));
  ASSERT_EQ(S_OK, container->FindConnectionPoint(IID_IPropertyNotifySink, &notify));
  // Starts as a nonzero number so that the failed Advise has to clear it.
  DWORD cookie = 77;
  EXPECT_EQ(CONNECT_E_ADVISELIMIT, events->Advise(static_cast<IDispatch*>(&sink), &cookie));
  EXPECT_EQ(0u, cookie);
  EXPECT_EQ(S_OK, notify->Advise(static_cast<IDispatch*>(&sink), &cookie));
  // The cookie from the successful Advise is the 101 logged for Unadvise below. The refused Advise
  // before it handed none out.
  EXPECT_EQ(S_OK, notify->Unadvise(cookie));

  // Refused calls are in the list as well: a configured failure changes the result of a call, not
  // whether it is recorded. The two Advise entries differ only in the connection point named in
  // brackets.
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
  // These pointers can each keep the component alive, so all of them go before the sink is
  // checked. The sink is a local object, and a reference still held on it would outlast the test
  // function.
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
  // OLE extents are in HIMETRIC units of 0.01 mm, so the default size of 25400 by 12700 is 254 by
  // 127 mm, or 10 by 5 inches.
  EXPECT_EQ(25400, size.cx);
  EXPECT_EQ(12700, size.cy);

  SIZEL wanted = {5292, 2646};
  EXPECT_EQ(S_OK, fake->SetExtent(DVASPECT_CONTENT, &wanted));
  // Changed between two calls on the same component, so the first size is accepted and the second
  // refused.
  fake->Config().SetExtentResult = E_FAIL;
  SIZEL refused = {100, 100};
  EXPECT_EQ(E_FAIL, fake->SetExtent(DVASPECT_CONTENT, &refused));
  // Has to return the last accepted size, 5292 by 2646, and not the refused 100 by 100.
  EXPECT_EQ(S_OK, fake->GetExtent(DVASPECT_CONTENT, &size));
  EXPECT_EQ(5292, size.cx) << "the refused size is not kept";
  EXPECT_EQ(2646, size.cy);

  fake->Config().Failures[L"GetExtent"] = E_UNEXPECTED;
  // DVASPECT_ICON has the value 4, which the log spells out as aspect 4; the content aspect is
  // logged without an argument.
  EXPECT_EQ(E_UNEXPECTED, fake->GetExtent(DVASPECT_ICON, &size));
  // size still held 5292 from the call before, so a zero shows that the failing call cleared its
  // output.
  EXPECT_EQ(0, size.cx);
  EXPECT_TRUE(CallsAre(fake->Log(), {L"IOleObject::GetExtent()", L"IOleObject::SetExtent(5292,2646)",
                                     L"IOleObject::SetExtent(100,100)", L"IOleObject::GetExtent()",
                                     L"IOleObject::GetExtent(aspect 4)"}));
}
