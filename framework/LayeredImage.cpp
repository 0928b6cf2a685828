/*
 * Builds the control's image from back to front: background colour, scaled picture, then the
 * visible layers in order. A layer's setters notify the owner, which invalidates itself, and Paint
 * composes a whole frame off screen before copying it in one blit, so no half-drawn state shows.
 */
#include "framework/LayeredImage.h"

#include <algorithm>

void TBitmapLayer::SetLocation(const TIntRect& r) {
  FLocation = r;
  Changed();
}
void TBitmapLayer::SetOpacity(uint8_t v) {
  FOpacity = v;
  Changed();
}
void TBitmapLayer::SetVisible(bool v) {
  FVisible = v;
  Changed();
}
void TBitmapLayer::Changed() { FOwner->Changed(); }

TLayeredImage::TLayeredImage(TComponent* owner) : TCustomControl(owner) { SetBounds(0, 0, 115, 65); }

TIntRect TLayeredImage::BitmapRect() const {
  RECT c = ClientRect();
  // A 200 x 100 picture in a 115 x 65 client becomes 115 x 57 with its top at 4.
  return PictureDestRect(FBitmap.Width(), FBitmap.Height(), c.right, c.bottom, true, true, true);
}

TBitmapLayer* TLayeredImage::AddLayer() {
  // Held by pointer so that the returned address stays valid when the vector grows. The control
  // owns the layer, which draws nothing until its bitmap has a size.
  FLayers.push_back(std::make_unique<TBitmapLayer>(this));
  return FLayers.back().get();
}

void BlendLayer(TBitmap32& target, const TBitmap32& layer, const TIntRect& rect, uint8_t opacity) {
  if (layer.Empty() || rect.Width() <= 0 || rect.Height() <= 0 || opacity == 0) return;
  GdiFlush();
  int y0 = std::max(rect.Top, 0), y1 = std::min(rect.Bottom, target.Height());
  int x0 = std::max(rect.Left, 0), x1 = std::min(rect.Right, target.Width());
  for (int y = y0; y < y1; ++y) {
    // Measured from the unclipped top, so a layer partly outside the target keeps its scale: 10
    // source rows over 20, at offset 7, give row 3.
    int sy = static_cast<int>(int64_t{y - rect.Top} * layer.Height() / rect.Height());
    const uint32_t* src = layer.Bits() + static_cast<size_t>(sy) * layer.Width();
    uint32_t* dst = target.ScanLine(y);
    for (int x = x0; x < x1; ++x) {
      int sx = static_cast<int>(int64_t{x - rect.Left} * layer.Width() / rect.Width());
      dst[x] = BlendOver(dst[x], src[sx], opacity);
    }
  }
}

void TLayeredImage::Compose(TBitmap32& target) const {
  RECT c = ClientRect();
  target.SetSize(c.right, c.bottom);
  if (target.Empty()) return;
  target.Clear(ColorToArgb(Color()));
  TIntRect d = BitmapRect();
  FBitmap.StretchDraw(target.Canvas(), RECT{d.Left, d.Top, d.Right, d.Bottom});
  // The stretched picture must be in memory before the code below changes pixels directly.
  GdiFlush();
  target.SetAlpha(0xFF);
  for (const auto& layer : FLayers)
    if (layer->Visible())
      BlendLayer(target, layer->Bitmap(), layer->Location(), layer->Opacity());
}

void TLayeredImage::Paint(HDC dc) {
  TBitmap32 frame;
  Compose(frame);
  if (!frame.Empty()) BitBlt(dc, 0, 0, frame.Width(), frame.Height(), frame.Canvas(), 0, 0, SRCCOPY);
}
