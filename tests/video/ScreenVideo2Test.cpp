// Screen Video 2 frames ffmpeg neither writes nor decodes (a frame's own palette, a key
// image sent after the shown tiles), built by the test encoder.
#include "tests/video/ScreenVideo2Encoder.h"
#include "video/ScreenVideo2Decoder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using video::TDecodeStatus;
using video_test::TPixels;
using video_test::TSv2Encoder;
using video_test::TSv2Tile;

constexpr int kW = 40, kH = 24, kBlock = 16;  // 3x2 tiles, the last column and row partial

auto AllTiles(bool hybrid) {
  return [hybrid](int) {
    TSv2Tile t;
    t.hybrid = hybrid;
    return t;
  };
}

// Mismatching pixels of the decoded picture against `want`.
int Mismatches(const raster::TBitmap& picture, const TPixels& want, std::string* first = nullptr) {
  int bad = 0;
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x) {
      const uint32_t got = picture.Row(y)[x] & 0xFFFFFF, w = want(x, y);
      if (got != w && bad++ == 0 && first)
        *first = "at " + std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(got) +
                 " != " + std::to_string(w);
    }
  return bad;
}

TPixels Pattern(const std::vector<uint32_t>& colours) {
  return [colours](int x, int y) { return colours[size_t(x / 3 + y / 5) % colours.size()]; };
}

struct TPaletteCase {
  const char* name;
  std::vector<uint32_t> sent;      // the frame's palette block; empty: none
  std::vector<uint32_t> indexed;   // the palette the decoder should be using
  std::vector<uint32_t> colours;   // colours of the picture
};

class ScreenVideo2PaletteTest : public ::testing::TestWithParam<TPaletteCase> {};

