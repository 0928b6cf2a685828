// Text fields: layout against glyph positions worked out from the test font's tables,
// wrapping and alignment, the HTML subset, editing through the engine's key and mouse
// calls, variable binding through a script engine, device fonts from the platform.
#include "movie/EditText.h"
#include "movie/TextField.h"
#include "tests/movie/MovieTestUtil.h"
#include "tests/movie/QuietScript.h"

#include <cstdint>
#include <map>

namespace movietest {
namespace {

using movie::TTextAlign;
using movie::TTextField;

// The test font, DefineFont3 (glyph units 1/20 of the 1024 EM): 'A' a box 600 wide,
// 'V' 500, ' ' blank 250; the pair "AV" kerns by -100. Ascent 800, descent 200. At a
// height of 1024 twips one EM unit is one twip.
constexpr TRGBA kBlack{0, 0, 0, 255};
constexpr uint16_t kFont = 1;
constexpr int kAdvanceA = 600, kAdvanceV = 500, kAdvanceSpace = 250, kKernAV = -100;

Bytes TestFont(const std::string& name = "Test") {
  ShapeWriter a, v, space;
  a.Fills({Fill::Solid(kWhite)}).Rect(20 * 20, -700 * 20, 580 * 20, 0, 1);
  v.Fills({Fill::Solid(kWhite)}).Rect(20 * 20, -700 * 20, 480 * 20, 0, 1);
  FontLayout l;
  l.name = name;
  l.ascent = 800 * 20;
  l.descent = 200 * 20;
  l.advances = {int16_t(kAdvanceA * 20), int16_t(kAdvanceV * 20), int16_t(kAdvanceSpace * 20)};
  l.kerning = {{'A', 'V', int16_t(kKernAV * 20)}};
  return DefineFontWithLayout(kFont, {a, v, space}, {'A', 'V', ' '}, l);
}

EditText Field(const std::string& text) {
  EditText e;
  e.font = kFont;
  e.height = 1024;
  e.useOutlines = true;
  e.readOnly = true;
  e.hasText = true;
  e.text = text;
  e.x1 = 4000;
  e.y1 = 2200;
  return e;
}

// A movie of 200 x 120 pixels with one field at depth 1.
Bytes FieldMovie(const EditText& e, const std::string& fontName = "Test", uint8_t version = 10) {
  Movie m(200, 120);
  m.Tag(kDefineFont3, TestFont(fontName));
  m.Tag(kDefineEditText, DefineEditText(2, e));
  m.Tag(kPlaceObject2, Place2(1, 2)).ShowFrame();
  return m.Build(false, version);
}

TTextField& FieldOf(movie::TMovieEngine& e, int32_t depth = 1) {
  auto& o = const_cast<movie::TDisplayObject&>(e.DisplayList().at(depth));
  EXPECT_TRUE(o.text);
  return *o.text;
}

std::vector<float> GlyphXs(TTextField& f) {
  std::vector<float> xs;
  for (const auto& g : f.Layout().glyphs)
    xs.push_back(g.x);
  return xs;
}

TEST(MovieText, DefineEditTextFieldsAndFontTables) {
  EditText e = Field("AV");
  e.hasColor = true;
  e.color = {1, 2, 3, 255};
  e.maxLength = 7;
  e.hasLayout = true;
  e.align = 2;
  e.leftMargin = 20;
  e.rightMargin = 40;
  e.indent = 60;
  e.leading = -20;
  e.variable = "v";
  e.border = true;
  movie::TMovieEngine engine(Load(FieldMovie(e)));
  TTextField& f = FieldOf(engine);
  const movie::TEditTextCharacter& d = f.Definition();
  EXPECT_EQ(d.bounds, (movie::TRectTwips{0, 4000, 0, 2200}));
  EXPECT_TRUE(d.readOnly && d.useOutlines && d.border);
  EXPECT_EQ(d.maxLength, 7);
  EXPECT_EQ(d.align, TTextAlign::Center);
  EXPECT_EQ(d.leftMargin, 20);
  EXPECT_EQ(d.rightMargin, 40);
  EXPECT_EQ(d.indent, 60);
  EXPECT_EQ(d.leading, -20);
  EXPECT_EQ(d.variableName, "v");
  EXPECT_EQ(f.Text(), "AV");
  EXPECT_EQ(f.DefaultFormat().font, "Test");
  EXPECT_EQ(f.DefaultFormat().color, (TRGBA{1, 2, 3, 255}));
  ASSERT_TRUE(d.font);
  EXPECT_TRUE(d.font->hasLayout);
  EXPECT_EQ(d.font->emSquare, 20480);
  EXPECT_EQ(d.font->ascent, 16000);
  EXPECT_EQ(d.font->advances, (std::vector<float>{12000, 10000, 5000}));
  EXPECT_EQ(d.font->kerning.at(uint32_t('A') << 16 | 'V'), -2000);
}

TEST(MovieText, FontsOfOneNameAndStyleShareTheirGlyphs) {
  // Authoring tools embed a subset per field: "A" in one font, "V" in another of the same
  // name; a field of either finds both, each at its own advance.
  auto subset = [](uint16_t id, uint16_t code, int advance) {
    ShapeWriter g;
    g.Fills({Fill::Solid(kWhite)}).Rect(20 * 20, -700 * 20, 480 * 20, 0, 1);
    FontLayout l;
    l.name = "Test";
    l.ascent = 800 * 20;
    l.descent = 200 * 20;
    l.advances = {int16_t(advance * 20)};
    return DefineFontWithLayout(id, {g}, {code}, l);
  };
  Movie m(200, 120);
  m.Tag(kDefineFont3, subset(kFont, 'A', kAdvanceA));
  m.Tag(kDefineFont3, subset(3, 'V', kAdvanceV));
  m.Tag(kDefineEditText, DefineEditText(2, Field("VAV")));
  m.Tag(kPlaceObject2, Place2(1, 2)).ShowFrame();
  movie::TMovieEngine engine(Load(m.Build(false, 10)));
  EXPECT_EQ(GlyphXs(FieldOf(engine)), (std::vector<float>{40, 40 + kAdvanceV, 40 + kAdvanceV + kAdvanceA}));

  // While loading, a subset that arrives later joins the face; the field laid out before
  // keeps drawing (its glyphs stay valid) and finds the new glyphs once laid out again.
  Movie late(200, 120);
  late.Tag(kDefineFont3, subset(kFont, 'A', kAdvanceA));
  late.Tag(kDefineEditText, DefineEditText(2, Field("VAV")));
  late.Tag(kPlaceObject2, Place2(1, 2)).ShowFrame();
  late.Tag(kDefineFont3, subset(3, 'V', kAdvanceV)).ShowFrame();
  const Bytes swf = late.Build(false, 10);
  movie::TMovieEngine pieces;
  size_t at = 0;
  while (pieces.FramesLoaded() < 1)
    ASSERT_TRUE(pieces.AppendData(&swf[at++], 1));
  TTextField& f = FieldOf(pieces);
  EXPECT_EQ(GlyphXs(f), (std::vector<float>{40}));  // no 'V' yet: it takes no room
  ASSERT_TRUE(pieces.AppendData(swf.data() + at, swf.size() - at));
  ASSERT_TRUE(pieces.EndData());
  pieces.Advance();
  Render(pieces, 200, 120);  // draws with the glyphs laid out before the new font
  f.Invalidate();
  EXPECT_EQ(GlyphXs(f), (std::vector<float>{40, 40 + kAdvanceV, 40 + kAdvanceV + kAdvanceA}));
}

TEST(MovieText, ABoldFontMakesPlainTextBoldAndLeavesHtmlToItsTags) {
  ShapeWriter g;
  g.Fills({Fill::Solid(kWhite)}).Rect(20 * 20, -700 * 20, 480 * 20, 0, 1);
  FontLayout l;
  l.name = "Test";
  l.bold = true;
  l.ascent = 800 * 20;
  l.descent = 200 * 20;
  l.advances = {int16_t(kAdvanceA * 20), int16_t(kAdvanceV * 20)};
  for (bool html : {false, true}) {
    EditText e = Field(html ? "<b>A</b>V" : "AV");
    e.html = html;
    Movie m(200, 120);
    m.Tag(kDefineFont3, DefineFontWithLayout(kFont, {g, g}, {'A', 'V'}, l));
    m.Tag(kDefineEditText, DefineEditText(2, e));
    m.Tag(kPlaceObject2, Place2(1, 2)).ShowFrame();
    movie::TMovieEngine engine(Load(m.Build(false, 10)));
    const movie::TStyledText& t = FieldOf(engine).Styled();
    ASSERT_EQ(t.Size(), 2u);
    EXPECT_TRUE(t.FormatAt(0, {}).bold) << html;
    EXPECT_EQ(t.FormatAt(1, {}).bold, !html);
  }
}

TEST(MovieText, ALinesBreakCountsForItsHeightOnlyOnAnEmptyLine) {
  // 'A' at 10 px ends in a break at 40 px, then an empty line of that break's size.
  EditText e = Field("<font size='10'>A</font><font size='40'>\n\n</font>B");
  e.html = true;
  e.multiline = true;
  movie::TMovieEngine engine(Load(FieldMovie(e)));
  const movie::TTextLayout& l = FieldOf(engine).Layout();
  ASSERT_EQ(l.lines.size(), 3u);
  EXPECT_FLOAT_EQ(l.lines[0].ascent, std::floor(800.0f * 200 / 1024));
  EXPECT_FLOAT_EQ(l.lines[1].ascent, 800.0f * 800 / 1024);
}

TEST(MovieText, LinesAndGlyphsKeepWholeTwipsNotWholePixels) {
  // At a height of 1000 twips an EM unit is 1000/1024 twip: ascent 781.25, descent 195.3,
  // 'A' advances 585.9 and kerns against 'V' by -97.7.
  const float g = movie::kTextGutter;
  struct Case {
    const char* html;
    uint8_t align;
    std::vector<float> xs, ys;  // glyph origins
  } cases[] = {
      // Lines follow by whole twips of ascent and descent (976), not by whole pixels (980).
      {"A\rA", 0, {g, g}, {g + 781, g + 976 + 781}},
      // A kerned advance is cut to whole twips as one: 488.3, not 585 - 97.7.
      {"<font kerning=\"1\">AV</font>", 0, {g, g + 488}, {g + 781, g + 781}},
      // Centring moves the line by half of the free 3335 twips, cut to a whole twip.
      {"A", 2, {g + 1667}, {g + 781}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.html);
    EditText e = Field(c.html);
    e.html = e.multiline = true;
    e.height = 1000;
    e.hasLayout = true;
    e.align = c.align;
    movie::TMovieEngine engine(Load(FieldMovie(e)));
    const movie::TTextLayout& l = FieldOf(engine).Layout();
    std::vector<float> ys;
    for (const auto& glyph : l.glyphs)
      ys.push_back(glyph.y);
    EXPECT_EQ(GlyphXs(FieldOf(engine)), c.xs);
    EXPECT_EQ(ys, c.ys);
  }
}

TEST(MovieText, GlyphPositionsFollowAdvancesKerningAndLetterSpacing) {
  const float g = movie::kTextGutter;
  struct Case {
    const char* html;
    std::vector<float> xs;
  } cases[] = {
      {"AVAV", {g, g + 600, g + 1100, g + 1700}},
      {"<font kerning=\"1\">AVAV</font>", {g, g + 500, g + 1000, g + 1500}},
      {"<font letterSpacing=\"2\">AV A</font>", {g, g + 640, g + 1180 + 290}},
      // Sizes are whole pixels: 25 px is 500/1024 of the EM, 'A' 292.97 twips, kept whole.
      {"<font size=\"25.6\">AV</font>", {g, g + 292}},
      {"<textformat leftmargin=\"5\" indent=\"3\">AV</textformat>", {g + 160, g + 760}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.html);
    EditText e = Field(c.html);
    e.html = true;
    movie::TMovieEngine engine(Load(FieldMovie(e)));
    EXPECT_EQ(GlyphXs(FieldOf(engine)), c.xs);
  }
  // The glyphs draw where layout put them: 'A' inks 20..580 of its 600.
  EditText e = Field("AV");
  movie::TMovieEngine engine(Load(FieldMovie(e)));
  const auto fb = Render(engine, 200, 120);
  ExpectProbes(fb, {{5, 30, kBlack}, {32, 30, kWhite}, {40, 30, kBlack}, {57, 30, kWhite}, {5, 5, kWhite}});
}

// Glyphs stand on whole twips: at 25 px the ascent is 390.625 twips and the kerned 'V'
// lands 244.14 twips on, both cut to whole twips, so aliased edges fall as players draw them.
TEST(MovieText, GlyphOriginsAreWholeTwips) {
  const float g = movie::kTextGutter;
  EditText e = Field("<font size=\"25\" kerning=\"1\">AV</font>");
  e.html = true;
  movie::TMovieEngine engine(Load(FieldMovie(e)));
  const auto& glyphs = FieldOf(engine).Layout().glyphs;
  ASSERT_EQ(glyphs.size(), 2u);
  EXPECT_EQ(glyphs[0].x, g);
  EXPECT_EQ(glyphs[1].x, g + 244);
  EXPECT_EQ(glyphs[0].y, g + 390);
  EXPECT_EQ(glyphs[1].y, g + 390);
}

TEST(MovieText, WrapAndAlignment) {
  // Available width 1650 twips: "A A" (1450) fits, "A A A" does not.
  struct Case {
    uint8_t align;
    float line0second, line1first, line1second;
  } cases[] = {
      {0, 890, 40, 890},
      {1, 1090, 240, 1090},
      {2, 990, 140, 990},
      {3, 1090, 40, 890},  // justify spreads every line but a paragraph's last
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.align));
    EditText e = Field("A A A A");
    e.wordWrap = e.multiline = true;
    e.x1 = 1650 + 80;
    e.hasLayout = true;
    e.align = c.align;
    movie::TMovieEngine engine(Load(FieldMovie(e)));
    TTextField& f = FieldOf(engine);
    const auto& l = f.Layout();
    ASSERT_EQ(l.lines.size(), 2u);
    EXPECT_EQ(l.lines[0].top, 40);
    EXPECT_EQ(l.lines[1].top, 1040);
    ASSERT_EQ(l.glyphs.size(), 4u);
    EXPECT_EQ(l.glyphs[1].x, c.line0second);
    EXPECT_EQ(l.glyphs[2].x, c.line1first);
    EXPECT_EQ(l.glyphs[3].x, c.line1second);
    EXPECT_EQ(l.glyphs[0].y, 840);
    EXPECT_EQ(l.glyphs[2].y, 1840);
  }
  // A word longer than the line breaks inside; without wrap a line runs on.
  for (bool wrap : {true, false}) {
    EditText e = Field("AAAA");
    e.wordWrap = wrap;
    e.x1 = 1300 + 80;
    movie::TMovieEngine engine(Load(FieldMovie(e)));
    EXPECT_EQ(FieldOf(engine).Layout().lines.size(), wrap ? 2u : 1u);
  }
}

