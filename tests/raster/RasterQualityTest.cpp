// Quality levels: centre sampling without anti-aliasing, the sample points of the
// grids, and bitmap smoothing switched off at the lower levels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>

#include "raster/Raster.h"
#include "tests/raster/RasterTestUtil.h"

namespace raster {
namespace {

using test::Alpha;
using test::PixelOverlap;
using test::Rect;
using test::Solid;

// Low quality: a pixel is fully drawn when its centre is inside the triangle, else
// untouched; the inside test here is the sign of three edge functions.
TEST(RasterQuality, LowSamplesPixelCentres) {
  const TPointF a{3.3f, 2.7f}, b{57.8f, 11.2f}, c{21.4f, 44.9f};
  TPath p;
  p.MoveTo(a.x, a.y);
  p.LineTo(b.x, b.y);
  p.LineTo(c.x, c.y);
  p.Close();
  for (TFillRule rule : {TFillRule::NonZero, TFillRule::EvenOdd}) {
    TFramebuffer fb(64, 48);
    TRasterizer r;
    r.SetQuality(TQuality::Low);
    r.FillPath(fb, p, {}, rule, Solid({255, 255, 255, 255}));
    auto side = [](TPointF p0, TPointF p1, double x, double y) {
      return (p1.x - p0.x) * (y - p0.y) - (p1.y - p0.y) * (x - p0.x);
    };
    int inside = 0;
    for (int y = 0; y < fb.Height(); ++y) {
      for (int x = 0; x < fb.Width(); ++x) {
        const double cx = x + 0.5, cy = y + 0.5;
        const bool in = side(a, b, cx, cy) > 0 && side(b, c, cx, cy) > 0 && side(c, a, cx, cy) > 0;
        inside += in;
        ASSERT_EQ(Alpha(fb.Row(y)[x]), in ? 255u : 0u) << x << "," << y;
      }
    }
    EXPECT_GT(inside, 500);
  }
}

// Shapes arrive in twips through a float matrix, so an edge meant to pass exactly
// through pixel centres lands a hair to either side. At low quality the edge ends are
// rounded to the 1/256-pixel grid and a centre on an edge belongs to the shape's left
// side: inside on a left edge, outside on a right one, whatever the float noise. A
// steep twip edge whose exact line passes a centre by less than the rounding falls
// where its rounded ends put it, which is the side players draw.
TEST(RasterQuality, LowDecidesCentresOnEdgesByTheDeviceGrid) {
  struct TCase {
    int x0, y0, x1, y1;  // the left edge in twips, y0 < y1; the right edge is 400 twips on
    bool ties;           // the rounded edges pass exactly through centres
    bool flips;          // some centre lies on the other side of the exact twip edge
  } const cases[] = {
      {50, 10, 450, 410, true, false},       // slope 1: through a centre on every row
      {3783, 5469, 3677, 6231, true, false},  // steep: through (186.5, 292.5) on both grids
      {762, 5296, 632, 6231, false, true},    // steep: through (35.5, 283.5) in twips only
      {3617, 343, 3555, 759, false, true},    // misses (180.5, 19.5) by 1/4000 pixel
      {-210, 30, 590, 430, true, false},      // slope 2, starting left of the target
  };
  const TMatrix twipsToPixels{0.05f, 0, 0, 0.05f, 0, 0};
  // Twips to 1/256 pixel, rounded to nearest (no twip lies on a half unit).
  auto device = [](int64_t twips) { return (twips * 128 + (twips >= 0 ? 5 : -5)) / 10; };
  for (const TCase& c : cases) {
    TPath p;
    p.MoveTo(float(c.x0), float(c.y0));
    p.LineTo(float(c.x1), float(c.y1));
    p.LineTo(float(c.x1 + 400), float(c.y1));
    p.LineTo(float(c.x0 + 400), float(c.y0));
    p.Close();
    const int minY = c.y0 / 20, maxY = c.y1 / 20 + 1;
    TFramebuffer fb(256, maxY + 1);
    TRasterizer r;
    r.SetQuality(TQuality::Low);
    r.FillPath(fb, p, twipsToPixels, TFillRule::NonZero, Solid({255, 255, 255, 255}));
    const int64_t x0 = device(c.x0), y0 = device(c.y0), x1 = device(c.x1), y1 = device(c.y1);
    const int64_t xr0 = device(c.x0 + 400), xr1 = device(c.x1 + 400);
    int ties = 0, flips = 0;
    for (int y = minY; y <= maxY; ++y) {
      const int64_t cy = 256 * y + 128;
      const bool rowInside = cy >= y0 && cy < y1;
      for (int x = 0; x < fb.Width(); ++x) {
        // The centre's side of the left edge, and of the right one, in exact integers.
        const int64_t cx = 256 * x + 128;
        const int64_t left = (cx - x0) * (y1 - y0) - (cy - y0) * (x1 - x0);
        const int64_t right = (cx - xr0) * (y1 - y0) - (cy - y0) * (xr1 - xr0);
        ties += rowInside && (left == 0 || right == 0);
        // The same centre against the exact twip edges.
        const int64_t tx = 20 * x + 10, ty = 20 * y + 10;
        const int64_t dx = c.x1 - c.x0, dy = c.y1 - c.y0;
        const int64_t twipLeft = (tx - c.x0) * dy - (ty - c.y0) * dx;
        const int64_t twipRight = (tx - c.x0 - 400) * dy - (ty - c.y0) * dx;
        flips += rowInside && ((left >= 0) != (twipLeft >= 0) || (right < 0) != (twipRight < 0));
        const bool in = rowInside && left >= 0 && right < 0;
        ASSERT_EQ(Alpha(fb.Row(y)[x]), in ? 255u : 0u) << c.x0 << "," << c.y0 << " at " << x << "," << y;
      }
    }
    EXPECT_EQ(ties > 0, c.ties) << c.x0 << "," << c.y0;
    EXPECT_EQ(flips > 0, c.flips) << c.x0 << "," << c.y0;
  }
}

// Draws the quadratic curve p0-c-p1 on from p0 as chords of equal parameter length, their
// cut points exact or rounded to whole path units.
void LineToChords(TPath& p, TPointF p0, TPointF c, TPointF p1, int chords, bool whole) {
  for (int i = 1; i < chords; ++i) {
    const double t = double(i) / chords, u = 1 - t;
    double x = u * u * p0.x + 2 * t * u * c.x + t * t * p1.x;
    double y = u * u * p0.y + 2 * t * u * c.y + t * t * p1.y;
    if (whole) x = std::floor(x + 0.5), y = std::floor(y + 0.5);
    p.LineTo(float(x), float(y));
  }
  p.LineTo(p1.x, p1.y);
}

// At low quality a curve is cut into chords of equal parameter length, as many as keep
// within a tenth of a pixel of it, and the cut points land on whole units of the path
// (twips, for shapes); a clip mask keeps the exact cut points. Each curve here has a
// cut point on a half twip whose rounding moves one pixel centre across the edge.
TEST(RasterQuality, LowCutsCurvesOnWholePathUnits) {
  struct TCase {
    TPointF p0, c, p1;  // twips
    int chords;
  } const cases[] = {
      {{400, 255}, {433, 237}, {455, 232}, 2},
      {{399, 218}, {430, 187}, {441, 184}, 3},
      {{371, 326}, {417, 303}, {456, 299}, 2},
  };
  const TMatrix twipsToPixels{0.05f, 0, 0, 0.05f, 0, 0};
  auto outline = [](const TCase& c, bool curve, bool whole) {
    TPath p;
    p.MoveTo(c.p0.x, c.p0.y);
    if (curve) {
      p.QuadTo(c.c.x, c.c.y, c.p1.x, c.p1.y);
    } else {
      LineToChords(p, c.p0, c.c, c.p1, c.chords, whole);
    }
    p.LineTo(c.p1.x, c.p1.y + 400);
    p.LineTo(c.p0.x, c.p0.y + 400);
    p.Close();
    return p;
  };
  auto draw = [&](const TCase& c, bool curve, bool whole) {
    TFramebuffer fb(40, 40);
    TRasterizer r;
    r.SetQuality(TQuality::Low);
    r.FillPath(fb, outline(c, curve, whole), twipsToPixels, TFillRule::NonZero, Solid({255, 255, 255, 255}));
    return fb;
  };
  auto mask = [&](const TCase& c, bool curve, bool whole) {
    TMask m(40, 40);
    TRasterizer r;
    r.SetQuality(TQuality::Low);
    r.FillMask(m, outline(c, curve, whole), twipsToPixels, TFillRule::NonZero);
    return m;
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.p0.x);
    const TFramebuffer curve = draw(c, true, false), whole = draw(c, false, true), exact = draw(c, false, false);
    const TMask curveMask = mask(c, true, false), exactMask = mask(c, false, false);
    int differ = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) {
        ASSERT_EQ(curve.Row(y)[x], whole.Row(y)[x]) << x << "," << y;
        ASSERT_EQ(curveMask.Row(y)[x], exactMask.Row(y)[x]) << x << "," << y;
        differ += curve.Row(y)[x] != exact.Row(y)[x];
      }
    EXPECT_GT(differ, 0);
  }
}

