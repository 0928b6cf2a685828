// Writes the display tags of synthetic test movies: shapes with their style arrays
// and edge records, morphs, bitmaps, fonts, text, sprites and placements. Each helper
// answers a tag body; SwfWriter (tests/swf) puts the tags into a movie. Coordinates
// are twips (20 per pixel) unless a name says otherwise.
#pragma once

// Cases name only the placement and style fields they need; the rest keep defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include "raster/Raster.h"
#include "swf/SWFStream.h"
#include "tests/swf/SwfWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <tuple>
#include <vector>
#include <zlib.h>

namespace movietest {

using movie::TColorTransform;
using movie::TMatrix;
using movie::TRGBA;

enum : uint16_t {
  kEnd = 0, kShowFrame = 1, kDefineShape = 2, kPlaceObject = 4, kRemoveObject = 5, kDefineBits = 6,
  kJPEGTables = 8, kSetBackgroundColor = 9, kDefineFont = 10, kDefineText = 11, kDefineBitsLossless = 20,
  kDefineBitsJPEG2 = 21, kDefineShape2 = 22, kPlaceObject2 = 26, kRemoveObject2 = 28, kDefineShape3 = 32,
  kDefineText2 = 33, kDefineBitsJPEG3 = 35, kDefineBitsLossless2 = 36, kDefineSprite = 39, kFrameLabel = 43,
  kDefineMorphShape = 46, kDefineFont2 = 48, kPlaceObject3 = 70, kDefineFont3 = 75, kDefineShape4 = 83,
  kDefineMorphShape2 = 84, kDefineButton = 7, kDoAction = 12, kDefineSound = 14, kStartSound = 15,
  kDefineButtonSound = 17, kSoundStreamHead = 18, kSoundStreamBlock = 19, kDefineButtonCxform = 23,
  kDefineButton2 = 34, kDoInitAction = 59, kDefineEditText = 37, kDefineFontAlignZones = 73,
  kCsmTextSettings = 74,
};

// Bits needed for a signed field holding every value.
inline uint8_t SBits(std::initializer_list<int64_t> values) {
  uint8_t n = 1;
  for (int64_t v : values)
    while (!(-(int64_t(1) << (n - 1)) <= v && v < (int64_t(1) << (n - 1))))
      ++n;
  return n;
}

inline uint8_t UBits(uint32_t v) {
  uint8_t n = 0;
  while (v >> n)
    ++n;
  return n;
}

class Out {
 public:
  Out& U(uint32_t v, uint8_t n) { return S.WriteBits(v, n), *this; }
  Out& SB(int32_t v, uint8_t n) { return S.WriteS(v, n), *this; }
  Out& U8(uint8_t v) { return Align(), S.WriteU8(v), *this; }
  Out& U16(uint16_t v) { return Align(), S.WriteU16(v), *this; }
  Out& U32(uint32_t v) { return Align(), S.WriteU32(v), *this; }
  Out& Align() { return S.FlushBits(), *this; }
  Out& Raw(const Bytes& b) {
    Align();
    S.WriteBuf(b.data(), uint32_t(b.size()));
    return *this;
  }
  Out& Str(const std::string& s) {
    for (char c : s)
      U8(uint8_t(c));
    return U8(0);
  }
  Out& RGB(TRGBA c) { return U8(c.r).U8(c.g).U8(c.b); }
  Out& RGBA(TRGBA c) { return U8(c.r).U8(c.g).U8(c.b).U8(c.a); }
  Out& Rect(int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
    Align();
    const uint8_t n = SBits({x0, x1, y0, y1});
    U(n, 5).SB(x0, n).SB(x1, n).SB(y0, n).SB(y1, n);
    return Align();
  }
  Out& Matrix(const TMatrix& m) {
    Align();
    auto fixed = [](float v) { return int32_t(std::lround(double(v) * 65536)); };
    const bool scale = m.a != 1 || m.d != 1, rotate = m.b != 0 || m.c != 0;
    U(scale, 1);
    if (scale) {
      const uint8_t n = SBits({fixed(m.a), fixed(m.d)});
      U(n, 5).SB(fixed(m.a), n).SB(fixed(m.d), n);
    }
    U(rotate, 1);
    if (rotate) {
      const uint8_t n = SBits({fixed(m.b), fixed(m.c)});
      U(n, 5).SB(fixed(m.b), n).SB(fixed(m.c), n);
    }
    const int32_t tx = int32_t(std::lround(m.tx)), ty = int32_t(std::lround(m.ty));
    const uint8_t n = (tx || ty) ? SBits({tx, ty}) : 0;
    U(n, 5).SB(tx, n).SB(ty, n);
    return Align();
  }
  // Multipliers in 8.8 fixed point, add terms in 0..255 units.
  Out& Cxform(const TColorTransform& c, bool alpha) {
    Align();
    auto m = [](float v) { return int32_t(std::lround(v * 256)); };
    auto a = [](float v) { return int32_t(std::lround(v)); };
    const bool hasMul = c.rm != 1 || c.gm != 1 || c.bm != 1 || c.am != 1;
    const bool hasAdd = c.ra != 0 || c.ga != 0 || c.ba != 0 || c.aa != 0;
    const uint8_t n = SBits({m(c.rm), m(c.gm), m(c.bm), m(c.am), a(c.ra), a(c.ga), a(c.ba), a(c.aa)});
    U(hasAdd, 1).U(hasMul, 1).U(n, 4);
    if (hasMul) {
      SB(m(c.rm), n).SB(m(c.gm), n).SB(m(c.bm), n);
      if (alpha)
        SB(m(c.am), n);
    }
    if (hasAdd) {
      SB(a(c.ra), n).SB(a(c.ga), n).SB(a(c.ba), n);
      if (alpha)
        SB(a(c.aa), n);
    }
    return Align();
  }
  Bytes Take() {
    Align();
    return Bytes(S.Memory(), S.Memory() + S.GetSize());
  }

