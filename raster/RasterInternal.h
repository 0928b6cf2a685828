// Pieces of the rasterizer shared between its source files; not part of its face.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "raster/Raster.h"

namespace raster::detail {

// Contours of straight segments in pixel space.
struct TPolylines {
  std::vector<TPointF> points;
  std::vector<uint32_t> ends;    // one past the last point of each contour
  std::vector<uint8_t> closed;   // per contour: Close() was called
  bool closeForFill = true;      // fills close each contour back to its start
  void Clear() {
    closeForFill = true;
    points.clear();
    ends.clear();
    closed.clear();
  }
  size_t Count() const { return ends.size(); }
  size_t Begin(size_t i) const { return i == 0 ? 0 : ends[i - 1]; }
};

// Transforms the path into pixel space and flattens its curves so that no point of a
// curve lies farther than `tolerance` pixels from its chord. Non-finite points drop
// the contour they are in. `wholeUnitCuts`: the points a curve is cut at are rounded
// to whole units of the path (twips, for shapes) before the transform, as players cut
// filled curves in the shape's own integer coordinates; aliased edges show the
// difference. (Stroked curves are cut at the exact points.)
void FlattenPath(const TPath& path, const TMatrix& toPixels, float tolerance, TPolylines& out,
                 bool wholeUnitCuts = false);
// Appends the points after p0 of the quadratic (p0, c, p1).
void FlattenQuad(TPointF p0, TPointF c, TPointF p1, float tolerance, std::vector<TPointF>& out);

// A run of pixels [x, x + len) in one row with one coverage value (1..255).
struct TRun {
  int32_t x;
  int32_t len;
  uint32_t coverage;
};

// Signed-area accumulation: every edge adds to the cells it crosses the area it covers
// to its right inside the cell and its height ("cover"), which applies to every cell
// right of it in the row. Edges are kept as clipped segments; the sweep walks the rows
// in bands, deposits the segments' pieces into a dense grid of one band (one value per
// cell: the area, and the rest of the cover one cell on) and sums each row from left
// to right into exact-area coverage, reported as sparse runs. Memory is the segments
// (as many as the path has) plus one band of the target, whatever the path's height.
// The sample-grid levels count whole points instead, in integers, on a grid only as
// wide as the path, and each row sums just the cells its edges touched.
class TCoverageAccumulator {
 public:
  // Cells of one band at most, so the grid stays small on any target.
  static constexpr size_t kBandCells = size_t(1) << 18;

  // Only pixels in [0, width) x [0, height) are accumulated. `samples` 0: exact area.
  // `samples` n > 0: point sampling on an n x n grid per pixel (1: the centre), each
  // point inside or outside by the winding there, the coverage the share of points
  // inside; edge ends are rounded to the 1/256-pixel grid players keep device
  // coordinates in, and points are tested exactly against those edges, so an edge
  // through a point decides the same way wherever it came from. (A twip edge that misses
  // a point by less than the rounding falls on the side its rounded ends give, as
  // players draw it.) n is 1, 2 or 4, so every point lies on the grid.
  void Reset(int width, int height, int samples = 0);
  void AddLine(TPointF a, TPointF b);
  // Every contour is closed back to its first point unless lines.closeForFill is false.
  void AddPolylines(const TPolylines& lines);
  bool Empty() const { return FSegments.empty(); }

  using TRowSink = void (*)(void* context, int y, const TRun* runs, size_t count);
  // `steps` > 0 rounds coverage to multiples of 1 / steps (a sample grid's levels).
  void Sweep(TFillRule rule, int steps, TRowSink sink, void* context);
  template <class F>
  void Sweep(TFillRule rule, int steps, F&& f) {
    Sweep(rule, steps, [](void* c, int y, const TRun* r, size_t n) { (*static_cast<F*>(c))(y, r, n); },
          &f);
  }

  // Bytes held by the accumulator's own buffers (their capacity).
  size_t StorageBytes() const;

