#include "fuzz/video/FuzzTargets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace {

template <typename F>
size_t Replay(const std::string& dir, F body) {
  size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(e.path(), std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), {});
    SCOPED_TRACE(e.path().string());
    body(b.data(), b.size());
    ++n;
  }
  return n;
}

TEST(VideoFuzzReplay, Corpora) {
  const std::string root = KAVRIN_VIDEO_CORPUS;
  EXPECT_GT(Replay(root + "/flv", FuzzFlv), 0u);
  EXPECT_GT(Replay(root + "/h263", [](const uint8_t* d, size_t n) { return FuzzVideoFrames(2, d, n); }), 0u);
  EXPECT_GT(Replay(root + "/screen", [](const uint8_t* d, size_t n) { return FuzzVideoFrames(3, d, n); }), 0u);
  EXPECT_GT(Replay(root + "/screen2", [](const uint8_t* d, size_t n) { return FuzzVideoFrames(6, d, n); }), 0u);
  EXPECT_GT(Replay(root + "/vp6", [](const uint8_t* d, size_t n) { return FuzzVideoFrames(4, d, n); }), 0u);
  EXPECT_GT(Replay(root + "/vp6a", [](const uint8_t* d, size_t n) { return FuzzVideoFrames(5, d, n); }), 0u);
}

}  // namespace
