// Value types of the rasterizer's face and the drawing calls that tie flattening,
// stroking, coverage and paint together.
#include "raster/Raster.h"

#include <algorithm>
#include <cmath>

#include "raster/RasterInternal.h"

namespace raster {

using namespace detail;

bool TMatrix::Invert(TMatrix* out) const {
  const double det = static_cast<double>(a) * d - static_cast<double>(b) * c;
  if (det == 0 || !std::isfinite(det)) return false;
  const double r = 1.0 / det;
  TMatrix m;
  m.a = static_cast<float>(d * r);
  m.b = static_cast<float>(-b * r);
  m.c = static_cast<float>(-c * r);
  m.d = static_cast<float>(a * r);
  m.tx = static_cast<float>((static_cast<double>(c) * ty - static_cast<double>(d) * tx) * r);
  m.ty = static_cast<float>((static_cast<double>(b) * tx - static_cast<double>(a) * ty) * r);
  if (!std::isfinite(m.a) || !std::isfinite(m.b) || !std::isfinite(m.c) || !std::isfinite(m.d) ||
      !std::isfinite(m.tx) || !std::isfinite(m.ty))
    return false;
  *out = m;
  return true;
}

namespace {
uint8_t ClampChannel(float v) {
  if (!(v > 0)) return 0;  // also NaN
  if (v >= 255) return 255;
  return static_cast<uint8_t>(v + 0.5f);
}
}  // namespace

TRGBA TColorTransform::Apply(TRGBA c) const {
  return {ClampChannel(c.r * rm + ra), ClampChannel(c.g * gm + ga), ClampChannel(c.b * bm + ba),
          ClampChannel(c.a * am + aa)};
}

TColorTransform operator*(const TColorTransform& o, const TColorTransform& i) {
  // No clamping between the levels: one combined transform, held as players hold it,
  // multipliers as signed 8.8 and additions as signed 16-bit numbers.
  auto mult = [](float v) { return std::isfinite(v) ? std::clamp(v, -128.0f, 32767.0f / 256) : 0.0f; };
  auto add = [](float v) { return std::isfinite(v) ? std::clamp(v, -32768.0f, 32767.0f) : 0.0f; };
  TColorTransform r;
  r.rm = mult(o.rm * i.rm);
  r.gm = mult(o.gm * i.gm);
  r.bm = mult(o.bm * i.bm);
  r.am = mult(o.am * i.am);
  r.ra = add(i.ra * o.rm + o.ra);
  r.ga = add(i.ga * o.gm + o.ga);
  r.ba = add(i.ba * o.bm + o.ba);
  r.aa = add(i.aa * o.am + o.aa);
  return r;
}

void TPath::MoveTo(float x, float y) {
  FVerbs.push_back(TVerb::Move);
  FPoints.push_back({x, y});
}

void TPath::LineTo(float x, float y) {
  FVerbs.push_back(TVerb::Line);
  FPoints.push_back({x, y});
}

void TPath::QuadTo(float cx, float cy, float x, float y) {
  FVerbs.push_back(TVerb::Quad);
  FPoints.push_back({cx, cy});
  FPoints.push_back({x, y});
}

void TPath::Close() { FVerbs.push_back(TVerb::Close); }

void TPath::Clear() {
  FVerbs.clear();
  FPoints.clear();
}

TBitmap::TBitmap(int width, int height) { Resize(width, height); }

void TBitmap::Resize(int width, int height) {
  FWidth = std::max(width, 0);
  FHeight = std::max(height, 0);
  FPixels.assign(static_cast<size_t>(FWidth) * FHeight, 0);
}

void TBitmap::Clear(TRGBA color) { std::fill(FPixels.begin(), FPixels.end(), Premultiply(color)); }

uint32_t Premultiply(TRGBA c) {
  const uint32_t a = c.a;
  return a << 24 | Div255(c.r * a) << 16 | Div255(c.g * a) << 8 | Div255(c.b * a);
}

TRGBA Unpremultiply(uint32_t p) {
  const uint32_t a = p >> 24;
  if (a == 0) return {0, 0, 0, 0};
  auto un = [a](uint32_t v) { return static_cast<uint8_t>(std::min<uint32_t>(255, (v * 255 + a / 2) / a)); };
  return {un(p >> 16 & 0xFF), un(p >> 8 & 0xFF), un(p & 0xFF), static_cast<uint8_t>(a)};
}

TMask::TMask(int width, int height) { Resize(width, height); }

void TMask::Resize(int width, int height) {
  FWidth = std::max(width, 0);
  FHeight = std::max(height, 0);
  FCoverage.assign(static_cast<size_t>(FWidth) * FHeight, 0);
}

void TMask::Clear(uint8_t value) { std::fill(FCoverage.begin(), FCoverage.end(), value); }

struct TRasterizer::TImpl {
  const TMask* clip = nullptr;
  TQuality quality = TQuality::Best;

  // Low samples each pixel at its centre; medium and high on 2 x 2 and 4 x 4 points, as
  // players sample them; best takes the exact area.
  int Samples() const {
    return quality == TQuality::Low ? 1 : quality == TQuality::Medium ? 2 : quality == TQuality::High ? 4 : 0;
  }
  // Aliased edges show where a curve is cut, so low quality cuts it where players do.
  bool WholeUnitCuts() const { return quality == TQuality::Low; }
  int CoverageSteps() const {
    return quality == TQuality::Medium ? 4 : quality == TQuality::High ? 16 : 0;
  }
  TPolylines lines, outline;
  TCoverageAccumulator coverage;
  TStroker stroker;
  TSpanPainter painter;

