// The pixel store behind BitmapData: premultiplied ARGB words, as the player keeps them,
// so colours read back after a write carry the same rounding the player's do.
// Operations take plain integer rectangles already checked by the caller's bindings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace script {

// Straight (unmultiplied) ARGB to the stored form and back.
uint32_t Premultiply(uint32_t argb);
uint32_t Unmultiply(uint32_t stored);

struct TPixelRect {
  int FX = 0, FY = 0, FW = 0, FH = 0;
};

// Bytes of pixels alive in the process. Scripts can make large bitmaps faster than the
// collector frees them, so new ones are refused above a ceiling.
class TPixelCharge {
public:
  static constexpr int64_t kMaxLiveBytes = int64_t(512) << 20;
  static bool Fits(int64_t bytes);
  static int64_t Live();
  TPixelCharge() = default;
  explicit TPixelCharge(int64_t bytes);
  TPixelCharge(const TPixelCharge& o) : TPixelCharge(o.FBytes) {}
  TPixelCharge(TPixelCharge&& o) noexcept : FBytes(o.FBytes) { o.FBytes = 0; }
  TPixelCharge& operator=(TPixelCharge o) noexcept {
    std::swap(FBytes, o.FBytes);
    return *this;
  }
  ~TPixelCharge();

private:
  int64_t FBytes = 0;
};

class TBitmapPixels {
public:
  TBitmapPixels() = default;
  TBitmapPixels(int width, int height, bool transparent, uint32_t fillArgb);

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  bool Transparent() const { return FTransparent; }
  bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < FWidth && y < FHeight; }

  // Straight colours; outside the bitmap reads 0 and writes are dropped. An opaque
  // bitmap answers its words as stored (some copies carry alpha into it).
  uint32_t Get32(int x, int y) const {
    if (!Contains(x, y)) return 0;
    return FTransparent ? Unmultiply(FData[Index(x, y)]) : FData[Index(x, y)];
  }
  void Set32(int x, int y, uint32_t argb);
  const uint32_t* Data() const { return FData.data(); }
  // The stored word, for operations that work on it directly.
  uint32_t Raw(int x, int y) const { return FData[Index(x, y)]; }
  void SetRaw(int x, int y, uint32_t stored) { FData[Index(x, y)] = stored; }

  // A straight colour as this bitmap can hold it (opaque ones drop alpha).
  uint32_t Fit(uint32_t argb) const { return FTransparent ? argb : argb | 0xFF000000u; }

  // The part of r inside the bitmap (empty when none).
  TPixelRect Clip(const TPixelRect& r) const;
  void Fill(const TPixelRect& r, uint32_t argb);
  // 4-connected fill of the area of the pixel's colour.
  bool FloodFill(int x, int y, uint32_t argb);
  // Bounds of the pixels where (colour & mask) == color, or != color when !find.
  TPixelRect ColorBounds(uint32_t mask, uint32_t color, bool find) const;
  void Scroll(int dx, int dy);

private:
  size_t Index(int x, int y) const { return static_cast<size_t>(y) * FWidth + x; }
  int FWidth = 0, FHeight = 0;
  bool FTransparent = true;
  TPixelCharge FCharge;
  std::vector<uint32_t> FData;
};

}  // namespace script
