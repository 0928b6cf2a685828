// Portable arithmetic of the framework: where a picture lands in a control, how a
// moved window snaps to the work area, and how layer pixels are blended. No Windows
// header, so it builds and is tested natively.
#pragma once

#include <cstdint>

struct TIntRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool Contains(int x, int y) const { return x >= Left && x < Right && y >= Top && y < Bottom; }
  friend bool operator==(const TIntRect&, const TIntRect&) = default;
};

// The rectangle, in the control's client coordinates, into which a picture of
// picW x picH is drawn in a client of clientW x clientH.
//  stretch:      the picture is scaled to the client (proportionally when asked);
//  proportional: keep the aspect ratio; without stretch a picture larger than the
//                client is still scaled down, a smaller one keeps its size;
//  center:       centre the result, otherwise it sits at the top left.
// Scaled sides are truncated towards zero; centring offsets too.
TIntRect PictureDestRect(int picW, int picH, int clientW, int clientH, bool stretch,
                         bool center, bool proportional);

// A window being moved to 'window' snaps each edge that comes within 'distance'
// pixels of the matching edge of 'workArea' onto it; left wins over right and top
// over bottom. The size never changes.
TIntRect SnapToArea(const TIntRect& window, const TIntRect& workArea, int distance);

// Pixels are 0xAARRGGBB words with straight (not premultiplied) alpha.
constexpr uint8_t AlphaOf(uint32_t c) { return static_cast<uint8_t>(c >> 24); }
constexpr uint32_t MakeArgb(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
  return (uint32_t{a} << 24) | (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
}

// x * y / 255 rounded to nearest, exact for all byte inputs.
constexpr uint8_t MulDiv255(unsigned x, unsigned y) {
  unsigned t = x * y + 128;
  return static_cast<uint8_t>((t + (t >> 8)) >> 8);
}

// The premultiplied form of a straight-alpha pixel, as AlphaBlend wants it.
uint32_t Premultiply(uint32_t argb);

// Blends a straight-alpha layer pixel over an opaque background pixel: the layer's
// weight is its own alpha scaled by the layer opacity (0..255). The result is opaque.
uint32_t BlendOver(uint32_t background, uint32_t layerPixel, uint8_t layerOpacity);

// Premultiplied source over an opaque background with a constant extra opacity:
// out = src * m + dst * (1 - a * m), a the source alpha, m the opacity.
uint32_t BlendPremultipliedOver(uint32_t background, uint32_t premultiplied, uint8_t opacity);
