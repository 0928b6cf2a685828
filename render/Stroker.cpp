// Line styles to closed outlines: each side offset by half the width, joins on the
// outer side, caps at open ends; filled nonzero.
#include <cmath>

#include "render/RasterInternal.h"

namespace render::detail {

void TStroker::Stroke(const TPolylines& in, float halfWidth, const TStrokeStyle& style, TPolylines& out) {
  out.Clear();
}

}  // namespace render::detail
