// The tools' PNG files read back, through the movie's own PNG reader, as the straight
// colours of the framebuffer they were written from.
#include "movie/ImageFormats.h"
#include "tools/swfrender/PngWriter.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>

namespace {

std::vector<uint8_t> ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Noise does not compress, so a 300x200 picture spans several IDAT chunks; the alpha
// ramp covers opaque, translucent and fully transparent pixels.
TEST(PngWriter, NoiseWithTranslucencyReadsBackAsStraightColours) {
  raster::TBitmap image(300, 200);
  std::mt19937 random(7);
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x) {
      const raster::TRGBA c{uint8_t(random()), uint8_t(random()), uint8_t(random()), uint8_t(x * 255 / 299)};
      image.Row(y)[x] = raster::Premultiply(c);
    }
  const auto path = std::filesystem::path(testing::TempDir()) / "kavrin-png-writer.png";
  std::string error;
  ASSERT_TRUE(WritePng(image, path, &error)) << error;
  const std::vector<uint8_t> file = ReadAll(path);
  std::filesystem::remove(path);
  ASSERT_GT(file.size(), 3u * 65536u);

  movie::TDecodedImage decoded;
  ASSERT_TRUE(movie::DecodePng(file.data(), file.size(), int64_t(1) << 24, decoded));
  ASSERT_EQ(decoded.width, 300);
  ASSERT_EQ(decoded.height, 200);
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x) {
      const raster::TRGBA want = raster::Unpremultiply(image.Row(y)[x]);
      const uint8_t* got = decoded.rgba.data() + (size_t(y) * 300 + x) * 4;
      ASSERT_EQ((std::array<int, 4>{got[0], got[1], got[2], got[3]}), (std::array<int, 4>{want.r, want.g, want.b, want.a}))
          << "at " << x << "," << y;
    }
}

TEST(PngWriter, UnwritablePathIsReportedWithItsName) {
  raster::TBitmap image(2, 2);
  std::string error;
  EXPECT_FALSE(WritePng(image, "/nonexistent-folder/x.png", &error));
  EXPECT_EQ(error, "cannot create /nonexistent-folder/x.png");
}

}  // namespace
