// Reference counting, window lifetime and the code provider.
#include "tests/fakes/FakeFlashTestSupport.h"

using namespace fake_flash_test;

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
