#include "render/SwfRecords.h"

namespace render {

TRectTwips ReadRect(tSWFStream& s) {
  s.FlushBits();
  const uint8_t n = static_cast<uint8_t>(s.GetU(5));
  TRectTwips r;
  r.xmin = s.GetS(n);
  r.xmax = s.GetS(n);
  r.ymin = s.GetS(n);
  r.ymax = s.GetS(n);
  s.FlushBits();
  return r;
}

TMatrix ReadMatrix(tSWFStream& s) {
  s.FlushBits();
  TMatrix m;
  if (s.GetU(1)) {
    const uint8_t n = static_cast<uint8_t>(s.GetU(5));
    m.a = static_cast<float>(s.GetS(n) / 65536.0);
    m.d = static_cast<float>(s.GetS(n) / 65536.0);
  }
  if (s.GetU(1)) {
    const uint8_t n = static_cast<uint8_t>(s.GetU(5));
    m.b = static_cast<float>(s.GetS(n) / 65536.0);
    m.c = static_cast<float>(s.GetS(n) / 65536.0);
  }
  const uint8_t n = static_cast<uint8_t>(s.GetU(5));
  m.tx = static_cast<float>(s.GetS(n));
  m.ty = static_cast<float>(s.GetS(n));
  s.FlushBits();
  return m;
}

TColorTransform ReadColorTransform(tSWFStream& s, bool withAlpha) {
  s.FlushBits();
  TColorTransform cx;
  const bool hasAdd = s.GetU(1);
  const bool hasMul = s.GetU(1);
  const uint8_t n = static_cast<uint8_t>(s.GetU(4));
  // Multipliers are 8.8 fixed point (256 is 1); add terms are in 0..255 units.
  if (hasMul) {
    cx.rm = s.GetS(n) / 256.0f;
    cx.gm = s.GetS(n) / 256.0f;
    cx.bm = s.GetS(n) / 256.0f;
    if (withAlpha)
      cx.am = s.GetS(n) / 256.0f;
  }
  if (hasAdd) {
    cx.ra = static_cast<float>(s.GetS(n));
    cx.ga = static_cast<float>(s.GetS(n));
    cx.ba = static_cast<float>(s.GetS(n));
    if (withAlpha)
      cx.aa = static_cast<float>(s.GetS(n));
  }
  s.FlushBits();
  return cx;
}

TRGBA ReadRGB(tSWFStream& s) {
  TRGBA c;
  c.r = s.GetU8();
  c.g = s.GetU8();
  c.b = s.GetU8();
  c.a = 255;
  return c;
}

TRGBA ReadRGBA(tSWFStream& s) {
  TRGBA c;
  c.r = s.GetU8();
  c.g = s.GetU8();
  c.b = s.GetU8();
  c.a = s.GetU8();
  return c;
}

std::string ReadString(tSWFStream& s) {
  std::string out;
  s.FlushBits();
  while (s.GetDataRest() > 0) {
    const uint8_t ch = s.GetU8();
    if (ch == 0)
      break;
    out.push_back(static_cast<char>(ch));
  }
  return out;
}

}  // namespace render
