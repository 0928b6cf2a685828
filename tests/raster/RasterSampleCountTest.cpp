// The sample-grid qualities against a brute-force count: random outlines of several
// overlapping contours, corners on the 1/256-pixel grid, some running off every side of
// the target and some with many edges a row, filled with both rules at low, medium and
// high quality. A pixel's points are counted as an area is: the windings of its points
// are summed, and the sum, in points, is folded by the fill rule (nonzero: at most all
// of them; even-odd: modulo twice that, reflected), so contours that overlap the same
// way count twice before the clamp. Every pixel must hold exactly that share.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "raster/Raster.h"
#include "tests/raster/RasterTestUtil.h"

namespace raster {
namespace {

constexpr int64_t kUnit = 256;

using test::TContour;
using test::TCorner;
using test::Winding;

// The alpha a white fill gives a pixel whose points' windings sum to `sum`.
int WantAlpha(int sum, int grid, TFillRule rule) {
  const int points = grid * grid;
  int a = sum < 0 ? -sum : sum;
  if (rule == TFillRule::EvenOdd) {
    a %= 2 * points;
    if (a > points) a = 2 * points - a;
  } else if (a > points) {
    a = points;
  }
  return (a * 255 + points / 2) / points;
}

void ExpectCounts(const std::vector<TContour>& shape, int width, int height, int* partialOut = nullptr) {
  TPath path;
  for (const TContour& c : shape) {
    path.MoveTo(float(c[0].x) / kUnit, float(c[0].y) / kUnit);
    for (size_t i = 1; i < c.size(); ++i) path.LineTo(float(c[i].x) / kUnit, float(c[i].y) / kUnit);
  }
  const struct {
    TQuality quality;
    int grid;
  } levels[] = {{TQuality::Low, 1}, {TQuality::Medium, 2}, {TQuality::High, 4}};
  int partial = 0;
  for (const auto& level : levels)
    for (TFillRule rule : {TFillRule::NonZero, TFillRule::EvenOdd}) {
      SCOPED_TRACE(level.grid);
      SCOPED_TRACE(rule == TFillRule::EvenOdd ? "even-odd" : "nonzero");
      TFramebuffer fb(width, height);
      TRasterizer r;
      r.SetQuality(level.quality);
      r.FillPath(fb, path, {}, rule, test::Solid({255, 255, 255, 255}));
      const int64_t step = kUnit / level.grid;
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          int sum = 0;
          for (int j = 0; j < level.grid; ++j)
            for (int i = 0; i < level.grid; ++i)
              sum += Winding(shape, x * kUnit + step * i + step / 2, y * kUnit + step * j + step / 2);
          const int want = WantAlpha(sum, level.grid, rule);
          partial += want > 0 && want < 255;
          ASSERT_EQ(int(fb.Row(y)[x] >> 24), want) << x << "," << y;
        }
    }
  if (partialOut) *partialOut = partial;
}

TEST(RasterSampleCount, RandomOutlinesCountEveryPoint) {
  constexpr int kW = 64, kH = 48;
  std::mt19937 random(20261221);
  // Corners mostly inside, some up to a third of the target beyond each side.
  std::uniform_int_distribution<int64_t> cx(-kW * kUnit / 3, kW * kUnit * 4 / 3), cy(-kH * kUnit / 3, kH * kUnit * 4 / 3);
  std::uniform_int_distribution<int> contours(1, 4), corners(3, 12);
  int partial = 0;
  for (int shape = 0; shape < 40; ++shape) {
    SCOPED_TRACE(shape);
    std::vector<TContour> outline(contours(random));
    for (TContour& c : outline) {
      c.resize(corners(random));
      for (TCorner& p : c) p = {cx(random), cy(random)};
    }
    int p = 0;
    ExpectCounts(outline, kW, kH, &p);
    partial += p;
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(partial, 1000);
}

// A comb: thirty teeth, so every row of it crosses sixty edges, more than a row keeps
// track of one by one; and small shapes in every corner and along every side, where
// crossings fall just inside and just outside the target.
TEST(RasterSampleCount, ManyEdgesARowAndShapesAtTheBorders) {
  constexpr int kW = 70, kH = 40;
  TContour comb{{1 * kUnit + 37, 38 * kUnit}};
  for (int t = 0; t < 30; ++t) {
    comb.push_back({(2 + 2 * t) * kUnit + 91, 2 * kUnit + 13 * t});
    comb.push_back({(3 + 2 * t) * kUnit + 5, 36 * kUnit - 17 * t});
  }
  comb.push_back({66 * kUnit + 200, 39 * kUnit + 3});
  ExpectCounts({comb}, kW, kH);
  std::vector<TContour> borders;
  for (int64_t x : {-kUnit / 3, kUnit / 5, (kW - 1) * kUnit - 40, kW * kUnit - 90, kW * kUnit + 20})
    for (int64_t y : {-kUnit / 2, kUnit / 7, (kH - 1) * kUnit + 60, kH * kUnit - 30})
      borders.push_back({{x, y}, {x + 3 * kUnit + 11, y + kUnit / 3}, {x + kUnit / 2, y + 4 * kUnit - 7}});
  ExpectCounts(borders, kW, kH);
}

// A target of more cells than one band holds: the rows of points stay exact across the
// seams between bands.
TEST(RasterSampleCount, TallTargetsCountAcrossBands) {
  constexpr int kW = 600, kH = 460;
  const std::vector<TContour> shape{{{5 * kUnit + 3, 2 * kUnit + 100}, {590 * kUnit + 77, 40 * kUnit + 9},
                                     {300 * kUnit + 13, 458 * kUnit + 201}},
                                    {{100 * kUnit, 100 * kUnit + 50}, {400 * kUnit + 7, 120 * kUnit},
                                     {250 * kUnit + 99, 300 * kUnit + 3}}};
  ExpectCounts(shape, kW, kH);
}

}  // namespace
}  // namespace raster
