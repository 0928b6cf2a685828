#include "loader/ImageResource.h"

#include "loader/PEImage.h"

#include <string>

namespace {

bool PlatformNameEquals(std::u16string_view stored, std::string_view wanted) {
  std::string text;
  if (!stored.empty()) {
    const auto* wide = reinterpret_cast<const wchar_t*>(stored.data());
    const int n = WideCharToMultiByte(CP_ACP, 0, wide, static_cast<int>(stored.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0)
      return false;
    text.resize(n);
    WideCharToMultiByte(CP_ACP, 0, wide, static_cast<int>(stored.size()), text.data(), n, nullptr, nullptr);
  }
  return lstrcmpA(text.c_str(), std::string(wanted).c_str()) == 0;
}

}  // namespace

std::vector<uint16_t> ResourceLanguageOrder() {
  return {static_cast<uint16_t>(GetThreadLocale() & 0xFFFF), static_cast<uint16_t>(GetSystemDefaultLCID() & 0xFFFF),
          static_cast<uint16_t>(GetUserDefaultLCID() & 0xFFFF), 0, 1033};
}

bool FindImageResource(const void* image, uint16_t type, LPCSTR name, const void*& data, DWORD& size) {
  if (!image)
    return false;
  const auto* bytes = static_cast<const uint8_t*>(image);
  TPEHeaders headers;
  try {
    headers = ReadPEHeaders(bytes, DeclaredImageSize(bytes), TImageKind::LaidOut);
  } catch (const EBadImage&) {
    return false;
  }
  const TResourceName resourceName = IS_INTRESOURCE(name) ? TResourceName::Number(LOWORD(reinterpret_cast<uintptr_t>(name)))
                                                          : TResourceName::Named(name);
  const std::vector<uint16_t> languages = ResourceLanguageOrder();
  const auto found =
      FindResourceInLanguages(bytes, headers.SizeOfImage, headers.Directory[ImageDirectoryResource], type,
                              resourceName, languages.data(), languages.size(), PlatformNameEquals);
  if (!found)
    return false;
  data = bytes + found->Rva;
  size = found->Size;
  return true;
}
