// Exact-area coverage: edges deposit signed area and cover into pixel cells, a sweep per
// row sums them from left to right. Edges are clipped to the target first, so work is
// bounded by the visible part of a path; cells live in a dense grid of one band of rows
// at a time, so memory is bounded by the target's width.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "raster/RasterInternal.h"

namespace raster::detail {

namespace {
// Within this range (in grid units) the exact centre test stays inside 64-bit integers.
constexpr double kGridLimit = double(1 << 29);

// std::floor to an int without the library call that 32-bit builds make of it; the
// same value for every x inside the int range, which cell positions stay in.
inline int FloorToInt(double x) {
  const int i = static_cast<int>(x);
  return i - (x < i ? 1 : 0);
}

// std::lround for |v| < 2^30, inline: the fraction left by truncation is exact.
inline int32_t RoundHalfAway(double v) {
  const int32_t t = static_cast<int32_t>(v);
  const double f = v - t;
  return t + (f >= 0.5 ? 1 : f <= -0.5 ? -1 : 0);
}

// q = floor(a / b), r = a - q * b in [0, b), for b > 0 and a quotient inside 32 bits;
// a double estimate corrected in integers, as 32-bit targets divide 64-bit integers
// through a library call.
inline void FloorDivMod(int64_t a, int64_t b, int64_t& q, int64_t& r) {
  const double e = static_cast<double>(a) / static_cast<double>(b);
  if (e > -1073741824.0 && e < 1073741824.0) {
    q = static_cast<int32_t>(e);
    r = a - q * b;
    while (r < 0) {
      --q;
      r += b;
    }
    while (r >= b) {
      ++q;
      r -= b;
    }
    return;
  }
  q = a / b;
  r = a - q * b;
  if (r < 0) {
    --q;
    r += b;
  }
}
}  // namespace

void TCoverageAccumulator::Reset(int width, int height, int samples) {
  FSamples = samples == 1 || samples == 2 || samples == 4 ? samples : 0;
  FWidth = std::max(width, 0);
  FHeight = std::max(height, 0);
  FSegments.clear();
  FGridEdges.clear();
}

size_t TCoverageAccumulator::StorageBytes() const {
  return FSegments.capacity() * sizeof(TSegment) + FGridEdges.capacity() * sizeof(TGridEdge) +
         (FOrder.capacity() + FActive.capacity()) * sizeof(uint32_t) +
         FGrid.capacity() * sizeof(float) + FTouched.capacity() * sizeof(uint64_t) +
         FRuns.capacity() * sizeof(TRun) + FCounts.capacity() * sizeof(int32_t) +
         (FRowMin.capacity() + FRowMax.capacity()) * sizeof(int32_t) + FSpans.capacity() * sizeof(TSpan) +
         FSpanCounts.capacity();
}

void TCoverageAccumulator::AddPolylines(const TPolylines& lines) {
  for (size_t c = 0; c < lines.Count(); ++c) {
    const size_t b = lines.Begin(c), e = lines.ends[c];
    if (e - b < 2) continue;
    for (size_t i = b + 1; i < e; ++i) AddLine(lines.points[i - 1], lines.points[i]);
    if (lines.closeForFill) AddLine(lines.points[e - 1], lines.points[b]);
  }
}

void TCoverageAccumulator::AddLine(TPointF a, TPointF b) {
  double x0 = a.x, y0 = a.y, x1 = b.x, y1 = b.y;
  if (y0 == y1 || !(std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1)))
    return;
  double dir = 1;
  if (y0 > y1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
    dir = -1;
  }
  const double top = 0, bottom = FHeight;
  if (y1 <= top || y0 >= bottom) return;
  // |v| * kGrid < kGridLimit, as plain comparisons (32-bit builds take fabs through the
  // x87 unit); the scale is a power of two, so the bound is exact.
  constexpr double kOnGrid = kGridLimit / kGrid;
  auto onGrid = [](double v) { return v > -kOnGrid && v < kOnGrid; };
  if (FSamples && onGrid(x0) && onGrid(x1) && onGrid(y0) && onGrid(y1)) {
    const TGridEdge e{RoundHalfAway(x0 * kGrid), RoundHalfAway(y0 * kGrid), RoundHalfAway(x1 * kGrid),
                      RoundHalfAway(y1 * kGrid)};
    if (e.y0 == e.y1) return;
    // The pixel rows span only serves the banding; the crossings come from the grid edge.
    FSegments.push_back({0, static_cast<float>(std::max(y0, top)), 0, static_cast<float>(std::min(y1, bottom)),
                         static_cast<float>(dir)});
    FGridEdges.push_back(e);
    return;
  }
  const double dxdy = (x1 - x0) / (y1 - y0);
  const double ox = x0, oy = y0;
  if (y0 < top) {
    x0 = ox + (top - oy) * dxdy;
    y0 = top;
  }
  if (y1 > bottom) {
    x1 = ox + (bottom - oy) * dxdy;
    y1 = bottom;
  }
  // Parts left of the target still cover every visible pixel right of them: they are
  // pushed onto its left edge. Parts right of it cover nothing visible.
  const double left = 0, right = FWidth;
  double cuts[4] = {y0, 0, 0, 0};
  int n = 1;
  for (double edge : {left, right}) {
    if ((x0 - edge) * (x1 - edge) < 0) cuts[n++] = oy + (edge - ox) / dxdy;
  }
  if (n == 3 && cuts[2] < cuts[1]) std::swap(cuts[1], cuts[2]);
  cuts[n++] = y1;
  for (int i = 0; i + 1 < n; ++i) {
    const double ya = std::clamp(cuts[i], y0, y1), yb = std::clamp(cuts[i + 1], y0, y1);
    if (yb <= ya) continue;
    const double xa = std::clamp(ox + (ya - oy) * dxdy, left, right);
    const double xb = std::clamp(ox + (yb - oy) * dxdy, left, right);
    if (xa >= right && xb >= right) continue;
    FSegments.push_back({static_cast<float>(xa), static_cast<float>(ya), static_cast<float>(xb),
                         static_cast<float>(yb), static_cast<float>(dir)});
    if (FSamples) {
      // Ends millions of pixels off the target: the visible piece's own ends: the piece's own ends, on the grid.
      auto g = [](double v) { return static_cast<int32_t>(std::clamp(v * kGrid, -kGridLimit, kGridLimit)); };
      FGridEdges.push_back({g(xa), g(ya), g(xb), g(yb)});
    }
  }
}

