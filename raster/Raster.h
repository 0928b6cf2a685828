// The rasterizer's face: paths, paints, matrices, colour transforms, a premultiplied
// 32-bit framebuffer and an 8-bit coverage mask. The movie side (shapes, text, display
// list) turns SWF records into these and never touches pixels itself. Portable C++.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace raster {

struct TPointF {
  float x = 0, y = 0;
};

// Affine transform in SWF order: x' = a*x + c*y + tx, y' = b*x + d*y + ty
// (a = ScaleX, b = RotateSkew0, c = RotateSkew1, d = ScaleY).
struct TMatrix {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  TPointF Apply(TPointF p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  // outer * inner: apply inner first, then outer.
  friend TMatrix operator*(const TMatrix& outer, const TMatrix& inner) {
    return {outer.a * inner.a + outer.c * inner.b,   outer.b * inner.a + outer.d * inner.b,
            outer.a * inner.c + outer.c * inner.d,   outer.b * inner.c + outer.d * inner.d,
            outer.a * inner.tx + outer.c * inner.ty + outer.tx,
            outer.b * inner.tx + outer.d * inner.ty + outer.ty};
  }
  float Determinant() const { return a * d - b * c; }
  // False (and *out untouched) for a singular matrix.
  bool Invert(TMatrix* out) const;
  static TMatrix Translate(float x, float y) { return {1, 0, 0, 1, x, y}; }
  static TMatrix Scale(float sx, float sy) { return {sx, 0, 0, sy, 0, 0}; }
};

// Straight (not premultiplied) colour, 0..255 per channel.
struct TRGBA {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  friend bool operator==(const TRGBA&, const TRGBA&) = default;
};

// SWF colour transform: c' = clamp(c * mul + add), per channel on straight colours,
// add in 0..255 units.
struct TColorTransform {
  float rm = 1, gm = 1, bm = 1, am = 1;
  float ra = 0, ga = 0, ba = 0, aa = 0;

  TRGBA Apply(TRGBA c) const;
  // outer * inner: inner applied first, with no clamping in between; the combined
  // multipliers are held to signed 8.8 and the additions to signed 16 bits.
  friend TColorTransform operator*(const TColorTransform& outer, const TColorTransform& inner);
  bool IsIdentity() const {
    return rm == 1 && gm == 1 && bm == 1 && am == 1 && ra == 0 && ga == 0 && ba == 0 && aa == 0;
  }
};

// Contours of straight and quadratic segments. For filling, every contour is closed
// implicitly by a straight segment from its last point back to its MoveTo point; for
// stroking a contour is closed only when Close() was called.
class TPath {
 public:
  enum class TVerb : uint8_t { Move, Line, Quad, Close };

  void MoveTo(float x, float y);
  void LineTo(float x, float y);
  void QuadTo(float cx, float cy, float x, float y);
  void Close();
  void Clear();  // keeps the SetCloseForFill choice
  bool Empty() const { return FVerbs.empty(); }

  // True (the default): filling closes every contour back to its MoveTo point. False:
  // the path is a set of loose edges, in any order and direction, that together form
  // closed outlines (as SWF shape records give them per fill style); each edge counts as
  // it is. Strokes are not affected.
  void SetCloseForFill(bool close) { FCloseForFill = close; }
  bool CloseForFill() const { return FCloseForFill; }

  const std::vector<TVerb>& Verbs() const { return FVerbs; }
  // Move and Line take one point, Quad two (control, end), Close none.
  const std::vector<TPointF>& Points() const { return FPoints; }

 private:
  std::vector<TVerb> FVerbs;
  std::vector<TPointF> FPoints;
  bool FCloseForFill = true;
};

enum class TFillRule { NonZero, EvenOdd };

// Edge quality, as a player's quality setting names it. Low samples each pixel at its
// centre (no anti-aliasing); medium and high count the points of a 2 x 2 and a 4 x 4
// grid inside the shape; best is the exact covered area. Low and medium also draw every
// bitmap unsmoothed (nearest texel).
enum class TQuality { Low, Medium, High, Best };

// Premultiplied BGRA, one uint32_t per pixel: 0xAARRGGBB read as a little-endian word
// (bytes B, G, R, A in memory), every colour channel <= alpha.
class TBitmap {
 public:
  TBitmap() = default;
  TBitmap(int width, int height);  // transparent black
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  uint32_t* Row(int y) { return FPixels.data() + static_cast<size_t>(y) * FWidth; }
  const uint32_t* Row(int y) const { return FPixels.data() + static_cast<size_t>(y) * FWidth; }
  uint32_t* Pixels() { return FPixels.data(); }
  const uint32_t* Pixels() const { return FPixels.data(); }
  void Resize(int width, int height);  // contents become transparent black
  void Clear(TRGBA color);

 private:
  int FWidth = 0, FHeight = 0;
  std::vector<uint32_t> FPixels;
};

// The render target is an ordinary bitmap.
using TFramebuffer = TBitmap;

// Converts a straight colour to a premultiplied BGRA word and back.
uint32_t Premultiply(TRGBA c);
TRGBA Unpremultiply(uint32_t p);

// One byte of coverage per pixel (0 = outside, 255 = fully inside); clip masks.
class TMask {
 public:
  TMask() = default;
  TMask(int width, int height);  // all 0
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  uint8_t* Row(int y) { return FCoverage.data() + static_cast<size_t>(y) * FWidth; }
  const uint8_t* Row(int y) const { return FCoverage.data() + static_cast<size_t>(y) * FWidth; }
  void Resize(int width, int height);  // all 0
  void Clear(uint8_t value = 0);

