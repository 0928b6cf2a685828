#include "movie/PlaceObject.h"

#include "movie/SwfRecords.h"

namespace movie {

namespace {

// Reads a FILTERLIST; false when a filter of unknown layout stops the walk.
bool ReadFilters(tSWFStream& s, std::vector<TFilter>& out) {
  const uint8_t count = s.GetU8();
  for (uint8_t i = 0; i < count && s.RestOk(); ++i) {
    TFilter f;
    f.type = s.GetU8();
    const uint32_t start = s.GetPosition();
    uint32_t skip = 0;
    switch (f.type) {
      case 0: skip = 23; break;  // drop shadow
      case 1: skip = 9; break;   // blur
      case 2: skip = 15; break;  // glow
      case 3: skip = 27; break;  // bevel
      case 4:                    // gradient glow
      case 7: {                  // gradient bevel
        const uint32_t colors = s.GetU8();
        skip = colors * 5 + 19;
        break;
      }
      case 5: {  // convolution
        const uint32_t x = s.GetU8(), y = s.GetU8();
        skip = 8 + x * y * 4 + 5;
        break;
      }
      case 6: skip = 80; break;  // colour matrix
      default: return false;
    }
    const uint32_t end = s.GetPosition() + skip;
    if (!s.RestOk() || s.GetDataRest() < int32_t(skip))
      return false;
    f.params.assign(s.Memory() + start, s.Memory() + end);
    s.SetPosition(end);
    out.push_back(std::move(f));
  }
  return s.RestOk();
}

uint32_t ReadEventFlags(tSWFStream& s, uint8_t swfVersion) {
  return swfVersion >= 6 ? s.GetU32() : s.GetU16();
}

void ReadClipActions(tSWFStream& s, uint8_t swfVersion, std::vector<TClipAction>& out) {
  s.GetU16();
  // The union of the records' events: an event left out of it reaches no record.
  const uint32_t all = ReadEventFlags(s, swfVersion);
  while (s.GetDataRest() > 0) {
    const uint32_t events = ReadEventFlags(s, swfVersion);
    if (events == 0 || !s.RestOk())
      return;
    uint32_t size = s.GetU32();
    if (!s.RestOk() || s.GetDataRest() < int64_t(size))
      return;
    TClipAction a;
    a.events = events & all;
    uint32_t at = s.GetPosition();
    if ((events & (1u << 17)) && size > 0) {  // key press: a key code leads the actions
      a.key = s.GetU8();
      ++at;
      --size;
    }
    a.offset = at;
    a.length = size;
    s.SetPosition(at + size);
    out.push_back(a);
  }
}

}  // namespace

TPlaceObject ReadPlaceObject(tSWFStream& s, int version, uint8_t swfVersion) {
  TPlaceObject p;
  if (version == 1) {
    p.hasCharacter = true;
    p.characterId = s.GetU16();
    p.depth = s.GetU16();
    p.hasMatrix = true;
    p.matrix = ReadMatrix(s);
    if (s.GetDataRest() > 0) {
      p.hasCxform = true;
      p.cxform = ReadColorTransform(s, false);
    }
    return p;
  }
  const uint8_t f1 = s.GetU8();
  const uint8_t f2 = version >= 3 ? s.GetU8() : 0;
  p.move = f1 & 0x01;
  p.hasCharacter = f1 & 0x02;
  p.hasMatrix = f1 & 0x04;
  p.hasCxform = f1 & 0x08;
  p.hasRatio = f1 & 0x10;
  p.hasName = f1 & 0x20;
  p.hasClipDepth = f1 & 0x40;
  p.depth = s.GetU16();
  if ((f2 & 0x08) || ((f2 & 0x10) && p.hasCharacter)) {
    p.hasClassName = true;
    p.className = ReadString(s);
  }
  if (p.hasCharacter)
    p.characterId = s.GetU16();
  if (p.hasMatrix)
    p.matrix = ReadMatrix(s);
  if (p.hasCxform)
    p.cxform = ReadColorTransform(s, true);
  if (p.hasRatio)
    p.ratio = s.GetU16();
  if (p.hasName)
    p.name = ReadString(s);
  if (p.hasClipDepth)
    p.clipDepth = s.GetU16();
  if (f2 & 0x01) {
    p.hasFilters = true;
    if (!ReadFilters(s, p.filters))
      return p;
  }
  if (f2 & 0x02) {
    p.hasBlendMode = true;
    p.blendMode = s.GetU8();
  }
  if (f2 & 0x04) {
    p.hasCacheAsBitmap = true;
    p.cacheAsBitmap = s.GetU8() != 0;
  }
  if ((f2 & 0x20) && s.GetDataRest() > 0) {
    p.hasVisible = true;
    p.visible = s.GetU8() != 0;
  }
  if ((f2 & 0x40) && s.GetDataRest() >= 4) {
    p.hasBackground = true;
    p.background = ReadRGBA(s);
  }
  if ((f1 & 0x80) && s.GetDataRest() > 0 && s.RestOk()) {
    p.hasClipActions = true;
    ReadClipActions(s, swfVersion, p.clipActions);
  }
  return p;
}

}  // namespace movie
