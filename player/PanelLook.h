// The control panel's look, drawn with GDI at run time: antialiased glyphs (drawn four
// times larger and reduced), the flat button and slider faces, the background parts and
// the small images of the thumbnail toolbar. Sizes are design pixels at 96 DPI, scaled
// to the screen's.
#pragma once

#include "framework/Graphics.h"
#include "framework/PanelButtons.h"

#include <cstdint>
#include <vector>

class TImageList;

enum class TGlyph { None, Rewind, Back, Stop, Play, Pause, Forward, End, SoundOn, SoundOff };

namespace PanelColors {
constexpr TColor Back = 0x241E1B;       // the panel, RGB(27, 30, 36)
constexpr TColor Right = 0x2E2622;      // the preview's part, RGB(34, 38, 46)
constexpr TColor Line = 0x5A4C46;       // separators and the slider track
// Dims the preview outside the selection and fills around the movie in it, RGB(14, 16, 20).
constexpr TColor Shade = 0x14100E;
constexpr uint32_t Accent = 0xFF2D9CDB; // ARGB
constexpr uint32_t Glyph = 0xFFE6E9EE;  // ARGB
}  // namespace PanelColors

// Design pixels (96 DPI) to screen pixels, and back.
int ScaleForDpi(int designPixels);
int UnscaleForDpi(int pixels);

// Coverage (0..255) of a glyph drawn into a w x h box, one byte a pixel.
std::vector<uint8_t> GlyphMask(TGlyph glyph, int width, int height);
// Coverage of a filled circle of the given diameter centred in a w x h box.
std::vector<uint8_t> CircleMask(int width, int height, int diameter);
// Blends argb's colour over target at (x, y) with the mask as its alpha.
void BlendMask(TBitmap32& target, int x, int y, int width, int height, const std::vector<uint8_t>& mask,
               uint32_t argb);

// A transport button: a glyph on the panel, with a round face that lights up under the
// pointer and takes the accent colour while pressed. A primary button keeps an accent
// face all the time.
class TPanelButton : public TImageButton {
public:
  explicit TPanelButton(TComponent* owner);
  void SetGlyph(TGlyph glyph) { FGlyph = glyph; Invalidate(); }
  TGlyph Glyph() const { return FGlyph; }
  void SetPrimary(bool on) { FPrimary = on; Invalidate(); }

protected:
  void Paint(HDC dc) override;

private:
  TGlyph FGlyph = TGlyph::None;
  bool FPrimary = false;
};

// A slider with a thin rounded track, the part before the thumb in the accent colour.
class TPanelSlider : public TSlider {
public:
  explicit TPanelSlider(TComponent* owner);

protected:
  void Paint(HDC dc) override;
};

enum class TPanelPart { Left, Controls, Separator, Right };
// Fills a background part of the panel, width x height.
void PaintPanelPart(TBitmap32& target, TPanelPart part, int width, int height);

// The window's 16-pixel images; the thumbnail toolbar uses these indices.
namespace ThumbImages {
constexpr int Pause = 13, Play = 14, Muted = 20, Sound = 21, Rewind = 22, Stop = 23, Count = 24;
}
void FillThumbnailImages(TImageList& list);