// A stroke's curve is cut into the same chords as a fill's at low quality, but at the
// exact parameter points: no rounding to whole units of the path. Hairlines and wide
// strokes alike; each curve here has a pixel that rounded cut points would move.
TEST(RasterQuality, LowStrokesCutCurvesExactly) {
  struct TCase {
    TPointF p0, c, p1;  // twips
    int chords;
  } const cases[] = {
      {{194, 68}, {224, 288}, {300, 454}, 3},
      {{86, 379}, {327, 429}, {542, 514}, 3},
      {{593, 73}, {434, 325}, {338, 511}, 4},
      {{678, 294}, {433, 234}, {178, 161}, 2},
  };
  const TMatrix twipsToPixels{0.05f, 0, 0, 0.05f, 0, 0};
  auto path = [](const TCase& c, bool curve, bool whole) {
    TPath p;
    p.MoveTo(c.p0.x, c.p0.y);
    if (curve) {
      p.QuadTo(c.c.x, c.c.y, c.p1.x, c.p1.y);
      return p;
    }
    LineToChords(p, c.p0, c.c, c.p1, c.chords, whole);
    return p;
  };
  for (float width : {0.0f, 50.0f}) {
    SCOPED_TRACE(width);
    TStrokeStyle style;
    style.width = width;
    style.startCap = style.endCap = TLineCap::None;
    for (const TCase& c : cases) {
      SCOPED_TRACE(c.p0.x);
      int differ = 0;
      auto draw = [&](bool curve, bool whole) {
        TFramebuffer fb(40, 40);
        TRasterizer r;
        r.SetQuality(TQuality::Low);
        r.StrokePath(fb, path(c, curve, whole), twipsToPixels, style, Solid({255, 255, 255, 255}));
        return fb;
      };
      const TFramebuffer curve = draw(true, false), exact = draw(false, false), whole = draw(false, true);
      for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
          ASSERT_EQ(curve.Row(y)[x], exact.Row(y)[x]) << x << "," << y;
          differ += curve.Row(y)[x] != whole.Row(y)[x];
        }
      EXPECT_GT(differ, 0);
    }
  }
}

