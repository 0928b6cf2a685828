// Display-object properties scripts set on clips (scrollRect, opaqueBackground,
// cacheAsBitmap) and setMask: what reads back and what the stage then shows.
#include "Assembler.h"
#include "movie/MovieEngine.h"
#include "script/MovieBridge.h"
#include "tests/movie/MovieTestUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace movietest;
using Log = std::vector<std::string>;

Bytes Square(uint16_t id, int32_t size, TRGBA color) {
  ShapeWriter s;
  s.Fills({Fill::Solid(color)}).Rect(0, 0, size, size, 1);
  return DefineShape(id, s, 0, size, 0, size);
}

Bytes SpriteOf(uint16_t id, uint16_t shape) {
  return DefineSprite(id, 1, TagList().Tag(kPlaceObject2, Place2(1, shape)).ShowFrame().Take());
}

// box: red 20 px at (0, 0); hole: blue 10 px at (5, 5), made box's mask by its path;
// wide: green 40 px at (50, 50) behind a scroll rectangle (5, 5, 10, 10).
Bytes MaskAndScrollMovie(const std::string& extra) {
  Movie m(100, 100);
  m.Tag(kDefineShape3, Square(1, 400, kRed));
  m.Tag(kDefineShape3, Square(2, 200, kBlue));
  m.Tag(kDefineShape3, Square(3, 800, kGreen));
  m.Tag(kDefineSprite, SpriteOf(10, 1));
  m.Tag(kDefineSprite, SpriteOf(11, 2));
  m.Tag(kDefineSprite, SpriteOf(12, 3));
  const TMatrix holeAt = TMatrix::Translate(100, 100), wideAt = TMatrix::Translate(1000, 1000);
  m.Tag(kPlaceObject2, PlaceObject2({1, 10, false, nullptr, nullptr, -1, "box"}));
  m.Tag(kPlaceObject2, PlaceObject2({2, 11, false, &holeAt, nullptr, -1, "hole"}));
  m.Tag(kPlaceObject2, PlaceObject2({3, 12, false, &wideAt, nullptr, -1, "wide"}));
  m.Tag(kDoAction, scripttest::Assemble(R"(
    push "hole", 1, "box"
    getvariable
    push "setMask"
    callmethod
    pop
    push "wide"
    getvariable
    push "scrollRect", 10, 10, 5, 5, 4, "flash"
    getvariable
    push "geom"
    getmember
    push "Rectangle"
    newmethod
    setmember
    push "wide"
    getvariable
    push "scrollRect"
    getmember
    push "width"
    getmember
    trace
    push "wide"
    getvariable
    push "opaqueBackground", 255
    setmember
    push "wide"
    getvariable
    push "opaqueBackground"
    getmember
    trace
    push "box"
    getvariable
    push "opaqueBackground"
    getmember
    trace
    push "box"
    getvariable
    push "cacheAsBitmap", true
    setmember
    push "box"
    getvariable
    push "cacheAsBitmap"
    getmember
    trace
  )" + extra));
  m.ShowFrame();
  return m.Build(false, 8);
}

struct Player {
  movie::TMovieEngine engine;
  script::TMovieBridge bridge{engine};
  Log lines;
  Player() {
    engine.SetHostEvents({[this](const std::string& t) { lines.push_back(t); }, {}, {}, {}, {}});
  }
};

TEST(DisplayProps, MaskByPathShowsOnlyWhereTheMaskIsAndScrollRectangleCutsAtTheOrigin) {
  Player p;
  ASSERT_TRUE(p.engine.Load(MaskAndScrollMovie("")));
  EXPECT_EQ(p.lines, (Log{"10", "255", "undefined", "true"}));
  ExpectProbes(Render(p.engine, 100, 100),
               {{10, 10, kRed}, {7, 13, kRed}, {2, 2, kWhite}, {17, 17, kWhite},  // box through the hole, unseen hole
                {52, 52, kGreen}, {58, 58, kGreen}, {45, 45, kWhite}, {62, 62, kWhite}, {75, 75, kWhite}});
}

TEST(DisplayProps, ClearedMaskAndScrollRectangleShowEverythingAgain) {
  Player p;
  ASSERT_TRUE(p.engine.Load(MaskAndScrollMovie(R"(
    push null, 1, "box"
    getvariable
    push "setMask"
    callmethod
    pop
    push "wide"
    getvariable
    push "scrollRect", null
    setmember
    push "wide"
    getvariable
    push "scrollRect"
    getmember
    trace
  )")));
  EXPECT_EQ(p.lines, (Log{"10", "255", "undefined", "true", "undefined"}));
  // The mask let go is drawn again.
  ExpectProbes(Render(p.engine, 100, 100), {{2, 2, kRed}, {17, 17, kRed}, {10, 10, kBlue}, {75, 75, kGreen}});
}

// Only null takes a mask away: nothing, undefined or a name that finds no clip leave the
// mask in place; a name with a level in front finds its clip.
TEST(DisplayProps, SetMaskKeepsItsMaskUnlessGivenNull) {
  const struct {
    const char* args;  // pushed before the call: the arguments, then their count
    bool masked;
  } kCases[] = {
      {"0", true},
      {"undefined, 1", true},
      {"\"NonExistent\", 1", true},
      {"\"_level0:hole\", 1", true},
      {"null, 1", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.args);
    Player p;
    ASSERT_TRUE(p.engine.Load(MaskAndScrollMovie(std::string("push ") + c.args +
                                                 ", \"box\"\ngetvariable\npush \"setMask\"\ncallmethod\npop\n")));
    if (c.masked)
      ExpectProbes(Render(p.engine, 100, 100), {{10, 10, kRed}, {2, 2, kWhite}, {17, 17, kWhite}});
    else
      ExpectProbes(Render(p.engine, 100, 100), {{2, 2, kRed}, {17, 17, kRed}, {10, 10, kBlue}});
  }
}

}  // namespace

// transform.matrix goes in whole: a skew survives, reads back as it was set and draws
// the square as a parallelogram (x' = x + 10, y' = x / 2 + y + 20).
TEST(DisplayProps, TransformMatrixKeepsItsSkew) {
  Movie m(100, 100);
  m.Tag(kDefineShape3, Square(1, 400, kRed));
  m.Tag(kDefineSprite, SpriteOf(10, 1));
  m.Tag(kPlaceObject2, PlaceObject2({1, 10, false, nullptr, nullptr, -1, "box"}));
  std::string code = R"(
    push "box"
    getvariable
    push "transform"
    getmember
    push "matrix", 20, 10, 1, 0, 0.5, 1, 6, "flash"
    getvariable
    push "geom"
    getmember
    push "Matrix"
    newmethod
    setmember
  )";
  for (const char* field : {"a", "b", "c", "d", "tx", "ty"})
    code += std::string("push \"box\"\ngetvariable\npush \"transform\"\ngetmember\npush \"matrix\"\ngetmember\n") +
            "push \"" + field + "\"\ngetmember\ntrace\n";
  m.Tag(kDoAction, scripttest::Assemble(code));
  m.ShowFrame();
  Player p;
  ASSERT_TRUE(p.engine.Load(m.Build(false, 8)));
  EXPECT_EQ(p.lines, (Log{"1", "0.5", "0", "1", "10", "20"}));
  ExpectProbes(Render(p.engine, 100, 100),
               {{12, 22, kRed}, {25, 30, kRed}, {25, 45, kRed}, {25, 26, kWhite}, {12, 43, kWhite}, {5, 25, kWhite}});
}

TEST(DisplayProps, HitTestPointsAreInTheMainTimelinesSpace) {
  // box: red 20 px at (0, 0) on a main timeline moved 100 px right and halved across.
  Movie m(200, 100);
  m.Tag(kDefineShape3, Square(1, 400, kRed));
  m.Tag(kDefineSprite, SpriteOf(10, 1));
  m.Tag(kPlaceObject2, PlaceObject2({1, 10, false, nullptr, nullptr, -1, "box"}));
  std::string code = R"(
    push "_root"
    getvariable
    push "_x", 100
    setmember
    push "_root"
    getvariable
    push "_xscale", 50
    setmember
  )";
  // (x, y, shape only): the square covers 0..20 of the main timeline, 100..110 of the stage.
  for (const char* args : {"15, 10, true", "15, 10, false", "105, 10, true", "105, 10, false", "25, 10, true"}) {
    std::string a(args);
    const std::string flag = a.substr(a.rfind(',') + 2), xy = a.substr(0, a.rfind(','));
    code += "push " + flag + ", " + xy.substr(xy.find(',') + 2) + ", " + xy.substr(0, xy.find(',')) +
            ", 3, \"box\"\ngetvariable\npush \"hitTest\"\ncallmethod\ntrace\n";
  }
  m.Tag(kDoAction, scripttest::Assemble(code));
  m.ShowFrame();
  Player p;
  ASSERT_TRUE(p.engine.Load(m.Build(false, 8)));
  EXPECT_EQ(p.lines, (Log{"true", "true", "false", "false", "false"}));
}

