// An 800x600 frame of 2,000 generated shapes (solid and gradient fills, straight and
// curved edges, alpha) filled by our rasterizer and by cairo with the same paths, and
// the allocations our rasterizer makes per frame once its buffers have grown; a
// 1920x1080 frame with filters and blend modes; the blur's cost across its radius; a
// page of glyphs.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "raster/Compositing.h"
#include "raster/Filters.h"
#include "raster/Raster.h"
#include "tests/raster/RasterCairo.h"
#include "tests/raster/RasterScene.h"

namespace {
std::atomic<uint64_t> gAllocations{0};
}  // namespace

// The replacements pair malloc with free themselves.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// Counting every allocation of the process shows per-frame churn.
void* operator new(std::size_t n) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace raster;

constexpr int kWidth = 800, kHeight = 600, kShapes = 2000;

// The mixed scene, or the same shapes all in solid colours (coverage and compositing
// without gradient shading).
enum TSceneKind { kMixed = 0, kSolid = 1 };

const std::vector<test::TSceneShape>& Scene(int kind) {
  static const auto* scenes = new std::vector<test::TSceneShape>[2]{
      test::MakeScene(2024, kShapes, kWidth, kHeight, true), test::MakeScene(2024, kShapes, kWidth, kHeight, false)};
  return scenes[kind];
}

void DrawOurs(TRasterizer& r, TFramebuffer& fb, int kind) {
  fb.Clear({255, 255, 255, 255});
  for (const auto& s : Scene(kind)) r.FillPath(fb, s.path, {}, s.rule, s.paint);
}

