// The renderer's text field drawing. Background and border are snapped to whole device
// pixels and the border is one pixel wide whatever the scale, as players draw them;
// the text is clipped to the field's box.
#include "movie/Renderer.h"

#include <algorithm>
#include <cmath>

namespace movie {

namespace {

void RectPath(TPath& path, float x0, float y0, float x1, float y1) {
  path.MoveTo(x0, y0);
  path.LineTo(x1, y0);
  path.LineTo(x1, y1);
  path.LineTo(x0, y1);
  path.Close();
}

// The field box in device pixels when its corners, each snapped to whole pixels, still
// make an upright box: any transform that keeps it axis-aligned, and a skew too small to
// move a corner by half a pixel.
bool PixelBox(const TRectTwips& b, const TMatrix& m, float& x0, float& y0, float& x1, float& y1) {
  // A corner halfway between pixels goes to the lower one.
  auto snap = [&m](float x, float y) {
    const TPointF p = m.Apply({x, y});
    return TPointF{std::ceil(p.x - 0.5f), std::ceil(p.y - 0.5f)};
  };
  const TPointF p00 = snap(float(b.xmin), float(b.ymin)), p10 = snap(float(b.xmax), float(b.ymin)),
                p01 = snap(float(b.xmin), float(b.ymax)), p11 = snap(float(b.xmax), float(b.ymax));
  const bool upright = p00.y == p10.y && p01.y == p11.y && p00.x == p01.x && p10.x == p11.x;
  if (!upright)
    return false;
  x0 = std::min(p00.x, p11.x);
  x1 = std::max(p00.x, p11.x);
  y0 = std::min(p00.y, p11.y);
  y1 = std::max(p00.y, p11.y);
  return true;
}

TMatrix GlyphMatrix(const TMatrix& text, const TLaidGlyph& g) {
  return text * TMatrix{g.scale, 0, 0, g.scale, g.x, g.y};
}

}  // namespace

void TMovieRenderer::DrawTextField(TTextField& field, const TMatrix& m, const TColorTransform& cx) {
  const TRectTwips b = field.Bounds();
  const TTextLayout& layout = field.Layout();
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  const bool snapped = PixelBox(b, m, x0, y0, x1, y1);
  TPath box;
  TPaint paint;
  FRaster.SetClip(FClip);
  if (field.background && !b.Empty()) {
    paint.color = field.backgroundColor;
    if (snapped) {
      RectPath(box, x0, y0, x1, y1);
      FRaster.FillPath(*FTarget, box, {}, TFillRule::NonZero, paint, cx);
    } else {
      RectPath(box, float(b.xmin), float(b.ymin), float(b.xmax), float(b.ymax));
      FRaster.FillPath(*FTarget, box, m, TFillRule::NonZero, paint, cx);
    }
  }

  // Text, selection and caret inside the box only.
  TMask* clip = AcquireMask();
  box.Clear();
  RectPath(box, float(b.xmin), float(b.ymin), float(b.xmax), float(b.ymax));
  if (snapped) {
    TPath pixels;
    RectPath(pixels, x0, y0, x1, y1);
    FRaster.FillMask(*clip, pixels, {}, TFillRule::NonZero);
  } else {
    FRaster.FillMask(*clip, box, m, TFillRule::NonZero);
  }
  if (FClip)
    for (int y = 0; y < clip->Height(); ++y) {
      uint8_t* row = clip->Row(y);
      const uint8_t* outer = FClip->Row(y);
      for (int x = 0; x < clip->Width(); ++x)
        row[x] = static_cast<uint8_t>((row[x] * outer[x] + 127) / 255);
    }
  FRaster.SetClip(clip);
  const float offset = field.ScrollOffset();
  const TMatrix text = m * TMatrix::Translate(float(b.xmin) - field.HScroll(), float(b.ymin) - offset);
  const float visibleBottom = float(b.Height()) + offset;
  const size_t selBegin = field.SelectionBegin(), selEnd = field.SelectionEnd();
  const bool showSelection = field.Focused() && field.selectable && selEnd > selBegin;
  TPath shape;
  if (showSelection) {
    paint.color = {0, 0, 0, 255};
    for (const TLaidLine& line : layout.lines) {
      const size_t from = std::max<size_t>(line.begin, selBegin), to = std::min<size_t>(line.end, selEnd);
      if (from >= to || line.top > visibleBottom || line.Bottom() < offset)
        continue;
      const float left = layout.chars[from].x;
      const float right = layout.chars[to - 1].x + std::max(layout.chars[to - 1].advance, 60.0f * (to == line.end));
      shape.Clear();
      RectPath(shape, left, line.top, right, line.Bottom() + line.leading);
      FRaster.FillPath(*FTarget, shape, text, TFillRule::NonZero, paint, cx);
    }
  }
  for (const TLaidLine& line : layout.lines) {
    if (line.top > visibleBottom || line.Bottom() < offset)
      continue;
    for (uint32_t i = line.firstGlyph; i < line.endGlyph; ++i) {
      const TLaidGlyph& g = layout.glyphs[i];
      const bool selected = showSelection && g.charIndex >= selBegin && g.charIndex < selEnd;
      paint.color = selected ? TRGBA{255, 255, 255, 255} : g.color;
      FRaster.FillGlyph(*FTarget, *g.outline, GlyphMatrix(text, g), TFillRule::NonZero, paint, cx);
    }
  }
  for (const TUnderline& u : layout.underlines) {
    shape.Clear();
    RectPath(shape, u.x0, u.y, u.x1, u.y + u.thickness);
    paint.color = u.color;
    FRaster.FillPath(*FTarget, shape, text, TFillRule::NonZero, paint, cx);
  }
  if (field.Focused() && field.editable && selEnd == selBegin) {
    const TLaidChar& c = layout.chars[std::min(field.Caret(), layout.chars.size() - 1)];
    const TLaidLine& line = layout.lines[std::min<size_t>(c.line, layout.lines.size() - 1)];
    shape.Clear();
    shape.MoveTo(c.x, line.top);
    shape.LineTo(c.x, line.Bottom());
    TStrokeStyle caret;
    caret.width = 0;
    caret.minPixelWidth = 1;
    paint.color = {0, 0, 0, 255};
    FRaster.StrokePath(*FTarget, shape, text, caret, paint, cx);
  }
  ReleaseMask();
  FRaster.SetClip(FClip);

  if (field.border && !b.Empty()) {
    paint.color = field.borderColor;
    if (snapped) {
      // One-pixel lines on the box's edge pixels; the player leaves out the
      // bottom-right corner pixel, the end of its last line.
      TPath ring;
      RectPath(ring, x0, y0, x1 + 1, y0 + 1);
      RectPath(ring, x1, y0, x1 + 1, y1);
      RectPath(ring, x0, y1, x1, y1 + 1);
      RectPath(ring, x0, y0, x0 + 1, y1 + 1);
      FRaster.FillPath(*FTarget, ring, {}, TFillRule::NonZero, paint, cx);
    } else {
      TStrokeStyle line;
      line.width = 0;
      line.minPixelWidth = 1;
      line.join = TLineJoin::Miter;
      FRaster.StrokePath(*FTarget, box, m, line, paint, cx);
    }
  }
}

void TMovieRenderer::MaskTextField(TMask& mask, TTextField& field, const TMatrix& m) {
  const TRectTwips b = field.Bounds();
  const TTextLayout& layout = field.Layout();
  const TMatrix text = m * TMatrix::Translate(float(b.xmin) - field.HScroll(), float(b.ymin) - field.ScrollOffset());
  for (const TLaidGlyph& g : layout.glyphs)
    FRaster.FillGlyphMask(mask, *g.outline, GlyphMatrix(text, g), TFillRule::NonZero);
}

}  // namespace movie
