// A clip's colour transform as Color and Transform scripts see it.
#include "script/MovieClipAdapter.h"

#include <cmath>

#include "script/Value.h"

namespace script {

TClipColor TMovieClipAdapter::GetColor() {
  TClipColor c;
  const movie::TDisplayObject* o = Object();
  if (!o) return c;
  const auto& x = o->cxform;
  const float mul[4] = {x.rm, x.gm, x.bm, x.am}, add[4] = {x.ra, x.ga, x.ba, x.aa};
  for (int i = 0; i < 4; ++i) {
    c.FMul[i] = mul[i];
    c.FAdd[i] = add[i];
  }
  return c;
}

void TMovieClipAdapter::SetColor(const TClipColor& c) {
  movie::TDisplayObject* o = Object();
  if (!o) return;
  // The player holds multipliers in 8.8 fixed point and offsets as 16-bit integers.
  auto mul = [](double v) { return std::isfinite(v) ? float(std::trunc(v * 256) / 256) : 0.f; };
  auto add = [](double v) { return std::isfinite(v) ? float(int16_t(ToInt32(v))) : 0.f; };
  auto& x = o->cxform;
  x.rm = mul(c.FMul[0]);
  x.gm = mul(c.FMul[1]);
  x.bm = mul(c.FMul[2]);
  x.am = mul(c.FMul[3]);
  x.ra = add(c.FAdd[0]);
  x.ga = add(c.FAdd[1]);
  x.ba = add(c.FAdd[2]);
  x.aa = add(c.FAdd[3]);
  // From now on the timeline's moves leave its transform alone.
  o->transformedByScript = true;
}

}  // namespace script