// (x0, y0)-(x1, y1) with y0 < y1 inside the band.
void TCoverageAccumulator::AddPiece(double x0, double y0, double x1, double y1, double dir) {
  const double dxdy = (x1 - x0) / (y1 - y0);
  int row = std::max(static_cast<int>(std::floor(y0)), FBandTop);
  const int lastRow = std::min(static_cast<int>(std::ceil(y1)) - 1, FBandTop + FBandRows - 1);
  double ya = y0, xa = x0;
  for (; row <= lastRow; ++row) {
    const double yb = std::min(y1, static_cast<double>(row + 1));
    const double xb = row + 1 >= y1 ? x1 : x0 + (yb - y0) * dxdy;
    if (yb > ya) AddRowPiece(row, xa, ya - row, xb, yb - row, dir);
    ya = yb;
    xa = xb;
  }
}

// Where the edge crosses the horizontal line through each row of sample points, the
// winding changes for every point at or right of the crossing: in the pixel of the
// crossing the points from there on, in every pixel right of it all n points of the row.
// With one point per pixel the sweep sees either nothing or full coverage. Rows and
// columns of points are found in integers on the 1/256-pixel grid, so a point lying
// exactly on an edge is decided by the rule above, never by rounding.
void TCoverageAccumulator::AddSampleCrossings(const TGridEdge& e, int32_t dir) {
  const int32_t n = FSamples;
  const int shift = n == 4 ? 2 : n == 2 ? 1 : 0;
  const int stepShift = 8 - shift;  // step = kGrid / n between points
  const int32_t step = int32_t(1) << stepShift, half = step / 2;
  // Grid coordinates stay within +-2^29, so rows of points and columns fit 32 bits.
  auto ceilShift = [stepShift](int32_t a) { return -((-a) >> stepShift); };
  // Rows of points at step * r + half in [y0, y1), inside the band.
  const int32_t first = std::max(ceilShift(e.y0 - half), FBandTop * n);
  const int32_t last = std::min(ceilShift(e.y1 - half) - 1, (FBandTop + FBandRows) * n - 1);
  if (first > last) return;
  // The first column of points at or right of the crossing:
  // step * k + half >= x0 + (pointY - y0) * dx / dy, k = ceil(num / den). From row to row
  // num grows by step * dx, so k is stepped with its remainder instead of divided anew;
  // every k stays exactly the quotient.
  const int64_t dx = int64_t(e.x1) - e.x0, dy = int64_t(e.y1) - e.y0;
  const int64_t den = step * dy;
  const int64_t num = (int64_t(e.x0) - half) * dy + (int64_t(first) * step + half - e.y0) * dx;
  int64_t q, slack;
  FloorDivMod(-num, den, q, slack);  // k = ceil(num / den) = -floor(-num / den)
  const int32_t k = static_cast<int32_t>(-q);
  int64_t incK, incRest;
  FloorDivMod(step * dx, den, incK, incRest);
  // Edges well inside the target need no clamping of their columns: every crossing
  // lies in [0, width) when the edge keeps half a point from the left and a pixel from
  // the right.
  const bool inside = std::min(e.x0, e.x1) >= kGrid / 2 && std::max(e.x0, e.x1) < (FWidth - 1) * kGrid;
  if (den <= INT32_MAX) {
    const TSampleWalk<int32_t> w{first, last, k, static_cast<int32_t>(slack), static_cast<int32_t>(den),
                                 static_cast<int32_t>(incK), static_cast<int32_t>(incRest), dir};
    WalkSamples(w, n, inside);
  } else {
    const TSampleWalk<int64_t> w{first, last, k, slack, den, static_cast<int32_t>(incK), incRest, dir};
    WalkSamples(w, n, inside);
  }
}

