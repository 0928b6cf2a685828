// Lays formatted text out in a field: lines broken at paragraph ends and, with word
// wrap, at spaces (or inside a word longer than the line); margins, indents, block
// indents, alignment including justify, leading, letter spacing, kerning, tab stops,
// bullets. Positions are twips from the field's top-left corner and include the
// 2-pixel gutter Flash keeps around text.
#pragma once

#include "movie/Font.h"
#include "movie/TextFormat.h"

#include <memory>
#include <vector>

namespace movie {

constexpr float kTextGutter = 40;  // twips on every side of the text

// Finds the face a format names. Embedded (the field uses the movie's outlines) or not.
class TFontResolver {
 public:
  virtual ~TFontResolver() = default;
  virtual TFontFace* Face(const TTextFormat& format, bool embedded) = 0;
};

struct TLaidGlyph {
  const TPath* outline;
  float x, y;   // origin on the baseline
  float scale;  // EM units to twips
  TRGBA color;
  uint32_t charIndex;
};

// Where each character of the text went: caret positions and selection boxes.
struct TLaidChar {
  float x = 0, advance = 0;
  uint32_t line = 0;
};

struct TLaidLine {
  uint32_t begin = 0, end = 0;  // characters, the line break included
  float top = 0, ascent = 0, descent = 0, leading = 0;
  float left = 0, width = 0;    // of the inked text, trailing spaces excluded
  uint32_t firstGlyph = 0, endGlyph = 0;
  float Bottom() const { return top + ascent + descent; }
};

struct TUnderline {
  float x0, x1, y, thickness;
  TRGBA color;
  uint32_t line;
};

struct TTextLayout {
  std::vector<TLaidGlyph> glyphs;
  std::vector<TLaidChar> chars;  // one per character, plus one for the end of the text
  std::vector<TLaidLine> lines;  // at least one
  std::vector<TUnderline> underlines;
  float textWidth = 0, textHeight = 0;  // the text's extent without the gutter
  float exactHeight = 0;                // every line with its leading, the last one too
};

struct TLayoutBox {
  float width = 0;  // the field's width in twips
  bool wordWrap = false;
  bool embedded = false;  // glyphs from the movie's fonts
  bool password = false;  // every character shows as '*'
  // Movies before SWF 8 measure a line's trailing spaces whatever its alignment; later
  // ones only for left-aligned lines.
  bool trailingSpacesAlways = false;
};

TTextLayout LayOutText(const TStyledText& text, const TTextFormat& fallback, const TLayoutBox& box,
                       TFontResolver& fonts);

}  // namespace movie
