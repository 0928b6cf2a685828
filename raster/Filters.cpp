// Filters: box blurs by sliding window sums (a row at a time, then all columns at once
// with one running sum per column), and the shadow, glow and bevel family built on the
// blurred alpha of the layer.
#include "raster/Filters.h"

#include <algorithm>
#include <cmath>

#include "raster/RasterInternal.h"

namespace raster {

using namespace detail;

namespace {

constexpr int kMaxPasses = 15;
constexpr float kMaxBlur = 1024;  // pixels; beyond this a box is as flat as the layer

// A box of width w = 2 r + 1 + 2 f: the r pixels each side count fully, the next ones by f.
struct TBox {
  int r = 0;
  float f = 0, inv = 1;
  bool Identity() const { return r == 0 && f == 0; }
};

TBox MakeBox(float width) {
  if (!(width > 1)) return {};
  width = std::min(width, kMaxBlur);
  const float half = (width - 1) / 2;
  const int r = static_cast<int>(half);
  return {r, half - r, 1 / width};
}

int Passes(int passes) { return std::clamp(passes, 1, kMaxPasses); }

// Each pass truncates its averages, as players' blurs do (a blurred edge fades a little
// with every pass). The margin, 1/64 of a level, keeps averages that are whole numbers
// from dropping by one through the rounding of the fixed-point reciprocal.
constexpr uint64_t kTruncateMargin = uint64_t(1) << 26;


// Horizontal pass over rows of `channels` interleaved bytes. Each row is copied with
// `pad` outside values on both ends, so the window slides without bounds checks.
void BlurRows(uint8_t* data, int width, int height, int channels, const TBox& box, uint8_t outside,
              std::vector<uint8_t>& line) {
  const int r = box.r, pad = r + 2;
  const size_t padded = static_cast<size_t>(width + 2 * pad) * channels;
  line.assign(padded, outside);
  const uint32_t f = static_cast<uint32_t>(box.f * 256 + 0.5f);
  const uint64_t scale = static_cast<uint64_t>(box.inv * (1 << 24) + 0.5f);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = data + static_cast<size_t>(y) * width * channels;
    std::copy(row, row + static_cast<size_t>(width) * channels, line.begin() + static_cast<size_t>(pad) * channels);
    for (int c = 0; c < channels; ++c) {
      // p[i] is the pixel at x = i (of this channel); the padding makes p[-pad..] valid.
      const uint8_t* p = line.data() + static_cast<size_t>(pad) * channels + c;
      auto at = [&](int x) -> uint32_t { return p[static_cast<ptrdiff_t>(x) * channels]; };
      uint32_t acc = 0;
      for (int k = -r; k <= r; ++k) acc += at(k);
      uint8_t* out = row + c;
      for (int x = 0; x < width; ++x) {
        const uint64_t v = uint64_t(acc) * 256 + uint64_t(f) * (at(x - r - 1) + at(x + r + 1));
        out[static_cast<size_t>(x) * channels] = static_cast<uint8_t>(std::min<uint64_t>((v * scale + kTruncateMargin) >> 32, 255));
        acc += at(x + r + 1) - at(x - r);
      }
    }
  }
}

// Vertical pass: one running sum per byte column, rows read from a copy; rows beyond
// the ends read from a row of outside values.
void BlurColumns(uint8_t* data, int width, int height, int channels, const TBox& box, uint8_t outside,
                 std::vector<uint8_t>& copy, std::vector<uint32_t>& acc) {
  const int r = box.r;
  const size_t stride = static_cast<size_t>(width) * channels;
  copy.resize(stride * (height + 1));
  std::copy(data, data + stride * height, copy.begin());
  std::fill(copy.begin() + stride * height, copy.end(), outside);
  const uint8_t* edge = copy.data() + stride * height;
  acc.assign(stride, 0);
  auto row = [&](int y) -> const uint8_t* { return y < 0 || y >= height ? edge : copy.data() + y * stride; };
  const uint32_t f = static_cast<uint32_t>(box.f * 256 + 0.5f);
  const uint64_t scale = static_cast<uint64_t>(box.inv * (1 << 24) + 0.5f);
  for (int k = -r; k <= r; ++k) {
    const uint8_t* p = row(k);
    for (size_t i = 0; i < stride; ++i) acc[i] += p[i];
  }
  for (int y = 0; y < height; ++y) {
    const uint8_t *before = row(y - r - 1), *after = row(y + r + 1), *leaving = row(y - r);
    uint8_t* out = data + y * stride;
    for (size_t i = 0; i < stride; ++i) {
      const uint32_t a = after[i];
      const uint64_t v = uint64_t(acc[i]) * 256 + uint64_t(f) * (a + before[i]);
      out[i] = static_cast<uint8_t>(std::min<uint64_t>((v * scale + kTruncateMargin) >> 32, 255));
      acc[i] += a - leaving[i];
    }
  }
}

void Blur(uint8_t* data, int width, int height, int channels, float blurX, float blurY, int passes,
          uint8_t outside, TFilterScratch& scratch) {
  if (width <= 0 || height <= 0) return;
  const TBox bx = MakeBox(blurX), by = MakeBox(blurY);
  for (int p = 0; p < Passes(passes); ++p) {
    if (!bx.Identity()) BlurRows(data, width, height, channels, bx, outside, scratch.rows);
    if (!by.Identity()) BlurColumns(data, width, height, channels, by, outside, scratch.rows, scratch.sums);
  }
}

int BlurReach(float blur, int passes) {
  const TBox b = MakeBox(blur);
  return (b.r + (b.f > 0 ? 1 : 0)) * Passes(passes);
}

struct TOffset {
  int dx = 0, dy = 0;
};

TOffset OffsetOf(const TBitmapFilter& f) {
  const float dx = std::cos(f.angle) * f.distance, dy = std::sin(f.angle) * f.distance;
  auto toInt = [](float v) { return std::isfinite(v) ? static_cast<int>(std::lround(std::clamp(v, -4096.0f, 4096.0f))) : 0; };
  return {toInt(dx), toInt(dy)};
}

std::vector<uint8_t>& AlphaPlane(const TBitmap& b, bool inverted, TFilterScratch& scratch) {
  std::vector<uint8_t>& plane = scratch.plane;
  plane.resize(static_cast<size_t>(b.Width()) * b.Height());
  const uint32_t* p = b.Pixels();
  for (size_t i = 0; i < plane.size(); ++i) plane[i] = static_cast<uint8_t>(inverted ? 255 - (p[i] >> 24) : p[i] >> 24);
  return plane;
}

uint32_t Strengthen(int v, float strength) {
  const float s = v * strength;
  return s > 0 ? (s < 255 ? static_cast<uint32_t>(s + 0.5f) : 255u) : 0u;
}

// Drop shadow, glow and gradient glow: the (inverted, for inner) alpha blurred, moved
// along the angle, strengthened, coloured, then put under, over or instead of the object.
void ApplyShadow(TBitmap& bm, const TBitmapFilter& f, bool gradient, TFilterScratch& scratch) {
  const int w = bm.Width(), h = bm.Height();
  const uint8_t outside = f.inner ? 255 : 0;
  std::vector<uint8_t>& plane = AlphaPlane(bm, f.inner, scratch);
  Blur(plane.data(), w, h, 1, f.blurX, f.blurY, f.passes, outside, scratch);
  const TOffset o = f.kind == TBitmapFilter::TKind::Glow ? TOffset{} : OffsetOf(f);
  uint32_t ramp[256];
  if (gradient) BuildGradientRamp(f.gradient, TInterpolation::Normal, {}, ramp);
  const uint32_t color = Premultiply(f.color);
  for (int y = 0; y < h; ++y) {
    uint32_t* row = bm.Row(y);
    const int sy = y - o.dy;
    for (int x = 0; x < w; ++x) {
      const int sx = x - o.dx;
      const int s = sx < 0 || sx >= w || sy < 0 || sy >= h ? outside : plane[static_cast<size_t>(sy) * w + sx];
      const uint32_t amount = Strengthen(s, f.strength);
      const uint32_t src = row[x], sa = src >> 24;
      uint32_t effect = gradient ? ramp[amount] : ScalePixel(color, amount);
      if (f.inner) {
        // Inside, the effect lies on the object where it shows (source atop): the
        // object's alpha stays as it was.
        const uint32_t ea = effect >> 24;
        effect = ScalePixel(effect, sa);
        row[x] = f.knockout || f.hideObject ? effect : effect + ScalePixel(src, 255 - ea);
      } else if (f.knockout) {
        row[x] = ScalePixel(effect, 255 - sa);
      } else {
        row[x] = f.hideObject ? effect : Over(src, effect);
      }
    }
  }
}

// Bevel and gradient bevel: the blurred alpha seen from both sides along the angle;
// where it falls away towards the light the highlight shows, on the far side the shadow.
void ApplyBevel(TBitmap& bm, const TBitmapFilter& f, bool gradient, TFilterScratch& scratch) {
  const int w = bm.Width(), h = bm.Height();
  std::vector<uint8_t>& plane = AlphaPlane(bm, false, scratch);
  Blur(plane.data(), w, h, 1, f.blurX, f.blurY, f.passes, 0, scratch);
  const TOffset o = OffsetOf(f);
  auto at = [&](int x, int y) -> int { return x < 0 || x >= w || y < 0 || y >= h ? 0 : plane[static_cast<size_t>(y) * w + x]; };
  uint32_t ramp[256];
  if (gradient) BuildGradientRamp(f.gradient, TInterpolation::Normal, {}, ramp);
  const uint32_t shadow = Premultiply(f.color), light = Premultiply(f.highlight);
  for (int y = 0; y < h; ++y) {
    uint32_t* row = bm.Row(y);
    for (int x = 0; x < w; ++x) {
      // Positive on the side away from the light (the shadow's side).
      const int d = at(x - o.dx, y - o.dy) - at(x + o.dx, y + o.dy);
      uint32_t effect;
      if (gradient) {
        const float t = std::clamp(d * f.strength, -255.0f, 255.0f);
        effect = ramp[static_cast<int>((t + 255) / 2 + 0.5f)];
      } else {
        effect = d > 0 ? ScalePixel(shadow, Strengthen(d, f.strength)) : ScalePixel(light, Strengthen(-d, f.strength));
      }
      const uint32_t src = row[x], sa = src >> 24;
      if (f.onTop) {
        row[x] = f.knockout || f.hideObject ? effect : Over(effect, src);
      } else if (f.knockout || f.hideObject) {
        row[x] = ScalePixel(effect, f.inner ? sa : 255 - sa);
      } else if (f.inner) {
        // On the object where it shows (source atop), as the inner shadows.
        row[x] = ScalePixel(effect, sa) + ScalePixel(src, 255 - (effect >> 24));
      } else {
        // Behind the object: the object's own alpha already hides what lies under it.
        row[x] = Over(src, effect);
      }
    }
  }
}

void ApplyConvolution(TBitmap& bm, const TBitmapFilter& f, TFilterScratch& scratch) {
  const int mx = f.matrixX, my = f.matrixY;
  if (mx <= 0 || my <= 0 || f.matrix.size() < static_cast<size_t>(mx) * my) return;
  const int w = bm.Width(), h = bm.Height();
  std::vector<TRGBA>& src = scratch.colors;
  src.resize(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < src.size(); ++i) src[i] = Unpremultiply(bm.Pixels()[i]);
  const float inv = f.divisor != 0 && std::isfinite(f.divisor) ? 1 / f.divisor : 1;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      float r = 0, g = 0, b = 0, a = 0;
      for (int j = 0; j < my; ++j) {
        for (int i = 0; i < mx; ++i) {
          int sx = x + i - mx / 2, sy = y + j - my / 2;
          TRGBA c = f.defaultColor;
          if (sx >= 0 && sx < w && sy >= 0 && sy < h) {
            c = src[static_cast<size_t>(sy) * w + sx];
          } else if (f.clamp) {
            sx = std::clamp(sx, 0, w - 1);
            sy = std::clamp(sy, 0, h - 1);
            c = src[static_cast<size_t>(sy) * w + sx];
          }
          const float k = f.matrix[static_cast<size_t>(j) * mx + i];
          r += k * c.r, g += k * c.g, b += k * c.b, a += k * c.a;
        }
      }
      auto channel = [&](float v) { return static_cast<uint8_t>(std::clamp(v * inv + f.bias + 0.5f, 0.0f, 255.0f)); };
      const TRGBA own = src[static_cast<size_t>(y) * w + x];
      bm.Row(y)[x] = Premultiply({channel(r), channel(g), channel(b), f.preserveAlpha ? own.a : channel(a)});
    }
  }
}