  tSWFStream S;
};

// One fill style, written for a shape version (RGB up to 2, RGBA from 3).
struct Fill {
  uint8_t type = 0;  // 0 solid, 0x10 linear, 0x12 radial, 0x13 focal, 0x40..0x43 bitmap
  TRGBA color;
  TMatrix matrix;
  uint8_t spreadInterp = 0;  // GRADIENT's top bits: spread << 2 | interpolation
  std::vector<std::pair<uint8_t, TRGBA>> stops;
  double focal = 0;
  uint16_t bitmapId = 0;

  static Fill Solid(TRGBA c) {
    Fill f;
    f.color = c;
    return f;
  }
  static Fill Gradient(uint8_t type, const TMatrix& m, std::vector<std::pair<uint8_t, TRGBA>> stops,
                       uint8_t spread = 0) {
    Fill f;
    f.type = type;
    f.matrix = m;
    f.stops = std::move(stops);
    f.spreadInterp = uint8_t(spread << 2);
    return f;
  }
  static Fill Bitmap(uint8_t type, uint16_t id, const TMatrix& m) {
    Fill f;
    f.type = type;
    f.bitmapId = id;
    f.matrix = m;
    return f;
  }
  void Write(Out& o, int version) const {
    o.U8(type);
    if (type == 0) {
      version >= 3 ? o.RGBA(color) : o.RGB(color);
    } else if (type >= 0x10 && type <= 0x13) {
      o.Matrix(matrix);
      o.U8(uint8_t(spreadInterp << 4 | stops.size()));
      for (auto& [r, c] : stops) {
        o.U8(r);
        version >= 3 ? o.RGBA(c) : o.RGB(c);
      }
      if (type == 0x13)
        o.U16(uint16_t(int16_t(std::lround(focal * 256))));
    } else {
      o.U16(bitmapId).Matrix(matrix);
    }
  }
};

struct Line {
  uint16_t width = 20;
  TRGBA color;
  uint8_t cap = 0, join = 0;  // LineStyle2 (DefineShape4): 0 round, 1 none/bevel, 2 square/miter
  std::vector<Fill> fill;     // LineStyle2: one fill style in place of the colour
  uint8_t flags = 0;          // LineStyle2: NoHScale 4, NoVScale 2, PixelHinting 1
};

// Shape records with the pen tracked, so edges are given by absolute end points.
class ShapeWriter {
 public:
  explicit ShapeWriter(int version = 3) : FVersion(version) {}
  ShapeWriter& Fills(std::vector<Fill> f) { return FFills = std::move(f), *this; }
  ShapeWriter& Lines(std::vector<Line> l) { return FLines = std::move(l), *this; }