TEST(DisplayProps, StaticTextIsHitOnItsGlyphsOrOnItsBoxWithAdvancedAntiAliasing) {
  // Glyphs 25 and 15 px wide, 40 px tall, at x = 10..35 and 40..55 px above a baseline
  // at y = 45 px; the gap between them is inside the text's bounds.
  for (bool advanced : {false, true}) {
    SCOPED_TRACE(advanced);
    ShapeWriter wide, narrow;
    wide.Fills({Fill::Solid(kWhite)}).Rect(0, -800, 500, 0, 1);
    narrow.Fills({Fill::Solid(kWhite)}).Rect(0, -800, 300, 0, 1);
    Movie m(100, 100);
    m.Tag(kDefineFont2, DefineFont2(5, {wide, narrow}, {'A', 'i'}));
    m.Tag(kDefineText2, DefineText(6, {}, {{5, kBlue, 1024, 200, 900, {{0, 600}, {1, 300}}}}));
    if (advanced) {
      Out csm;
      csm.U16(6).U8(0x40).U32(0).U32(0).U8(0);
      m.Tag(74, csm.Take());
    }
    m.Tag(kDefineSprite, SpriteOf(10, 6));
    m.Tag(kPlaceObject2, PlaceObject2({1, 10, false, nullptr, nullptr, -1, "txt"}));
    std::string code;
    for (const char* xy : {"30, 20", "30, 37", "30, 45", "30, 450"})  // y, x: glyph, gap, glyph, outside
      code += std::string("push true, ") + xy + ", 3, \"txt\"\ngetvariable\npush \"hitTest\"\ncallmethod\ntrace\n";
    m.Tag(kDoAction, scripttest::Assemble(code));
    m.ShowFrame();
    Player p;
    ASSERT_TRUE(p.engine.Load(m.Build(false, 8)));
    EXPECT_EQ(p.lines, (Log{"true", advanced ? "true" : "false", "true", "false"}));
  }
}

