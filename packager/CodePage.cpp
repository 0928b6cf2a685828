#include "packager/CodePage.h"

#include <stdexcept>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <iconv.h>
#endif

#ifdef _WIN32

std::optional<std::string> Utf8ToCodePage(const std::string& utf8, unsigned codePage) {
  if (utf8.empty())
    return std::string();
  const int wn = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), int(utf8.size()), nullptr, 0);
  if (wn <= 0)
    return std::nullopt;
  std::wstring wide(wn, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), wide.data(), wn);
  BOOL usedDefault = FALSE;
  // No best-fit mapping: a text must come out exactly as written or be refused.
  const int n = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), wn, nullptr, 0, nullptr, &usedDefault);
  if (n <= 0 || usedDefault)
    return std::nullopt;
  std::string out(n, '\0');
  WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), wn, out.data(), n, nullptr, &usedDefault);
  return out;
}

std::string CodePageToUtf8(const std::string& ansi, unsigned codePage) {
  if (ansi.empty())
    return {};
  const int wn = MultiByteToWideChar(codePage, 0, ansi.data(), int(ansi.size()), nullptr, 0);
  std::wstring wide(wn, L'\0');
  MultiByteToWideChar(codePage, 0, ansi.data(), int(ansi.size()), wide.data(), wn);
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wn, nullptr, 0, nullptr, nullptr);
  std::string out(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), wn, out.data(), n, nullptr, nullptr);
  return out;
}

#else

namespace {

std::optional<std::string> Convert(const std::string& in, const std::string& to, const std::string& from) {
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1))
    throw std::runtime_error("code page " + (from == "UTF-8" ? to : from) + " is not available");
  std::string out;
  std::vector<char> buf(4 * in.size() + 16);
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char* dst = buf.data();
  size_t dstLeft = buf.size();
  const size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1) || rc > 0)  // rc > 0: irreversible (approximated) conversions
    return std::nullopt;
  return std::string(buf.data(), dst);
}

}  // namespace

std::optional<std::string> Utf8ToCodePage(const std::string& utf8, unsigned codePage) {
  return Convert(utf8, "CP" + std::to_string(codePage), "UTF-8");
}

std::string CodePageToUtf8(const std::string& ansi, unsigned codePage) {
  auto out = Convert(ansi, "UTF-8", "CP" + std::to_string(codePage));
  return out ? *out : std::string();
}

#endif