  // A style change: fill0, fill1, line (-1 leaves one unchanged) and an optional move.
  ShapeWriter& Style(int fill0, int fill1, int line = -1) {
    FRecords.push_back({kStyle, fill0, fill1, line, false, 0, 0, 0, 0});
    return *this;
  }
  ShapeWriter& MoveTo(int32_t x, int32_t y, int fill0 = -1, int fill1 = -1, int line = -1) {
    FRecords.push_back({kStyle, fill0, fill1, line, true, x, y, 0, 0});
    return *this;
  }
  ShapeWriter& LineTo(int32_t x, int32_t y) {
    FRecords.push_back({kLine, -1, -1, -1, false, x, y, 0, 0});
    return *this;
  }
  ShapeWriter& CurveTo(int32_t cx, int32_t cy, int32_t x, int32_t y) {
    FRecords.push_back({kCurve, -1, -1, -1, false, x, y, cx, cy});
    return *this;
  }
  // New style arrays (DefineShape2 and later): the record's selections, written with
  // the old bit counts, choose from the new arrays.
  ShapeWriter& NewStyles(std::vector<Fill> fills, std::vector<Line> lines, int fill0 = 0, int fill1 = 0,
                         int line = 0) {
    FGroups.push_back({std::move(fills), std::move(lines)});
    Rec r{kStyle, fill0, fill1, line, false, 0, 0, 0, 0};
    r.group = int(FGroups.size()) - 1;
    FRecords.push_back(r);
    return *this;
  }
  // An axis-aligned rectangle with fill1 on its left running clockwise on screen.
  ShapeWriter& Rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int fill1, int line = 0) {
    MoveTo(x0, y0, 0, fill1, line);
    return LineTo(x1, y0).LineTo(x1, y1).LineTo(x0, y1).LineTo(x0, y0);
  }

  void WriteStyles(Out& o) const { WriteStyleArrays(o, FFills, FLines); }
  void WriteStyleArrays(Out& o, const std::vector<Fill>& fills, const std::vector<Line>& lines) const {
    WriteCount(o, fills.size());
    for (auto& f : fills)
      f.Write(o, FVersion);
    WriteCount(o, lines.size());
    for (auto& l : lines) {
      o.U16(l.width);
      if (FVersion >= 4) {
        o.U(l.cap, 2).U(l.join, 2).U(!l.fill.empty(), 1).U(l.flags, 3).U(0, 5).U(0, 1).U(l.cap, 2);
        if (l.join == 2)
          o.U16(3 << 8);
        if (l.fill.empty())
          o.RGBA(l.color);
        else
          l.fill[0].Write(o, FVersion);
      } else {
        FVersion >= 3 ? o.RGBA(l.color) : o.RGB(l.color);
      }
    }
  }
  // SHAPE: bit counts and records (styles written separately, or none).
  void WriteRecords(Out& o) const {
    uint8_t fb = UBits(uint32_t(FFills.size())), lb = UBits(uint32_t(FLines.size()));
    o.U(fb, 4).U(lb, 4);
    int32_t px = 0, py = 0;
    for (const auto& r : FRecords) {
      if (r.kind == kStyle) {
        const uint32_t flags = (r.group >= 0 ? 16 : 0) | (r.line >= 0 ? 8 : 0) | (r.fill1 >= 0 ? 4 : 0) |
                               (r.fill0 >= 0 ? 2 : 0) | (r.move ? 1 : 0);
        o.U(0, 1).U(flags, 5);
        if (r.move) {
          const uint8_t n = SBits({r.x, r.y});
          o.U(n, 5).SB(r.x, n).SB(r.y, n);
          px = r.x, py = r.y;
        }
        if (r.fill0 >= 0)
          o.U(uint32_t(r.fill0), fb);
        if (r.fill1 >= 0)
          o.U(uint32_t(r.fill1), fb);
        if (r.line >= 0)
          o.U(uint32_t(r.line), lb);
        if (r.group >= 0) {
          const auto& g = FGroups[size_t(r.group)];
          WriteStyleArrays(o, g.first, g.second);
          fb = UBits(uint32_t(g.first.size()));
          lb = UBits(uint32_t(g.second.size()));
          o.U(fb, 4).U(lb, 4);
        }
      } else if (r.kind == kLine) {
        const int32_t dx = r.x - px, dy = r.y - py;
        const uint8_t n = std::max<uint8_t>(SBits({dx, dy}), 2);
        o.U(1, 1).U(1, 1).U(n - 2, 4);
        if (dx && dy)
          o.U(1, 1).SB(dx, n).SB(dy, n);
        else if (dx)
          o.U(0, 1).U(0, 1).SB(dx, n);
        else
          o.U(0, 1).U(1, 1).SB(dy, n);
        px = r.x, py = r.y;
      } else {
        const int32_t cdx = r.cx - px, cdy = r.cy - py, adx = r.x - r.cx, ady = r.y - r.cy;
        const uint8_t n = std::max<uint8_t>(SBits({cdx, cdy, adx, ady}), 2);
        o.U(1, 1).U(0, 1).U(n - 2, 4).SB(cdx, n).SB(cdy, n).SB(adx, n).SB(ady, n);
        px = r.x, py = r.y;
      }
    }
    o.U(0, 6).Align();
  }
  int Version() const { return FVersion; }

