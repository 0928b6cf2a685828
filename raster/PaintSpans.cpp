// Paint colours at pixel centres: solid, gradients through a 256-entry ramp, bitmaps
// sampled nearest or bilinear, clipped or repeating; then composited run by run.
#include <algorithm>
#include <cmath>

#include "raster/RasterInternal.h"

namespace raster::detail {

namespace {
constexpr float kGradientHalf = 16384;

// Linear-light interpolation works on 8-bit linear values, as players keep them: each
// stop colour to linear light truncated to 0..255, mixed, and back truncated.
float ToLinear(float c) {
  c /= 255;
  const float l = c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
  return std::floor(l * 255 + 1e-3f);
}

uint8_t FromLinear(float l) {
  const float c = std::clamp(l / 255, 0.0f, 1.0f);
  const float s = c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1 / 2.4f) - 0.055f;
  return static_cast<uint8_t>(std::clamp(std::floor(s * 255 + 1e-3f), 0.0f, 255.0f));
}

uint8_t Channel(float v) { return static_cast<uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f)); }

// Coordinates far outside any bitmap are folded before the integer conversion.
constexpr float kCoordLimit = 1 << 28;

inline int FloorInt(float v) {
  if (!(v > -kCoordLimit)) v = -kCoordLimit;  // also NaN
  if (v > kCoordLimit) v = kCoordLimit;
  const int i = static_cast<int>(v);
  return i - (static_cast<float>(i) > v);
}

inline int Wrap(int i, int n) {
  i %= n;
  return i < 0 ? i + n : i;
}

inline uint32_t Weight(float f) {  // 0..256, NaN as 0
  return f > 0 ? (f < 256 ? static_cast<uint32_t>(f) : 256u) : 0u;
}

inline uint32_t Lerp(uint32_t p0, uint32_t p1, uint32_t f) {  // f in 0..256
  const uint32_t g = 256 - f;
  const uint32_t rb = (((p0 & 0x00FF00FFu) * g + (p1 & 0x00FF00FFu) * f) >> 8) & 0x00FF00FFu;
  const uint32_t ag = (((p0 >> 8) & 0x00FF00FFu) * g + ((p1 >> 8) & 0x00FF00FFu) * f) & 0xFF00FF00u;
  return rb | ag;
}
}  // namespace

void BuildGradientRamp(const std::vector<TGradientStop>& stops, TInterpolation interpolation,
                       const TColorTransform& cx, uint32_t* ramp) {
  // Stops keep their record order. A ratio takes the first segment whose end stop lies at
  // or beyond it; a segment of zero length gives its start colour, so at a ratio several
  // stops share the first of them holds and the jump comes one unit on. Before the first
  // stop the first colour holds, after the last the last: so stops out of order are
  // skipped past, and of several stops at one ratio the pad outside takes the first.
  const bool linear = interpolation == TInterpolation::Linear;
  // In linear light even a stop's own colour makes the round trip.
  auto lone = [&](TRGBA c) {
    if (!linear) return c;
    return TRGBA{FromLinear(ToLinear(c.r)), FromLinear(ToLinear(c.g)), FromLinear(ToLinear(c.b)), c.a};
  };
  for (int i = 0; i < 256; ++i) {
    TRGBA c = lone(stops.back().color);
    if (i < stops[0].ratio || stops.size() == 1) {
      c = lone(stops[0].color);
    } else {
      for (size_t k = 1; k < stops.size(); ++k) {
        if (i > stops[k].ratio)
          continue;
        const TGradientStop &s0 = stops[k - 1], &s1 = stops[k];
        const int span = s1.ratio - s0.ratio;
        const float f = span <= 0 ? 0.0f : std::clamp(static_cast<float>(i - s0.ratio) / span, 0.0f, 1.0f);
        auto mix = [&](uint8_t a, uint8_t b) {
          if (!linear) return Channel(a + (b - a) * f);
          return FromLinear(ToLinear(a) + (ToLinear(b) - ToLinear(a)) * f);
        };
        c = {mix(s0.color.r, s1.color.r), mix(s0.color.g, s1.color.g), mix(s0.color.b, s1.color.b),
             Channel(s0.color.a + (s1.color.a - s0.color.a) * f)};
        break;
      }
    }
    ramp[i] = Premultiply(cx.Apply(c));
  }
}

