// The drawing API's canvas: what the commands leave, its bounds (strokes' half width and
// curves' true extremes included), fills that close themselves, and a clip showing the
// drawing beneath its children.
#include "movie/Drawing.h"
#include "movie/HitTest.h"
#include "movie/MovieEngine.h"
#include "tests/movie/MovieTestUtil.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

using movie::TDrawing;
using movie::TPaint;
using movie::TRGBA;

TPaint Solid(TRGBA c) {
  TPaint p;
  p.color = c;
  return p;
}

movie::TLineStyle Line(float width) {
  movie::TLineStyle s;
  s.stroke.width = width;
  return s;
}

TEST(MovieDrawing, BoundsOfWhatTheCommandsDraw) {
  // (commands in twips, bounds xmin xmax ymin ymax; all zero: nothing drawn)
  const struct {
    const char* what;
    std::function<void(TDrawing&)> draw;
    movie::TRectTwips bounds;
  } kCases[] = {
      {"a filled square closes itself",
       [](TDrawing& d) {
         d.BeginFill(Solid({255, 0, 0, 255}));
         d.LineTo(1000, 0);
         d.LineTo(1000, 2000);
         d.LineTo(0, 2000);
       },
       {0, 1000, 0, 2000}},
      {"a stroke adds half its width",
       [](TDrawing& d) {
         d.LineStyle(Line(40));
         d.MoveTo(100, 100);
         d.LineTo(500, 100);
       },
       {80, 520, 80, 120}},
      {"a curve reaches half way to its control point",
       [](TDrawing& d) {
         d.BeginFill(Solid({0, 0, 255, 255}));
         d.CurveTo(500, 1000, 1000, 0);
         d.EndFill();
       },
       {0, 1000, 0, 500}},
      {"moves and a line style without lines draw nothing",
       [](TDrawing& d) {
         d.LineStyle(Line(20));
         d.MoveTo(100, 100);
         d.MoveTo(300, 300);
       },
       {}},
      {"clear forgets everything",
       [](TDrawing& d) {
         d.BeginFill(Solid({0, 0, 0, 255}));
         d.LineTo(100, 0);
         d.LineTo(100, 100);
         d.EndFill();
         d.Clear();
       },
       {}},
  };
  for (const auto& c : kCases) {
    TDrawing d;
    c.draw(d);
    auto shape = d.Shape();
    if (c.bounds.xmax == 0 && c.bounds.ymax == 0) {
      EXPECT_EQ(shape, nullptr) << c.what;
      EXPECT_TRUE(d.Empty()) << c.what;
      continue;
    }
    ASSERT_NE(shape, nullptr) << c.what;
    EXPECT_EQ(shape->bounds.xmin, c.bounds.xmin) << c.what;
    EXPECT_EQ(shape->bounds.xmax, c.bounds.xmax) << c.what;
    EXPECT_EQ(shape->bounds.ymin, c.bounds.ymin) << c.what;
    EXPECT_EQ(shape->bounds.ymax, c.bounds.ymax) << c.what;
  }
}

TEST(MovieDrawing, ShapeHitTestsCountLinesAsWellAsFills) {
  TDrawing d;
  d.LineStyle(Line(40));
  d.MoveTo(0, 0);
  d.LineTo(1000, 0);
  movie::TDisplayObject o;
  o.character = d.Shape();
  // (point in twips, inside)
  const struct {
    movie::TPointF p;
    bool inside;
  } kCases[] = {{{500, 0}, true}, {{500, 19}, true}, {{500, 25}, false}, {{1015, 0}, true}, {{1030, 0}, false}};
  for (const auto& c : kCases)
    EXPECT_EQ(movie::ObjectContains(o, movie::TMatrix{}, c.p), c.inside) << c.p.x << "," << c.p.y;
}

TEST(MovieDrawing, AFillAfterLinesLiesAboveThem) {
  TDrawing d;
  d.LineStyle(Line(20));
  d.LineTo(100, 0);
  d.LineStyle(std::nullopt);
  d.BeginFill(Solid({0, 255, 0, 255}));
  d.LineTo(100, 100);
  d.LineTo(0, 100);
  d.EndFill();
  auto shape = d.Shape();
  ASSERT_NE(shape, nullptr);
  ASSERT_EQ(shape->geometry.layers.size(), 2u);
  EXPECT_EQ(shape->geometry.layers[0].strokes.size(), 1u);
  EXPECT_EQ(shape->geometry.layers[1].fills.size(), 1u);
}

// Lines drawn while a fill is open share its layer and so lie above it, whether they
// come before its endFill or are cut by a moveTo; lines from before the fill stay below.
TEST(MovieDrawing, LinesOfAnOpenFillLieAboveIt) {
  TDrawing d;
  d.LineStyle(Line(20));
  d.LineTo(50, 0);  // before the fill
  d.BeginFill(Solid({0, 255, 0, 255}));
  d.LineTo(100, 0);
  d.MoveTo(0, 0);
  d.LineTo(100, 100);
  d.LineTo(0, 100);
  d.EndFill();
  auto shape = d.Shape();
  ASSERT_NE(shape, nullptr);
  const auto& layers = shape->geometry.layers;
  ASSERT_EQ(layers.size(), 2u);
  EXPECT_EQ(layers[0].fills.size(), 0u);
  EXPECT_EQ(layers[0].strokes.size(), 1u);
  EXPECT_EQ(layers[1].fills.size(), 1u);
  EXPECT_EQ(layers[1].strokes.size(), 2u);

  // A line style chosen after beginFill: the outline shares the fill's layer, above it.
  TDrawing box;
  box.BeginFill(Solid({255, 255, 255, 255}));
  box.LineStyle(Line(40));
  box.MoveTo(200, 200);
  box.LineTo(1000, 200);
  box.LineTo(1000, 1000);
  box.LineTo(200, 1000);
  box.EndFill();
  auto s = box.Shape();
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->geometry.layers.size(), 1u);
  EXPECT_EQ(s->geometry.layers[0].fills.size(), 1u);
  EXPECT_EQ(s->geometry.layers[0].strokes.size(), 1u);
}

TEST(MovieDrawing, AClipShowsItsDrawingBeneathItsChildrenAndACopyKeepsIt) {
  using namespace movietest;
  Movie m(100, 100);
  m.ShowFrame();
  movie::TMovieEngine e;
  ASSERT_TRUE(e.Load(m.Build()));
  movie::TTimelineInstance* clip = e.Root().CreateEmptyClip("c", movie::kDynamicDepthBase);
  ASSERT_NE(clip, nullptr);
  clip->Drawing().BeginFill(Solid({255, 0, 0, 255}));
  clip->Drawing().LineTo(1000, 0);
  clip->Drawing().LineTo(1000, 1000);
  clip->Drawing().LineTo(0, 1000);
  clip->DrawingChanged();
  ASSERT_EQ(clip->DisplayList().count(movie::kDrawingDepth), 1u);
  EXPECT_EQ(clip->DisplayList().begin()->first, movie::kDrawingDepth);  // below every child
  movie::TTimelineInstance* copy = e.Root().DuplicateClip(movie::kDynamicDepthBase, "d", movie::kDynamicDepthBase + 1);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->DisplayList().count(movie::kDrawingDepth), 1u);
  auto pixels = Render(e, 100, 100);
  ExpectProbes(pixels, {{25, 25, kRed}, {75, 75, kWhite}});
  clip->Drawing().Clear();
  clip->DrawingChanged();
  EXPECT_EQ(clip->DisplayList().count(movie::kDrawingDepth), 0u);
}

}  // namespace