void ApplyColorMatrix(TBitmap& bm, const TBitmapFilter& f) {
  const float* m = f.colorMatrix;
  uint32_t* p = bm.Pixels();
  const size_t n = static_cast<size_t>(bm.Width()) * bm.Height();
  for (size_t i = 0; i < n; ++i) {
    const TRGBA c = Unpremultiply(p[i]);
    auto row = [&](int k) {
      const float v = m[k] * c.r + m[k + 1] * c.g + m[k + 2] * c.b + m[k + 3] * c.a + m[k + 4];
      return static_cast<uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f));
    };
    p[i] = Premultiply({row(0), row(5), row(10), row(15)});
  }
}

}  // namespace

void BoxBlurPlane(uint8_t* plane, int width, int height, float blurX, float blurY, int passes, uint8_t outside) {
  TFilterScratch scratch;
  Blur(plane, width, height, 1, blurX, blurY, passes, outside, scratch);
}

void BoxBlur(TBitmap& bitmap, float blurX, float blurY, int passes) {
  TFilterScratch scratch;
  Blur(reinterpret_cast<uint8_t*>(bitmap.Pixels()), bitmap.Width(), bitmap.Height(), 4, blurX, blurY, passes, 0,
       scratch);
}

TFilterMargins FilterMargins(const TBitmapFilter& f) {
  using TKind = TBitmapFilter::TKind;
  if (f.kind == TKind::Convolution || f.kind == TKind::ColorMatrix) return {};
  const int bx = BlurReach(f.blurX, f.passes), by = BlurReach(f.blurY, f.passes);
  if (f.kind == TKind::Blur) return {bx, by, bx, by};
  // Inner effects stay inside the object.
  if (f.inner && !f.onTop) return {};
  const TOffset o = f.kind == TKind::Glow ? TOffset{} : OffsetOf(f);
  if (f.kind == TKind::Bevel || f.kind == TKind::GradientBevel) {
    const int ox = std::abs(o.dx), oy = std::abs(o.dy);
    return {bx + ox, by + oy, bx + ox, by + oy};
  }
  return {bx + std::max(0, -o.dx), by + std::max(0, -o.dy), bx + std::max(0, o.dx), by + std::max(0, o.dy)};
}