TEST_P(ScreenVideo2PaletteTest, IndexedPixelsUseTheFramesPalette) {
  const TPaletteCase& c = GetParam();
  TSv2Encoder encoder(kW, kH, kBlock);
  const std::vector<uint8_t> frame = encoder.Frame(Pattern(c.colours), AllTiles(true), c.sent, c.indexed);
  video::TScreenVideo2Decoder decoder;
  ASSERT_TRUE(decoder.IsKeyFrame(frame.data(), frame.size()));
  ASSERT_EQ(decoder.Decode(frame.data(), frame.size()), TDecodeStatus::Ok) << decoder.Diagnostic();
  std::string first;
  EXPECT_EQ(Mismatches(decoder.Picture(), Pattern(c.colours), &first), 0) << first;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenVideo2PaletteTest,
    ::testing::Values(
        TPaletteCase{"own", {0x123456, 0xABCDEF, 0x0F1E2D}, {0x123456, 0xABCDEF, 0x0F1E2D}, {0x123456, 0xABCDEF, 0x0F1E2D}},
        // Entries past a short palette keep the default palette's colours.
        TPaletteCase{"short", {0x123456}, {0x123456, 0x333333, 0x666666}, {0x123456, 0x333333, 0x666666}},
        TPaletteCase{"default", {}, {0x000000, 0x333333, 0x666666, 0x999999}, {0x333333, 0x999999, 0x000000}},
        // Colours off the palette go as 15-bit values (exact here: their low bits copy the high).
        TPaletteCase{"mixed", {0xFEDCBA}, {0xFEDCBA}, {0xFEDCBA, 0x08, 0xFF, 0x840000}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScreenVideo2, PaletteLastsUntilReplacedOrReset) {
  TSv2Encoder encoder(kW, kH, kBlock);
  const std::vector<uint32_t> own{0x102030, 0x405060};
  const auto withPalette = encoder.Frame(Pattern(own), AllTiles(true), own, own);
  const auto without = encoder.Frame(Pattern(own), AllTiles(true), {}, own);
  video::TScreenVideo2Decoder decoder;
  ASSERT_EQ(decoder.Decode(withPalette.data(), withPalette.size()), TDecodeStatus::Ok);
  ASSERT_EQ(decoder.Decode(without.data(), without.size()), TDecodeStatus::Ok);
  EXPECT_EQ(Mismatches(decoder.Picture(), Pattern(own)), 0);
  decoder.Reset();
  ASSERT_EQ(decoder.Decode(without.data(), without.size()), TDecodeStatus::Ok);
  // Indices 0 and 1 of the default palette.
  EXPECT_EQ(Mismatches(decoder.Picture(), Pattern({0x000000, 0x333333})), 0);
}

// A key image sent after the shown tiles is what later inter frames code against; the
// frame that carries it shows its own tiles.
TEST(ScreenVideo2, KeyImageIsTheBaseOfLaterFrames) {
  TSv2Encoder encoder(kW, kH, kBlock);
  const TPixels a = [](int x, int y) { return uint32_t(x * 6) << 16 | uint32_t(y * 10); };
  const TPixels b = [](int x, int y) { return uint32_t(255 - x * 6) << 8 | uint32_t(y * 10) << 16; };
  const TPixels band = [](int, int) { return 0x00FF00u; };
  const auto none = [](int) {
    TSv2Tile t;
    t.present = false;
    return t;
  };
  video::TScreenVideo2Decoder decoder;
  const auto key = encoder.Frame(a, AllTiles(false), {}, {});
  ASSERT_EQ(decoder.Decode(key.data(), key.size()), TDecodeStatus::Ok);

  const auto carrier = encoder.Frame(a, none, {}, {}, &b);
  ASSERT_FALSE(decoder.IsKeyFrame(carrier.data(), carrier.size()));
  ASSERT_EQ(decoder.Decode(carrier.data(), carrier.size()), TDecodeStatus::Ok) << decoder.Diagnostic();
  EXPECT_EQ(Mismatches(decoder.Picture(), a), 0);

  // Tile 0 (bottom left) sends rows 2..5 from its bottom; the rest of it comes from the
  // key image, the other tiles stay as shown.
  const auto bandOnly = [](int tile) {
    TSv2Tile t;
    t.present = tile == 0;
    t.bandStart = 2;
    t.bandRows = 4;
    return t;
  };
  const auto banded = encoder.Frame(band, bandOnly, {}, {});
  ASSERT_EQ(decoder.Decode(banded.data(), banded.size()), TDecodeStatus::Ok) << decoder.Diagnostic();
  const TPixels afterBand = [&](int x, int y) {
    const int fromBottom = kH - 1 - y;
    if (x >= kBlock || fromBottom >= kBlock)
      return a(x, y);
    return fromBottom >= 2 && fromBottom < 6 ? band(x, y) : b(x, y);
  };
  std::string first;
  EXPECT_EQ(Mismatches(decoder.Picture(), afterBand, &first), 0) << first;

  // Tile 1's stream continues the key image's bytes of that tile.
  const TPixels b2 = [&](int x, int y) { return x == 20 ? 0xFFFFFFu : b(x, y); };
  const auto primed = [](int tile) {
    TSv2Tile t;
    t.present = tile == 1;
    t.primed = true;
    return t;
  };
  const auto primedFrame = encoder.Frame(b2, primed, {}, {});
  ASSERT_EQ(decoder.Decode(primedFrame.data(), primedFrame.size()), TDecodeStatus::Ok) << decoder.Diagnostic();
  const TPixels afterPrimed = [&](int x, int y) {
    return (x >= kBlock && x < 2 * kBlock && kH - 1 - y < kBlock) ? b2(x, y) : afterBand(x, y);
  };
  EXPECT_EQ(Mismatches(decoder.Picture(), afterPrimed, &first), 0) << first;
}

struct TDamageCase {
  const char* name;
  size_t at;             // byte to change or cut at, from the end of the header
  int value;             // new byte; -1: cut the frame there
  TDecodeStatus status;
};

class ScreenVideo2DamageTest : public ::testing::TestWithParam<TDamageCase> {};

// After a good key frame, a damaged palette or a frame cut short is reported as damage.
TEST_P(ScreenVideo2DamageTest, DamagedPartsAreReported) {
  const TDamageCase& c = GetParam();
  TSv2Encoder encoder(kW, kH, kBlock);
  const std::vector<uint32_t> own{0x112233};
  const TPixels image = Pattern({0x112233, 0x445566});
  const auto good = encoder.Frame(image, AllTiles(true), own, own);
  auto frame = encoder.Frame(image, AllTiles(true), own, own, &image);
  if (c.value < 0)
    frame.resize(5 + c.at);
  else
    frame[5 + c.at] = uint8_t(c.value);
  video::TScreenVideo2Decoder decoder;
  ASSERT_EQ(decoder.Decode(good.data(), good.size()), TDecodeStatus::Ok);
  EXPECT_EQ(decoder.Decode(frame.data(), frame.size()), c.status);
  EXPECT_FALSE(decoder.Diagnostic().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ScreenVideo2DamageTest,
                         ::testing::Values(TDamageCase{"palette_zlib", 2, 0xFF, TDecodeStatus::Damaged},
                                           TDamageCase{"palette_size", 0, 0xFF, TDecodeStatus::Damaged},
                                           TDamageCase{"cut_in_palette", 4, -1, TDecodeStatus::Damaged},
                                           TDamageCase{"cut_in_tiles", 40, -1, TDecodeStatus::Damaged}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScreenVideo2, ReservedFlagsAreRefused) {
  TSv2Encoder encoder(kW, kH, kBlock);
  auto frame = encoder.Frame(Pattern({0}), AllTiles(false), {}, {});
  frame[4] |= 0x80;
  video::TScreenVideo2Decoder decoder;
  EXPECT_FALSE(decoder.IsKeyFrame(frame.data(), frame.size()));
  EXPECT_EQ(decoder.Decode(frame.data(), frame.size()), TDecodeStatus::Refused);
}

}  // namespace