TEST(MovieText, ScrollingAndAutoSize) {
  // Five lines of 1000 twips in a field showing two (2200 tall, gutters included).
  EditText e = Field("A\rA\rA\rA\rA");
  e.multiline = true;
  movie::TMovieEngine engine(Load(FieldMovie(e)));
  TTextField& f = FieldOf(engine);
  EXPECT_EQ(f.Scroll(), 1);
  EXPECT_EQ(f.BottomScroll(), 2);
  EXPECT_EQ(f.MaxScroll(), 4);
  // Lines count from zero inside in 32 bits: the lowest number wraps round to the last line.
  const struct {
    int line, scroll;
  } lines[] = {{9, 4}, {0, 1}, {-10, 1}, {2, 2}, {INT32_MAX, 4}, {INT32_MIN, 4}, {INT32_MIN + 1, 1}};
  for (auto& c : lines) {
    f.SetScroll(c.line);
    EXPECT_EQ(f.Scroll(), c.scroll) << c.line;
  }
  f.SetScroll(9);
  EXPECT_EQ(f.Scroll(), 4);
  EXPECT_EQ(f.BottomScroll(), 5);
  EXPECT_EQ(f.ScrollOffset(), 3000);
  EXPECT_EQ(f.TextHeight(), 5000);
  EXPECT_EQ(f.TextWidth(), 600);
  f.autoSize = movie::TAutoSize::Left;
  f.Invalidate();
  EXPECT_EQ(f.Bounds(), (movie::TRectTwips{0, 680, 0, 5080}));
  f.autoSize = movie::TAutoSize::Right;
  f.Invalidate();
  EXPECT_EQ(f.Bounds(), (movie::TRectTwips{4000 - 680, 4000, 0, 5080}));
  // A new width makes a box from where auto size put the left edge; the text then fits
  // to its right end again, and _x sees the whole move.
  f.SetSize(2000, 5080);
  EXPECT_EQ(f.Bounds(), (movie::TRectTwips{3320 + 2000 - 680, 3320 + 2000, 0, 5080}));
  EXPECT_EQ(f.AutoSizeShift(), 3320 + 2000 - 680);
}

