// Where the component fetches the files that NetStream plays: file names through
// CreateFileA (relative ones from Base), http, https and file URLs by moniker, nothing
// else.
#include "component/StreamFetch.h"

#include <gtest/gtest.h>

namespace {

TEST(StreamFetch, NamesAreFilesOrUrlsOfTheAllowedSchemes) {
  struct Case {
    const wchar_t* url;
    const wchar_t* base;
    const wchar_t* target;  // empty: refused
    bool file;
  } const cases[] = {
      {L"clip.flv", L"C:\\movies", L"C:\\movies\\clip.flv", true},
      {L"clip.flv", L"", L"clip.flv", true},
      {L"C:\\videos\\clip.flv", L"C:\\movies", L"C:\\videos\\clip.flv", true},
      {L"\\\\server\\share\\clip.flv", L"C:\\movies", L"\\\\server\\share\\clip.flv", true},
      {L"http://example.org/clip.flv", L"C:\\movies", L"http://example.org/clip.flv", false},
      {L"HTTPS://example.org/clip.flv", L"", L"HTTPS://example.org/clip.flv", false},
      {L"file:///C:/videos/clip.flv", L"", L"file:///C:/videos/clip.flv", false},
      {L"javascript:alert(1)", L"", L"", false},
      {L"rtmp://example.org/live", L"", L"", false},
      {L"", L"C:\\movies", L"", false},
  };
  for (const Case& c : cases) {
    bool file = !c.file;
    EXPECT_EQ(component::StreamTarget(c.url, c.base, file), c.target) << testing::PrintToString(std::wstring(c.url));
    if (*c.target) {
      EXPECT_EQ(file, c.file) << testing::PrintToString(std::wstring(c.url));
    }
  }
}

}  // namespace