 private:
  int FWidth = 0, FHeight = 0;
  std::vector<uint8_t> FCoverage;
};

enum class TSpread { Pad, Reflect, Repeat };
enum class TInterpolation { Normal, Linear };  // sRGB or linear-RGB stop interpolation

struct TGradientStop {
  uint8_t ratio = 0;  // position 0..255 along the gradient
  TRGBA color;
};

// What fills the covered pixels. `matrix` maps paint space to path space:
// - gradients: the SWF gradient square, -16384..16384 on both axes. Linear: ratio 0 at
//   x = -16384, 255 at x = 16384. Radial: ratio 0 at the centre, 255 at radius 16384.
//   Focal: as radial, with the focal point at (focalPoint * 16384, 0), focalPoint -1..1.
// - bitmaps: bitmap pixel space (pixel (i, j) covers [i, i+1) x [j, j+1)).
struct TPaint {
  enum class TKind { Solid, LinearGradient, RadialGradient, FocalGradient, Bitmap };
  TKind kind = TKind::Solid;
  TRGBA color;                         // Solid
  std::vector<TGradientStop> stops;    // gradients, 1..15 stops in record order
  TSpread spread = TSpread::Pad;
  TInterpolation interpolation = TInterpolation::Normal;
  float focalPoint = 0;
  std::shared_ptr<const TBitmap> bitmap;  // Bitmap; null paints nothing
  bool repeat = true;                  // false: clipped (outside pixels take the edge colour)
  bool smooth = true;                  // bilinear or nearest
  TMatrix matrix;
};

enum class TLineCap { Round, None, Square };
// Which parts of the matrix scale a stroke's width: both axes (the area factor), only
// the x axis, only the y axis, or none (the width times TStrokeStyle::unscaledFactor).
enum class TStrokeScaling { Normal, Horizontal, Vertical, None };
enum class TLineJoin { Round, Bevel, Miter };

struct TStrokeStyle {
  // In path units (twips for SWF shapes), before the matrix; scaled by the matrix's
  // area factor sqrt(|det|) (see `scaling`), so a skewed or unevenly scaled stroke
  // keeps one width.
  float width = 20;
  TLineCap startCap = TLineCap::Round, endCap = TLineCap::Round;
  TLineJoin join = TLineJoin::Round;
  float miterLimit = 3;  // miter length over stroke width; longer miters are cut square
  // Strokes never get thinner than one pixel on screen, as players draw hairlines.
  float minPixelWidth = 1;
  TStrokeScaling scaling = TStrokeScaling::Normal;
  float unscaledFactor = 1;  // pixels per path unit of a stroke that does not scale
  // Widths rounded to whole pixels and points moved to pixel centres (odd widths) or
  // pixel edges (even widths), so that straight lines stay crisp. Hairlines keep their
  // points where they are.
  bool pixelHinting = false;
};

// Fills and strokes paths into a framebuffer with exact-area anti-aliasing. Curves are
// flattened within kFlatness pixels. Compositing is source-over in premultiplied space;
// the colour transform is applied to the paint's straight colours (per pixel for
// bitmaps) before premultiplying. Scratch buffers are kept between calls, so drawing
// allocates nothing once the buffers have grown to the largest path seen.
class TRasterizer {
 public:
  static constexpr float kFlatness = 0.1f;
  // Font outlines are small and their curves show at every size: players cut them far
  // finer than shapes, and never on whole units of the outline, whatever the quality.
  static constexpr float kGlyphFlatness = 0.005f;

  TRasterizer();
  ~TRasterizer();
  TRasterizer(const TRasterizer&) = delete;
  TRasterizer& operator=(const TRasterizer&) = delete;

  // Null clip: no clipping. The mask must be the framebuffer's size; its coverage
  // multiplies every pixel drawn. (A mask of another size clips to the area both share.)
  void SetClip(const TMask* clip);
  void SetQuality(TQuality quality);
  TQuality Quality() const;

  void FillPath(TFramebuffer& target, const TPath& path, const TMatrix& toPixels, TFillRule rule,
                const TPaint& paint, const TColorTransform& cxform = {});
  // A glyph of a font: as FillPath, its curves cut within kGlyphFlatness.
  void FillGlyph(TFramebuffer& target, const TPath& outline, const TMatrix& toPixels, TFillRule rule,
                 const TPaint& paint, const TColorTransform& cxform = {});
  void StrokePath(TFramebuffer& target, const TPath& path, const TMatrix& toPixels,
                  const TStrokeStyle& style, const TPaint& paint,
                  const TColorTransform& cxform = {});
  // Adds the path's coverage to the mask (union: max of old and new coverage), for clip
  // layers made of several shapes. Ignores the current clip.
  void FillMask(TMask& mask, const TPath& path, const TMatrix& toPixels, TFillRule rule);
  void FillGlyphMask(TMask& mask, const TPath& outline, const TMatrix& toPixels, TFillRule rule);

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

}  // namespace raster