TEST(MovieText, MeasuresAsThePlayerDoes) {
  // textWidth and textHeight in twips; at a height of 1000 twips an EM unit is
  // 1000/1024 twip, so 'A' advances 585.9 and counts 585.
  const struct {
    const char* text;
    uint16_t height;
    uint8_t align;
    uint8_t version;
    float width, height_;
  } rows[] = {
      {"AA ", 1024, 0, 8, 1450, 1000},  // a left-aligned line measures its trailing space
      {"AA ", 1024, 1, 8, 1200, 1000},  // a right-aligned one does not
      {"AA ", 1024, 2, 7, 1450, 1000},  // before SWF 8 every line does
      {"AV", 1000, 2, 8, 1073, 976},    // whole twips of ascent (781) and descent (195)
      {"", 1024, 0, 8, 0, 0},           // an empty field measures nothing
  };
  for (auto& r : rows) {
    EditText e = Field(r.text);
    e.height = r.height;
    e.hasLayout = true;
    e.align = r.align;
    movie::TMovieEngine engine(Load(FieldMovie(e, "Test", r.version)));
    TTextField& f = FieldOf(engine);
    EXPECT_EQ(f.TextWidth(), r.width) << r.text << " align " << int(r.align) << " version " << int(r.version);
    EXPECT_EQ(f.TextHeight(), r.height_) << r.text << " height " << r.height;
  }
  // Each line counts its whole-twip ascent and descent and its leading; several lines drop
  // the last one's leading, and the empty line after a final break adds nothing.
  const struct {
    const char* text;
    float height;
  } leadings[] = {
      {"A", 976 + 100},
      {"A\rA", 2 * (976 + 100) - 100},
      {"A\rA\r", 2 * (976 + 100)},
      {"A\r", 976 + 100},
  };
  for (auto& r : leadings) {
    EditText e = Field(r.text);
    e.height = 1000;
    e.hasLayout = true;
    e.multiline = true;
    e.leading = 100;
    movie::TMovieEngine engine(Load(FieldMovie(e)));
    EXPECT_EQ(FieldOf(engine).TextHeight(), r.height) << r.text;
  }
  // Margins move the text without widening it either.
  {
    EditText e = Field("AA");
    e.hasLayout = true;
    e.leftMargin = 300;
    movie::TMovieEngine engine(Load(FieldMovie(e)));
    EXPECT_EQ(FieldOf(engine).TextWidth(), 1200);
    EXPECT_EQ(FieldOf(engine).Layout().glyphs.front().x, movie::kTextGutter + 300);
  }
  // Centred text keeps its width: alignment moves the line, it does not widen the text.
  EditText e = Field("A");
  e.hasLayout = true;
  e.align = 2;
  movie::TMovieEngine engine(Load(FieldMovie(e)));
  EXPECT_EQ(FieldOf(engine).TextWidth(), 600);
  // Auto size fits the box to the text in twips, not whole pixels, and moves a
  // right-sized field's left edge.
  TTextField& f = FieldOf(engine);
  f.SetText("AV");
  f.autoSize = movie::TAutoSize::Right;
  f.Invalidate();
  EXPECT_EQ(f.Bounds(), (movie::TRectTwips{4000 - 1180, 4000, 0, 1080}));
  EXPECT_EQ(f.AutoSizeShift(), 4000 - 1180);
}