// A gradient's colour is taken at the pixel's centre at low quality and exact area, and
// at the pixel's left edge (the sample grid's first column) at medium and high; down
// the pixel always at its middle.
TEST(RasterQuality, GradientSamplePlaceFollowsTheQuality) {
  // Black to white over 32 pixels across: 8 ratio units a pixel, the ramp entry of ratio
  // i holding i at the middle of its unit.
  TPaint paint;
  paint.kind = TPaint::TKind::LinearGradient;
  paint.stops = {{0, {0, 0, 0, 255}}, {255, {255, 255, 255, 255}}};
  paint.matrix = {32.0f / 32768, 0, 0, 32.0f / 32768, 16, 0};
  const struct {
    TQuality quality;
    double sampleX;  // where across the pixel the gradient is taken
  } cases[] = {{TQuality::Low, 0.5}, {TQuality::Medium, 0}, {TQuality::High, 0}, {TQuality::Best, 0.5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.quality));
    TFramebuffer fb(40, 4);
    TRasterizer r;
    r.SetQuality(c.quality);
    r.FillPath(fb, Rect(0, 0, 40, 4), {}, TFillRule::NonZero, paint);
    for (int x = 1; x < 31; ++x) {
      const double expected = (x + c.sampleX) / 32 * 256 - 0.5;
      EXPECT_NEAR(double(fb.Row(2)[x] & 0xFF), expected, 1.0) << x;
    }
  }
}

