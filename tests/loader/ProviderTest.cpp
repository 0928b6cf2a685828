// Code providers, versions and the registered module, over the private classes root
// the test environment installs.
#include "loader/FlashOCXCodeProvider.h"
#include "loader/FlashOCXLoader.h"

#include "LoaderTestSupport.h"

#include <gtest/gtest.h>

#include <wrl/client.h>

#include <filesystem>

using Microsoft::WRL::ComPtr;

// Root key under which the helpers below write and delete the registration. It is shared by the
// whole test program, so whatever one test leaves here is visible to the next.
extern HKEY PrivateClassesRoot;

namespace {

// Writes the path as the key's default value. Calling it again opens the existing key and
// overwrites the path, which is how one test moves from module to module. A failed ASSERT leaves
// just this helper, not the calling test.
void RegisterFlashModule(const std::wstring& path) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(PrivateClassesRoot, FlashOCXRegistryKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  // The registry counts bytes, not characters, and the size includes the terminating zero.
  RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                 static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

// Removes the whole CLSID branch. The result is ignored, so calling it with nothing registered
// does no harm.
void UnregisterFlashModule() { RegDeleteTreeW(PrivateClassesRoot, L"CLSID"); }

// A copy of the version fixture whose full path has exactly `length` characters.
std::wstring CopyWithPathLength(size_t length) {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  std::wstring dir = std::wstring(temp) + L"kavrin-loader";
  CreateDirectoryW(dir.c_str(), nullptr);
  std::wstring path = dir + L"\\";
  // The 4 is for ".dll". If the directory with its backslash takes 40 characters, a length of 129
  // needs 85 fill characters. The length must be at least the prefix plus 4, or the unsigned
  // subtraction wraps.
  const size_t fill = length - path.size() - 4;
  path += std::wstring(fill, L'v') + L".dll";
  // FALSE lets the copy overwrite a file left by an earlier run.
  CopyFileW(LoaderFixturePath("loader_fixture_version").wstring().c_str(), path.c_str(), FALSE);
  return path;
}

// Cleans up in TearDown, which also runs when an ASSERT ends the test early, so no registration
// leaks into the next test.
class Provider : public ::testing::Test {
protected:
  void TearDown() override { UnregisterFlashModule(); }
};

}  // namespace

// Needs a machine where this class is not registered under HKEY_LOCAL_MACHINE; otherwise the open
// succeeds and the test fails for a reason unrelated to the private root.
TEST_F(Provider, TheClassesRootIsPrivateToTheTests) {
  RegisterFlashModule(L"C:\\nowhere.dll");
  HKEY real = nullptr;
  EXPECT_NE(RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                          L"Software\\Classes\\CLSID\\{D27CDB6E-AE6D-11cf-96B8-444553540000}\\InprocServer32", 0,
                          KEY_QUERY_VALUE, &real),
            ERROR_SUCCESS);
}

// Runs through four states in a row, each registration replacing the last. Nothing registered, a
// module without version information and a missing file give the same 0, so a caller cannot tell
// them apart by the version.
TEST_F(Provider, InstalledVersionOfTheRegisteredModule) {
  EXPECT_EQ(GetInstalledFlashOCXVersion(), 0u) << "nothing registered";
  RegisterFlashModule(LoaderFixturePath("loader_fixture_version").wstring());
  EXPECT_EQ(GetInstalledFlashOCXVersion(), 0x0A015503u);
  RegisterFlashModule(LoaderFixturePath("loader_fixture_noversion").wstring());
  EXPECT_EQ(GetInstalledFlashOCXVersion(), 0u) << "no version information";
  RegisterFlashModule(L"C:\\no\\such\\module.dll");
  EXPECT_EQ(GetInstalledFlashOCXVersion(), 0u);
}