 private:
  enum Kind { kStyle, kLine, kCurve };
  struct Rec {
    Kind kind;
    int fill0, fill1, line;
    bool move;
    int32_t x, y, cx, cy;
    int group = -1;  // new style arrays: index into FGroups
  };
  void WriteCount(Out& o, size_t n) const {
    if (n >= 0xFF && FVersion >= 2)
      o.U8(0xFF).U16(uint16_t(n));
    else
      o.U8(uint8_t(n));
  }
  int FVersion;
  std::vector<Fill> FFills;
  std::vector<Line> FLines;
  std::vector<Rec> FRecords;
  std::vector<std::pair<std::vector<Fill>, std::vector<Line>>> FGroups;
};

inline uint16_t ShapeTag(int version) {
  return version == 1 ? kDefineShape : version == 2 ? kDefineShape2 : version == 3 ? kDefineShape3 : kDefineShape4;
}

inline Bytes DefineShape(uint16_t id, const ShapeWriter& s, int32_t x0 = 0, int32_t x1 = 2000, int32_t y0 = 0,
                         int32_t y1 = 2000, uint8_t shape4Flags = 0) {
  Out o;
  o.U16(id).Rect(x0, x1, y0, y1);
  if (s.Version() >= 4)
    o.Rect(x0, x1, y0, y1).U8(shape4Flags);
  s.WriteStyles(o);
  s.WriteRecords(o);
  return o.Take();
}

struct Place {
  uint16_t depth = 1;
  int character = -1;  // -1: none (a move)
  bool move = false;
  const TMatrix* matrix = nullptr;
  const TColorTransform* cxform = nullptr;
  int ratio = -1;
  std::string name;
  uint16_t clipDepth = 0;
};

inline Bytes PlaceObject2(const Place& p) {
  Out o;
  const uint8_t flags = (p.clipDepth ? 0x40 : 0) | (!p.name.empty() ? 0x20 : 0) | (p.ratio >= 0 ? 0x10 : 0) |
                        (p.cxform ? 0x08 : 0) | (p.matrix ? 0x04 : 0) | (p.character >= 0 ? 0x02 : 0) |
                        (p.move ? 0x01 : 0);
  o.U8(flags).U16(p.depth);
  if (p.character >= 0)
    o.U16(uint16_t(p.character));
  if (p.matrix)
    o.Matrix(*p.matrix);
  if (p.cxform)
    o.Cxform(*p.cxform, true);
  if (p.ratio >= 0)
    o.U16(uint16_t(p.ratio));
  if (!p.name.empty())
    o.Str(p.name);
  if (p.clipDepth)
    o.U16(p.clipDepth);
  return o.Take();
}

inline Bytes Place2(uint16_t depth, uint16_t character, const TMatrix& m = {}) {
  return PlaceObject2({depth, character, false, &m});
}

inline Bytes RemoveObject2(uint16_t depth) { return Out().U16(depth).Take(); }

// Tags written as a sprite's control-tag stream (ends with End).
class TagList {
 public:
  TagList& Tag(uint16_t code, const Bytes& body) {
    tSWFStream d;
    d.WriteBuf(body.data(), uint32_t(body.size()));
    FOut.AppendTag(code, body.size() >= 63, &d);
    return *this;
  }
  TagList& ShowFrame() { return Tag(kShowFrame, {}); }
  Bytes Take() {
    Tag(kEnd, {});
    return Bytes(FOut.Memory(), FOut.Memory() + FOut.GetSize());
  }