void TSpanPainter::BuildRamp(const TPaint& paint, const TColorTransform& cx) {
  BuildGradientRamp(paint.stops, paint.interpolation, cx, FRamp);
}

bool TSpanPainter::Begin(const TPaint& paint, const TMatrix& toPixels, const TColorTransform& cx,
                         bool allowSmoothing, float gradientSampleX) {
  FKind = paint.kind;
  FGradientSampleX = gradientSampleX;
  if (FKind == TPaint::TKind::Solid) {
    FSolid = Premultiply(cx.Apply(paint.color));
    return (FSolid >> 24) != 0;
  }
  if (!(toPixels * paint.matrix).Invert(&FInverse)) return false;
  FSpread = paint.spread;
  if (FKind == TPaint::TKind::Bitmap) {
    FBitmap = paint.bitmap.get();
    if (!FBitmap || FBitmap->Width() <= 0 || FBitmap->Height() <= 0) return false;
    FRepeat = paint.repeat;
    // Players filter shrunken bitmaps at every quality: one texel picked per pixel would
    // drop most of the picture. The pixel-to-texel map's columns are the texel steps of
    // one pixel across and down.
    const bool shrunk = std::hypot(FInverse.a, FInverse.b) > 1 && std::hypot(FInverse.c, FInverse.d) > 1;
    FSmooth = paint.smooth && (allowSmoothing || shrunk);
    FTransformPixels = !cx.IsIdentity();
    FCx = cx;
    return true;
  }
  if (paint.stops.empty()) return false;
  FFocal = std::isfinite(paint.focalPoint) ? std::clamp(paint.focalPoint, -1.0f, 1.0f) : 0.0f;
  if (FKind == TPaint::TKind::FocalGradient && FFocal == 0) FKind = TPaint::TKind::RadialGradient;
  BuildRamp(paint, cx);
  return true;
}

uint32_t TSpanPainter::RampAt(float t) const {
  switch (FSpread) {
    case TSpread::Pad:
      break;
    case TSpread::Repeat:
      t -= std::floor(t);
      break;
    case TSpread::Reflect:
      t = std::fmod(std::fabs(t), 2.0f);
      if (t > 1) t = 2 - t;
      break;
  }
  // As players read it, the gradient square spans 256 ratio units, each entry of the ramp
  // holds at the middle of its unit, and colours between entries are interpolated.
  const float r = t * 256 - 0.5f;
  if (!(r > 0)) return FRamp[0];  // also NaN
  if (r >= 255) return FRamp[255];
  const int i = static_cast<int>(r);
  return Lerp(FRamp[i], FRamp[i + 1], static_cast<uint32_t>((r - i) * 256 + 0.5f));
}

void TSpanPainter::ShadeLinear(float gx, float dgx, int len, uint32_t* out) {
  // Ratio 0 at x = -16384 and 255 at x = +16384 of the gradient square.
  float t = (gx + kGradientHalf) / (2 * kGradientHalf);
  const float dt = dgx / (2 * kGradientHalf);
  for (int i = 0; i < len; ++i, t += dt) out[i] = RampAt(t);
}

void TSpanPainter::ShadeRadial(float gx, float gy, float dgx, float dgy, int len, uint32_t* out) {
  gx /= kGradientHalf, gy /= kGradientHalf, dgx /= kGradientHalf, dgy /= kGradientHalf;
  for (int i = 0; i < len; ++i, gx += dgx, gy += dgy) out[i] = RampAt(std::sqrt(gx * gx + gy * gy));
}

