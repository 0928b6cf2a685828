// Source-over in premultiplied BGRA with coverage and clip coverage as extra alpha.
#include <algorithm>
#include <cmath>

#include "raster/RasterInternal.h"

namespace raster::detail {

void BlendSolidRuns(uint32_t* dst, const TRun* runs, size_t count, uint32_t src) {
  for (size_t i = 0; i < count; ++i) {
    uint32_t* d = dst + runs[i].x;
    const int len = runs[i].len;
    const uint32_t coverage = runs[i].coverage;
    const uint32_t s = coverage == 255 ? src : ScalePixel(src, coverage);
    const uint32_t a = s >> 24;
    if (a == 255) {
      // Opaque: plain stores.
      for (int k = 0; k < len; ++k) d[k] = s;
    } else if (s != 0) {
      const uint32_t inv = 255 - a;
      for (int k = 0; k < len; ++k) d[k] = s + ScalePixel(d[k], inv);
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