template <class TSlack>
void TCoverageAccumulator::WalkSamples(const TSampleWalk<TSlack>& w, int n, bool inside) {
  switch (n * 2 + (inside ? 1 : 0)) {
    case 2: return AddSampleSteps<1, true>(w);
    case 3: return AddSampleSteps<1, false>(w);
    case 4: return AddSampleSteps<2, true>(w);
    case 5: return AddSampleSteps<2, false>(w);
    case 8: return AddSampleSteps<4, true>(w);
    default: return AddSampleSteps<4, false>(w);
  }
}

template <int N, bool kClamp, class TSlack>
void TCoverageAccumulator::AddSampleSteps(const TSampleWalk<TSlack>& w) {
  constexpr int kShift = N == 4 ? 2 : N == 2 ? 1 : 0;
  constexpr int32_t kMask = N - 1;
  // Locals, as the cells' stores could otherwise alias the members.
  const int32_t width = FWidth, last = w.last;
  const size_t stride = FStride;
  const int32_t originX = FOriginX;
  int32_t* const counts = FCounts.data();
  int32_t* const rowMin = FRowMin.data();
  int32_t* const rowMax = FRowMax.data();
  TSpan* const spans = FSpans.data();
  uint8_t* const spanCounts = FSpanCounts.data();
  const int32_t negative = w.dir < 0 ? -1 : 0;  // (v ^ negative) - negative is dir * v
  const int32_t cover = N * w.dir;
  const int32_t incK = w.incK;
  const TSlack den = w.den, incRest = w.incRest;
  int32_t k = w.k;
  TSlack slack = w.slack;
  int32_t r = w.first;
  // Clamped crossings right of the target land in the two cells past the row's end,
  // which are never summed.
  auto column = [&]() {
    const int32_t c = k >> kShift;  // floor division by N, a power of two
    return kClamp ? std::clamp(c, 0, width) : c;
  };
  auto step = [&]() {
    k += incK;
    slack -= incRest;
    // A borrow takes one more column: -1 when the remainder went below 0, else 0.
    const TSlack borrow = slack >> (sizeof(TSlack) * 8 - 1);
    k -= static_cast<int32_t>(borrow);
    slack += den & borrow;
  };
  for (;;) {
    // One pixel row: its rows of points up to the row's last or the edge's.
    const int32_t row = (r >> kShift) - FBandTop;
    int32_t* const cells = counts + static_cast<size_t>(row) * stride;
    const int32_t rowEnd = std::min(last, r | kMask);
    const int32_t startColumn = column();
    for (;;) {
      const int32_t c = k >> kShift;  // floor division by N, a power of two
      const int32_t x = kClamp ? std::clamp(c, 0, width) : c;
      // Left of the target: all points of the row in every pixel right of the crossing.
      const int32_t points = kClamp && c < 0 ? N : N - (k & kMask);
      const int32_t v = (points ^ negative) - negative;
      cells[x - originX] += v;
      cells[x + 1 - originX] += cover - v;
      if (r == rowEnd) break;
      ++r;
      step();
    }
    // The crossings move one way along a straight edge: its ends in the row bound them.
    const int32_t endColumn = column();
    const int32_t lo = std::min(startColumn, endColumn), hi = std::max(startColumn, endColumn) + 1;
    rowMin[row] = std::min(rowMin[row], lo);
    rowMax[row] = std::max(rowMax[row], hi);
    // The row keeps the spans of its first edges; past that many it is swept whole.
    uint8_t& spanCount = spanCounts[row];
    if (spanCount < kRowSpans) spans[static_cast<size_t>(row) * kRowSpans + spanCount] = {lo, hi};
    spanCount += spanCount <= kRowSpans ? 1 : 0;
    if (r == last) break;
    ++r;
    step();
  }
}

