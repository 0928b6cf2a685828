#include "base/SystemError.h"

#include "base/TextConversion.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#endif

int32_t LastOSError() {
#ifdef _WIN32
  return static_cast<int32_t>(GetLastError());
#else
  return errno;
#endif
}

void SetLastOSError(int32_t code) {
#ifdef _WIN32
  SetLastError(static_cast<DWORD>(code));
#else
  errno = code;
#endif
}

std::string OSErrorText(int32_t code) {
  std::string result;
#ifdef _WIN32
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (n > 0 && text)
    result = WideToMultiByte(std::wstring_view(text, n), CP_UTF8);
  if (text)
    LocalFree(text);
#else
  char buf[256] = {};
  // GNU strerror_r may answer a static string instead of filling buf.
  const char* text = strerror_r(code, buf, sizeof buf);
  if (text)
    result = text;
  // glibc invents "Unknown error N" for codes it has no text for.
  if (result.rfind("Unknown error", 0) == 0)
    result.clear();
#endif
  while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == ' '))
    result.pop_back();
  return result;
}
