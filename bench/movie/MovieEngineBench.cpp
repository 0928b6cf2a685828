// The engine's cost per frame in steady state: advancing and drawing an empty frame
// must stay far under a 30 fps budget (33.3 ms; the goal is under 1 %, 333 us), and a
// playing movie must not allocate per frame. Allocations are counted by replacing the
// global operator new; the "allocs/frame" counter must read 0.
// Replacing operator new with malloc is what the counter needs; GCC cannot see the pairing.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "movie/MovieEngine.h"
#include "bench/BusyShapes.h"
#include "tests/movie/SwfMovieWriter.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

namespace {
std::atomic<uint64_t> gAllocations{0};
}  // namespace

void* operator new(std::size_t n) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1))
    return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace movietest;

Bytes EmptyMovie() {
  Movie m(550, 400);
  m.ShowFrame();
  m.ShowFrame();
  return m.Build();
}

// Two frames that move a square and a sprite that turns: placements every frame.
Bytes BusyMovie() {
  Movie m(550, 400);
  ShapeWriter s;
  s.Fills({Fill::Solid({200, 40, 40, 255})}).Rect(0, 0, 2000, 2000, 1);
  m.Tag(kDefineShape3, DefineShape(1, s, 0, 2000, 0, 2000));
  const TMatrix a = TMatrix::Translate(100, 100), b = TMatrix::Translate(3000, 2000);
  m.Tag(kDefineSprite, DefineSprite(2, 2, TagList()
                                              .Tag(kPlaceObject2, Place2(1, 1, a))
                                              .ShowFrame()
                                              .Tag(kPlaceObject2, PlaceObject2({1, -1, true, &b}))
                                              .ShowFrame()
                                              .Take()));
  m.Tag(kPlaceObject2, Place2(1, 1, a)).Tag(kPlaceObject2, Place2(2, 2)).ShowFrame();
  m.Tag(kPlaceObject2, PlaceObject2({1, -1, true, &b})).ShowFrame();
  return m.Build();
}

// Many moving shapes over a large stage: 2,000 octagons of 20 kinds, half of them
// outlined, each circling its own centre, at 800 x 600 (the packaged player's busy
// movie, drawn here without a window).
Bytes ShapesMovie(int shapes) {
  constexpr int kW = 800, kH = 600, kFrames = 60;
  Movie m(kW, kH, {120, 120, 120, 255});
  m.Rate(30);
  benchshapes::DefineOctagons(m);
  for (int frame = 0; frame < kFrames; ++frame) {
    benchshapes::PlaceCirclingShapes(m, shapes, frame, kW, kH, kFrames);
    m.ShowFrame();
  }
  return m.Build();
}

void RunFrames(benchmark::State& state, const Bytes& swf, int width = 550, int height = 400) {
  movie::TMovieEngine engine;
  engine.Load(swf);
  movie::TFramebuffer fb(width, height);
  for (int i = 0; i < 8; ++i) {  // warm up: pools and scratch buffers reach their size
    engine.Advance();
    engine.Render(fb);
  }
  const uint64_t before = gAllocations.load();
  for (auto _ : state) {
    engine.Advance();
    engine.Render(fb);
    benchmark::DoNotOptimize(fb.Row(0));
  }
  state.counters["allocs/frame"] =
      benchmark::Counter(double(gAllocations.load() - before) / double(std::max<int64_t>(1, state.iterations())));
}

void BM_EmptyFrame(benchmark::State& state) { RunFrames(state, EmptyMovie()); }
void BM_BusyFrame(benchmark::State& state) { RunFrames(state, BusyMovie()); }
void BM_ShapesFrame(benchmark::State& state) { RunFrames(state, ShapesMovie(2000), 800, 600); }

// Advancing alone, for the share of the budget the timelines take.
void BM_EmptyAdvance(benchmark::State& state) {
  movie::TMovieEngine engine;
  engine.Load(EmptyMovie());
  const uint64_t before = gAllocations.load();
  for (auto _ : state)
    engine.Advance();
  state.counters["allocs/frame"] =
      benchmark::Counter(double(gAllocations.load() - before) / double(std::max<int64_t>(1, state.iterations())));
}

BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BusyFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShapesFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmptyAdvance)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