TEST(MovieText, HtmlSubset) {
  movie::TTextFormat base;
  struct Case {
    const char* html;
    std::u32string text;
    std::function<void(const movie::TStyledText&)> check;
  } cases[] = {
      {"<p>a</p><p>b</p>", U"a\rb", nullptr},
      {"a<br>b<BR/>c", U"a\rb\rc", nullptr},
      {"&lt;&amp;&gt;&quot;&apos;&#65;&#x42;&nbsp;&bogus;", U"<&>\"'AB\u00A0&bogus;", nullptr},
      {"<b>x</b><i>y</i><u>z</u>w", U"xyzw",
       [](const movie::TStyledText& t) {
         EXPECT_TRUE(t.FormatAt(0, {}).bold);
         EXPECT_FALSE(t.FormatAt(0, {}).italic);
         EXPECT_TRUE(t.FormatAt(1, {}).italic);
         EXPECT_TRUE(t.FormatAt(2, {}).underline);
         EXPECT_EQ(t.FormatAt(3, {}), movie::TTextFormat{});
       }},
      {"<font face='F' size='20' color='#FF8000' letterSpacing='1.5' kerning='1'>z</font>", U"z",
       [](const movie::TStyledText& t) {
         const auto& f = t.FormatAt(0, {});
         EXPECT_EQ(f.font, "F");
         EXPECT_EQ(f.size, 400);
         EXPECT_EQ(f.color, (TRGBA{255, 128, 0, 255}));
         EXPECT_EQ(f.letterSpacing, 30);
         EXPECT_TRUE(f.kerning);
       }},
      {"<font size=\"+2\">s</font>", U"s", [](const movie::TStyledText& t) { EXPECT_EQ(t.FormatAt(0, {}).size, 280); }},
      {"<p align=\"right\">r</p><p align=\"justify\">j</p>", U"r\rj",
       [](const movie::TStyledText& t) {
         EXPECT_EQ(t.FormatAt(0, {}).align, TTextAlign::Right);
         EXPECT_EQ(t.FormatAt(2, {}).align, TTextAlign::Justify);
       }},
      {"<textformat leftmargin='5' rightmargin='6' indent='3' leading='2' blockindent='4' tabstops='10,20'>q</textformat>",
       U"q",
       [](const movie::TStyledText& t) {
         const auto& f = t.FormatAt(0, {});
         EXPECT_EQ(f.leftMargin, 100);
         EXPECT_EQ(f.rightMargin, 120);
         EXPECT_EQ(f.indent, 60);
         EXPECT_EQ(f.leading, 40);
         EXPECT_EQ(f.blockIndent, 80);
         EXPECT_EQ(f.tabStops, (std::vector<float>{200, 400}));
       }},
      {"<a href=\"http://x/\" target=\"_blank\">l</a>", U"l",
       [](const movie::TStyledText& t) {
         EXPECT_EQ(t.FormatAt(0, {}).url, "http://x/");
         EXPECT_EQ(t.FormatAt(0, {}).target, "_blank");
       }},
      {"<li>one</li><li>two</li>", U"one\rtwo", [](const movie::TStyledText& t) { EXPECT_TRUE(t.FormatAt(4, {}).bullet); }},
      {"<span class='c'>s</span><img src='x'/>t", U"st", nullptr},
      {"<b>unclosed", U"unclosed", [](const movie::TStyledText& t) { EXPECT_TRUE(t.FormatAt(0, {}).bold); }},
      {"tail <b", U"tail ", nullptr},
      {"caf\xC3\xA9", U"caf\u00E9", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.html);
    movie::TStyledText t;
    movie::ParseHtml(c.html, base, t);
    EXPECT_EQ(t.Text(), c.text);
    if (c.check)
      c.check(t);
    // What the field writes back reads as the same text and formats.
    movie::TStyledText again;
    movie::ParseHtml(movie::ToHtml(t, base), base, again);
    EXPECT_EQ(again.Text(), t.Text());
    for (size_t i = 0; i < t.Size(); ++i)
      EXPECT_EQ(again.FormatAt(i, base), t.FormatAt(i, base)) << "at " << i;
  }
}

