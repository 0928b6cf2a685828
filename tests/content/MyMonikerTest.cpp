#include "content/ContentManager.h"
#include "content/MyMoniker.h"

#include "ContentFakes.h"

#include <gtest/gtest.h>

using Microsoft::WRL::ComPtr;

namespace {

IMoniker* const kSentinel = reinterpret_cast<IMoniker*>(0xdeadbeef);

TEST(MyMoniker, OneIdentityForThreeFaces) {
  ComPtr<IMoniker> moniker;
  ASSERT_EQ(ContentManager->CreateMoniker(nullptr, L"http://example.invalid/a.swf", &moniker), S_OK);
  ComPtr<IUnknown> unknown;
  ComPtr<IBindStatusCallback> callback;
  ComPtr<IBinding> binding;
  ASSERT_EQ(moniker.As(&unknown), S_OK);
  ASSERT_EQ(moniker.As(&callback), S_OK);
  ASSERT_EQ(moniker.As(&binding), S_OK);
  ComPtr<IUnknown> fromCallback, fromBinding;
  callback.As(&fromCallback);
  binding.As(&fromBinding);
  EXPECT_EQ(fromCallback.Get(), unknown.Get());
  EXPECT_EQ(fromBinding.Get(), unknown.Get());

  for (REFIID iid : {IID_IPersist, IID_IPersistStream, IID_IStream, IID_IRunnableObject}) {
    void* out = kSentinel;
    EXPECT_EQ(moniker->QueryInterface(iid, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
  }
}

TEST(MyMoniker, CountStartsWithTheCallersReference) {
  ComPtr<IMoniker> moniker = TMyMoniker::Create(nullptr, L"http://example.invalid/a.swf");
  EXPECT_EQ(moniker->AddRef(), 2u);
  EXPECT_EQ(moniker->Release(), 1u);
}

TEST(MyMoniker, CallbackAndBindingFacesDoNothing) {
  ComPtr<IMoniker> moniker = TMyMoniker::Create(nullptr, L"http://example.invalid/a.swf");
  ComPtr<IBindStatusCallback> callback;
  ComPtr<IBinding> binding;
  moniker.As(&callback);
  moniker.As(&binding);
  LONG priority = 0x55;
  DWORD flags = 0;
  BINDINFO info = {};
  info.cbSize = sizeof info;
  FORMATETC format = {};
  STGMEDIUM medium = {};
  EXPECT_EQ(callback->OnStartBinding(0, nullptr), E_FAIL);
  EXPECT_EQ(callback->GetPriority(&priority), E_FAIL);
  EXPECT_EQ(callback->OnLowResource(0), E_FAIL);
  EXPECT_EQ(callback->OnProgress(0, 0, 0, nullptr), E_FAIL);
  EXPECT_EQ(callback->OnStopBinding(S_OK, nullptr), E_FAIL);
  EXPECT_EQ(callback->GetBindInfo(&flags, &info), E_FAIL);
  EXPECT_EQ(callback->OnDataAvailable(0, 0, &format, &medium), E_FAIL);
  EXPECT_EQ(callback->OnObjectAvailable(IID_IUnknown, nullptr), E_FAIL);
  EXPECT_EQ(binding->Abort(), E_FAIL);
  EXPECT_EQ(binding->Suspend(), E_FAIL);
  EXPECT_EQ(binding->Resume(), E_FAIL);
  EXPECT_EQ(binding->SetPriority(1), E_FAIL);
  EXPECT_EQ(binding->GetPriority(&priority), E_FAIL);
  EXPECT_EQ(binding->GetBindResult(nullptr, nullptr, nullptr, nullptr), E_FAIL);
  EXPECT_EQ(priority, 0x55);
}

TEST(MyMoniker, ForwardsToTheStandardURLMoniker) {
  const wchar_t* url = L"http://example.invalid/dir/a.swf";
  ComPtr<IMoniker> standard;
  ASSERT_EQ(CreateURLMoniker(nullptr, url, &standard), S_OK);
  ComPtr<IMoniker> moniker = TMyMoniker::Create(nullptr, url);
  ASSERT_NE(static_cast<TMyMoniker*>(moniker.Get())->StandardURLMoniker(), nullptr);

  LPOLESTR mine = nullptr, theirs = nullptr;
  ASSERT_EQ(moniker->GetDisplayName(nullptr, nullptr, &mine), S_OK);
  ASSERT_EQ(standard->GetDisplayName(nullptr, nullptr, &theirs), S_OK);
  EXPECT_STREQ(mine, theirs);
  CoTaskMemFree(mine);
  CoTaskMemFree(theirs);

  DWORD mksys = 0;
  EXPECT_EQ(moniker->IsSystemMoniker(&mksys), S_OK);
  EXPECT_EQ(mksys, DWORD(MKSYS_URLMONIKER));
  CLSID clsid = {}, standardClsid = {};
  EXPECT_EQ(moniker->GetClassID(&clsid), standard->GetClassID(&standardClsid));
  EXPECT_TRUE(IsEqualCLSID(clsid, standardClsid));
  DWORD hash = 0, standardHash = 0;
  EXPECT_EQ(moniker->Hash(&hash), standard->Hash(&standardHash));
  EXPECT_EQ(hash, standardHash);
  EXPECT_EQ(moniker->IsEqual(standard.Get()), standard->IsEqual(standard.Get()));
}

TEST(MyMoniker, WithoutAStandardMonikerEverythingForwardedFails) {
  // Made while the platform entry is unknown, as if the standard moniker had failed.
  const TCreateURLMonikerProc saved = PlatformCreateURLMoniker;
  PlatformCreateURLMoniker = nullptr;
  ComPtr<IMoniker> moniker = TMyMoniker::Create(nullptr, L"http://example.invalid/a.swf");
  PlatformCreateURLMoniker = saved;
  ASSERT_EQ(static_cast<TMyMoniker*>(moniker.Get())->StandardURLMoniker(), nullptr);

  CLSID clsid;
  ULARGE_INTEGER size;
  DWORD dw;
  FILETIME ft;
  LPOLESTR name = nullptr;
  void* object = nullptr;
  EXPECT_EQ(moniker->GetClassID(&clsid), E_FAIL);
  EXPECT_EQ(moniker->IsDirty(), E_FAIL);
  EXPECT_EQ(moniker->Load(nullptr), E_FAIL);
  EXPECT_EQ(moniker->Save(nullptr, FALSE), E_FAIL);
  EXPECT_EQ(moniker->GetSizeMax(&size), E_FAIL);
  EXPECT_EQ(moniker->BindToObject(nullptr, nullptr, IID_IUnknown, &object), E_FAIL);
  EXPECT_EQ(moniker->IsEqual(nullptr), E_FAIL);
  EXPECT_EQ(moniker->Hash(&dw), E_FAIL);
  EXPECT_EQ(moniker->IsRunning(nullptr, nullptr, nullptr), E_FAIL);
  EXPECT_EQ(moniker->GetTimeOfLastChange(nullptr, nullptr, &ft), E_FAIL);
  EXPECT_EQ(moniker->GetDisplayName(nullptr, nullptr, &name), E_FAIL);
  EXPECT_EQ(moniker->IsSystemMoniker(&dw), E_FAIL);

  // The out moniker is cleared before the call goes anywhere.
  IMoniker* out = kSentinel;
  IMoniker* toLeft = nullptr;
  EXPECT_EQ(moniker->Reduce(nullptr, 0, &toLeft, &out), E_FAIL);
  EXPECT_EQ(out, nullptr);
  out = kSentinel;
  EXPECT_EQ(moniker->ComposeWith(nullptr, FALSE, &out), E_FAIL);
  EXPECT_EQ(out, nullptr);
  IEnumMoniker* enumerator = reinterpret_cast<IEnumMoniker*>(kSentinel);
  EXPECT_EQ(moniker->Enum(TRUE, &enumerator), E_FAIL);
  EXPECT_EQ(enumerator, nullptr);
  out = kSentinel;
  EXPECT_EQ(moniker->Inverse(&out), E_FAIL);
  EXPECT_EQ(out, nullptr);
  out = kSentinel;
  EXPECT_EQ(moniker->CommonPrefixWith(nullptr, &out), E_FAIL);
  EXPECT_EQ(out, nullptr);
  out = kSentinel;
  EXPECT_EQ(moniker->RelativePathTo(nullptr, &out), E_FAIL);
  EXPECT_EQ(out, nullptr);
  out = kSentinel;
  ULONG eaten = 0;
  wchar_t text[] = L"x";
  EXPECT_EQ(moniker->ParseDisplayName(nullptr, nullptr, text, &eaten, &out), E_FAIL);
  EXPECT_EQ(out, nullptr);
}

TEST(MyMoniker, CreateMonikerClearsAndAlwaysSucceeds) {
  IMoniker* out = kSentinel;
  EXPECT_EQ(ContentManager->CreateMoniker(nullptr, L"not a url at all", &out), S_OK);
  ASSERT_NE(out, nullptr);
  ASSERT_NE(out, kSentinel);
  EXPECT_EQ(static_cast<TMyMoniker*>(out)->GetURL(), L"not a url at all");
  out->Release();
}

}  // namespace

namespace {

TEST(ContentManagerUnit, RestartGivesAFreshManager) {
  ContentManagerUnitFinal();
  EXPECT_EQ(ContentManager, nullptr);
  EXPECT_EQ(PlatformCreateURLMoniker, nullptr);
  ContentManagerUnitFinal();  // a second end does nothing
  ContentManagerUnitInit();
  ASSERT_NE(ContentManager, nullptr);
  EXPECT_NE(PlatformCreateURLMoniker, nullptr);
  EXPECT_NE(PlatformRegisterBindStatusCallback, nullptr);
  EXPECT_EQ(ContentManager->MakeContentURL(), FormatContentURL(1)) << "the first URL of a manager has id 1";
}

}  // namespace
