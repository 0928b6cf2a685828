// A picture with bitmap layers drawn over it: the zoom preview. The picture is
// shown scaled to fit and centred; each layer is a straight-alpha bitmap placed at
// a client rectangle and blended with its pixels' alpha times its opacity.
#pragma once

#include <memory>
#include <vector>

#include "framework/Controls.h"
#include "framework/Graphics.h"

class TLayeredImage;

class TBitmapLayer {
public:
  explicit TBitmapLayer(TLayeredImage* owner) : FOwner(owner) {}
  TBitmap32& Bitmap() { return FBitmap; }
  const TBitmap32& Bitmap() const { return FBitmap; }
  // Where the layer is drawn, in the control's client pixels (stretched to it).
  const TIntRect& Location() const { return FLocation; }
  void SetLocation(const TIntRect& r);
  // 0..255, multiplied with each pixel's alpha.
  uint8_t Opacity() const { return FOpacity; }
  void SetOpacity(uint8_t v);
  bool Visible() const { return FVisible; }
  void SetVisible(bool v);
  bool HitTest(int x, int y) const { return FVisible && FLocation.Contains(x, y); }
  // Call after drawing into Bitmap().
  void Changed();

private:
  TLayeredImage* FOwner;
  TBitmap32 FBitmap;
  TIntRect FLocation;
  uint8_t FOpacity = 255;
  bool FVisible = true;
};

class TLayeredImage : public TCustomControl {
public:
  explicit TLayeredImage(TComponent* owner);
  TBitmap32& Bitmap() { return FBitmap; }
  // The rectangle the picture is displayed in (scaled to fit, centred).
  TIntRect BitmapRect() const;
  // Layers are drawn in the order added, the last on top.
  TBitmapLayer* AddLayer();
  int LayerCount() const { return static_cast<int>(FLayers.size()); }
  TBitmapLayer* Layers(int i) const { return FLayers.at(i).get(); }
  // Composes background, picture and layers into target (sized to the client).
  void Compose(TBitmap32& target) const;
  void Changed() { Invalidate(); }

protected:
  void Paint(HDC dc) override;

private:
  TBitmap32 FBitmap;
  std::vector<std::unique_ptr<TBitmapLayer>> FLayers;
};

// Blends a layer bitmap over target at rect (nearest-neighbour when the sizes
// differ); pixels outside target are skipped.
void BlendLayer(TBitmap32& target, const TBitmap32& layer, const TIntRect& rect, uint8_t opacity);