TEST(MovieText, HtmlWritesOnlyTheParagraphSettingsThatAreSet) {
  const struct {
    const char* html;
    const char* written;  // the start of what the field writes back
  } cases[] = {
      {"<p>a</p>", "<P ALIGN=\"LEFT\">"},
      {"<textformat leading='2'>a</textformat>", "<TEXTFORMAT LEADING=\"2\"><P ALIGN=\"LEFT\">"},
      {"<textformat rightmargin='3' indent='5'>a</textformat>", "<TEXTFORMAT RIGHTMARGIN=\"3\" INDENT=\"5\"><P"},
      {"<textformat leftmargin='1' blockindent='4' tabstops='1,2'>a</textformat>",
       "<TEXTFORMAT LEFTMARGIN=\"1\" BLOCKINDENT=\"4\" TABSTOPS=\"1,2\"><P"},
  };
  for (const auto& c : cases) {
    movie::TStyledText t;
    movie::ParseHtml(c.html, {}, t);
    const std::string html = movie::ToHtml(t, {});
    EXPECT_EQ(html.substr(0, std::string(c.written).size()), c.written) << c.html;
  }
}

TEST(MovieText, HtmlWrittenBackNestsFontRunsAndShowsTheBreaksFormat) {
  const std::string font = "<FONT FACE=\"Times New Roman\" SIZE=\"12\" COLOR=";
  const std::string tail = " LETTERSPACING=\"0\" KERNING=\"0\">";
  const struct {
    const char* html;
    bool multiline;
    std::string written;
  } cases[] = {
      {"", true, ""},
      {"<b></b>", false, ""},  // no text: no paragraph either
      // A run that matches an enclosing FONT closes back to it; any other nests a new one.
      {"<font color='#aaaaaa'>a</font> <font color='#aaaaaa'>b</font> <font color='#bbbbbb'>c</font>", false,
       "<P ALIGN=\"LEFT\">" + font + "\"#AAAAAA\"" + tail +
           "a<FONT COLOR=\"#000000\"> </FONT>b<FONT COLOR=\"#000000\"> <FONT COLOR=\"#BBBBBB\">c</FONT></FONT></FONT></P>"},
      // The line end after the paragraph breaks it in its own format.
      {"<p><font color='#111111'>a</font></p>\n", false,
       "<P ALIGN=\"LEFT\">" + font + "\"#111111\"" + tail + "a<FONT COLOR=\"#000000\"></FONT></FONT></P>"},
      // An empty list item keeps its bullet.
      {"<li></li>", true, "<LI>" + font + "\"#000000\"" + tail + "</FONT></LI>"},
  };
  for (const auto& c : cases) {
    movie::TStyledText t;
    movie::ParseHtml(c.html, {}, t, c.multiline, 8);
    EXPECT_EQ(movie::ToHtml(t, {}), c.written) << c.html;
  }
}