void ApplyFilter(TBitmap& bitmap, const TBitmapFilter& f) {
  TFilterScratch scratch;
  ApplyFilter(bitmap, f, scratch);
}

void ApplyFilter(TBitmap& bitmap, const TBitmapFilter& f, TFilterScratch& scratch) {
  if (bitmap.Width() <= 0 || bitmap.Height() <= 0) return;
  using TKind = TBitmapFilter::TKind;
  switch (f.kind) {
    case TKind::Blur:
      return Blur(reinterpret_cast<uint8_t*>(bitmap.Pixels()), bitmap.Width(), bitmap.Height(), 4, f.blurX, f.blurY,
                  f.passes, 0, scratch);
    case TKind::DropShadow:
    case TKind::Glow:
      return ApplyShadow(bitmap, f, false, scratch);
    case TKind::GradientGlow:
      if (!f.gradient.empty()) ApplyShadow(bitmap, f, true, scratch);
      return;
    case TKind::Bevel:
      return ApplyBevel(bitmap, f, false, scratch);
    case TKind::GradientBevel:
      if (!f.gradient.empty()) ApplyBevel(bitmap, f, true, scratch);
      return;
    case TKind::Convolution:
      return ApplyConvolution(bitmap, f, scratch);
    case TKind::ColorMatrix:
      return ApplyColorMatrix(bitmap, f);
  }
}

}  // namespace raster
