// Builds SWF movies for tests with the library's own writing primitives, so each
// fixture shows how it was made: header fields, then tags appended one by one.
#pragma once

#include "swf/RectItem.h"
#include "swf/SWFStream.h"

#include <cstring>
#include <stdexcept>
#include <vector>
#include <zlib.h>

using Bytes = std::vector<uint8_t>;

class SwfWriter {
public:
  SwfWriter(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax, double fps, uint16_t frames) {
    tRectItem r(nullptr, 255);
    r.SetXMin(xmin);
    r.SetXMax(xmax);
    r.SetYMin(ymin);
    r.SetYMax(ymax);
    r.WriteSWF(FBody);
    FBody.WriteFloat88(fps);
    FBody.WriteU16(frames);
  }
  SwfWriter& Tag(uint16_t id, const Bytes& body, bool big = false) {
    tSWFStream d;
    d.WriteBuf(body.data(), static_cast<uint32_t>(body.size()));
    FBody.AppendTag(id, big, &d);
    return *this;
  }
  SwfWriter& Tag(uint16_t id, uint32_t size, uint8_t fill) { return Tag(id, Bytes(size, fill)); }
  SwfWriter& Raw(const Bytes& b) {
    FBody.WriteBuf(b.data(), static_cast<uint32_t>(b.size()));
    return *this;
  }
  // "FWS" or "CWS" (or another first byte), the version, the file length, the body.
  Bytes Build(bool compressed, uint8_t version = 10, char first = 0) const {
    Bytes body(FBody.Memory(), FBody.Memory() + FBody.GetSize());
    tSWFStream out;
    out.WriteU8(first ? first : compressed ? 'C' : 'F');
    out.WriteU8('W');
    out.WriteU8('S');
    out.WriteU8(version);
    out.WriteU32(static_cast<uint32_t>(8 + body.size()));
    if (compressed) {
      uLongf n = compressBound(body.size());
      Bytes z(n);
      if (compress2(z.data(), &n, body.data(), body.size(), 6) != Z_OK)
        throw std::runtime_error("compress2");
      z.resize(n);
      body.swap(z);
    }
    out.WriteBuf(body.data(), static_cast<uint32_t>(body.size()));
    return Bytes(out.Memory(), out.Memory() + out.GetSize());
  }

private:
  tSWFStream FBody;
};

// Pseudo-random bytes, so that compressed fixtures do not shrink to nothing.
inline Bytes Noise(size_t n, uint32_t seed = 1) {
  Bytes b(n);
  for (auto& x : b) {
    seed = seed * 1664525u + 1013904223u;
    x = static_cast<uint8_t>(seed >> 24);
  }
  return b;
}