TEST(MovieText, HtmlTagsAsSwf8ReadsThem) {
  // Multiline SWF 8 fields: which tags break, which close, what the breaks look like.
  const struct {
    const char* html;
    std::u32string text;
  } breaks[] = {
      {"<p>a<p>b<p>c</p>d</p>e</p>", U"abc\rde"},  // nested paragraphs end once
      {"<p>a <p>b</p> c</p>", U"a b\r c"},
      {"<li><li>a</li></li>", U"a\r\r"},  // every list item ends in a break
      {"<p><li>a</li></p>", U"a\r\r"},
      {"<b>a<i>b</b>c</i>d</b>e", U"abcde"},
  };
  for (const auto& c : breaks) {
    movie::TStyledText t;
    movie::ParseHtml(c.html, {}, t, true, 8);
    EXPECT_EQ(t.Text(), c.text) << c.html;
  }
  // Only the innermost tag closes: "</b>" inside <i> is dropped, so 'c' stays bold.
  movie::TStyledText t;
  movie::ParseHtml("<b>a<i>b</b>c</i>d</b>e", {}, t, true, 8);
  EXPECT_TRUE(t.FormatAt(2, {}).bold && t.FormatAt(2, {}).italic);
  EXPECT_TRUE(t.FormatAt(3, {}).bold && !t.FormatAt(3, {}).italic);
  EXPECT_FALSE(t.FormatAt(4, {}).bold);
  // A FONT that closes empty lends its font to the paragraph breaks after it; an empty
  // paragraph's break has the field's character format, not the tags' around it.
  movie::ParseHtml("<p>a<font color='#121212'></font></p><p>b</p><b><p></p></b>", {}, t, true, 8);
  ASSERT_EQ(t.Text(), U"a\rb\r\r");
  EXPECT_EQ(t.FormatAt(1, {}).color, (TRGBA{0x12, 0x12, 0x12, 255}));
  EXPECT_EQ(t.FormatAt(3, {}).color, (TRGBA{0x12, 0x12, 0x12, 255}));
  EXPECT_FALSE(t.FormatAt(4, {}).bold);
}

TEST(MovieText, HtmlFontSizesAreWholePixelsFrom1To127) {
  const struct {
    const char* html;
    float twips;  // of the last character
  } cases[] = {
      {"<font size='1.9'>a</font>", 20},       {"<font size='12'><font size='+0.9'>a</font></font>", 240},
      {"<font size='0'>a</font>", 20},         {"<font size='1'><font size='-5'>a</font></font>", 20},
      {"<font size='256'>a</font>", 127 * 20}, {"<font size='126'><font size='+3'>a</font></font>", 127 * 20},
  };
  for (const auto& c : cases) {
    movie::TStyledText t;
    movie::ParseHtml(c.html, {}, t, true, 8);
    ASSERT_EQ(t.Size(), 1u) << c.html;
    EXPECT_EQ(t.FormatAt(0, {}).size, c.twips) << c.html;
  }
}

// Keys as the engine receives them: a virtual key and the character it typed.
struct Key {
  int vk, ch;
};
constexpr Key kA{'A', 'A'}, kV{'V', 'V'}, kSpace{' ', ' '}, kBack{0x08, 0}, kDel{0x2E, 0}, kLeft{0x25, 0},
    kRight{0x27, 0}, kHome{0x24, 0}, kEnd{0x23, 0}, kEnter{0x0D, 13}, kShift{0x10, 0}, kUp{0x26, 0};

TEST(MovieText, HtmlLineBreaksByVersionAndLines) {
  // From SWF 8 a paragraph's end breaks the line and its start does not; a single-line
  // field takes no tag's breaks (from SWF 7), but SWF 8 keeps the source's line ends. Older movies break before what follows a paragraph.
  const struct {
    const char* html;
    bool multiline;
    int version;
    std::u32string text;
  } cases[] = {
      {"a<p>b</p>c", true, 8, U"ab\rc"},
      {"a<p>b</p>c", false, 8, U"abc"},
      {"x\ny<br>z", true, 8, U"x\ry\rz"},
      {"x\ny<br>z", false, 8, U"x\ryz"},  // a source line end still breaks; br does not
      {"x\ny<br>z", false, 7, U"xyz"},
      {" <li>a</li>b", true, 8, U" \ra\rb"},  // a list item starts its own line, a paragraph not
      {"<p>b</p>", true, 8, U"b\r"},
      {"a<p>b</p>c", true, 7, U"a\rb\rc"},
      {"<p>b</p>", true, 7, U"b"},
      {"<p>b</p>\n", false, 6, U"b\r"},  // the line feed after the paragraph is its break
      {"<p>b</p>c\n", false, 7, U"bc"},
      // SWF 6 drops blank text between tags and breaks at a paragraph's end, single line or not.
      {" <p>a</p>  <p>b</p> ", false, 6, U"a\rb\r"},
      {"t<p>e</p>st", true, 6, U"te\rst"},
      {"<b> </b>\n", true, 6, U""},
  };
  for (auto& c : cases) {
    movie::TStyledText t;
    movie::ParseHtml(c.html, {}, t, c.multiline, c.version);
    EXPECT_EQ(t.Text(), c.text) << c.html << " multiline " << c.multiline << " version " << c.version;
  }
}