 private:
  tSWFStream FOut;
};

// `tags`: a TagList's Take().
inline Bytes DefineSprite(uint16_t id, uint16_t frames, const Bytes& tags) {
  return Out().U16(id).U16(frames).Raw(tags).Take();
}

inline Bytes Zlib(const Bytes& raw) {
  uLongf n = compressBound(uLong(raw.size()));
  Bytes z(n);
  compress2(z.data(), &n, raw.data(), uLong(raw.size()), 6);
  z.resize(n);
  return z;
}

// DefineBitsLossless(2), format 5: one 32-bit word per pixel (A or 0xFF, R, G, B);
// Lossless2 colours are premultiplied.
inline Bytes DefineLossless32(uint16_t id, int w, int h, const std::vector<TRGBA>& px, bool alpha) {
  Bytes raw;
  for (const TRGBA& c : px) {
    const uint8_t a = alpha ? c.a : 255;
    auto pm = [&](uint8_t v) { return alpha ? uint8_t((v * a + 127) / 255) : v; };
    raw.insert(raw.end(), {a, pm(c.r), pm(c.g), pm(c.b)});
  }
  return Out().U16(id).U8(5).U16(uint16_t(w)).U16(uint16_t(h)).Raw(Zlib(raw)).Take();
}

// Format 3: a colour table and one index byte per pixel, rows padded to 4 bytes.
inline Bytes DefineLossless8(uint16_t id, int w, int h, const std::vector<TRGBA>& table,
                             const std::vector<uint8_t>& indices, bool alpha) {
  Bytes raw;
  for (const TRGBA& c : table) {
    raw.insert(raw.end(), {c.r, c.g, c.b});
    if (alpha)
      raw.push_back(c.a);
  }
  const int stride = (w + 3) & ~3;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < stride; ++x)
      raw.push_back(x < w ? indices[size_t(y) * w + x] : 0);
  return Out().U16(id).U8(3).U16(uint16_t(w)).U16(uint16_t(h)).U8(uint8_t(table.size() - 1)).Raw(Zlib(raw)).Take();
}

// Each glyph's SHAPE records on their own, as the font tags store them.
inline std::vector<Bytes> GlyphShapes(const std::vector<ShapeWriter>& glyphs) {
  std::vector<Bytes> shapes;
  for (auto& g : glyphs) {
    Out o;
    g.WriteRecords(o);
    shapes.push_back(o.Take());
  }
  return shapes;
}

// DefineFont2 (or 3) with one glyph per shape; glyph shapes use fill style 1.
inline Bytes DefineFont2(uint16_t id, const std::vector<ShapeWriter>& glyphs, const std::vector<uint16_t>& codes,
                         int version = 2) {
  std::vector<Bytes> shapes = GlyphShapes(glyphs);
  Out o;
  o.U16(id).U8(version == 3 ? 0x04 : 0x00).U8(0).U8(4).Raw({'T', 'e', 's', 't'}).U16(uint16_t(glyphs.size()));
  uint32_t offset = uint32_t(glyphs.size() + 1) * 2;
  for (auto& s : shapes) {
    o.U16(uint16_t(offset));
    offset += uint32_t(s.size());
  }
  o.U16(uint16_t(offset));
  for (auto& s : shapes)
    o.Raw(s);
  for (uint16_t c : codes)
    version == 3 ? o.U16(c) : o.U8(uint8_t(c));
  return o.Take();
}

// DefineFont: an offset table, then one SHAPE per glyph.
inline Bytes DefineFont1(uint16_t id, const std::vector<ShapeWriter>& glyphs) {
  std::vector<Bytes> shapes = GlyphShapes(glyphs);
  Out o;
  o.U16(id);
  uint32_t offset = uint32_t(glyphs.size()) * 2;
  for (auto& sh : shapes) {
    o.U16(uint16_t(offset));
    offset += uint32_t(sh.size());
  }
  for (auto& sh : shapes)
    o.Raw(sh);
  return o.Take();
}

