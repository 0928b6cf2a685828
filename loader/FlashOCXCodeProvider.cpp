#include "loader/FlashOCXCodeProvider.h"

#include "base/MemoryStream.h"
#include "loader/PEImage.h"

#include <stdexcept>
#include <string>
#include <vector>

const CLSID CLSID_FlashOCX = {0xD27CDB6E, 0xAE6D, 0x11CF, {0x96, 0xB8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const wchar_t FlashOCXRegistryKey[] = L"CLSID\\{D27CDB6E-AE6D-11cf-96B8-444553540000}\\InprocServer32";

TFlashOCXCodeProvider* FlashOCXCodeProvider = nullptr;
TCreateURLMonikerFunction UrlMonCreateURLMoniker = nullptr;
TRegisterBindStatusCallbackFunction UrlMonRegisterBindStatusCallback = nullptr;

namespace {

class TRegKey {
public:
  TRegKey() = default;
  TRegKey(const TRegKey&) = delete;
  TRegKey& operator=(const TRegKey&) = delete;
  ~TRegKey() {
    if (FKey)
      RegCloseKey(FKey);
  }
  HKEY* put() { return &FKey; }
  HKEY get() const { return FKey; }

private:
  HKEY FKey = nullptr;
};

// The registered path is read into 260 bytes: 129 characters and the terminator at most.
// A longer path does not fit and counts as not registered. Two spare zero bytes keep a
// value stored without its terminator terminated.
bool ReadRegisteredFlashOCXPath(std::wstring& path) {
  TRegKey key;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, FlashOCXRegistryKey, 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS)
    return false;
  wchar_t buffer[131] = {};
  DWORD size = 260;
  if (RegQueryValueExW(key.get(), nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS)
    return false;
  path = buffer;
  return true;
}

TMemoryStream* PendingImage = nullptr;

}  // namespace

uint32_t GetInstalledFlashOCXVersion() {
  std::wstring path;
  if (!ReadRegisteredFlashOCXPath(path))
    return 0;
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
  if (size == 0)
    return 0;
  std::vector<uint8_t> info(size);
  if (!GetFileVersionInfoW(path.c_str(), 0, size, info.data()))
    return 0;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixedSize = 0;
  if (!VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize) || !fixed ||
      fixedSize < sizeof(VS_FIXEDFILEINFO))
    return 0;
  return PackVersion(fixed->dwProductVersionMS, fixed->dwProductVersionLS);
}

void SetFlashOCXCodeFromStream(TStream& stream) {
  auto image = new TMemoryStream;
  try {
    image->LoadFromStream(stream);
  } catch (...) {
  }
  delete PendingImage;
  PendingImage = image;
}

void FlashOCXUnitInit() {
  HMODULE urlmon = LoadLibraryW(L"urlmon.dll");
  if (!urlmon)
    throw std::runtime_error("LoadLibrary(urlmon.dll) failed");
  UrlMonCreateURLMoniker =
      reinterpret_cast<TCreateURLMonikerFunction>(GetProcAddress(urlmon, "CreateURLMoniker"));
  if (!UrlMonCreateURLMoniker)
    throw std::runtime_error("GetProcAddress(CreateURLMoniker) failed");
  UrlMonRegisterBindStatusCallback =
      reinterpret_cast<TRegisterBindStatusCallbackFunction>(GetProcAddress(urlmon, "RegisterBindStatusCallback"));
  if (!UrlMonRegisterBindStatusCallback)
    throw std::runtime_error("GetProcAddress(RegisterBindStatusCallback) failed");
}

void FlashOCXUnitFinal() {
  delete PendingImage;
  PendingImage = nullptr;
}
