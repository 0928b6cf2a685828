// Bitmap filters on premultiplied BGRA layers: blur, drop shadow, glow, bevel, their
// gradient forms, convolution and colour matrix. A filter runs in place on a layer that
// already has room around what it filters (FilterMargins tells how much). Blurs are box
// filters by running sums, so their cost does not grow with the blur size; several
// passes of the box approach a Gaussian, as the filters' quality setting asks.
#pragma once

#include <cstdint>
#include <vector>

#include "raster/Raster.h"

namespace raster {

struct TBitmapFilter {
  enum class TKind : uint8_t { DropShadow, Blur, Glow, Bevel, GradientGlow, Convolution, ColorMatrix, GradientBevel };
  TKind kind = TKind::Blur;
  // Blurs: the box width in pixels (1 or less: none), and how many times it runs.
  float blurX = 4, blurY = 4;
  int passes = 1;
  // Shadows, glows and bevels.
  TRGBA color{0, 0, 0, 255};          // drop shadow, glow; the bevel's shadow
  TRGBA highlight{255, 255, 255, 255};  // the bevel's highlight
  float angle = 0.785398163f;         // radians; the shadow falls along (cos, sin), y down
  float distance = 4;                 // pixels
  float strength = 1;                 // multiplies the effect's alpha
  bool inner = false;       // inside the object's outline instead of around it
  bool knockout = false;    // the object itself is cut out, only the effect stays
  bool hideObject = false;  // the effect alone, the object not drawn with it
  bool onTop = false;       // bevels: on both sides of the outline, over the object
  std::vector<TGradientStop> gradient;  // gradient glow and bevel: colour by strength
  // Convolution: matrixX columns by matrixY rows, row by row, centred on the pixel.
  int matrixX = 0, matrixY = 0;
  std::vector<float> matrix;
  float divisor = 1, bias = 0;  // bias in 0..255 units
  TRGBA defaultColor{0, 0, 0, 0};  // pixels beyond the edge when not clamped
  bool clamp = true, preserveAlpha = true;
  // Colour matrix: four rows (red, green, blue, alpha) of five factors (red, green,
  // blue, alpha, offset in 0..255 units), on straight colours.
  float colorMatrix[20] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
};

// How far a filter's result can reach past the pixels it is given, in pixels per side.
struct TFilterMargins {
  int left = 0, top = 0, right = 0, bottom = 0;
};
TFilterMargins FilterMargins(const TBitmapFilter& filter);

// The buffers a filter works in. Kept from one call to the next (one per renderer),
// they let filters run without allocating once they have grown to the largest layer.
struct TFilterScratch {
  std::vector<uint8_t> plane;  // the alpha plane of the shadow family
  std::vector<uint8_t> rows;   // a blur pass's copy of its rows or columns
  std::vector<uint32_t> sums;  // the column blur's running sums
  std::vector<TRGBA> colors;   // convolution: the straight colours it reads
};

void ApplyFilter(TBitmap& bitmap, const TBitmapFilter& filter, TFilterScratch& scratch);
// The same with buffers of its own.
void ApplyFilter(TBitmap& bitmap, const TBitmapFilter& filter);

// A box blur of every channel of a premultiplied bitmap; outside it is transparent.
// Every pass truncates its averages to whole levels.
void BoxBlur(TBitmap& bitmap, float blurX, float blurY, int passes);

// The same on one byte per pixel, rows packed; pixels outside count as `outside`.
void BoxBlurPlane(uint8_t* plane, int width, int height, float blurX, float blurY, int passes,
                  uint8_t outside = 0);

}  // namespace raster