// Low quality clip masks are aliased the same way, and so are strokes.
TEST(RasterQuality, LowMasksAndStrokesAreAliased) {
  TRasterizer r;
  r.SetQuality(TQuality::Low);
  TMask mask(40, 40);
  r.FillMask(mask, Rect(10.4f, 10.6f, 30.5f, 20.2f), {}, TFillRule::NonZero);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      const bool in = x + 0.5 >= 10.4 && x + 0.5 < 30.5 && y + 0.5 >= 10.6 && y + 0.5 < 20.2;
      ASSERT_EQ(mask.Row(y)[x], in ? 255 : 0) << x << "," << y;
    }
  TFramebuffer fb(40, 40);
  TPath line;
  line.MoveTo(5.2f, 7.3f);
  line.LineTo(33.9f, 29.1f);
  TStrokeStyle style;
  style.width = 2.6f;
  r.StrokePath(fb, line, {}, style, Solid({0, 0, 255, 255}));
  int drawn = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      const uint32_t a = Alpha(fb.Row(y)[x]);
      ASSERT_TRUE(a == 0 || a == 255) << x << "," << y;
      drawn += a == 255;
    }
  // About the stroke's area: length times width plus the round caps.
  const double area = std::hypot(28.7, 21.8) * 2.6 + 3.14159 * 1.3 * 1.3;
  EXPECT_NEAR(drawn, area, area * 0.1);
}

// Medium and high sample each pixel on a 2 x 2 and a 4 x 4 grid of points, the coverage
// the share of points inside; best gives the exact area. A rectangle whose sides stop a
// twentieth of a pixel short of the pixel edges therefore covers its edge pixels wholly
// at the grid levels.
TEST(RasterQuality, GridLevelsCountTheirSamplePoints) {
  const struct {
    TQuality quality;
    int grid;  // points per pixel across and down; 0 for the exact area
  } levels[] = {{TQuality::Medium, 2}, {TQuality::High, 4}, {TQuality::Best, 0}};
  const struct {
    double x0, y0, x1, y1;
  } rects[] = {{2.3, 1.85, 17.6, 9.1}, {3.05, 2.05, 12.95, 7.95}, {4.4, 3.7, 9.2, 10.6}};
  for (const auto& c : levels) {
    for (const auto& q : rects) {
      SCOPED_TRACE(static_cast<int>(c.quality));
      SCOPED_TRACE(q.x0);
      TFramebuffer fb(20, 12);
      TRasterizer r;
      r.SetQuality(c.quality);
      r.FillPath(fb, Rect(float(q.x0), float(q.y0), float(q.x1), float(q.y1)), {}, TFillRule::NonZero,
                 Solid({255, 255, 255, 255}));
      for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 20; ++x) {
          double want = PixelOverlap(x, y, q.x0, q.y0, q.x1, q.y1);
          if (c.grid) {
            int in = 0;
            for (int j = 0; j < c.grid; ++j)
              for (int i = 0; i < c.grid; ++i) {
                const double px = x + (i + 0.5) / c.grid, py = y + (j + 0.5) / c.grid;
                in += px >= q.x0 && px < q.x1 && py >= q.y0 && py < q.y1;
              }
            want = double(in) / (c.grid * c.grid);
          }
          ASSERT_NEAR(Alpha(fb.Row(y)[x]), want * 255, 1.01) << x << "," << y;
        }
    }
  }
}

