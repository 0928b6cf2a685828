// Paints, colour transforms, compositing and clipping, checked against computed colours.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "raster/Raster.h"
#include "tests/raster/RasterTestUtil.h"

namespace raster {
namespace {

using test::Alpha;
using test::Rect;
using test::Solid;

uint32_t Red(uint32_t p) { return p >> 16 & 0xFF; }
uint32_t Green(uint32_t p) { return p >> 8 & 0xFF; }
uint32_t Blue(uint32_t p) { return p & 0xFF; }

// Black at ratio 0 to white at 255, so a pixel's red channel reads back its ratio.
TPaint GreyRamp(TPaint::TKind kind, TSpread spread) {
  TPaint p;
  p.kind = kind;
  p.spread = spread;
  p.stops = {{0, {0, 0, 0, 255}}, {255, {255, 255, 255, 255}}};
  return p;
}

double Spread(double t, TSpread s) {
  switch (s) {
    case TSpread::Pad:
      return std::clamp(t, 0.0, 1.0);
    case TSpread::Repeat:
      return t - std::floor(t);
    case TSpread::Reflect: {
      const double m = std::fmod(std::fabs(t), 2.0);
      return m > 1 ? 2 - m : m;
    }
  }
  return 0;
}

// The grey ramp's value at a position of the square (0..1 across it, spread applied):
// the square spans 256 ratio units and ramp entry k sits at the middle of unit k.
double GreyAt(double t) { return std::clamp(t * 256 - 0.5, 0.0, 255.0); }

// The gradient square is mapped onto [0, 100) pixels; the fill covers three times that.
TEST(RasterGradient, LinearSpreadModesAtKnownPositions) {
  for (TSpread spread : {TSpread::Pad, TSpread::Reflect, TSpread::Repeat}) {
    SCOPED_TRACE(static_cast<int>(spread));
    TPaint paint = GreyRamp(TPaint::TKind::LinearGradient, spread);
    paint.matrix = TMatrix::Translate(50, 0) * TMatrix::Scale(100.0f / 32768, 100.0f / 32768);
    TFramebuffer fb(300, 4);
    TRasterizer r;
    r.FillPath(fb, Rect(0, 0, 300, 4), {}, TFillRule::NonZero, paint);
    for (int x : {3, 25, 50, 77, 99, 101, 130, 150, 199, 230, 299}) {
      const double t = Spread((x + 0.5) / 100.0, spread);
      EXPECT_NEAR(Red(fb.Row(2)[x]), GreyAt(t), 1.01) << "x " << x;
      EXPECT_EQ(Alpha(fb.Row(2)[x]), 255u);
    }
    // Pixels left of the square: pad keeps ratio 0, the others mirror or wrap.
    TFramebuffer left(100, 1);
    TPaint shifted = paint;
    shifted.matrix = TMatrix::Translate(150, 0) * TMatrix::Scale(100.0f / 32768, 1);
    r.FillPath(left, Rect(0, 0, 100, 1), {}, TFillRule::NonZero, shifted);
    const double t = Spread((30.5 - 100) / 100.0, spread);
    EXPECT_NEAR(Red(left.Row(0)[30]), GreyAt(t), 1.01);
  }
}

// Radius 16384 mapped to 50 pixels around (100, 100); a rotation does not matter.
TEST(RasterGradient, RadialSpreadModesByDistance) {
  for (TSpread spread : {TSpread::Pad, TSpread::Reflect, TSpread::Repeat}) {
    SCOPED_TRACE(static_cast<int>(spread));
    TPaint paint = GreyRamp(TPaint::TKind::RadialGradient, spread);
    const float s = 50.0f / 16384, c = std::cos(0.7f), n = std::sin(0.7f);
    paint.matrix = TMatrix{s * c, s * n, -s * n, s * c, 100, 100};
    TFramebuffer fb(200, 200);
    TRasterizer r;
    r.FillPath(fb, Rect(0, 0, 200, 200), {}, TFillRule::NonZero, paint);
    for (auto [x, y] : {std::pair{100, 100}, {120, 100}, {100, 140}, {140, 140}, {170, 110}, {5, 5}, {199, 60}}) {
      const double t = Spread(std::hypot(x + 0.5 - 100, y + 0.5 - 100) / 50, spread);
      EXPECT_NEAR(Red(fb.Row(y)[x]), GreyAt(t), 1.01) << x << "," << y;
    }
  }
}

// Focal point half way to the right edge: ratio 0 at the focus, 255 on the circle, and
// on the line through the focus t = |P - F| / |Q - F|.
TEST(RasterGradient, FocalPointShiftsTheCentre) {
  TPaint paint = GreyRamp(TPaint::TKind::FocalGradient, TSpread::Pad);
  paint.focalPoint = 0.5f;
  paint.matrix = TMatrix::Translate(100.5f, 100.5f) * TMatrix::Scale(60.0f / 16384, 60.0f / 16384);
  TFramebuffer fb(200, 200);
  TRasterizer r;
  r.FillPath(fb, Rect(0, 0, 200, 200), {}, TFillRule::NonZero, paint);
  struct TCase {
    int x, y;
    double t;
  } cases[] = {
      {130, 100, 0},                {100, 100, 30.0 / 90},  // focus at +30, circle at -60
      {70, 100, 60.0 / 90},         {145, 100, 15.0 / 30},
      {159, 100, 29.0 / 30},        {130, 150, 50.0 / std::sqrt(60.0 * 60 - 30.0 * 30)},
      {20, 100, 1},
  };
  for (const TCase& c : cases) EXPECT_NEAR(Red(fb.Row(c.y)[c.x]), c.t * 255, 1.5) << c.x << "," << c.y;
}

TEST(RasterGradient, StopsAndInterpolation) {
  struct TCase {
    TInterpolation interpolation;
    std::vector<TGradientStop> stops;
    int ratio;
    TRGBA want;
  } cases[] = {
      {TInterpolation::Normal, {{0, {255, 0, 0, 255}}, {255, {0, 0, 255, 255}}}, 128, {127, 0, 128, 255}},
      // Half way in linear light is 0.5, which is 187.5 in sRGB (truncated to 187).
      {TInterpolation::Linear, {{0, {255, 0, 0, 255}}, {255, {0, 0, 255, 255}}}, 128, {187, 0, 188, 255}},
      {TInterpolation::Normal, {{64, {0, 255, 0, 255}}, {192, {0, 0, 255, 255}}}, 10, {0, 255, 0, 255}},
      {TInterpolation::Normal, {{64, {0, 255, 0, 255}}, {192, {0, 0, 255, 255}}}, 250, {0, 0, 255, 255}},
      {TInterpolation::Normal, {{0, {10, 20, 30, 255}}, {100, {110, 20, 230, 255}}, {200, {110, 220, 230, 255}}},
       150, {110, 120, 230, 255}},
      {TInterpolation::Normal, {{0, {255, 255, 255, 0}}, {255, {255, 255, 255, 255}}}, 51, {255, 255, 255, 51}},
  };
  for (const TCase& c : cases) {
    TPaint paint;
    paint.kind = TPaint::TKind::LinearGradient;
    paint.interpolation = c.interpolation;
    paint.stops = c.stops;
    // One pixel per ratio: pixel x has its centre at ratio x (+0.5 rounds to x).
    paint.matrix = TMatrix::Translate(127.5f, 0) * TMatrix::Scale(255.0f / 32768, 1);
    TFramebuffer fb(256, 1);
    TRasterizer r;
    r.FillPath(fb, Rect(0, 0, 256, 1), {}, TFillRule::NonZero, paint);
    const TRGBA got = Unpremultiply(fb.Row(0)[c.ratio]);
    SCOPED_TRACE(c.ratio);
    EXPECT_NEAR(got.r, c.want.r, 2);
    EXPECT_NEAR(got.g, c.want.g, 2);
    EXPECT_NEAR(got.b, c.want.b, 2);
    EXPECT_NEAR(got.a, c.want.a, 1);
  }
}

// Stops are taken in record order: a ratio belongs to the first segment whose end stop
// is at or past it, a zero-length segment gives its start colour (at a shared ratio the
// first stop holds), and before the first (after the last) stop that stop's colour holds.
TEST(RasterGradient, RatiosOutOfOrderAndRepeated) {
  const TRGBA red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255}, white{255, 255, 255, 255},
      black{0, 0, 0, 255};
  struct TCase {
    std::vector<TGradientStop> stops;
    int ratio;
    TRGBA want;
  } cases[] = {
      // 0:red 100:green 50:blue 200:white. 50 lies in red..green; 150 in blue(50)..white(200).
      {{{0, red}, {100, green}, {50, blue}, {200, white}}, 50, {128, 128, 0, 255}},
      {{{0, red}, {100, green}, {50, blue}, {200, white}}, 150, {170, 170, 255, 255}},
      {{{0, red}, {100, green}, {50, blue}, {200, white}}, 230, white},
      // Two stops at each end: the first of each pair holds at its ratio, the second
      // begins one unit on; the pad takes the first at 255.
      {{{0, red}, {0, blue}, {255, green}, {255, black}}, 0, red},
      {{{0, red}, {0, blue}, {255, green}, {255, black}}, 1, {0, 1, 254, 255}},
      {{{0, red}, {0, blue}, {255, green}, {255, black}}, 128, {0, 128, 127, 255}},
      {{{0, red}, {0, blue}, {255, green}, {255, black}}, 255, green},
      // Three at one ratio inside the gradient: the first holds there, the last leads on.
      {{{0, black}, {100, red}, {100, green}, {100, blue}, {200, black}}, 100, red},
      {{{0, black}, {100, red}, {100, green}, {100, blue}, {200, black}}, 101, {0, 0, 252, 255}},
      // A hard step at 100: red up to it, blue after.
      {{{0, red}, {100, red}, {100, blue}, {255, blue}}, 100, red},
      {{{0, red}, {100, red}, {100, blue}, {255, blue}}, 101, blue},
      // Everything before the first stop is its colour.
      {{{80, green}, {40, red}}, 60, green},
      {{{80, green}, {40, red}}, 90, red},
  };
  for (const TCase& c : cases) {
    TPaint paint;
    paint.kind = TPaint::TKind::LinearGradient;
    paint.stops = c.stops;
    paint.matrix = TMatrix::Translate(128, 0) * TMatrix::Scale(256.0f / 32768, 1);
    // Pixel x has its centre at ratio x (x + 0.5 of the square's 256 units).
    TFramebuffer fb(256, 1);
    TRasterizer r;
    r.FillPath(fb, Rect(0, 0, 256, 1), {}, TFillRule::NonZero, paint);
    const TRGBA got = Unpremultiply(fb.Row(0)[c.ratio]);
    SCOPED_TRACE(c.ratio);
    EXPECT_NEAR(got.r, c.want.r, 1);
    EXPECT_NEAR(got.g, c.want.g, 1);
    EXPECT_NEAR(got.b, c.want.b, 1);
  }
}

// Linear-light gradients hold colours as 8-bit linear values, truncated both ways: a
// stop's own colour comes back a little darker (128 as 127, 2 as 0, 205 as 204).
TEST(RasterGradient, LinearLightGoesThroughEightBitValues) {
  TPaint paint;
  paint.kind = TPaint::TKind::LinearGradient;
  paint.interpolation = TInterpolation::Linear;
  paint.stops = {{0, {128, 2, 205, 255}}, {255, {128, 2, 205, 255}}};
  TFramebuffer fb(4, 1);
  TRasterizer r;
  r.FillPath(fb, Rect(0, 0, 4, 1), {}, TFillRule::NonZero, paint);
  EXPECT_EQ(Unpremultiply(fb.Row(0)[2]), (TRGBA{127, 0, 204, 255}));
  paint.interpolation = TInterpolation::Normal;
  r.FillPath(fb, Rect(0, 0, 4, 1), {}, TFillRule::NonZero, paint);
  EXPECT_EQ(Unpremultiply(fb.Row(0)[2]), (TRGBA{128, 2, 205, 255}));
}

// The pad colour of a radial gradient fills the whole shape beyond the gradient's
// circle, up to the shape's own corners.
TEST(RasterGradient, RadialPadFillsBeyondTheCircle) {
  TPaint paint;
  paint.kind = TPaint::TKind::RadialGradient;
  paint.stops = {{0, {0, 0, 255, 255}}, {255, {255, 0, 0, 255}}, {255, {0, 255, 0, 255}}};
  paint.matrix = TMatrix::Translate(50, 50) * TMatrix::Scale(20.0f / 16384, 20.0f / 16384);
  for (TPaint::TKind kind : {TPaint::TKind::RadialGradient, TPaint::TKind::FocalGradient}) {
    paint.kind = kind;
    paint.focalPoint = 0.5f;
    TFramebuffer fb(100, 100);
    TRasterizer r;
    r.FillPath(fb, Rect(0, 0, 100, 100), {}, TFillRule::NonZero, paint);
    for (auto [x, y] : {std::pair{0, 0}, {99, 0}, {0, 99}, {99, 99}, {50, 1}, {80, 50}})
      EXPECT_EQ(fb.Row(y)[x], 0xFFFF0000u) << x << "," << y;
  }
}

// A unit square under rotation, scale, skew and translation: the covered area is the
// determinant and its centroid lands where the matrix puts the square's centre.
TEST(RasterMatrix, CompositionPlacesTheShape) {
  const float k = 3.14159265f / 180;
  const TMatrix rotate{std::cos(30 * k), std::sin(30 * k), -std::sin(30 * k), std::cos(30 * k), 0, 0};
  const TMatrix skew{1, 0, 0.6f, 1, 0, 0};
  struct TCase {
    const char* name;
    TMatrix m;
  } cases[] = {
      {"translate", TMatrix::Translate(20.3f, 30.7f) * TMatrix::Scale(10, 10)},
      {"scale", TMatrix::Translate(10, 12) * TMatrix::Scale(25.5f, 7.25f)},
      {"rotate", TMatrix::Translate(40, 30) * rotate * TMatrix::Scale(20, 20)},
      {"skew", TMatrix::Translate(15, 20) * skew * TMatrix::Scale(12, 18)},
      {"all", TMatrix::Translate(50, 30) * rotate * skew * TMatrix::Scale(-14, 9)},
      {"flip", TMatrix{0, 16, 16, 0, 7, 9}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TFramebuffer fb(100, 80);
    TRasterizer r;
    r.FillPath(fb, Rect(0, 0, 1, 1), c.m, TFillRule::NonZero, Solid({255, 255, 255, 255}));
    double area = 0, mx = 0, my = 0;
    for (int y = 0; y < fb.Height(); ++y)
      for (int x = 0; x < fb.Width(); ++x) {
        const double a = Alpha(fb.Row(y)[x]) / 255.0;
        area += a;
        mx += a * (x + 0.5);
        my += a * (y + 0.5);
      }
    const TPointF centre = c.m.Apply({0.5f, 0.5f});
    EXPECT_NEAR(area, std::fabs(c.m.Determinant()), 0.01 * std::fabs(c.m.Determinant()));
    EXPECT_NEAR(mx / area, centre.x, 0.05);
    EXPECT_NEAR(my / area, centre.y, 0.05);
  }
}

TEST(RasterColor, ColorTransformMaths) {
  struct TCase {
    TColorTransform cx;
    TRGBA in, want;
  } cases[] = {
      {{}, {12, 34, 56, 78}, {12, 34, 56, 78}},
      {{0.5f, 0.5f, 0.5f, 1, 0, 0, 0, 0}, {200, 100, 51, 255}, {100, 50, 26, 255}},
      {{1, 1, 1, 1, 100, -100, 0, -55}, {200, 50, 7, 255}, {255, 0, 7, 200}},
      {{0, 0, 0, 0.5f, 255, 128, 0, 0}, {1, 2, 3, 200}, {255, 128, 0, 100}},
      {{-1, 2, 1, 1, 255, 0, 0, 0}, {55, 100, 9, 9}, {200, 200, 9, 9}},
  };
  for (const TCase& c : cases) EXPECT_EQ(c.cx.Apply(c.in), c.want);

  // Composition equals applying inner then outer while nothing clamps in between.
  const TColorTransform inner{0.5f, 0.75f, 2, 0.5f, 10, -20, 5, 30};
  const TColorTransform outer{1.5f, 0.5f, 0.25f, 2, -5, 40, 100, -10};
  for (TRGBA c : {TRGBA{100, 120, 60, 100}, TRGBA{40, 200, 20, 50}}) {
    const TRGBA a = (outer * inner).Apply(c), b = outer.Apply(inner.Apply(c));
    EXPECT_NEAR(a.r, b.r, 1);
    EXPECT_NEAR(a.g, b.g, 1);
    EXPECT_NEAR(a.b, b.b, 1);
    EXPECT_NEAR(a.a, b.a, 1);
  }
  // A child doubling red (200 -> 400) under a parent halving it gives 200 back: no
  // clamp at 255 in between.
  const TColorTransform twice{2, 1, 1, 1, 0, 0, 0, 0}, half{0.5f, 1, 1, 1, 0, 0, 0, 0};
  EXPECT_EQ((half * twice).Apply({200, 0, 0, 255}).r, 200);
  // The combined multiplier stops at 128 (signed 8.8): 64 x 64 x (1 / 256) is 0.5, not 16.
  const TColorTransform big{64, 1, 1, 1, 0, 0, 0, 0}, tiny{1 / 256.0f, 1, 1, 1, 0, 0, 0, 0};
  EXPECT_NEAR((tiny * (big * big)).Apply({100, 0, 0, 255}).r, 50, 1);
  // Additions stop at 32767: 200 x 128 + 10000 is cut before a parent scales it down,
  // which then leaves 32767 / 256 - 127, about 1 (uncut it would be 12).
  const TColorTransform adds{1, 1, 1, 1, 200, 0, 0, 0}, grow{128, 1, 1, 1, 10000, 0, 0, 0},
      shrink{1 / 256.0f, 1, 1, 1, -127, 0, 0, 0};
  EXPECT_EQ((shrink * (grow * adds)).Apply({0, 0, 0, 255}).r, 1);
  EXPECT_TRUE(TColorTransform{}.IsIdentity());
  EXPECT_FALSE((TColorTransform{1, 1, 1, 1, 0, 0, 0, 1}.IsIdentity()));
}

// Colour transforms act on the paint's straight colours, before premultiplying: for
// solid fills, gradient ramps and every bitmap pixel.
TEST(RasterColor, ColorTransformAppliesToEveryPaint) {
  const TColorTransform cx{0.5f, 1, 0, 0.5f, 0, 20, 200, 0};
  auto bitmap = std::make_shared<TBitmap>(1, 1);
  bitmap->Row(0)[0] = Premultiply({200, 100, 40, 255});
  TPaint bm;
  bm.kind = TPaint::TKind::Bitmap;
  bm.bitmap = bitmap;
  TPaint grad;
  grad.kind = TPaint::TKind::LinearGradient;
  grad.stops = {{0, {200, 100, 40, 255}}};
  for (const TPaint& paint : {Solid({200, 100, 40, 255}), bm, grad}) {
    TFramebuffer fb(4, 4);
    TRasterizer r;
    r.FillPath(fb, Rect(0, 0, 4, 4), {}, TFillRule::NonZero, paint, cx);
    EXPECT_EQ(fb.Row(2)[2], Premultiply({100, 120, 200, 128})) << static_cast<int>(paint.kind);
  }
}

TEST(RasterComposite, SourceOverInPremultipliedSpace) {
  struct TCase {
    TRGBA background, paint;
    float coverage;  // pixel-wide rectangle of this width
    TRGBA want;
  } cases[] = {
      {{0, 0, 255, 255}, {255, 0, 0, 255}, 1, {255, 0, 0, 255}},
      {{0, 0, 255, 255}, {255, 0, 0, 128}, 1, {128, 0, 127, 255}},
      {{0, 0, 255, 255}, {255, 0, 0, 255}, 0.25f, {64, 0, 191, 255}},
      {{0, 0, 0, 0}, {255, 255, 255, 128}, 0.5f, {255, 255, 255, 64}},
      {{0, 255, 0, 128}, {255, 0, 0, 128}, 1, {170, 85, 0, 192}},
      {{10, 20, 30, 255}, {255, 0, 0, 0}, 1, {10, 20, 30, 255}},
  };
  for (const TCase& c : cases) {
    TFramebuffer fb(3, 1);
    fb.Clear(c.background);
    TRasterizer r;
    r.FillPath(fb, Rect(1, 0, 1 + c.coverage, 1), {}, TFillRule::NonZero, Solid(c.paint));
    const TRGBA got = Unpremultiply(fb.Row(0)[1]);
    EXPECT_NEAR(got.r, c.want.r, 2);
    EXPECT_NEAR(got.g, c.want.g, 2);
    EXPECT_NEAR(got.b, c.want.b, 2);
    EXPECT_NEAR(got.a, c.want.a, 1);
    EXPECT_EQ(fb.Row(0)[0], Premultiply(c.background));
    EXPECT_EQ(fb.Row(0)[2], Premultiply(c.background));
  }
}

// The mask multiplies everything drawn while set; FillMask builds it as a union.
TEST(RasterClip, MaskMultipliesCoverage) {
  TMask mask(20, 10);
  TRasterizer r;
  r.FillMask(mask, Rect(0, 0, 8, 10), {}, TFillRule::NonZero);
  r.FillMask(mask, Rect(8, 0, 8.5f, 10), {}, TFillRule::NonZero);  // half of column 8
  r.FillMask(mask, Rect(8, 0, 8.25f, 10), {}, TFillRule::NonZero);  // max, not sum
  r.FillMask(mask, Rect(12, 0, 14, 10), {}, TFillRule::NonZero);
  EXPECT_EQ(mask.Row(5)[3], 255);
  EXPECT_NEAR(mask.Row(5)[8], 128, 1);
  EXPECT_EQ(mask.Row(5)[10], 0);

  auto bitmap = std::make_shared<TBitmap>(1, 1);
  bitmap->Row(0)[0] = 0xFFFFFFFFu;
  TPaint bm;
  bm.kind = TPaint::TKind::Bitmap;
  bm.bitmap = bitmap;
  for (const TPaint& paint : {Solid({255, 255, 255, 255}), bm}) {
    TFramebuffer fb(20, 10);
    r.SetClip(&mask);
    r.FillPath(fb, Rect(2, 2, 18, 8), {}, TFillRule::NonZero, paint);
    r.SetClip(nullptr);
    EXPECT_EQ(Alpha(fb.Row(5)[4]), 255u);
    EXPECT_NEAR(Alpha(fb.Row(5)[8]), 128, 1);
    EXPECT_EQ(Alpha(fb.Row(5)[10]), 0u);
    EXPECT_EQ(Alpha(fb.Row(5)[13]), 255u);
    EXPECT_EQ(Alpha(fb.Row(1)[4]), 0u);
    // Without the clip everything shows again.
    r.FillPath(fb, Rect(2, 2, 18, 8), {}, TFillRule::NonZero, paint);
    EXPECT_EQ(Alpha(fb.Row(5)[10]), 255u);
  }
}

// A 2x2 bitmap scaled by 10: nearest sampling reads the texel under the pixel centre;
// outside it repeats or takes the edge texel.
TEST(RasterBitmap, FillFromKnownPixels) {
  auto bitmap = std::make_shared<TBitmap>(2, 2);
  const uint32_t texels[2][2] = {{0xFFFF0000u, 0xFF00FF00u}, {0xFF0000FFu, 0x80808080u}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) bitmap->Row(y)[x] = texels[y][x];
  struct TCase {
    bool repeat;
    int x, y;
    uint32_t want;
  } cases[] = {
      {true, 5, 5, texels[0][0]},   {true, 15, 5, texels[0][1]},  {true, 5, 15, texels[1][0]},
      {true, 19, 19, texels[1][1]}, {true, 25, 5, texels[0][0]},  {true, 35, 35, texels[1][1]},
      {false, 25, 5, texels[0][1]}, {false, 35, 35, texels[1][1]}, {false, 5, 39, texels[1][0]},
  };
  for (const TCase& c : cases) {
    TPaint paint;
    paint.kind = TPaint::TKind::Bitmap;
    paint.bitmap = bitmap;
    paint.repeat = c.repeat;
    paint.smooth = false;
    paint.matrix = TMatrix::Scale(10, 10);
    TFramebuffer fb(40, 40);
    TRasterizer r;
    r.FillPath(fb, Rect(0, 0, 40, 40), {}, TFillRule::NonZero, paint);
    EXPECT_EQ(fb.Row(c.y)[c.x], c.want) << c.repeat << " " << c.x << "," << c.y;
  }
}

// Smoothing blends the four texels around the sample point, texel centres at +0.5.
TEST(RasterBitmap, BilinearBetweenTexelCentres) {
  auto bitmap = std::make_shared<TBitmap>(2, 1);
  bitmap->Row(0)[0] = 0xFF000000u;
  bitmap->Row(0)[1] = 0xFFFFFFFFu;
  for (bool repeat : {false, true}) {
    TPaint paint;
    paint.kind = TPaint::TKind::Bitmap;
    paint.bitmap = bitmap;
    paint.repeat = repeat;
    paint.matrix = TMatrix::Scale(8, 8);
    TFramebuffer fb(16, 8);
    TRasterizer r;
    r.FillPath(fb, Rect(0, 0, 16, 8), {}, TFillRule::NonZero, paint);
    for (int x = 4; x < 12; ++x) {
      const double f = ((x + 0.5) / 8 - 0.5);  // from texel 0's centre to texel 1's
      EXPECT_NEAR(Red(fb.Row(4)[x]), 255 * f, 1.5) << x;
    }
    // Left of the first centre: clipped keeps the edge texel, repeating wraps to texel 1.
    const double wrap = 255 * (0.5 - (0.5 / 8));  // half way back towards texel 1
    EXPECT_NEAR(Red(fb.Row(4)[0]), repeat ? wrap : 0, 1.5);
    EXPECT_EQ(Green(fb.Row(4)[5]), Blue(fb.Row(4)[5]));
  }
}

TEST(RasterPaint, NothingToPaintDrawsNothing) {
  TPaint noBitmap;
  noBitmap.kind = TPaint::TKind::Bitmap;
  TPaint noStops;
  noStops.kind = TPaint::TKind::RadialGradient;
  TPaint singular = GreyRamp(TPaint::TKind::LinearGradient, TSpread::Pad);
  singular.matrix = TMatrix::Scale(0, 1);
  for (const TPaint& paint : {noBitmap, noStops, singular, Solid({255, 255, 255, 0})}) {
    TFramebuffer fb(8, 8);
    fb.Clear({1, 2, 3, 255});
    TRasterizer r;
    r.FillPath(fb, Rect(0, 0, 8, 8), {}, TFillRule::NonZero, paint);
    EXPECT_EQ(fb.Row(4)[4], Premultiply({1, 2, 3, 255}));
  }
}

}  // namespace
}  // namespace raster