struct TCairoFrame {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
  cairo_t* cr = cairo_create(surface);
  std::vector<cairo_pattern_t*> patterns;
  int kind;
  explicit TCairoFrame(int sceneKind) : kind(sceneKind) {
    // Patterns made once, as our paints are.
    for (const auto& s : Scene(kind)) patterns.push_back(test::CairoPattern(s.paint, {}));
  }
  ~TCairoFrame() {
    for (cairo_pattern_t* p : patterns) cairo_pattern_destroy(p);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  void Draw() {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    const auto& scene = Scene(kind);
    for (size_t i = 0; i < scene.size(); ++i) {
      cairo_new_path(cr);
      test::CairoAddPath(cr, scene[i].path, {});
      cairo_set_fill_rule(cr, scene[i].rule == TFillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
      cairo_set_source(cr, patterns[i]);
      cairo_fill(cr);
    }
    cairo_surface_flush(surface);
  }
};

void BM_RasterFrame(benchmark::State& state) {
  TRasterizer r;
  TFramebuffer fb(kWidth, kHeight);
  DrawOurs(r, fb, static_cast<int>(state.range(0)));  // first frame grows the buffers
  const uint64_t before = gAllocations.load();
  for (auto _ : state) {
    DrawOurs(r, fb, static_cast<int>(state.range(0)));
    benchmark::DoNotOptimize(fb.Pixels());
  }
  state.counters["allocs_per_frame"] =
      static_cast<double>(gAllocations.load() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RasterFrame)->Arg(kMixed)->Arg(kSolid)->Unit(benchmark::kMillisecond);

// The solid scene at each quality: the packaged player draws at high (4 x 4 points),
// low and medium sample 1 and 2 x 2 points, best the exact area.
void BM_QualityFrame(benchmark::State& state) {
  TRasterizer r;
  r.SetQuality(static_cast<TQuality>(state.range(0)));
  TFramebuffer fb(kWidth, kHeight);
  DrawOurs(r, fb, kSolid);
  for (auto _ : state) {
    DrawOurs(r, fb, kSolid);
    benchmark::DoNotOptimize(fb.Pixels());
  }
}
BENCHMARK(BM_QualityFrame)
    ->Arg(static_cast<int>(TQuality::Low))
    ->Arg(static_cast<int>(TQuality::Medium))
    ->Arg(static_cast<int>(TQuality::High))
    ->Arg(static_cast<int>(TQuality::Best))
    ->Unit(benchmark::kMillisecond);

// A page of 1,200 round glyphs (an 'o' of eight curves outside and eight inside, 20
// pixels high) at low quality, filled as shapes (Arg 0) and as glyphs (Arg 1), whose
// curves are cut far finer.
void BM_GlyphPage(benchmark::State& state) {
  TPath o;
  for (float r : {10.0f, 6.5f}) {
    const float k = 0.41421356f;  // tan(22.5 degrees): each curve spans an eighth of the circle
    o.MoveTo(r, 0);
    for (int i = 1; i <= 8; ++i) {
      const float a = float(i) * 0.78539816f, m = a - 0.39269908f;
      o.QuadTo(r * std::cos(m) * std::sqrt(1 + k * k), r * std::sin(m) * std::sqrt(1 + k * k), r * std::cos(a),
               r * std::sin(a));
    }
    o.Close();
  }
  TRasterizer r;
  r.SetQuality(TQuality::Low);
  TFramebuffer fb(kWidth, kHeight);
  const bool glyphs = state.range(0) != 0;
  TPaint ink;
  ink.color = {0, 0, 0, 255};
  auto draw = [&] {
    fb.Clear({255, 255, 255, 255});
    for (int row = 0; row < 30; ++row)
      for (int col = 0; col < 40; ++col) {
        const TMatrix at = TMatrix::Translate(col * 20.0f + 10.3f, row * 20.0f + 10.7f);
        if (glyphs)
          r.FillGlyph(fb, o, at, TFillRule::EvenOdd, ink);
        else
          r.FillPath(fb, o, at, TFillRule::EvenOdd, ink);
      }
  };
  draw();
  for (auto _ : state) {
    draw();
    benchmark::DoNotOptimize(fb.Pixels());
  }
}
BENCHMARK(BM_GlyphPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_CairoFrame(benchmark::State& state) {
  TCairoFrame frame(static_cast<int>(state.range(0)));
  frame.Draw();
  for (auto _ : state) frame.Draw();
}
BENCHMARK(BM_CairoFrame)->Arg(kMixed)->Arg(kSolid)->Unit(benchmark::kMillisecond);

// Both in alternation in the same iterations, so machine noise hits both alike.
void BM_RatioToCairo(benchmark::State& state) {
  TRasterizer r;
  TFramebuffer fb(kWidth, kHeight);
  TCairoFrame frame(static_cast<int>(state.range(0)));
  DrawOurs(r, fb, static_cast<int>(state.range(0)));
  frame.Draw();
  using TClock = std::chrono::steady_clock;
  TClock::duration ours{}, cairo{};
  for (auto _ : state) {
    const auto t0 = TClock::now();
    DrawOurs(r, fb, static_cast<int>(state.range(0)));
    const auto t1 = TClock::now();
    frame.Draw();
    const auto t2 = TClock::now();
    ours += t1 - t0;
    cairo += t2 - t1;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = std::chrono::duration<double, std::milli>(ours).count() / n;
  state.counters["cairo_ms"] = std::chrono::duration<double, std::milli>(cairo).count() / n;
  state.counters["ratio"] = std::chrono::duration<double>(ours).count() / std::chrono::duration<double>(cairo).count();
}
BENCHMARK(BM_RatioToCairo)->Arg(kMixed)->Arg(kSolid)->Unit(benchmark::kMillisecond);

// The same outlines stroked 3 px wide with round joins, by both.
void BM_StrokeRatioToCairo(benchmark::State& state) {
  const auto& scene = Scene(kMixed);
  TStrokeStyle style;
  style.width = 3;
  TRasterizer r;
  TFramebuffer fb(kWidth, kHeight);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
  cairo_t* cr = cairo_create(surface);
  cairo_set_line_width(cr, 3);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  // Gradient shapes are stroked black here; cairo gets the same colours.
  std::vector<TPaint> paints;
  for (const auto& s : scene) paints.push_back(s.paint.kind == TPaint::TKind::Solid ? s.paint : TPaint{});
  auto ours = [&] {
    fb.Clear({255, 255, 255, 255});
    for (size_t i = 0; i < scene.size(); ++i) r.StrokePath(fb, scene[i].path, {}, style, paints[i]);
  };
  auto theirs = [&] {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    for (const auto& s : scene) {
      cairo_new_path(cr);
      test::CairoAddPath(cr, s.path, {});
      const TRGBA c = s.paint.kind == TPaint::TKind::Solid ? s.paint.color : TRGBA{};
      cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
      cairo_stroke(cr);
    }
    cairo_surface_flush(surface);
  };
  ours();
  theirs();
  uint64_t oursAllocations = 0;
  using TClock = std::chrono::steady_clock;
  TClock::duration oursTime{}, cairoTime{};
  for (auto _ : state) {
    const uint64_t before = gAllocations.load();
    const auto t0 = TClock::now();
    ours();
    const auto t1 = TClock::now();
    oursAllocations += gAllocations.load() - before;
    theirs();
    const auto t2 = TClock::now();
    oursTime += t1 - t0;
    cairoTime += t2 - t1;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = std::chrono::duration<double, std::milli>(oursTime).count() / n;
  state.counters["cairo_ms"] = std::chrono::duration<double, std::milli>(cairoTime).count() / n;
  state.counters["ratio"] =
      std::chrono::duration<double>(oursTime).count() / std::chrono::duration<double>(cairoTime).count();
  state.counters["allocs_per_frame"] = static_cast<double>(oursAllocations) / n;
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}
BENCHMARK(BM_StrokeRatioToCairo)->Unit(benchmark::kMillisecond);

// A 1920 x 1080 frame of 600 shapes in 24 groups. Each group is drawn into a layer of
// its bounds as the movie renderer does for objects with effects, filtered (drop
// shadow, glow, blur, bevel in turn) and composited with one of the blend modes.
constexpr int kHdWidth = 1920, kHdHeight = 1080, kHdGroups = 24, kHdPerGroup = 25;

void BM_EffectsFrame1080p(benchmark::State& state) {
  struct TGroup {
    std::vector<test::TSceneShape> shapes;
    int x, y, w, h;
    TBitmapFilter filter;
    TBlendMode mode;
  };
  std::vector<TGroup> groups;
  test::TRandom rng(77);
  const TBlendMode modes[] = {TBlendMode::Normal,  TBlendMode::Multiply, TBlendMode::Screen, TBlendMode::Add,
                              TBlendMode::Darken,  TBlendMode::Overlay,  TBlendMode::HardLight,
                              TBlendMode::Difference};
  for (int g = 0; g < kHdGroups; ++g) {
    TGroup group;
    group.w = rng.Int(200, 500), group.h = rng.Int(150, 400);
    group.x = rng.Int(-50, kHdWidth - group.w + 50), group.y = rng.Int(-50, kHdHeight - group.h + 50);
    // Shapes in the middle of the layer, the filter's room around them.
    group.shapes = test::MakeScene(100 + g, kHdPerGroup, group.w - 40, group.h - 40, g % 2 == 0);
    group.filter.kind = g % 4 == 0 ? TBitmapFilter::TKind::DropShadow
                        : g % 4 == 1 ? TBitmapFilter::TKind::Glow
                        : g % 4 == 2 ? TBitmapFilter::TKind::Blur
                                     : TBitmapFilter::TKind::Bevel;
    group.filter.blurX = group.filter.blurY = 8;
    group.filter.passes = 2;
    group.filter.distance = 6;
    group.mode = modes[g % 8];
    groups.push_back(std::move(group));
  }
  TRasterizer r;
  TFramebuffer fb(kHdWidth, kHdHeight);
  TBitmap layer;
  TFilterScratch scratch;
  const TMatrix inset = TMatrix::Translate(20, 20);
  auto frame = [&] {
    fb.Clear({240, 240, 230, 255});
    for (const TGroup& g : groups) {
      layer.Resize(g.w, g.h);
      for (const auto& s : g.shapes) r.FillPath(layer, s.path, inset, s.rule, s.paint);
      ApplyFilter(layer, g.filter, scratch);
      CompositeLayer(fb, g.x, g.y, layer, g.mode);
    }
  };
  frame();
  for (auto _ : state) {
    frame();
    benchmark::DoNotOptimize(fb.Pixels());
  }
}
BENCHMARK(BM_EffectsFrame1080p)->Unit(benchmark::kMillisecond);

// A full 1920 x 1080 layer blurred by boxes of radius 2, 16 and 64 (width 2 r + 1),
// three passes: running sums keep the time flat across the radius.
void BM_BlurRadius(benchmark::State& state) {
  const float width = 2 * static_cast<float>(state.range(0)) + 1;
  TBitmap source(kHdWidth, kHdHeight);
  test::TRandom rng(5);
  for (int y = 0; y < kHdHeight; ++y)
    for (int x = 0; x < kHdWidth; ++x) source.Row(y)[x] = Premultiply({rng.Byte(), rng.Byte(), rng.Byte(), 255});
  TBitmap bm = source;
  for (auto _ : state) {
    state.PauseTiming();
    bm = source;
    state.ResumeTiming();
    BoxBlur(bm, width, width, 3);
    benchmark::DoNotOptimize(bm.Pixels());
  }
}
BENCHMARK(BM_BlurRadius)->Arg(2)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
