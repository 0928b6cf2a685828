// Which files swfplay lets a movie's NetStream read: those in the movie's folder and
// below it, by relative name or file: URL; nothing outside it and no other scheme.
#include "tools/swfplay/StreamFiles.h"

#include <gtest/gtest.h>

namespace {

TEST(StreamFiles, OnlyNamesInsideTheMoviesFolderAreAllowed) {
  const std::filesystem::path folder = "/movies/show";
  struct Case {
    const char* url;
    const char* file;  // null: refused
  } const cases[] = {
      {"clip.flv", "/movies/show/clip.flv"},
      {"video/clip.flv", "/movies/show/video/clip.flv"},
      {"./video/../clip.flv", "/movies/show/clip.flv"},
      {"file:///movies/show/clip%20one.flv", "/movies/show/clip one.flv"},
      {"/movies/show/clip.flv", "/movies/show/clip.flv"},
      {"../clip.flv", nullptr},
      {"video/../../clip.flv", nullptr},
      {"/etc/passwd", nullptr},
      {"/movies/showcase/clip.flv", nullptr},
      {"file:///etc/passwd", nullptr},
      {"http://example.org/clip.flv", nullptr},
      {"rtmp://example.org/clip", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    const auto file = StreamFileFor(folder, c.url);
    if (c.file) {
      ASSERT_TRUE(file) << c.url;
      EXPECT_EQ(file->generic_string(), c.file) << c.url;
    } else {
      EXPECT_FALSE(file) << c.url << " -> " << (file ? file->generic_string() : "");
    }
  }
}

}  // namespace
