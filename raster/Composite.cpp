// Source-over in premultiplied BGRA with coverage and clip coverage as extra alpha.
#include <algorithm>
#include <cmath>

#include "raster/RasterInternal.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace raster::detail {

namespace {
// d = s + d * inv / 255 (rounded per channel, as ScalePixel) over a span; four pixels at a
// time where SSE2 is there, in 16-bit lanes that hold every product exactly.
void BlendSpan(uint32_t* d, int len, uint32_t s, uint32_t inv) {
  int k = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i scale = _mm_set1_epi16(static_cast<int16_t>(inv));
  const __m128i half = _mm_set1_epi16(0x80);
  const __m128i src = _mm_set1_epi32(static_cast<int32_t>(s));
  auto channels = [&](__m128i c) {
    const __m128i t = _mm_add_epi16(_mm_mullo_epi16(c, scale), half);
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
  };
  for (; k + 4 <= len; k += 4) {
    __m128i* at = reinterpret_cast<__m128i*>(d + k);
    const __m128i p = _mm_loadu_si128(at);
    const __m128i scaled = _mm_packus_epi16(channels(_mm_unpacklo_epi8(p, zero)), channels(_mm_unpackhi_epi8(p, zero)));
    _mm_storeu_si128(at, _mm_add_epi32(scaled, src));
  }
#endif
  for (; k < len; ++k) d[k] = s + ScalePixel(d[k], inv);
}

// An opaque colour over a span: plain stores, four pixels at a time where SSE2 is there.
void FillSpan(uint32_t* d, int len, uint32_t s) {
  int k = 0;
#if defined(__SSE2__)
  const __m128i src = _mm_set1_epi32(static_cast<int32_t>(s));
  for (; k + 4 <= len; k += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k), src);
#endif
  for (; k < len; ++k) d[k] = s;
}
}  // namespace

void BlendSolidRuns(uint32_t* dst, const TRun* runs, size_t count, uint32_t src) {
  for (size_t i = 0; i < count; ++i) {
    uint32_t* d = dst + runs[i].x;
    const int len = runs[i].len;
    const uint32_t coverage = runs[i].coverage;
    const uint32_t s = coverage == 255 ? src : ScalePixel(src, coverage);
    const uint32_t a = s >> 24;
    if (a == 255) {
      FillSpan(d, len, s);
    } else if (s != 0) {
      BlendSpan(d, len, s, 255 - a);
    }
  }
}

void BlendSolidClipped(uint32_t* dst, int len, uint32_t src, uint32_t coverage, const uint8_t* clip) {
  for (int i = 0; i < len; ++i) {
    const uint32_t c = Div255(coverage * clip[i]);
    if (c == 0) continue;
    dst[i] = Over(c == 255 ? src : ScalePixel(src, c), dst[i]);
  }
}

void BlendColors(uint32_t* dst, const uint32_t* src, int len, uint32_t coverage, const uint8_t* clip) {
  if (clip) {
    for (int i = 0; i < len; ++i) {
      const uint32_t c = Div255(coverage * clip[i]);
      if (c == 0) continue;
      dst[i] = Over(c == 255 ? src[i] : ScalePixel(src[i], c), dst[i]);
    }
  } else if (coverage == 255) {
    for (int i = 0; i < len; ++i) {
      const uint32_t s = src[i];
      const uint32_t a = s >> 24;
      if (a == 255)
        dst[i] = s;
      else if (a != 0)
        dst[i] = Over(s, dst[i]);
    }
  } else {
    for (int i = 0; i < len; ++i) dst[i] = Over(ScalePixel(src[i], coverage), dst[i]);
  }
}

uint32_t TransformPremultiplied(uint32_t p, const TColorTransform& cx) {
  return Premultiply(cx.Apply(Unpremultiply(p)));
}

}  // namespace raster::detail