// A piece of an edge inside one row, y local to the row (0..1).
void TCoverageAccumulator::AddRowPiece(int row, double x0, double y0, double x1, double y1, double dir) {
  auto cell = [&](int cx, double xa, double ya, double xb, double yb) {
    const double dy = (yb - ya) * dir;
    const double area = dy * (1 - ((xa + xb) * 0.5 - cx));
    AddCell(cx, row, static_cast<float>(area), static_cast<float>(dy));
  };
  int c0 = FloorToInt(x0), c1 = FloorToInt(x1);
  if (c0 == c1) {
    cell(c0, x0, y0, x1, y1);
    return;
  }
  const double dydx = (y1 - y0) / (x1 - x0);
  double px = x0, py = y0;
  if (c1 > c0) {
    for (int bx = c0 + 1; bx <= c1; ++bx) {
      const double by = y0 + (bx - x0) * dydx;
      cell(bx - 1, px, py, bx, by);
      px = bx;
      py = by;
    }
  } else {
    for (int bx = c0; bx > c1; --bx) {
      const double by = y0 + (bx - x0) * dydx;
      cell(bx, px, py, bx, by);
      px = bx;
      py = by;
    }
  }
  cell(c1, px, py, x1, y1);
}

namespace {
constexpr int kMaxTabledSteps = 16;

uint32_t StepCoverage(int steps, int step) {
  struct TTable {
    uint8_t coverage[kMaxTabledSteps + 1][kMaxTabledSteps + 1];
  };
  static const TTable table = [] {
    TTable t{};
    for (int s = 1; s <= kMaxTabledSteps; ++s)
      for (int k = 0; k <= s; ++k)
        t.coverage[s][k] = static_cast<uint8_t>(static_cast<float>(k) / s * 255 + 0.5f);
    return t;
  }();
  return table.coverage[steps][step];
}

uint32_t ToCoverage(float v, TFillRule rule, int steps) {
  v = std::fabs(v);
  // Below 2^24 the remainder by subtraction is exact, as fmod is, and costs no call.
  if (rule == TFillRule::EvenOdd) {
    v = v < 16777216.0f ? v - 2.0f * static_cast<float>(FloorToInt(v * 0.5f)) : std::fmod(v, 2.0f);
    if (v > 1) v = 2 - v;
  } else if (v > 1) {
    v = 1;
  }
  // v is in 0..1 here (or NaN): truncating the rounded step is its floor, and each
  // step's coverage comes from a table of what the division gives.
  if (steps > 0 && steps <= kMaxTabledSteps && v >= 0 && v <= 1)
    return StepCoverage(steps, static_cast<int>(v * steps + 0.5f));
  if (steps > 0) v = static_cast<float>(static_cast<int>(v * steps + 0.5f)) / steps;
  return static_cast<uint32_t>(v * 255 + 0.5f);
}
}  // namespace

