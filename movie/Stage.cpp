#include "movie/Stage.h"

#include <algorithm>
#include <cmath>

namespace movie {

void TStage::Zoom(double factor) {
  if (!(factor > 0)) {
    FZoom = {};
    return;
  }
  const TRectTwips& v = ViewRect();
  const double cx = (double(v.xmin) + v.xmax) / 2, cy = (double(v.ymin) + v.ymax) / 2;
  const double hw = std::max(1.0, v.Width() * factor / 2), hh = std::max(1.0, v.Height() * factor / 2);
  auto clamp = [](double x) { return static_cast<int32_t>(std::clamp(std::lround(x), -(1l << 30), 1l << 30)); };
  FZoom = {clamp(cx - hw), clamp(cx + hw), clamp(cy - hh), clamp(cy + hh)};
}

void TStage::Pan(int32_t dx, int32_t dy) {
  TRectTwips v = ViewRect();
  auto move = [](int32_t a, int32_t d) {
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t(a) + d, -(int64_t(1) << 30), int64_t(1) << 30));
  };
  FZoom = {move(v.xmin, dx), move(v.xmax, dx), move(v.ymin, dy), move(v.ymax, dy)};
}

TMatrix TStage::MovieToViewport() const {
  const TRectTwips& r = FZoom.Empty() ? FMovie : FZoom;
  double rw = std::max(1, r.Width()), rh = std::max(1, r.Height());
  if (FZoom.Empty()) {
    // The stage is whole pixels (a frame of 101.3 px is a stage of 101): it is scaled
    // and placed by that size, so a viewport of the stage's size shows the frame 1:1
    // from its corner.
    rw = std::max(1.0, std::round(rw / 20)) * 20;
    rh = std::max(1.0, std::round(rh / 20)) * 20;
  }
  double sx = 1.0 / 20, sy = 1.0 / 20;
  switch (FMode) {
    case TScaleMode::ExactFit:
      sx = FWidth / rw;
      sy = FHeight / rh;
      break;
    case TScaleMode::ShowAll:
      sx = sy = std::min(FWidth / rw, FHeight / rh);
      break;
    case TScaleMode::NoBorder:
      sx = sy = std::max(FWidth / rw, FHeight / rh);
      break;
    case TScaleMode::NoScale:
      // One pixel per 20 twips; a zoom rectangle still zooms by frame size / zoom size.
      if (!FZoom.Empty()) {
        sx = std::max(1, FMovie.Width()) / rw / 20;
        sy = std::max(1, FMovie.Height()) / rh / 20;
      }
      break;
  }
  // Alignment places the shown rectangle; without a flag it is centred on that axis.
  const double w = rw * sx, h = rh * sy;
  double ox = (FWidth - w) / 2, oy = (FHeight - h) / 2;
  if (FAlign & kAlignLeft)
    ox = 0;
  else if (FAlign & kAlignRight)
    ox = FWidth - w;
  if (FAlign & kAlignTop)
    oy = 0;
  else if (FAlign & kAlignBottom)
    oy = FHeight - h;
  return {float(sx), 0, 0, float(sy), float(ox - r.xmin * sx), float(oy - r.ymin * sy)};
}

}  // namespace movie