// The layout tables text fields read: a font with a name, style flags, ascent, descent,
// leading, one advance per glyph and kerning pairs (left code, right code, adjustment).
struct FontLayout {
  std::string name = "Test";
  bool bold = false, italic = false;
  uint16_t ascent = 0, descent = 0;
  int16_t leading = 0;
  std::vector<int16_t> advances;
  std::vector<std::tuple<uint16_t, uint16_t, int16_t>> kerning;
};

// DefineFont2 or DefineFont3 with wide codes and the layout tables.
inline Bytes DefineFontWithLayout(uint16_t id, const std::vector<ShapeWriter>& glyphs,
                                  const std::vector<uint16_t>& codes, const FontLayout& l, int version = 3) {
  std::vector<Bytes> shapes = GlyphShapes(glyphs);
  Out o;
  const uint8_t flags = uint8_t(0x80 | 0x04 | (l.italic ? 0x02 : 0) | (l.bold ? 0x01 : 0));
  o.U16(id).U8(flags).U8(0).U8(uint8_t(l.name.size()));
  for (char c : l.name)
    o.U8(uint8_t(c));
  o.U16(uint16_t(glyphs.size()));
  uint32_t offset = uint32_t(glyphs.size() + 1) * 2;
  for (auto& sh : shapes) {
    o.U16(uint16_t(offset));
    offset += uint32_t(sh.size());
  }
  o.U16(uint16_t(offset));
  for (auto& sh : shapes)
    o.Raw(sh);
  for (uint16_t c : codes)
    o.U16(c);
  o.U16(l.ascent).U16(l.descent).U16(uint16_t(l.leading));
  for (int16_t a : l.advances)
    o.U16(uint16_t(a));
  for (size_t i = 0; i < glyphs.size(); ++i)
    o.Rect(0, 0, 0, 0);
  o.U16(uint16_t(l.kerning.size()));
  for (auto& [left, right, adjust] : l.kerning)
    o.U16(left).U16(right).U16(uint16_t(adjust));
  (void)version;
  return o.Take();
}

// DefineEditText; fields left at their defaults are left out of the tag.
struct EditText {
  int32_t x0 = 0, x1 = 2000, y0 = 0, y1 = 400;
  bool wordWrap = false, multiline = false, password = false, readOnly = false, autoSize = false;
  bool noSelect = false, border = false, html = false, useOutlines = false;
  uint16_t font = 0;  // 0: none
  uint16_t height = 240;
  bool hasColor = false;
  TRGBA color{0, 0, 0, 255};
  uint16_t maxLength = 0;
  bool hasLayout = false;
  uint8_t align = 0;
  uint16_t leftMargin = 0, rightMargin = 0, indent = 0;
  int16_t leading = 0;
  std::string variable;
  bool hasText = false;
  std::string text;
};

inline Bytes DefineEditText(uint16_t id, const EditText& e) {
  Out o;
  o.U16(id).Rect(e.x0, e.x1, e.y0, e.y1);
  o.U8(uint8_t((e.hasText ? 0x80 : 0) | (e.wordWrap ? 0x40 : 0) | (e.multiline ? 0x20 : 0) | (e.password ? 0x10 : 0) |
               (e.readOnly ? 0x08 : 0) | (e.hasColor ? 0x04 : 0) | (e.maxLength ? 0x02 : 0) | (e.font ? 0x01 : 0)));
  o.U8(uint8_t((e.autoSize ? 0x40 : 0) | (e.hasLayout ? 0x20 : 0) | (e.noSelect ? 0x10 : 0) | (e.border ? 0x08 : 0) |
               (e.html ? 0x02 : 0) | (e.useOutlines ? 0x01 : 0)));
  if (e.font)
    o.U16(e.font).U16(e.height);
  if (e.hasColor)
    o.RGBA(e.color);
  if (e.maxLength)
    o.U16(e.maxLength);
  if (e.hasLayout)
    o.U8(e.align).U16(e.leftMargin).U16(e.rightMargin).U16(e.indent).U16(uint16_t(e.leading));
  o.Str(e.variable);
  if (e.hasText)
    o.Str(e.text);
  return o.Take();
}

struct GlyphRun {
  uint16_t font;
  TRGBA color;
  uint16_t height;  // twips
  int16_t x, y;
  std::vector<std::pair<uint32_t, int32_t>> glyphs;  // index, advance
};