void TSpanPainter::ShadeFocal(float gx, float gy, float dgx, float dgy, int len, uint32_t* out) {
  // t = |P - F| / |Q - F|, Q where the ray from the focal point F through P meets the
  // unit circle.
  gx /= kGradientHalf, gy /= kGradientHalf, dgx /= kGradientHalf, dgy /= kGradientHalf;
  const float f = FFocal, k = 1 - f * f;
  for (int i = 0; i < len; ++i, gx += dgx, gy += dgy) {
    const float dx = gx - f, dy = gy;
    const float dd = dx * dx + dy * dy, fd = f * dx;
    const float den = -fd + std::sqrt(fd * fd + dd * k);
    out[i] = RampAt(dd == 0 ? 0 : den > 0 ? dd / den : 1e9f);
  }
}

void TSpanPainter::ShadeBitmap(float u, float v, float du, float dv, int len, uint32_t* out) {
  const TBitmap& bm = *FBitmap;
  const int w = bm.Width(), h = bm.Height();
  auto fix = [this](int i, int n) { return FRepeat ? Wrap(i, n) : std::clamp(i, 0, n - 1); };
  if (!FSmooth) {
    for (int i = 0; i < len; ++i, u += du, v += dv)
      out[i] = bm.Row(fix(FloorInt(v), h))[fix(FloorInt(u), w)];
  } else {
    for (int i = 0; i < len; ++i, u += du, v += dv) {
      // Pixel centres sit at +0.5.
      const float su = u - 0.5f, sv = v - 0.5f;
      const int i0 = FloorInt(su), j0 = FloorInt(sv);
      const uint32_t fx = Weight((su - i0) * 256), fy = Weight((sv - j0) * 256);
      const int x0 = fix(i0, w), x1 = fix(i0 + 1, w);
      const uint32_t* r0 = bm.Row(fix(j0, h));
      const uint32_t* r1 = bm.Row(fix(j0 + 1, h));
      out[i] = Lerp(Lerp(r0[x0], r0[x1], fx), Lerp(r1[x0], r1[x1], fx), fy);
    }
  }
  if (FTransformPixels)
    for (int i = 0; i < len; ++i) out[i] = TransformPremultiplied(out[i], FCx);
}

void TSpanPainter::Shade(int x, int y, int len, uint32_t* out) {
  const TPointF g = FInverse.Apply({x + 0.5f, y + 0.5f});
  const TPointF gg = FGradientSampleX == 0.5f ? g : FInverse.Apply({x + FGradientSampleX, y + 0.5f});
  switch (FKind) {
    case TPaint::TKind::LinearGradient:
      return ShadeLinear(gg.x, FInverse.a, len, out);
    case TPaint::TKind::RadialGradient:
      return ShadeRadial(gg.x, gg.y, FInverse.a, FInverse.b, len, out);
    case TPaint::TKind::FocalGradient:
      return ShadeFocal(gg.x, gg.y, FInverse.a, FInverse.b, len, out);
    case TPaint::TKind::Bitmap:
      return ShadeBitmap(g.x, g.y, FInverse.a, FInverse.b, len, out);
    case TPaint::TKind::Solid:
      std::fill(out, out + len, FSolid);
      return;
  }
}

void TSpanPainter::PaintRow(uint32_t* dst, const uint8_t* clip, int y, const TRun* runs, size_t count) {
  if (FKind == TPaint::TKind::Solid) {
    if (!clip) return BlendSolidRuns(dst, runs, count, FSolid);
    for (size_t i = 0; i < count; ++i) {
      const TRun& r = runs[i];
      BlendSolidClipped(dst + r.x, r.len, FSolid, r.coverage, clip + r.x);
    }
    return;
  }
  for (size_t i = 0; i < count; ++i) {
    const TRun& r = runs[i];
    if (FColors.size() < static_cast<size_t>(r.len)) FColors.resize(r.len);
    Shade(r.x, y, r.len, FColors.data());
    BlendColors(dst + r.x, FColors.data(), r.len, r.coverage, clip ? clip + r.x : nullptr);
  }
}

}  // namespace raster::detail