// Pins the limit from both sides: 129 characters plus the terminating zero make 130 and are
// accepted, one character more is treated like no registration.
TEST_F(Provider, ARegisteredPathOf130CharactersDoesNotFit) {
  const std::wstring fits = CopyWithPathLength(129), tooLong = CopyWithPathLength(130);
  ASSERT_EQ(fits.size(), 129u);
  // Shows that the long-named copy was made, so the 0 expected later comes from the path's length
  // and not from a missing file.
  ASSERT_TRUE(std::filesystem::exists(tooLong));
  RegisterFlashModule(fits);
  EXPECT_EQ(GetInstalledFlashOCXVersion(), 0x0A015503u);
  {
    // The inner block destroys this provider before the registration changes and before its file
    // is deleted.
    TFlashOCXCodeProviderBasedOnSystemInstalledOCX provider;
    EXPECT_EQ(provider.GetVersion(), 0x0A015503u);
  }
  RegisterFlashModule(tooLong);
  EXPECT_EQ(GetInstalledFlashOCXVersion(), 0u);
  TFlashOCXCodeProviderBasedOnSystemInstalledOCX provider;
  EXPECT_EQ(provider.ModuleBase(), 0u);
  DeleteFileW(fits.c_str());
  DeleteFileW(tooLong.c_str());
}

TEST_F(Provider, SystemInstalledProviderMapsTheRegisteredModule) {
  {
    TFlashOCXCodeProviderBasedOnSystemInstalledOCX none;
    // A non-null start value, so that finding null afterwards proves the failing call cleared the
    // pointer.
    void* pv = reinterpret_cast<void*>(0xdeadbeef);
    EXPECT_EQ(none.CreateInstance(IID_IUnknown, &pv), E_FAIL);
    EXPECT_EQ(pv, nullptr);
    EXPECT_EQ(none.GetVersion(), 0u);
  }
  RegisterFlashModule(LoaderFixturePath("loader_fixture_version").wstring());
  TFlashOCXCodeProviderBasedOnSystemInstalledOCX provider;
  EXPECT_NE(provider.ModuleBase(), 0u);
  EXPECT_EQ(provider.GetVersion(), 0x0A015503u);
  // Declared after the provider and therefore destroyed before it: the object is released while
  // the provider that made it still exists. Keep this order, since Release runs code of the
  // provider's module.
  ComPtr<IUnknown> object;
  EXPECT_EQ(provider.CreateInstance(IID_IUnknown, reinterpret_cast<void**>(object.GetAddressOf())), S_OK);
  EXPECT_NE(object, nullptr);
}

TEST(StreamProvider, CreatesComponentsThroughTheModulesClassFactory) {
  auto stream = FixtureStream("loader_fixture_version");
  TFlashOCXCodeProviderBasedOnStream provider(stream.get());
  // Dropping the stream before the first use shows that the provider takes what it needs during
  // construction and does not go back to the stream.
  stream.reset();
  EXPECT_EQ(provider.GetVersion(), 0x0A015503u);
  ComPtr<IUnknown> object;
  ASSERT_EQ(provider.CreateInstance(IID_IUnknown, reinterpret_cast<void**>(object.GetAddressOf())), S_OK);
  ASSERT_NE(object, nullptr);
  // The factory's own answer comes through, with no interface.
  void* pv = reinterpret_cast<void*>(0xdeadbeef);
  EXPECT_EQ(provider.CreateInstance(IID_IOleObject, &pv), E_NOINTERFACE);
  EXPECT_EQ(pv, nullptr);
}

// A version of 0 is no sign of a failed load here: components can still be created.
TEST(StreamProvider, AModuleWithoutVersionStillMakesComponents) {
  auto stream = FixtureStream("loader_fixture_noversion");
  TFlashOCXCodeProviderBasedOnStream provider(stream.get());
  EXPECT_EQ(provider.GetVersion(), 0u);
  ComPtr<IUnknown> object;
  EXPECT_EQ(provider.CreateInstance(IID_IUnknown, reinterpret_cast<void**>(object.GetAddressOf())), S_OK);
}