void TCoverageAccumulator::SweepRow(int r, TFillRule rule, int steps) {
  FRuns.clear();
  float* cell = FGrid.data() + static_cast<size_t>(r) * FStride;
  auto emit = [&](int x, int len, uint32_t cov) {
    if (cov == 0 || len <= 0) return;
    if (!FRuns.empty()) {
      TRun& last = FRuns.back();
      if (last.coverage == cov && last.x + last.len == x) {
        last.len += len;
        return;
      }
    }
    FRuns.push_back({x, len, cov});
  };
  // Coverage only changes at the cells marked as touched; after the last one the sum
  // holds to the end of the row. The cell past the row's end only collects leftovers.
  uint64_t* touched = FTouched.data() + static_cast<size_t>(r) * FWords;
  float sum = 0;
  uint32_t cov = 0;
  int runStart = 0;
  for (size_t w = 0; w < FWords; ++w) {
    uint64_t bits = touched[w];
    if (!bits) continue;
    touched[w] = 0;
    while (bits) {
      const int x = static_cast<int>(w * 64 + static_cast<size_t>(__builtin_ctzll(bits)));
      bits &= bits - 1;
      const float v = cell[x];
      cell[x] = 0;
      if (x >= FWidth || v == 0) continue;
      sum += v;
      const uint32_t c = ToCoverage(sum, rule, steps);
      if (c != cov) {
        emit(runStart, x - runStart, cov);
        cov = c;
        runStart = x;
      }
    }
  }
  emit(runStart, FWidth - runStart, cov);
}

// The sample levels' sweep: the same runs as the general one gives for the same counts,
// as those are whole multiples of one point and add up exactly in floats too.
size_t TCoverageAccumulator::SweepCountRow(int r, TFillRule rule) {
  return rule == TFillRule::EvenOdd ? SweepCounts<true>(r) : SweepCounts<false>(r);
}

