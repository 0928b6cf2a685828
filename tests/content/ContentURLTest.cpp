#include "content/ContentURL.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::wstring M(kContentURLMarker);

struct TParseCase {
  std::wstring url;
  bool isContent;
  int32_t id;
  std::wstring path;
};

TEST(ContentURL, FormatsTheMovieURL) {
  EXPECT_EQ(FormatContentURL(1),
            L"Z:\\FromMemory\\46A10F369771449587DE913EFC0A258C\\1\\E4ED7C01D28A43418DBF2CB92CC35E56.swf");
  EXPECT_EQ(FormatContentURL(42), L"Z:\\FromMemory\\" + M + L"\\42\\" + std::wstring(kContentMovieName));
}

TEST(ContentURL, ParsesEitherFormWherever) {
  const TParseCase cases[] = {
      {FormatContentURL(1), true, 1, std::wstring(kContentMovieName)},
      {L"file:///Z:/FromMemory/" + M + L"/3/img/a.png", true, 3, L"img/a.png"},
      {L"Z:\\FromMemory\\" + M + L"\\3\\img\\a.png", true, 3, L"img/a.png"},
      {L"Z:\\FromMemory\\" + M + L"\\7\\data/x.txt", true, 7, L"data/x.txt"},
      {L"http://host/dir/" + M + L"/12/a", true, 12, L"a"},
      // The separator after the marker is skipped whatever it is.
      {M + L"x5/b", true, 5, L"b"},
      // Empty path, and a path that itself begins with a slash.
      {M + L"/12/", true, 12, L""},
      {M + L"/12//x.txt", true, 12, L"/x.txt"},
      // Marker with nothing after it, or only its separator.
      {M, false, 0, L""},
      {M + L"/", false, 0, L""},
      // No "/" after the id.
      {M + L"/12", false, 0, L""},
      {L"Z:\\FromMemory\\" + M + L"\\12", false, 0, L""},
      // The id must be a decimal 32-bit integer.
      {M + L"/abc/x", false, 0, L""},
      {M + L"//x", false, 0, L""},
      {M + L"/99999999999/x", false, 0, L""},
      // The marker is case-sensitive and must be whole.
      {L"Z:/FromMemory/46a10f369771449587de913efc0a258c/1/a.swf", false, 0, L""},
      {std::wstring(kFirstMovieURL), false, 0, L""},
      {L"file:///C:/movies/intro.swf", false, 0, L""},
      {L"", false, 0, L""},
  };
  for (const auto& c : cases) {
    int32_t id = -77;
    std::wstring path = L"untouched";
    const bool isContent = ParseContentURL(c.url, id, path);
    EXPECT_EQ(isContent, c.isContent) << std::string(c.url.begin(), c.url.end());
    if (isContent) {
      EXPECT_EQ(id, c.id);
      EXPECT_EQ(path, c.path);
    } else {
      EXPECT_EQ(id, -77) << "out values are left alone";
      EXPECT_EQ(path, L"untouched");
    }
  }
}

TEST(ContentURL, FirstMovieURLIsFixed) {
  EXPECT_EQ(kFirstMovieURL.size(), 38u);
  EXPECT_EQ(std::wstring(kFirstMovieURL), L"file://" + M.substr(0, 31));
}

TEST(ContentURL, SameContentURLComparesIdAndPath) {
  struct TCase {
    std::wstring a, b;
    bool same;
  };
  const TCase cases[] = {
      {L"file:///Z:/FromMemory/" + M + L"/3/img/a.png", L"Z:\\FromMemory\\" + M + L"\\3\\img\\a.png", true},
      {FormatContentURL(3), L"file:///Z:/FromMemory/" + M + L"/3/" + std::wstring(kContentMovieName), true},
      {FormatContentURL(3), FormatContentURL(4), false},
      {L"Z:/FromMemory/" + M + L"/3/a.png", L"Z:/FromMemory/" + M + L"/3/A.png", false},
      {L"http://a/b.swf", L"http://a/b.swf", true},
      {L"http://a/b.swf", L"http://a/B.swf", false},
      {FormatContentURL(1), L"http://a/b.swf", false},
      {L"http://a/b.swf", FormatContentURL(1), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SameContentURL(c.a, c.b), c.same)
        << std::string(c.a.begin(), c.a.end()) << " vs " << std::string(c.b.begin(), c.b.end());
}

}  // namespace
