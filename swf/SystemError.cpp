#include "swf/SystemError.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#endif

int32_t SwfLastOSError() {
#ifdef _WIN32
  return static_cast<int32_t>(GetLastError());
#else
  return errno;
#endif
}

void SwfSetLastOSError(int32_t code) {
#ifdef _WIN32
  SetLastError(static_cast<DWORD>(code));
#else
  errno = code;
#endif
}

std::string SwfOSErrorText(int32_t code) {
  std::string result;
#ifdef _WIN32
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (n > 0 && text) {
    const int len = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
    result.resize(len > 0 ? len : 0);
    if (len > 0)
      WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(n), result.data(), len, nullptr, nullptr);
  }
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