template <bool kEvenOdd>
size_t TCoverageAccumulator::SweepCounts(int r) {
  const int lo = FRowMin[r], hi = FRowMax[r];
  FRowMin[r] = INT32_MAX;
  FRowMax[r] = -1;
  const int spanCount = FSpanCounts[r];
  FSpanCounts[r] = 0;
  if (lo > hi) return 0;
  // Cells are numbered from the grid's first column.
  int32_t* const row = FCounts.data() + static_cast<size_t>(r) * FStride;
  const int originX = FOriginX;
  auto cell = [row, originX](int x) -> int32_t& { return row[x - originX]; };
  const int width = FWidth;
  const int32_t points = FSamples * FSamples;
  const int32_t wrap = 2 * points - 1;  // even-odd: the count modulo 2 n^2, a power of two
  const uint32_t* const levels = FLevels;
  // One run a pixel at most, and one written ahead.
  TRun* const runs = FRuns.data();
  size_t count = 0;
  int32_t sum = 0;
  uint32_t cov = 0;
  int runStart = 0;
  // Without branches: the run so far is written at every cell and kept when the
  // coverage changes there. Each run starts where the coverage changes, so neighbouring
  // runs never share one; a run of nothing is not kept.
  auto visit = [&](int x) {
    sum += cell(x);
    cell(x) = 0;
    int32_t a = sum < 0 ? -sum : sum;
    if constexpr (kEvenOdd) {
      a &= wrap;
      a = a > points ? 2 * points - a : a;
    } else {
      a = std::min(a, points);
    }
    const uint32_t c = levels[a];
    const bool change = c != cov;
    runs[count] = {runStart, x - runStart, cov};
    count += change && cov != 0 ? 1 : 0;
    runStart = change ? x : runStart;
    cov = c;
  };
  // The cells past the row's end only collect leftovers.
  const int end = std::min(hi, width - 1);
  if (spanCount <= kRowSpans) {
    // Only the cells the edges touched: the coverage holds between them. The spans are
    // put in order (a few of them) and visited once each where they overlap.
    TSpan* const spans = FSpans.data() + static_cast<size_t>(r) * kRowSpans;
    for (int i = 1; i < spanCount; ++i) {
      const TSpan t = spans[i];
      int j = i;
      for (; j > 0 && spans[j - 1].lo > t.lo; --j) spans[j] = spans[j - 1];
      spans[j] = t;
    }
    int next = 0;  // the first cell not visited yet
    for (int i = 0; i < spanCount; ++i) {
      const int b = std::min(spans[i].hi, end);
      for (int x = std::max(spans[i].lo, next); x <= b; ++x) visit(x);
      next = std::max(next, spans[i].hi + 1);
    }
  } else {
    int x = lo;
    for (; x + 3 <= end; x += 4) {
      // Inside and outside the shape most cells hold nothing: four at a time go by.
      if ((cell(x) | cell(x + 1) | cell(x + 2) | cell(x + 3)) == 0) continue;
      visit(x);
      visit(x + 1);
      visit(x + 2);
      visit(x + 3);
    }
    for (; x <= end; ++x) visit(x);
  }
  for (int x = std::max(lo, width); x <= hi; ++x) cell(x) = 0;
  if (cov != 0) runs[count++] = {runStart, width - runStart, cov};
  return count;
}