// Slanted edges over many rows at the grid levels: every sample point is decided on its
// own by its winding, each edge counting for the points at or right of where it crosses
// the point's row. The corners lie on the 1/256-pixel grid, so that test is exact in
// integers; the outline runs off the left, right and bottom of the target, and its edges
// go both ways, steep and shallow.
TEST(RasterQuality, GridLevelsFollowSlantedEdgesDownTheTarget) {
  constexpr int kW = 100, kH = 80, kUnit = 256;
  const test::TContour corners = {{-1869, 1306}, {15411, 435}, {27878, 7757}, {18022, 19917},
                                   {10266, 10291}, {3226, 22016}, {1290, 13001}};  // in 1/256 pixels
  const int n = int(corners.size());
  TPath p;
  p.MoveTo(float(corners[0].x) / kUnit, float(corners[0].y) / kUnit);
  for (int i = 1; i < n; ++i) p.LineTo(float(corners[i].x) / kUnit, float(corners[i].y) / kUnit);
  p.Close();
  const std::vector<test::TContour> shape{corners};
  auto winding = [&](int64_t px, int64_t py) { return test::Winding(shape, px, py); };
  for (const auto& [quality, grid] : {std::pair{TQuality::Medium, 2}, std::pair{TQuality::High, 4}}) {
    SCOPED_TRACE(grid);
    TFramebuffer fb(kW, kH);
    TRasterizer r;
    r.SetQuality(quality);
    r.FillPath(fb, p, {}, TFillRule::NonZero, Solid({255, 255, 255, 255}));
    const int64_t step = kUnit / grid;
    int partial = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        int in = 0;
        for (int j = 0; j < grid; ++j)
          for (int i = 0; i < grid; ++i)
            in += winding(int64_t(x) * kUnit + step * i + step / 2, int64_t(y) * kUnit + step * j + step / 2) != 0;
        partial += in > 0 && in < grid * grid;
        ASSERT_NEAR(Alpha(fb.Row(y)[x]), double(in) / (grid * grid) * 255, 1.01) << x << "," << y;
      }
    EXPECT_GT(partial, 100);
  }
}

// A 2 x 1 bitmap (black, white) stretched over 20 pixels: smoothed it ramps between the
// texel centres; at low and medium quality every pixel takes its nearest texel.
TEST(RasterQuality, BitmapSmoothingOnlyAtHighAndBest) {
  auto bm = std::make_shared<TBitmap>(2, 1);
  bm->Row(0)[0] = 0xFF000000u;
  bm->Row(0)[1] = 0xFFFFFFFFu;
  TPaint paint;
  paint.kind = TPaint::TKind::Bitmap;
  paint.bitmap = bm;
  paint.repeat = false;
  paint.smooth = true;
  paint.matrix = TMatrix::Scale(10, 10);
  for (TQuality q : {TQuality::Low, TQuality::Medium, TQuality::High, TQuality::Best}) {
    SCOPED_TRACE(static_cast<int>(q));
    const bool smooth = q == TQuality::High || q == TQuality::Best;
    TFramebuffer fb(20, 1);
    TRasterizer r;
    r.SetQuality(q);
    r.FillPath(fb, Rect(0, 0, 20, 1), {}, TFillRule::NonZero, paint);
    // Pixel 7 has its centre at texel coordinate 0.75: a quarter of the way from the
    // first texel centre to the second.
    EXPECT_NEAR(fb.Row(0)[7] & 0xFF, smooth ? 0.25 * 255 : 0, 2);
    EXPECT_NEAR(fb.Row(0)[12] & 0xFF, smooth ? 0.75 * 255 : 255, 2);
  }
}

