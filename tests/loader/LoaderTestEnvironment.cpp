// The unit is started once for the whole test program, over a private classes root:
// the tests register modules there, never in the prefix's real registration.
#include "LoaderTestSupport.h"
#include "loader/FlashOCXCodeProvider.h"

#include <gtest/gtest.h>

HKEY PrivateClassesRoot = nullptr;

namespace {

const wchar_t kPrivateRoot[] = L"Software\\Kavrin\\LoaderTests\\Classes";

class TLoaderEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    RegDeleteTreeW(HKEY_CURRENT_USER, kPrivateRoot);
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kPrivateRoot, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &PrivateClassesRoot, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegOverridePredefKey(HKEY_CLASSES_ROOT, PrivateClassesRoot), ERROR_SUCCESS);
    FlashOCXUnitInit();
  }
  void TearDown() override {
    FlashOCXUnitFinal();
    RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
    RegCloseKey(PrivateClassesRoot);
    RegDeleteTreeW(HKEY_CURRENT_USER, kPrivateRoot);
  }
};

const auto* const Registered = ::testing::AddGlobalTestEnvironment(new TLoaderEnvironment);

}  // namespace