// Three different causes lead to one answer, E_FAIL with a null pointer. The last module does
// load, as other tests show, but has no class factory to ask.
TEST(StreamProvider, AModuleWithoutClassFactoryOrNoModuleAnswersFail) {
  struct Case {
    const char* label;
    std::unique_ptr<TMemoryStream> stream;
  };
  Case cases[3];
  cases[0] = {"no stream", nullptr};
  cases[1] = {"not a module", StreamOf(std::vector<uint8_t>(5000, 'x'))};
  cases[2] = {"module without DllGetClassObject", FixtureStream("loader_fixture_main")};
  for (Case& c : cases) {
    TFlashOCXCodeProviderBasedOnStream provider(c.stream.get());
    void* pv = reinterpret_cast<void*>(0xdeadbeef);
    EXPECT_EQ(provider.CreateInstance(IID_IUnknown, &pv), E_FAIL) << c.label;
    EXPECT_EQ(pv, nullptr) << c.label;
  }
}

TEST(FlashVersion, FromTheImageOfALoadedModule) {
  TFlashOCXLoader loader;
  auto stream = FixtureStream("loader_fixture_main");
  loader.Create(*stream);
  // Takes the base address of a module already in memory, so no file path is involved.
  EXPECT_EQ(GetFlashVersionFromImage(reinterpret_cast<const void*>(loader.hModule)), 0x0B06F692u);
  EXPECT_EQ(GetFlashVersionFromImage(HostInstance()), 0u) << "the test program has no version resource";
}

TEST(SetFlashOCXCode, ReplacesTheProviderAndUnloadsTheOldModuleFirst) {
  ASSERT_NE(FlashOCXCodeProvider, nullptr) << "the unit has started";
  auto good = FixtureStream("loader_fixture_main");
  SetFlashOCXCodeFromStream(*good);
  // The global has the base type; the cast confirms which provider was installed and gives access
  // to its module base and loader.
  auto* first = dynamic_cast<TFlashOCXCodeProviderBasedOnStream*>(FlashOCXCodeProvider);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->ModuleBase(), 0u);
  EXPECT_EQ(FlashOCXCodeProvider->GetVersion(), 0x0B06F692u);
  // The buffer belongs to the test, not to the module, so it can still be read after the module
  // has gone.
  char detachLog[16] = {};
  // The export is a variable holding a char pointer, so its address is a char**. Storing the
  // buffer there makes the module write its detach log into it.
  auto* hook = reinterpret_cast<char**>(first->Loader()->GetProcAddress("DetachLog"));
  ASSERT_NE(hook, nullptr);
  *hook = detachLog;

  // A payload copy that is not a module: the old module goes all the same.
  auto bad = StreamOf(std::vector<uint8_t>(3000, 0));
  SetFlashOCXCodeFromStream(*bad);
  // An exact comparison, so a missing detach and any additional log text both fail.
  EXPECT_STREQ(detachLog, "t0d0");
  ASSERT_NE(FlashOCXCodeProvider, nullptr);
  void* pv = nullptr;
  EXPECT_EQ(FlashOCXCodeProvider->CreateInstance(IID_IUnknown, &pv), E_FAIL);
  EXPECT_EQ(FlashOCXCodeProvider->GetVersion(), 0u);

  // Installing a usable module after the bad one shows that a failed replacement does not block
  // later ones.
  auto component = FixtureStream("loader_fixture_version");
  SetFlashOCXCodeFromStream(*component);
  ComPtr<IUnknown> object;
  EXPECT_EQ(FlashOCXCodeProvider->CreateInstance(IID_IUnknown, reinterpret_cast<void**>(object.GetAddressOf())),
            S_OK);
}

// Ends and restarts the unit inside the running test program. The restart is part of the test's
// duty as well: other tests use these globals and would meet null pointers if it stopped after the
// first half.
TEST(FlashOCXUnit, StartsAgainAfterItEnded) {
  FlashOCXUnitFinal();
  EXPECT_EQ(FlashOCXCodeProvider, nullptr);
  EXPECT_EQ(ClassNameMap, nullptr);
  FlashOCXUnitInit();
  EXPECT_NE(FlashOCXCodeProvider, nullptr);
  EXPECT_NE(ClassNameMap, nullptr);
  EXPECT_NE(SavedCursors, nullptr);
  EXPECT_NE(WaveOutOpenLock, nullptr);
}