// Shrunk to half size, a smoothed bitmap is filtered at every quality (pixel 0's centre
// falls between a black and a white texel); an unsmoothed one keeps its nearest texel.
TEST(RasterQuality, ShrunkBitmapsSmoothedAtEveryQuality) {
  auto bm = std::make_shared<TBitmap>(8, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 8; ++x) bm->Row(y)[x] = x % 2 ? 0xFFFFFFFFu : 0xFF000000u;
  for (bool smooth : {true, false}) {
    TPaint paint;
    paint.kind = TPaint::TKind::Bitmap;
    paint.bitmap = bm;
    paint.repeat = false;
    paint.smooth = smooth;
    paint.matrix = TMatrix::Scale(0.5f, 0.5f);
    for (TQuality q : {TQuality::Low, TQuality::Medium, TQuality::High, TQuality::Best}) {
      SCOPED_TRACE(testing::Message() << "smooth " << smooth << " quality " << static_cast<int>(q));
      TFramebuffer fb(4, 1);
      TRasterizer r;
      r.SetQuality(q);
      r.FillPath(fb, Rect(0, 0, 4, 1), {}, TFillRule::NonZero, paint);
      for (int x = 0; x < 4; ++x) EXPECT_NEAR(fb.Row(0)[x] & 0xFF, smooth ? 127.5 : 255, 2) << x;
    }
  }
}

// Font outlines are cut into chords so fine that a centre decides by the curve itself:
// under a parabola every centre clear of the curve by a fiftieth of a pixel is inside
// exactly when the curve passes above it. Shapes' coarser chords leave some out. The
// glyph mask takes the same pixels.
TEST(RasterQuality, GlyphCurvesDecideCentresByTheCurve) {
  // x runs linearly along the curve, so y is a quadratic of x.
  const TPointF p0{2, 30}, c{32, -26}, p1{62, 30};
  TPath p;
  p.MoveTo(p0.x, p0.y);
  p.QuadTo(c.x, c.y, p1.x, p1.y);
  p.LineTo(p1.x, 40);
  p.LineTo(p0.x, 40);
  p.Close();
  auto curveY = [&](double x) {
    const double t = (x - p0.x) / (p1.x - p0.x), u = 1 - t;
    return u * u * p0.y + 2 * t * u * c.y + t * t * p1.y;
  };
  TRasterizer r;
  r.SetQuality(TQuality::Low);
  TFramebuffer glyph(64, 48), shape(64, 48);
  TMask mask(64, 48);
  r.FillGlyph(glyph, p, {}, TFillRule::NonZero, Solid({255, 255, 255, 255}));
  r.FillGlyphMask(mask, p, {}, TFillRule::NonZero);
  r.FillPath(shape, p, {}, TFillRule::NonZero, Solid({255, 255, 255, 255}));
  int checked = 0, shapeDiffers = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      ASSERT_EQ(Alpha(glyph.Row(y)[x]), mask.Row(y)[x]) << x << "," << y;
      const double cx = x + 0.5, cy = y + 0.5;
      if (cx < p0.x || cx > p1.x || cy > 40 || std::fabs(cy - curveY(cx)) < 0.02)
        continue;
      const bool in = cy > curveY(cx);
      ++checked;
      ASSERT_EQ(Alpha(glyph.Row(y)[x]), in ? 255u : 0u) << x << "," << y;
      shapeDiffers += (Alpha(shape.Row(y)[x]) == 255) != in;
    }
  EXPECT_GT(checked, 2000);
  EXPECT_GT(shapeDiffers, 0);
}

}  // namespace
}  // namespace raster