inline Bytes DefineText(uint16_t id, const TMatrix& m, const std::vector<GlyphRun>& runs, int version = 2) {
  Out o;
  o.U16(id).Rect(-2000, 8000, -2000, 8000).Matrix(m).U8(8).U8(16);
  for (auto& r : runs) {
    o.U8(0x80 | 0x08 | 0x04 | 0x02 | 0x01).U16(r.font);
    version >= 2 ? o.RGBA(r.color) : o.RGB(r.color);
    o.U16(uint16_t(r.x)).U16(uint16_t(r.y)).U16(r.height).U8(uint8_t(r.glyphs.size()));
    for (auto& [index, advance] : r.glyphs)
      o.U(index, 8).SB(advance, 16);
    o.Align();
  }
  o.U8(0);
  return o.Take();
}

// DefineMorphShape: fill styles as (start, end) solid colour pairs; the end shape gives
// the same edges as the start (its style records only move the pen).
// Version 2 (DefineMorphShape2) adds the edge bounds and the stroke scaling flags.
inline Bytes DefineMorphShape(uint16_t id, const std::vector<std::pair<TRGBA, TRGBA>>& fills,
                              const ShapeWriter& start, const ShapeWriter& end, int version = 1) {
  Out edges;
  Out styles;
  styles.U8(uint8_t(fills.size()));
  for (auto& [a, b] : fills)
    styles.U8(0).RGBA(a).RGBA(b);
  styles.U8(0);  // no line styles
  start.WriteRecords(styles);
  const Bytes head = styles.Take();
  end.WriteRecords(edges);
  Out o;
  o.U16(id).Rect(0, 8000, 0, 8000).Rect(0, 8000, 0, 8000);
  if (version >= 2)
    o.Rect(0, 8000, 0, 8000).Rect(0, 8000, 0, 8000).U8(1);
  o.U32(uint32_t(head.size())).Raw(head).Raw(edges.Take());
  return o.Take();
}

// Action records are opaque to the movie engine: tests give the bytes a recording
// script engine reads back (see MovieEngineTest).
inline Bytes DoAction(const std::string& code) { return Bytes(code.begin(), code.end()); }
inline Bytes DoInitAction(uint16_t sprite, const std::string& code) { return Out().U16(sprite).Raw(DoAction(code)).Take(); }

// PlaceObject2 with CLIPACTIONS (32-bit event flags, SWF 6 and later): (events, code).
// The all-events field is the records' union unless `allEvents` is given.
inline Bytes PlaceWithClipActions(const Place& p, const std::vector<std::pair<uint32_t, std::string>>& actions,
                                  int64_t allEvents = -1) {
  Bytes b = PlaceObject2(p);
  b[0] |= 0x80;
  Out o;
  o.Raw(b);
  uint32_t all = 0;
  for (auto& a : actions)
    all |= a.first;
  if (allEvents >= 0)
    all = uint32_t(allEvents);
  o.U16(0).U32(all);
  for (auto& [events, code] : actions)
    o.U32(events).U32(uint32_t(code.size())).Raw(DoAction(code));
  return o.U32(0).Take();
}

// PlaceObject3 of a new character with the fields PlaceObject2 lacks.
struct Place3 {
  uint16_t depth = 1;
  uint16_t character = 0;
  std::string className;
  std::vector<std::pair<uint8_t, Bytes>> filters;  // filter id and its fields
  int blendMode = -1;
  int cacheAsBitmap = -1;
  int visible = -1;
  bool hasBackground = false;
  TRGBA background;
  const TMatrix* matrix = nullptr;
  const TColorTransform* cxform = nullptr;
};

inline Bytes PlaceObject3(const Place3& p) {
  Out o;
  const uint8_t f1 = 0x02 | (p.matrix ? 0x04 : 0) | (p.cxform ? 0x08 : 0);
  const uint8_t f2 = (p.hasBackground ? 0x40 : 0) | (p.visible >= 0 ? 0x20 : 0) | (!p.className.empty() ? 0x08 : 0) |
                     (p.cacheAsBitmap >= 0 ? 0x04 : 0) | (p.blendMode >= 0 ? 0x02 : 0) | (!p.filters.empty() ? 0x01 : 0);
  o.U8(f1).U8(f2).U16(p.depth);
  if (!p.className.empty())
    o.Str(p.className);
  o.U16(p.character);
  if (p.matrix)
    o.Matrix(*p.matrix);
  if (p.cxform)
    o.Cxform(*p.cxform, true);
  if (!p.filters.empty()) {
    o.U8(uint8_t(p.filters.size()));
    for (auto& [id, fields] : p.filters)
      o.U8(id).Raw(fields);
  }
  if (p.blendMode >= 0)
    o.U8(uint8_t(p.blendMode));
  if (p.cacheAsBitmap >= 0)
    o.U8(uint8_t(p.cacheAsBitmap));
  if (p.visible >= 0)
    o.U8(uint8_t(p.visible));
  if (p.hasBackground)
    o.RGBA(p.background);
  return o.Take();
}