  void Paint(TFramebuffer& target, const TPolylines& shape, TFillRule rule, const TPaint& paint,
             const TMatrix& toPixels, const TColorTransform& cx) {
    int width = target.Width(), height = target.Height();
    // A clip of another size clips to the area both share.
    if (clip) {
      width = std::min(width, clip->Width());
      height = std::min(height, clip->Height());
    }
    if (width <= 0 || height <= 0 || shape.points.empty()) return;
    coverage.Reset(width, height, Samples());
    coverage.AddPolylines(shape);
    const bool smoothing = quality == TQuality::High || quality == TQuality::Best;
    // The sample-grid levels take a gradient's colour once per pixel at its left edge, as
    // players draw them; low and best at the pixel's centre.
    const bool grid = quality == TQuality::Medium || quality == TQuality::High;
    if (coverage.Empty() || !painter.Begin(paint, toPixels, cx, smoothing, grid ? 0.0f : 0.5f)) return;
    const TMask* mask = clip;
    coverage.Sweep(rule, CoverageSteps(), [&](int y, const TRun* runs, size_t n) {
      painter.PaintRow(target.Row(y), mask ? mask->Row(y) : nullptr, y, runs, n);
    });
  }
};

TRasterizer::TRasterizer() : FImpl(std::make_unique<TImpl>()) {}
TRasterizer::~TRasterizer() = default;

void TRasterizer::SetClip(const TMask* clip) { FImpl->clip = clip; }
void TRasterizer::SetQuality(TQuality quality) { FImpl->quality = quality; }
TQuality TRasterizer::Quality() const { return FImpl->quality; }

void TRasterizer::FillPath(TFramebuffer& target, const TPath& path, const TMatrix& toPixels,
                           TFillRule rule, const TPaint& paint, const TColorTransform& cxform) {
  TImpl& m = *FImpl;
  FlattenPath(path, toPixels, kFlatness, m.lines, m.WholeUnitCuts());
  m.Paint(target, m.lines, rule, paint, toPixels, cxform);
}

void TRasterizer::StrokePath(TFramebuffer& target, const TPath& path, const TMatrix& toPixels,
                             const TStrokeStyle& style, const TPaint& paint,
                             const TColorTransform& cxform) {
  TImpl& m = *FImpl;
  FlattenPath(path, toPixels, kFlatness, m.lines, m.WholeUnitCuts());
  // Widths scale with the matrix's area factor, so a uniformly scaled shape keeps its
  // proportions; hairlines stay visible.
  float scale = 0;
  switch (style.scaling) {
    case TStrokeScaling::Normal: scale = std::sqrt(std::fabs(toPixels.Determinant())); break;
    case TStrokeScaling::Horizontal: scale = std::hypot(toPixels.a, toPixels.b); break;
    case TStrokeScaling::Vertical: scale = std::hypot(toPixels.c, toPixels.d); break;
    case TStrokeScaling::None: scale = style.unscaledFactor; break;
  }
  float width = style.width * (std::isfinite(scale) ? scale : 0);
  const bool hairline = !(width > style.minPixelWidth);
  if (hairline) width = style.minPixelWidth;
  if (!(width > 0) || !std::isfinite(width)) return;
  if (style.pixelHinting && !hairline) {
    // Whole-pixel widths on the pixel grid: odd widths centred in a pixel, even ones on
    // pixel edges, so straight lines come out crisp.
    width = std::max(1.0f, std::round(width));
    const bool odd = static_cast<int>(width) % 2 == 1;
    for (TPointF& p : m.lines.points) {
      p.x = odd ? std::floor(p.x) + 0.5f : std::round(p.x);
      p.y = odd ? std::floor(p.y) + 0.5f : std::round(p.y);
    }
  }
  m.stroker.Stroke(m.lines, width / 2, style, m.outline);
  m.Paint(target, m.outline, TFillRule::NonZero, paint, toPixels, cxform);
}

void TRasterizer::FillMask(TMask& mask, const TPath& path, const TMatrix& toPixels, TFillRule rule) {
  TImpl& m = *FImpl;
  if (mask.Width() <= 0 || mask.Height() <= 0) return;
  // Clip layers keep their curves' exact cut points: players cut a mask's curves apart
  // from its drawing, and aliased mask edges match that.
  FlattenPath(path, toPixels, kFlatness, m.lines);
  m.coverage.Reset(mask.Width(), mask.Height(), m.Samples());
  m.coverage.AddPolylines(m.lines);
  m.coverage.Sweep(rule, m.CoverageSteps(), [&](int y, const TRun* runs, size_t n) {
    uint8_t* row = mask.Row(y);
    for (size_t i = 0; i < n; ++i) {
      const uint8_t c = static_cast<uint8_t>(runs[i].coverage);
      uint8_t* p = row + runs[i].x;
      for (int k = 0; k < runs[i].len; ++k) p[k] = std::max(p[k], c);
    }
  });
}

}  // namespace raster