void TCoverageAccumulator::Sweep(TFillRule rule, int steps, TRowSink sink, void* context) {
  if (FSegments.empty() || FWidth <= 0) return;
  const size_t n = FSegments.size();
  float minY = FSegments[0].y0, maxY = 0;
  for (const TSegment& s : FSegments) {
    minY = std::min(minY, s.y0);
    maxY = std::max(maxY, s.y1);
  }
  const int firstRow = std::clamp(static_cast<int>(std::floor(minY)), 0, FHeight);
  const int endRow = std::clamp(static_cast<int>(std::ceil(maxY)), 0, FHeight);
  FStride = static_cast<size_t>(FWidth) + 1;
  if (FSamples) {
    // The count grid spans only the columns the edges reach, so the cells of a small
    // shape stay in the cache from shape to shape. Crossings lie within a pixel of the
    // edges' extent; two cells past the grid's end take what falls right of the target.
    int32_t xMin = INT32_MAX, xMax = INT32_MIN;
    for (const TGridEdge& e : FGridEdges) {
      xMin = std::min(xMin, std::min(e.x0, e.x1));
      xMax = std::max(xMax, std::max(e.x0, e.x1));
    }
    FOriginX = std::clamp((xMin >> 8) - 1, 0, FWidth);
    const int right = std::clamp((xMax >> 8) + 2, FOriginX, FWidth);
    FStride = static_cast<size_t>(right - FOriginX) + 2;
  }
  const int bandRows = static_cast<int>(std::clamp<size_t>(kBandCells / FStride, 1, std::max(endRow - firstRow, 1)));
  // The grid and row extents are left clear by every row's sweep, so they are only
  // grown here, never cleared.
  if (FSamples) {
    // Rows are left clear and their spans empty by their sweeps too.
    if (FCounts.size() < FStride * bandRows) FCounts.resize(FStride * bandRows, 0);
    if (FRowMin.size() < static_cast<size_t>(bandRows)) {
      FRowMin.resize(bandRows, INT32_MAX);
      FRowMax.resize(bandRows, -1);
      FSpans.resize(static_cast<size_t>(bandRows) * kRowSpans);
      FSpanCounts.resize(bandRows, 0);
    }
    // A row has at most one run a pixel, and one more is written ahead.
    if (FRuns.size() < static_cast<size_t>(FWidth) + 1) FRuns.resize(FWidth + 1);
    const int points = FSamples * FSamples;
    for (int k = 0; k <= points; ++k)
      FLevels[k] = ToCoverage(static_cast<float>(k) / static_cast<float>(points), TFillRule::NonZero, steps);
  } else {
    if (FGrid.size() < FStride * bandRows) FGrid.resize(FStride * bandRows, 0.0f);
    FWords = FStride / 64 + 1;
    if (FTouched.size() < FWords * bandRows) FTouched.resize(FWords * bandRows, 0);
  }
  // Several bands take the segments in order of their tops, each while it crosses the
  // band; one band takes them all as they are.
  FActive.clear();
  size_t next = 0;
  const bool banded = endRow - firstRow > bandRows;
  if (banded) {
    FOrder.resize(n);
    for (uint32_t i = 0; i < n; ++i) FOrder[i] = i;
    std::sort(FOrder.begin(), FOrder.end(),
              [&](uint32_t a, uint32_t b) { return FSegments[a].y0 < FSegments[b].y0; });
  } else {
    FActive.resize(n);
    for (uint32_t i = 0; i < n; ++i) FActive[i] = i;
    next = n;
  }
  for (int top = firstRow; top < endRow; top += bandRows) {
    FBandTop = top;
    FBandRows = std::min(bandRows, endRow - top);
    const float bandTop = static_cast<float>(top), bandEnd = static_cast<float>(top + FBandRows);
    while (banded && next < n && FSegments[FOrder[next]].y0 < bandEnd) FActive.push_back(FOrder[next++]);
    for (size_t k = 0; k < FActive.size();) {
      const uint32_t index = FActive[k];
      const TSegment& s = FSegments[index];
      if (s.y1 <= bandTop) {
        FActive[k] = FActive.back();
        FActive.pop_back();
        continue;
      }
      ++k;
      if (FSamples) {
        AddSampleCrossings(FGridEdges[index], s.dir > 0 ? 1 : -1);
        continue;
      }
      // The part of the segment inside the band.
      double x0 = s.x0, y0 = s.y0, x1 = s.x1, y1 = s.y1;
      const double dxdy = (x1 - x0) / (y1 - y0);
      if (y0 < bandTop) {
        x0 = s.x0 + (bandTop - s.y0) * dxdy;
        y0 = bandTop;
      }
      if (y1 > bandEnd) {
        x1 = s.x0 + (bandEnd - s.y0) * dxdy;
        y1 = bandEnd;
      }
      if (!(y1 > y0)) continue;
      // Recomputed ends may stray by rounding; the cells must stay inside the row.
      const double right = FWidth;
      x0 = std::clamp(x0, 0.0, right);
      x1 = std::clamp(x1, 0.0, right);
      AddPiece(x0, y0, x1, y1, s.dir);
    }
    for (int r = 0; r < FBandRows; ++r) {
      if (FSamples) {
        const size_t count = SweepCountRow(r, rule);
        if (count) sink(context, top + r, FRuns.data(), count);
        continue;
      }
      SweepRow(r, rule, steps);
      if (!FRuns.empty()) sink(context, top + r, FRuns.data(), FRuns.size());
    }
  }
}

}  // namespace raster::detail
