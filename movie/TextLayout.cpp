#include "movie/TextLayout.h"

#include <algorithm>
#include <cmath>

namespace movie {

namespace {

// Without tab stops a tab moves to the next multiple of this, from the left margin.
constexpr float kDefaultTab = 36 * 20;

struct TCharMetrics {
  const TFaceGlyph* glyph = nullptr;
  float advance = 0;
  float scale = 0;
  float ascent = 0, descent = 0;
};

bool IsBreakSpace(char32_t c) { return c == U' ' || c == U'\t'; }

}  // namespace

TTextLayout LayOutText(const TStyledText& styled, const TTextFormat& fallback, const TLayoutBox& box,
                       TFontResolver& fonts) {
  TTextLayout out;
  const std::u32string& text = styled.Text();
  const size_t n = text.size();
  out.chars.resize(n + 1);

  // Advances first: each character's own, kerned against the one after it.
  std::vector<TCharMetrics> m(n);
  for (size_t i = 0; i < n; ++i) {
    const TTextFormat& f = styled.FormatAt(i, fallback);
    TFontFace* face = fonts.Face(f, box.embedded);
    if (!face)
      continue;
    const float scale = f.size / face->EmSquare();
    m[i].scale = scale;
    m[i].ascent = face->Ascent() * scale;
    m[i].descent = face->Descent() * scale;
    const char32_t c = text[i];
    if (c == U'\r')
      continue;
    const char32_t shown = box.password ? U'*' : c;
    m[i].glyph = face->Glyph(shown);
    float advance = m[i].glyph ? m[i].glyph->advance * scale : 0;
    if (m[i].glyph && f.kerning && i + 1 < n && !box.password && styled.FormatAt(i + 1, fallback) == f)
      advance += face->Kerning(c, text[i + 1]) * scale;
    // Whole twips, as the player keeps them: the kerned advance is cut, not its parts.
    m[i].advance = std::floor(advance) + f.letterSpacing;
  }

  auto lineMetrics = [&](TLaidLine& line, size_t at) {
    // The break that ends a line counts only when the line holds nothing else.
    const bool onlyBreak = line.end == line.begin + 1 && text[line.begin] == U'\r';
    for (size_t i = line.begin; i < line.end; ++i) {
      if (text[i] == U'\r' && !onlyBreak)
        continue;
      line.ascent = std::max(line.ascent, m[i].ascent);
      line.descent = std::max(line.descent, m[i].descent);
    }
    if (line.ascent == 0 && line.descent == 0) {
      // An empty line is as tall as its format's font.
      const TTextFormat& f = styled.FormatAt(at, fallback);
      if (TFontFace* face = fonts.Face(f, box.embedded)) {
        const float scale = f.size / face->EmSquare();
        line.ascent = face->Ascent() * scale;
        line.descent = face->Descent() * scale;
      }
    }
    // Whole twips: the baseline sits that far below the line's top, the next line that
    // far below the baseline (with the leading), not on whole pixels.
    line.ascent = std::floor(line.ascent);
    line.descent = std::floor(line.descent);
  };

  float top = kTextGutter;
  // The same without the pixel rounding: auto size fits the box to it.
  float exactTop = 0, exactBottom = 0, textBottom = 0;
  size_t pb = 0;
  while (true) {
    size_t pe = pb;
    while (pe < n && text[pe] != U'\r')
      ++pe;
    const TTextFormat& pf = styled.FormatAt(pb, fallback);
    // A bullet's text starts at the first default tab stop.
    const float bulletIndent = pf.bullet ? kDefaultTab : 0;
    const float right = box.width - kTextGutter - pf.rightMargin;
    size_t lineStart = pb;
    bool first = true;
    do {
      const float x0 = kTextGutter + pf.leftMargin + pf.blockIndent + bulletIndent + (first ? pf.indent : 0);
      // Find where the line ends.
      size_t breakAt = pe;
      float x = x0;
      size_t lastSpace = SIZE_MAX;
      for (size_t i = lineStart; i < pe; ++i) {
        float adv = m[i].advance;
        if (text[i] == U'\t') {
          float next = 0;
          const float rel = x - x0 + 1;
          for (float stop : pf.tabStops)
            if (stop > rel) {
              next = stop;
              break;
            }
          if (next == 0 && pf.tabStops.empty())
            next = (std::floor(rel / kDefaultTab) + 1) * kDefaultTab;
          // Past the last of the paragraph's own stops a tab moves nothing.
          adv = next == 0 ? 0 : next - (x - x0);
          m[i].advance = adv;
        }
        if (box.wordWrap && i > lineStart && !IsBreakSpace(text[i]) && x + adv > right + 0.5f) {
          breakAt = lastSpace != SIZE_MAX && lastSpace > lineStart ? lastSpace : i;
          break;
        }
        x += adv;
        if (IsBreakSpace(text[i]))
          lastSpace = i + 1;
      }
      TLaidLine line;
      line.begin = uint32_t(lineStart);
      line.end = uint32_t(breakAt < pe ? breakAt : std::min(pe + 1, n));
      lineMetrics(line, lineStart);
      // Ascent, descent and the line's leading, with the last line too.
      exactBottom = exactTop + line.ascent + line.descent + pf.leading;
      exactTop = exactBottom;
      textBottom = exactBottom;
      line.top = top;
      line.leading = pf.leading;
      // Width without the spaces the line ends in.
      size_t inkEnd = std::min<size_t>(breakAt, pe);
      while (inkEnd > lineStart && IsBreakSpace(text[inkEnd - 1]))
        --inkEnd;
      float width = 0;
      size_t spaces = 0;
      for (size_t i = lineStart; i < inkEnd; ++i) {
        width += m[i].advance;
        if (text[i] == U' ')
          ++spaces;
      }
      // A left-aligned line measures the spaces it wrapped after.
      float trailing = 0;
      if (pf.align == TTextAlign::Left || box.trailingSpacesAlways)
        for (size_t i = inkEnd; i < std::min<size_t>(breakAt, pe); ++i)
          trailing += m[i].advance;
      const float avail = right - x0;
      float shift = 0, spread = 0;
      switch (pf.align) {
        case TTextAlign::Right: shift = avail - width; break;
        case TTextAlign::Center: shift = (avail - width) / 2; break;
        case TTextAlign::Justify:
          if (breakAt < pe && spaces > 0 && width < avail)
            spread = (avail - width) / float(spaces);
          break;
        default: break;
      }
      shift = std::max(0.0f, shift);
      const uint32_t lineIndex = uint32_t(out.lines.size());
      // Glyphs stand on whole twips: the baseline and each origin are cut to them.
      const float baseline = std::floor(top + line.ascent);
      line.firstGlyph = uint32_t(out.glyphs.size());
      float cx = x0 + shift;
      line.left = cx;
      if (pf.bullet && first)
        if (TFontFace* face = fonts.Face(pf, box.embedded))
          if (const TFaceGlyph* g = face->Glyph(0x2022); g && g->outline) {
            const float scale = pf.size / face->EmSquare();
            out.glyphs.push_back({g->outline, std::floor(cx - bulletIndent), baseline, scale, pf.color, uint32_t(lineStart)});
          }
      const size_t lineEnd = std::min<size_t>(line.end, n);
      for (size_t i = lineStart; i < lineEnd; ++i) {
        out.chars[i] = {cx, m[i].advance, lineIndex};
        const TTextFormat& f = styled.FormatAt(i, fallback);
        if (m[i].glyph && m[i].glyph->outline && text[i] != U'\r')
          out.glyphs.push_back({m[i].glyph->outline, std::floor(cx), baseline, m[i].scale, f.color, uint32_t(i)});
        if (f.underline && text[i] != U'\r' && i < inkEnd) {
          const float y = baseline + std::max(20.0f, m[i].descent / 3);
          if (!out.underlines.empty() && out.underlines.back().line == lineIndex &&
              out.underlines.back().x1 == cx && out.underlines.back().color == f.color)
            out.underlines.back().x1 = cx + m[i].advance;
          else
            out.underlines.push_back({cx, cx + m[i].advance, y, 20, f.color, lineIndex});
        }
        cx += m[i].advance;
        if (text[i] == U' ' && i < inkEnd)
          cx += spread;
      }
      line.width = width + spread * float(spaces);
      line.endGlyph = uint32_t(out.glyphs.size());
      // The text's own extent: alignment moves a line without widening the text.
      out.textWidth = std::max(out.textWidth, width + trailing);  // justify's spread aside
      out.lines.push_back(line);
      out.chars[n] = {cx, 0, lineIndex};
      top += line.ascent + line.descent + line.leading;
      lineStart = breakAt;
      first = false;
    } while (lineStart < pe);
    if (pe >= n)
      break;
    pb = pe + 1;
    if (pb == n) {
      // Text ending in a line break has an empty last line, where the caret goes.
      TLaidLine line;
      line.begin = line.end = uint32_t(n);
      lineMetrics(line, n - 1);
      exactBottom = exactTop + line.ascent + line.descent + pf.leading;
      line.top = top;
      line.leading = pf.leading;
      line.left = kTextGutter + pf.leftMargin + pf.blockIndent;
      line.firstGlyph = line.endGlyph = uint32_t(out.glyphs.size());
      out.chars[n] = {line.left, 0, uint32_t(out.lines.size())};
      out.lines.push_back(line);
      top += line.ascent + line.descent + line.leading;
      break;
    }
  }
  // An empty field has lines to put the caret on but no text to measure.
  if (!out.lines.empty() && n > 0) {
    // Whole twips of ascent and descent per line with its leading. The empty line after a
    // final break adds nothing; without one, several lines drop the last line's leading.
    const bool endsInBreak = text[n - 1] == U'\r';
    out.textHeight = textBottom - (!endsInBreak && out.lines.size() > 1 ? out.lines.back().leading : 0);
    out.exactHeight = exactBottom;
  }
  return out;
}

}  // namespace movie