// One BUTTONRECORD: states (1 up, 2 over, 4 down, 8 hit), character, depth, matrix.
struct ButtonRecord {
  uint8_t states;
  uint16_t character;
  uint16_t depth;
  TMatrix matrix;
};

// DefineButton2 with condition actions (conditions word as TButtonCondition, code).
inline Bytes DefineButton2(uint16_t id, const std::vector<ButtonRecord>& records,
                           const std::vector<std::pair<uint16_t, std::string>>& actions, bool trackAsMenu = false) {
  Out recs;
  for (auto& r : records)
    recs.U8(r.states).U16(r.character).U16(r.depth).Matrix(r.matrix).Cxform({}, true);
  recs.U8(0);
  const Bytes recBytes = recs.Take();
  Out o;
  o.U16(id).U8(trackAsMenu ? 1 : 0).U16(actions.empty() ? 0 : uint16_t(2 + recBytes.size())).Raw(recBytes);
  for (size_t i = 0; i < actions.size(); ++i) {
    const auto& [cond, code] = actions[i];
    const uint16_t size = i + 1 == actions.size() ? 0 : uint16_t(4 + code.size());
    o.U16(size).U8(uint8_t(cond >> 8)).U8(uint8_t(cond)).Raw(DoAction(code));
  }
  return o.Take();
}

// DefineButton: records without colour transforms, then one action block run on release.
inline Bytes DefineButton1(uint16_t id, const std::vector<ButtonRecord>& records, const std::string& code) {
  Out o;
  o.U16(id);
  for (auto& r : records)
    o.U8(r.states).U16(r.character).U16(r.depth).Matrix(r.matrix);
  return o.U8(0).Raw(DoAction(code)).Take();
}

// DefineSound: format 3 (raw little-endian), 11 kHz, 16-bit mono, the given samples.
inline Bytes DefineSound(uint16_t id, const std::vector<int16_t>& samples) {
  Out o;
  o.U16(id).U8(uint8_t(3 << 4 | 1 << 2 | 2)).U32(uint32_t(samples.size()));
  for (int16_t v : samples)
    o.U16(uint16_t(v));
  return o.Take();
}

// StartSound with SOUNDINFO: only the stop and loop fields.
inline Bytes StartSound(uint16_t id, bool stop = false, uint16_t loops = 0) {
  Out o;
  o.U16(id).U8(uint8_t((stop ? 0x20 : 0) | (loops ? 0x04 : 0)));
  if (loops)
    o.U16(loops);
  return o.Take();
}

// A movie of width x height pixels with the given tags; frames counted by ShowFrame.
class Movie {
 public:
  Movie(int widthPx, int heightPx, TRGBA background = {255, 255, 255, 255})
      : FWidth(widthPx), FHeight(heightPx) {
    Tag(kSetBackgroundColor, Out().RGB(background).Take());
  }
  Movie& Tag(uint16_t code, const Bytes& body) {
    FTags.push_back({code, body});
    if (code == kShowFrame)
      ++FFrames;
    return *this;
  }
  Movie& ShowFrame() { return Tag(kShowFrame, {}); }
  Movie& Rate(double fps) { return FRate = fps, *this; }
  Bytes Build(bool compressed = false, uint8_t version = 10) const {
    SwfWriter w(0, FWidth * 20, 0, FHeight * 20, FRate, uint16_t(FFrames));
    for (auto& [code, body] : FTags)
      w.Tag(code, body, body.size() >= 63);
    w.Tag(kEnd, {});
    return w.Build(compressed, version);
  }

 private:
  int FWidth, FHeight;
  double FRate = 24;
  uint16_t FFrames = 0;
  std::vector<std::pair<uint16_t, Bytes>> FTags;
};

}  // namespace movietest