TEST(DisplayProps, HitTestHonoursItsOwnScriptMaskAndClippingLayersWithin) {
  // box: red 20 px masked by script with cover (10 px); layered: a 20 px square behind a
  // 10 px clipping layer, at (50, 0). Each is probed inside and outside the 10 px.
  Movie m(100, 100);
  m.Tag(kDefineShape3, Square(1, 400, kRed));
  m.Tag(kDefineShape3, Square(2, 200, kBlue));
  m.Tag(kDefineSprite, SpriteOf(10, 1));
  m.Tag(kDefineSprite, SpriteOf(11, 2));
  m.Tag(kDefineSprite,
        DefineSprite(12, 1,
                     TagList()
                         .Tag(kPlaceObject2, PlaceObject2({1, 2, false, nullptr, nullptr, -1, "", 2}))
                         .Tag(kPlaceObject2, Place2(2, 1))
                         .ShowFrame()
                         .Take()));
  const TMatrix layeredAt = TMatrix::Translate(1000, 0);
  m.Tag(kPlaceObject2, PlaceObject2({1, 10, false, nullptr, nullptr, -1, "box"}));
  m.Tag(kPlaceObject2, PlaceObject2({2, 11, false, nullptr, nullptr, -1, "cover"}));
  m.Tag(kPlaceObject2, PlaceObject2({3, 12, false, &layeredAt, nullptr, -1, "layered"}));
  std::string code = "push \"cover\", 1, \"box\"\ngetvariable\npush \"setMask\"\ncallmethod\npop\n";
  for (const char* probe : {"5, 5, 3, \"box\"", "15, 15, 3, \"box\"", "5, 55, 3, \"layered\"", "15, 65, 3, \"layered\""})
    code += std::string("push true, ") + probe + "\ngetvariable\npush \"hitTest\"\ncallmethod\ntrace\n";
  m.Tag(kDoAction, scripttest::Assemble(code));
  m.ShowFrame();
  Player p;
  ASSERT_TRUE(p.engine.Load(m.Build(false, 8)));
  EXPECT_EQ(p.lines, (Log{"true", "false", "true", "false"}));
}