TEST(MovieText, EditingWithKeys) {
  struct Case {
    const char* name;
    std::vector<Key> keys;
    std::string text;
    size_t caret;
    bool multiline = false;
    uint16_t maxLength = 0;
    std::string restrict;
  } cases[] = {
      {"typing", {kA, kV, kSpace, kA}, "AV A", 4},
      {"backspace", {kA, kV, kA, kBack}, "AV", 2},
      {"left and delete", {kA, kV, kA, kLeft, kLeft, kDel}, "AA", 1},
      {"home inserts first", {kA, kV, kHome, kV}, "VAV", 1},
      {"end after home", {kA, kV, kHome, kEnd, kA}, "AVA", 3},
      {"right stops at the end", {kA, kRight, kRight, kV}, "AV", 2},
      {"enter in a single line does nothing", {kA, kEnter, kV}, "AV", 2},
      {"enter in multiline breaks", {kA, kEnter, kV}, "A\rV", 3, true},
      {"up goes to the line above", {kA, kV, kEnter, kA, kUp, kV}, "AVV\rA", 2, true},
      {"shift selects, typing replaces", {kA, kV, kA, kShift, kLeft, kLeft, kV}, "AV", 2},
      {"maxChars", {kA, kV, kA, kV, kA}, "AVA", 3, false, 3},
      {"restrict", {kA, kV, kA}, "AA", 2, false, 0, "A"},
      {"restrict excluding", {kA, kV, kA}, "V", 1, false, 0, "^A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditText e = Field("");
    e.readOnly = false;
    e.multiline = c.multiline;
    e.maxLength = c.maxLength;
    movie::TMovieEngine engine(Load(FieldMovie(e)));
    FieldOf(engine).restrict = c.restrict;
    Render(engine, 200, 120);
    engine.MouseMove(10, 10);
    EXPECT_EQ(engine.Cursor(), movie::TCursor::IBeam);
    engine.MouseDown(10, 10);
    engine.MouseUp(10, 10);
    ASSERT_TRUE(FieldOf(engine).Focused());
    for (const Key& k : c.keys) {
      engine.KeyDown(k.vk, k.ch);
      if (k.vk != kShift.vk)
        engine.KeyUp(k.vk, k.ch);
    }
    EXPECT_EQ(FieldOf(engine).Text(), c.text);
    EXPECT_EQ(FieldOf(engine).Caret(), c.caret);
  }
}

TEST(MovieText, MouseFocusCaretAndSelection) {
  EditText e = Field("AVAV");
  e.readOnly = false;
  movie::TMovieEngine engine(Load(FieldMovie(e)));
  Render(engine, 200, 120);
  TTextField& f = FieldOf(engine);
  // x = 40 twips of gutter + 600 + 500 = 57 px: the caret lands before the second 'A'.
  engine.MouseDown(57, 20);
  EXPECT_TRUE(f.Focused());
  EXPECT_EQ(f.Caret(), 2u);
  engine.MouseMove(120, 20);
  engine.MouseUp(120, 20);
  EXPECT_EQ(f.SelectionBegin(), 2u);
  EXPECT_EQ(f.SelectionEnd(), 4u);
  // The selection shows inverted: white glyph on black.
  const auto fb = Render(engine, 200, 120);
  ExpectProbes(fb, {{62, 30, kWhite}, {57, 30, kBlack}, {5, 30, kBlack}, {40, 30, kBlack}, {32, 30, kWhite}});
  // A press outside takes the focus away; the arrow comes back.
  engine.MouseMove(150, 150 / 2 + 40);
  EXPECT_EQ(engine.Cursor(), movie::TCursor::Arrow);
  engine.MouseDown(199, 119);
  EXPECT_FALSE(f.Focused());
  engine.KeyDown('A', 'A');
  EXPECT_EQ(f.Text(), "AVAV");
}

TEST(MovieText, ClipboardThroughTheHost) {
  EditText e = Field("AV");
  e.readOnly = false;
  movie::TMovieEngine engine(Load(FieldMovie(e)));
  std::string clip;
  movie::TMovieHostEvents events;
  events.setClipboard = [&](const std::string& s) { clip = s; };
  events.getClipboard = [&] { return std::string("VV"); };
  engine.SetHostEvents(events);
  Render(engine, 200, 120);
  engine.MouseDown(10, 10);
  for (Key k : {Key{0x11, 0}, Key{'A', 0}, Key{'C', 0}, Key{'V', 0}})
    engine.KeyDown(k.vk, k.ch);
  EXPECT_EQ(clip, "AV");
  EXPECT_EQ(FieldOf(engine).Text(), "VV");
}

// Variables in a map, as an interpreter would keep them.
class VariableScript : public movietest::QuietScript {
 public:
  std::map<std::string, std::string> vars;
  std::vector<std::string> sets;
  bool GetVariable(const std::string& path, std::string& value) override {
    auto it = vars.find(path);
    if (it == vars.end())
      return false;
    value = it->second;
    return true;
  }
  bool SetVariable(const std::string& path, const std::string& value) override {
    sets.push_back(path + "=" + value);
    vars[path] = value;
    return true;
  }
  bool CallFunction(const std::string&, const std::vector<std::string>&, std::string&) override { return false; }
};

TEST(MovieText, VariableBinding) {
  EditText e = Field("AV");
  e.readOnly = false;
  e.variable = "answer";
  Movie m(200, 120);
  m.Tag(kDefineFont3, TestFont());
  m.Tag(kDefineEditText, DefineEditText(2, e));
  m.Tag(kDefineSprite, DefineSprite(3, 1, TagList().Tag(kPlaceObject2, Place2(1, 2)).ShowFrame().Take()));
  Place p{};
  p.depth = 1;
  p.character = 3;
  p.name = "clip";
  m.Tag(kPlaceObject2, PlaceObject2(p)).ShowFrame().ShowFrame();
  VariableScript script;
  movie::TMovieEngine engine;
  engine.SetScriptEngine(&script);
  ASSERT_TRUE(engine.Load(m.Build()));
  // A variable that does not exist takes the field's text.
  EXPECT_EQ(script.sets, (std::vector<std::string>{"_root.clip.answer=AV"}));
  script.vars["_root.clip.answer"] = "VAV";
  engine.Advance();
  auto& clip = const_cast<movie::TDisplayObject&>(engine.DisplayList().at(1));
  ASSERT_TRUE(clip.sprite);
  TTextField& f = *clip.sprite->DisplayList().at(1).text;
  EXPECT_EQ(f.Text(), "VAV");
  // Typing sets the variable.
  Render(engine, 200, 120);
  engine.MouseDown(190, 10);
  engine.KeyDown('A', 'A');
  EXPECT_EQ(script.vars["_root.clip.answer"], "VAVA");
  // Paths as the interpreter resolves them.
  EXPECT_EQ(movie::TTextInput::VariablePath(*clip.sprite, "x"), "_root.clip.x");
  EXPECT_EQ(movie::TTextInput::VariablePath(*clip.sprite, "a:x"), "/clip/a:x");
  EXPECT_EQ(movie::TTextInput::VariablePath(*clip.sprite, "_root.y"), "_root.y");
  EXPECT_EQ(movie::TTextInput::VariablePath(engine.Root(), "z"), "_root.z");
}

TEST(MovieText, BorderAndBackground) {
  // A 50 x 20 pixel field at (10, 10): a one-pixel border on its edge pixels, the
  // player's bottom-right corner pixel left out, the inside white.
  Movie m(100, 60, kBlue);
  EditText e;
  e.x0 = 200, e.x1 = 1200, e.y0 = 200, e.y1 = 600;
  e.border = true;
  m.Tag(kDefineEditText, DefineEditText(2, e));
  m.Tag(kPlaceObject2, Place2(1, 2)).ShowFrame();
  const auto fb = RenderMovie(m.Build(), 100, 60);
  ExpectProbes(fb, {{10, 10, kBlack}, {60, 10, kBlack}, {10, 30, kBlack}, {59, 30, kBlack},
                    {60, 29, kBlack}, {60, 30, kBlue}, {11, 11, kWhite}, {59, 29, kWhite}, {9, 9, kBlue},
                    {61, 31, kBlue}});
}

// A field's box snaps to whole pixels, an edge halfway between two going to the lower:
// a 20 x 10 pixel field placed 10.5 and 10.25 pixels in has its border on 10 and 30
// across, 10 and 20 down.
TEST(MovieText, BoxEdgesHalfwayBetweenPixelsGoToTheLowerOne) {
  Movie m(60, 40, kBlue);
  EditText e;
  e.x0 = 0, e.x1 = 400, e.y0 = 0, e.y1 = 200;
  e.border = true;
  m.Tag(kDefineEditText, DefineEditText(2, e));
  const TMatrix at = TMatrix::Translate(210, 205);
  m.Tag(kPlaceObject2, PlaceObject2({1, 2, false, &at})).ShowFrame();
  const auto fb = RenderMovie(m.Build(), 60, 40);
  ExpectProbes(fb, {{10, 10, kBlack}, {30, 10, kBlack}, {10, 20, kBlack}, {11, 11, kWhite}, {9, 10, kBlue},
                    {10, 9, kBlue}, {31, 10, kBlue}, {10, 21, kBlue}});
}

// A skew too small to move a corner by half a pixel leaves the box upright and crisp:
// the 50 x 20 pixel field at (10, 10) skewed by 0.004 draws the border of an unskewed one.
TEST(MovieText, ABoxBarelySkewedStaysOnWholePixels) {
  Movie m(100, 60, kBlue);
  EditText e;
  e.x0 = 0, e.x1 = 1000, e.y0 = 0, e.y1 = 400;
  e.border = true;
  m.Tag(kDefineEditText, DefineEditText(2, e));
  const TMatrix at{1, 0.004f, 0, 1, 200, 200};
  m.Tag(kPlaceObject2, PlaceObject2({1, 2, false, &at})).ShowFrame();
  const auto fb = RenderMovie(m.Build(), 100, 60);
  ExpectProbes(fb, {{10, 10, kBlack}, {60, 10, kBlack}, {10, 30, kBlack}, {59, 30, kBlack}, {11, 11, kWhite},
                    {59, 29, kWhite}, {9, 9, kBlue}, {61, 31, kBlue}, {60, 9, kBlue}});
}

// A device font as authoring tools write it: a name (its ending zero counted) and no
// glyphs, nor even the offset of a code table. The field still takes its name, so the
// platform's face for it draws the text.
TEST(MovieText, DeviceFontRecordWithoutTables) {
  for (uint16_t tag : {kDefineFont2, kDefineFont3}) {
    SCOPED_TRACE(tag);
    const std::string name("_sans\0", 6);
    Bytes font = Out().U16(3).U8(0x04).U8(1).U8(uint8_t(name.size())).Take();
    font.insert(font.end(), name.begin(), name.end());
    font.push_back(0), font.push_back(0);  // no glyphs
    Movie m(200, 60);
    m.Tag(tag, font);
    EditText e = Field("K");
    e.font = 3;
    e.useOutlines = false;
    m.Tag(kDefineEditText, DefineEditText(2, e));
    m.Tag(kPlaceObject2, Place2(1, 2)).ShowFrame();
    movie::TMovieEngine engine(Load(m.Build()));
    TTextField& f = FieldOf(engine);
    ASSERT_TRUE(f.Definition().font);
    EXPECT_TRUE(f.Definition().font->glyphs.empty());
    EXPECT_EQ(f.DefaultFormat().font, "_sans");
  }
}

TEST(MovieText, DeviceFontDrawsSomething) {
  // No outlines in the movie: the platform's sans face draws the text.
  Movie m(200, 60);
  EditText e;
  e.x1 = 4000, e.y1 = 1200;
  e.html = true;
  e.hasText = true;
  e.text = "<font face=\"_sans\" size=\"30\">AVA</font>";
  m.Tag(kDefineEditText, DefineEditText(2, e));
  m.Tag(kPlaceObject2, Place2(1, 2)).ShowFrame();
  movie::TMovieEngine engine(Load(m.Build()));
  TTextField& f = FieldOf(engine);
  EXPECT_EQ(f.Layout().glyphs.size(), 3u);
  EXPECT_GT(f.TextWidth(), 400);
  const auto fb = Render(engine, 200, 60);
  int inked = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 200; ++x)
      inked += At(fb, x, y).r < 128;
  EXPECT_GT(inked, 50);
  EXPECT_LT(inked, 200 * 60 / 2);
}

}  // namespace
}  // namespace movietest
