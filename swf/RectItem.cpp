#include "swf/RectItem.h"

#include <algorithm>
#include <cstdlib>

std::unique_ptr<tSWFObject> tRectItem::NewObject(tSWFObject* AOwner, uint8_t AStyle) const {
  return std::make_unique<tRectItem>(AOwner, AStyle);
}

bool tRectItem::ReadSWF(tSWFStream& S) {
  const uint8_t nbits = static_cast<uint8_t>(S.GetU(5));
  FXMin = S.GetS(nbits);
  FXMax = S.GetS(nbits);
  FYMin = S.GetS(nbits);
  FYMax = S.GetS(nbits);
  S.FlushBits();
  return S.RestOk();
}

uint8_t tRectItem::NeededBits() const {
  auto magnitude = [](int32_t v) { return v < 0 ? uint32_t(0) - uint32_t(v) : uint32_t(v); };
  const uint32_t m = std::max({magnitude(FXMin), magnitude(FXMax), magnitude(FYMin), magnitude(FYMax)});
  if (m == 0)
    return 0;
  uint8_t bits = 0;
  for (uint32_t v = m; v; v >>= 1)
    ++bits;
  return static_cast<uint8_t>(bits + 1);
}

bool tRectItem::WriteSWF(tSWFStream& S) {
  const uint8_t nbits = NeededBits();
  if (nbits > 31)
    return false;  // the 5-bit count cannot describe such a coordinate
  const bool ok = S.WriteBits(nbits, 5) && S.WriteS(FXMin, nbits) && S.WriteS(FXMax, nbits) &&
                  S.WriteS(FYMin, nbits) && S.WriteS(FYMax, nbits);
  if (ok)
    S.FlushBits();
  return ok;
}

void tRectItem::CopyFields(tSWFObject& Target) const {
  auto& t = static_cast<tRectItem&>(Target);
  t.FXMin = FXMin;
  t.FXMax = FXMax;
  t.FYMin = FYMin;
  t.FYMax = FYMax;
}