 private:
  // A piece of an edge inside the target, y0 < y1, dir +1 downwards, -1 upwards.
  struct TSegment {
    float x0, y0, x1, y1;
    float dir;
  };
  void AddPiece(double x0, double y0, double x1, double y1, double dir);
  // An edge for centre sampling in 1/256-pixel units, y0 < y1.
  struct TGridEdge {
    int32_t x0, y0, x1, y1;
  };
  static constexpr int kGrid = 256;
  void AddSampleCrossings(const TGridEdge& e, int32_t dir);
  // An edge's walk down its rows of points: the first column of points at or right of
  // it in row `first` is k, slack its remainder against den; each row on adds incK and
  // incRest over den.
  template <class TSlack>
  struct TSampleWalk {
    int32_t first, last, k;
    TSlack slack, den;
    int32_t incK;
    TSlack incRest;
    int32_t dir;
  };
  template <class TSlack>
  void WalkSamples(const TSampleWalk<TSlack>& w, int n, bool inside);
  template <int N, bool kClamp, class TSlack>
  void AddSampleSteps(const TSampleWalk<TSlack>& w);
  void AddRowPiece(int row, double x0, double y0, double x1, double y1, double dir);
  void AddCell(int x, int y, float area, float cover) {
    if (x >= FWidth) return;
    const int r = y - FBandTop;
    float* cell = FGrid.data() + static_cast<size_t>(r) * FStride + x;
    cell[0] += area;
    cell[1] += cover - area;
    // Both cells are marked, so the row's sweep visits only cells that hold something.
    uint64_t* touched = FTouched.data() + static_cast<size_t>(r) * FWords;
    touched[x >> 6] |= uint64_t(1) << (x & 63);
    touched[(x + 1) >> 6] |= uint64_t(1) << ((x + 1) & 63);
  }
  void SweepRow(int r, TFillRule rule, int steps);
  // The row's runs into FRuns' storage, which holds a row's worth; returns how many.
  size_t SweepCountRow(int r, TFillRule rule);
  template <bool kEvenOdd>
  size_t SweepCounts(int r);

  int FWidth = 0, FHeight = 0;
  int FSamples = 0;
  std::vector<TSegment> FSegments;
  std::vector<TGridEdge> FGridEdges;  // centre sampling: one per segment, same order
  std::vector<uint32_t> FOrder, FActive;  // segments by top; those crossing the band
  // The band being swept: rows FBandTop.. of FStride = width + 1 cells each.
  int FBandTop = 0, FBandRows = 0;
  size_t FStride = 0;
  std::vector<float> FGrid;
  size_t FWords = 0;  // words of FTouched per row
  std::vector<uint64_t> FTouched;  // one bit per cell of the band
  std::vector<TRun> FRuns;
  // Sample levels: the band's point counts in rows of FStride cells, each row's touched
  // cells [min, max] (target columns), and the coverage of 0..n * n points inside.
  std::vector<int32_t> FCounts;
  int FOriginX = 0;  // the target column of the count grid's first cell
  std::vector<int32_t> FRowMin, FRowMax;
  // Each row's first spans of touched cells, one per edge crossing it: cells lo..hi.
  static constexpr int kRowSpans = 12;
  struct TSpan {
    int32_t lo, hi;
  };
  std::vector<TSpan> FSpans;  // kRowSpans a row
  std::vector<uint8_t> FSpanCounts;  // kRowSpans + 1: too many, swept over [min, max]
  uint32_t FLevels[17] = {};
};

// Turns stroke styles into closed outlines filled with the nonzero rule, in pixel space.
class TStroker {
 public:
  // `halfWidth` in pixels.
  void Stroke(const TPolylines& in, float halfWidth, const TStrokeStyle& style, TPolylines& out);

