#include <gtest/gtest.h>

#include "framework/Maths.h"

namespace {

TEST(PictureDestRect, Table) {
  struct Case {
    int pw, ph, cw, ch;
    bool stretch, center, proportional;
    TIntRect expected;
  } cases[] = {
      // The preview: a 4:3 capture scaled to fit 115 x 65 and centred (pillarbox).
      {400, 300, 115, 65, true, true, true, {14, 0, 100, 65}},
      // A wide capture in the same box: letterbox, height truncated.
      {550, 200, 115, 65, true, true, true, {0, 12, 115, 53}},
      // Exactly the box's aspect.
      {230, 130, 115, 65, true, true, true, {0, 0, 115, 65}},
      // Stretch without proportion fills the client.
      {10, 10, 115, 65, true, false, false, {0, 0, 115, 65}},
      {10, 10, 115, 65, true, true, false, {0, 0, 115, 65}},
      // Neither: natural size, top left or centred (odd remainders truncate).
      {50, 20, 115, 65, false, false, false, {0, 0, 50, 20}},
      {50, 20, 115, 65, false, true, false, {32, 22, 82, 42}},
      // Proportional without stretch: only shrinks a picture too large for the box.
      {50, 20, 115, 65, false, true, true, {32, 22, 82, 42}},
      {230, 65, 115, 65, false, false, true, {0, 0, 115, 32}},
      // Picture larger than the client, centred at natural size: negative offsets.
      {200, 100, 100, 50, false, true, false, {-50, -25, 150, 75}},
      // The splash: picture stretched to the window, whatever its aspect.
      {800, 600, 447, 252, true, true, false, {0, 0, 447, 252}},
      // Empty picture or client: nothing is scaled.
      {0, 0, 115, 65, true, true, true, {57, 32, 57, 32}},
      {400, 300, 0, 0, true, false, true, {0, 0, 400, 300}},
  };
  for (const Case& c : cases) {
    TIntRect r = PictureDestRect(c.pw, c.ph, c.cw, c.ch, c.stretch, c.center, c.proportional);
    EXPECT_EQ(r, c.expected) << c.pw << "x" << c.ph << " in " << c.cw << "x" << c.ch << " s"
                             << c.stretch << " c" << c.center << " p" << c.proportional << " got "
                             << r.Left << "," << r.Top << "," << r.Right << "," << r.Bottom;
  }
}

TEST(SnapToArea, Table) {
  const TIntRect area{0, 0, 1280, 984};  // work area above a 40-pixel taskbar
  struct Case {
    TIntRect window;
    int distance;
    TIntRect expected;
  } cases[] = {
      {{7, 300, 207, 400}, 10, {0, 300, 200, 400}},         // left edge within reach
      {{10, 300, 210, 400}, 10, {0, 300, 200, 400}},        // exactly at the distance
      {{11, 300, 211, 400}, 10, {11, 300, 211, 400}},       // just beyond
      {{-8, 300, 192, 400}, 10, {0, 300, 200, 400}},        // past the edge pulls back
      {{1075, 880, 1275, 980}, 10, {1080, 884, 1280, 984}},  // right and bottom
      {{5, 5, 1275, 979}, 10, {0, 0, 1270, 974}},           // both: left and top win
      {{500, 500, 700, 600}, 0, {500, 500, 700, 600}},
      {{1, 500, 201, 600}, 0, {1, 500, 201, 600}},          // distance 0: only exact
  };
  for (const Case& c : cases) {
    TIntRect r = SnapToArea(c.window, area, c.distance);
    EXPECT_EQ(r, c.expected) << c.window.Left << "," << c.window.Top << " got " << r.Left << ","
                             << r.Top;
  }
}

TEST(Blending, LayerOpacityAndPixelAlpha) {
  const uint32_t shade = MakeArgb(255, 145, 131, 111);
  struct Case {
    uint32_t background, layer;
    uint8_t opacity;
    uint32_t expected;
  } cases[] = {
      // The preview's shade at layer opacity 192 over white and over black:
      // 145*192/255 + 255*63/255 = 109.2 + 63 -> 172, and so on.
      {0xFFFFFFFF, shade, 192, MakeArgb(255, 172, 162, 147)},
      {0xFF000000, shade, 192, MakeArgb(255, 109, 99, 84)},
      // A transparent hole in the shade leaves the picture untouched.
      {0xFF336699, MakeArgb(0, 145, 131, 111), 192, 0xFF336699},
      // The selection frame: opaque white at full opacity replaces the picture.
      {0xFF336699, 0xFFFFFFFF, 255, 0xFFFFFFFF},
      // Per-pixel alpha and layer opacity multiply: 128 * 192 / 255 = 96.
      {0xFF000000, MakeArgb(128, 255, 255, 255), 192, MakeArgb(255, 96, 96, 96)},
      {0xFF000000, 0xFFFFFFFF, 0, 0xFF000000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BlendOver(c.background, c.layer, c.opacity), c.expected)
        << std::hex << c.background << " " << c.layer << " " << int(c.opacity) << " got "
        << BlendOver(c.background, c.layer, c.opacity);
    // The premultiplied path gives the same picture within rounding.
    uint32_t p = BlendPremultipliedOver(c.background, Premultiply(c.layer), c.opacity);
    for (int shift : {0, 8, 16}) {
      int a = (p >> shift) & 0xFF, b = (c.expected >> shift) & 0xFF;
      EXPECT_LE(std::abs(a - b), 1) << std::hex << p << " vs " << c.expected;
    }
  }
}

TEST(Blending, PremultiplyAndMulDiv) {
  EXPECT_EQ(Premultiply(MakeArgb(128, 255, 100, 0)), MakeArgb(128, 128, 50, 0));
  EXPECT_EQ(Premultiply(0xFF123456u), 0xFF123456u);
  EXPECT_EQ(Premultiply(0x00FFFFFFu), 0u);
  for (unsigned x = 0; x < 256; ++x)
    for (unsigned y = 0; y < 256; y += 17)
      ASSERT_EQ(MulDiv255(x, y), (x * y + 127) / 255) << x << " " << y;
}

}  // namespace