TEST(DisplayProps, WidthAndHeightSolveBothScalesAgainstTheTurnedContent) {
  // bar: 20 x 10 px. The size wanted (the other side as it stands) is divided by the
  // content's bounds turned by the rotation alone, side for side.
  const struct {
    const char* setup;  // assignments to bar, as "name", value pairs
    const char* expected;  // _xscale _yscale _width _height afterwards
  } kCases[] = {
      {"\"_width\", 40", "200 100 40 10"},
      {"\"_xscale\", -100, \"_width\", 40", "-200 100 40 10"},  // a mirrored clip stays mirrored
      {"\"_rotation\", 90, \"_width\", 20", "200 100 10 40"},    // the turned side: its height grows
      {"\"_rotation\", 90, \"_width\", 20, \"_width\", 20", "200 200 20 40"},
      {"\"_rotation\", 90, \"_height\", 10", "100 50 5 20"},
  };
  for (const auto& c : kCases) {
    ShapeWriter bar;
    bar.Fills({Fill::Solid(kRed)}).Rect(0, 0, 400, 200, 1);
    Movie m(100, 100);
    m.Tag(kDefineShape3, DefineShape(1, bar, 0, 400, 0, 200));
    m.Tag(kDefineSprite, SpriteOf(10, 1));
    m.Tag(kPlaceObject2, PlaceObject2({1, 10, false, nullptr, nullptr, -1, "bar"}));
    std::string code, setup = c.setup;
    // Each "name", value pair becomes one assignment, in order.
    for (size_t at = 0; at < setup.size();) {
      size_t comma = setup.find(',', setup.find(',', at) + 1);
      if (comma == std::string::npos) comma = setup.size();
      code += "push \"bar\"\ngetvariable\npush " + setup.substr(at, comma - at) + "\nsetmember\n";
      at = comma + 2;
    }
    code += "push \"bar\"\ngetvariable\npush \"_xscale\"\ngetmember\n";
    for (const char* prop : {"_yscale", "_width", "_height"})
      code += std::string("push \" \"\nadd2\npush \"bar\"\ngetvariable\npush \"") + prop + "\"\ngetmember\nadd2\n";
    m.Tag(kDoAction, scripttest::Assemble(code + "trace\n"));
    m.ShowFrame();
    Player p;
    ASSERT_TRUE(p.engine.Load(m.Build(false, 8)));
    EXPECT_EQ(p.lines, (Log{c.expected})) << c.setup;
  }
}
