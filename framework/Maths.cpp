/*
 * Stateless integer arithmetic for placing rectangles and mixing 8-bit channels. The rectangle
 * functions settle size or position first and derive the far edges from it, while the pixel
 * functions work channel by channel with rounding.
 */
#include "framework/Maths.h"

#include <cstdlib>

TIntRect PictureDestRect(int picW, int picH, int clientW, int clientH, bool stretch,
                         bool center, bool proportional) {
  int w = picW, h = picH;
  // Any side of zero or less skips scaling, which also keeps the divisions below from dividing by
  // zero.
  if (picW > 0 && picH > 0 && clientW > 0 && clientH > 0) {
    bool larger = picW > clientW || picH > clientH;
    if (proportional && (stretch || larger)) {
      // Fit the limiting side exactly; compare in 64 bits to avoid overflow.
      if (int64_t{picW} * clientH >= int64_t{picH} * clientW) {
        w = clientW;
        h = static_cast<int>(int64_t{picH} * clientW / picW);
      } else {
        h = clientH;
        w = static_cast<int>(int64_t{picW} * clientH / picH);
      }
    } else if (stretch) {
      w = clientW;
      h = clientH;
    }
  }
  TIntRect r{0, 0, w, h};
  if (center) {
    // Negative when an unscaled picture exceeds the client: 300 wide in 200 gives -50, cropping
    // both sides equally.
    r.Left = (clientW - w) / 2;
    r.Top = (clientH - h) / 2;
    r.Right = r.Left + w;
    r.Bottom = r.Top + h;
  }
  return r;
}

TIntRect SnapToArea(const TIntRect& window, const TIntRect& area, int distance) {
  TIntRect r = window;
  int w = window.Width(), h = window.Height();
  // A negative distance turns snapping off; zero still matches edges that already coincide.
  if (distance < 0) return r;
  if (std::abs(window.Left - area.Left) <= distance)
    r.Left = area.Left;
  else if (std::abs(window.Right - area.Right) <= distance)
    r.Left = area.Right - w;
  if (std::abs(window.Top - area.Top) <= distance)
    r.Top = area.Top;
  else if (std::abs(window.Bottom - area.Bottom) <= distance)
    r.Top = area.Bottom - h;
  r.Right = r.Left + w;
  r.Bottom = r.Top + h;
  return r;
}

uint32_t Premultiply(uint32_t c) {
  unsigned a = AlphaOf(c);
  return MakeArgb(static_cast<uint8_t>(a), MulDiv255((c >> 16) & 0xFF, a),
                  MulDiv255((c >> 8) & 0xFF, a), MulDiv255(c & 0xFF, a));
}

uint32_t BlendOver(uint32_t dst, uint32_t src, uint8_t opacity) {
  // Alpha 128 at opacity 128 gives a weight of 64.
  unsigned a = MulDiv255(AlphaOf(src), opacity);
  // One rounding for the whole weighted sum, so the result never leaves 0..255.
  auto mix = [a](unsigned d, unsigned s) {
    return static_cast<uint8_t>((s * a + d * (255 - a) + 127) / 255);
  };
  return MakeArgb(0xFF, mix((dst >> 16) & 0xFF, (src >> 16) & 0xFF),
                  mix((dst >> 8) & 0xFF, (src >> 8) & 0xFF), mix(dst & 0xFF, src & 0xFF));
}

uint32_t BlendPremultipliedOver(uint32_t dst, uint32_t src, uint8_t opacity) {
  unsigned a = MulDiv255(AlphaOf(src), opacity);
  auto mix = [a, opacity](unsigned d, unsigned s) {
    // The source already carries its alpha, so only opacity scales it. A channel above its own
    // alpha can push the sum past 255, hence the clamp: 255 with alpha 0 over 255 at full opacity
    // gives 510.
    unsigned v = MulDiv255(s, opacity) + MulDiv255(d, 255 - a);
    return static_cast<uint8_t>(v > 255 ? 255 : v);
  };
  return MakeArgb(0xFF, mix((dst >> 16) & 0xFF, (src >> 16) & 0xFF),
                  mix((dst >> 8) & 0xFF, (src >> 8) & 0xFF), mix(dst & 0xFF, src & 0xFF));
}