 private:
  void StrokeContour(const TPointF* p, size_t n, bool closed, float hw, const TStrokeStyle& style,
                     TPolylines& out);
  void AddJoin(std::vector<TPointF>& side, TPointF pivot, TPointF n0, TPointF n1, float hw,
               const TStrokeStyle& style);
  void AddCap(std::vector<TPointF>& side, TPointF pivot, TPointF normal, TPointF dir, float hw,
              TLineCap cap);
  void AddArc(std::vector<TPointF>& side, TPointF centre, TPointF from, float angle, float hw);
  std::vector<TPointF> FPoints, FLeft;  // deduplicated contour, outline being built
};

// Source-over compositing in premultiplied BGRA.
// p * a / 255 per channel, rounded.
inline uint32_t ScalePixel(uint32_t p, uint32_t a) {
  uint32_t rb = (p & 0x00FF00FFu) * a + 0x00800080u;
  rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
  uint32_t ag = ((p >> 8) & 0x00FF00FFu) * a + 0x00800080u;
  ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
  return rb | ag;
}
inline uint32_t Over(uint32_t src, uint32_t dst) { return src + ScalePixel(dst, 255 - (src >> 24)); }
inline uint32_t Div255(uint32_t v) { return (v + 128 + ((v + 128) >> 8)) >> 8; }

// A solid colour over the runs of one row, each at its coverage.
void BlendSolidRuns(uint32_t* dst, const TRun* runs, size_t count, uint32_t src);
void BlendSolidClipped(uint32_t* dst, int len, uint32_t src, uint32_t coverage, const uint8_t* clip);
void BlendColors(uint32_t* dst, const uint32_t* src, int len, uint32_t coverage, const uint8_t* clip);
// Colour transform on a premultiplied pixel: undone, applied to the straight colour, redone.
uint32_t TransformPremultiplied(uint32_t p, const TColorTransform& cx);

// The premultiplied colours at ratios 0..255 of gradient stops (at least one).
void BuildGradientRamp(const std::vector<TGradientStop>& stops, TInterpolation interpolation,
                       const TColorTransform& cx, uint32_t* ramp);

// Produces the premultiplied colours of a paint at pixel centres and composites runs.
class TSpanPainter {
 public:
  // False when the paint draws nothing (no bitmap, singular paint matrix, no stops).
  // `allowSmoothing` false draws enlarged bitmaps nearest whatever the paint asks; a bitmap
  // drawn smaller than its texels along both axes is still smoothed when asked. Gradients are
  // taken `gradientSampleX` pixels into each pixel across and at its middle down.
  bool Begin(const TPaint& paint, const TMatrix& toPixels, const TColorTransform& cx, bool allowSmoothing = true,
             float gradientSampleX = 0.5f);
  void PaintRow(uint32_t* dst, const uint8_t* clip, int y, const TRun* runs, size_t count);

 private:
  void Shade(int x, int y, int len, uint32_t* out);
  void ShadeLinear(float gx, float dgx, int len, uint32_t* out);
  void ShadeRadial(float gx, float gy, float dgx, float dgy, int len, uint32_t* out);
  void ShadeFocal(float gx, float gy, float dgx, float dgy, int len, uint32_t* out);
  void ShadeBitmap(float u, float v, float du, float dv, int len, uint32_t* out);
  void BuildRamp(const TPaint& paint, const TColorTransform& cx);
  uint32_t RampAt(float t) const;

  TPaint::TKind FKind = TPaint::TKind::Solid;
  uint32_t FSolid = 0;
  TMatrix FInverse;  // pixel space to paint space
  TSpread FSpread = TSpread::Pad;
  float FFocal = 0;
  const TBitmap* FBitmap = nullptr;
  bool FRepeat = true, FSmooth = true;
  float FGradientSampleX = 0.5f;
  bool FTransformPixels = false;
  TColorTransform FCx;
  uint32_t FRamp[256] = {};
  std::vector<uint32_t> FColors;
};

}  // namespace raster::detail
