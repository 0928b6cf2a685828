// Blend modes, layers and filters of display objects as the renderer draws them, with
// the expected colours worked out here.
#include "tests/AllocationCounter.h"
#include "tests/movie/MovieTestUtil.h"

#include <cmath>

namespace movietest {
namespace {

// A shape of one solid rectangle (twips).
Bytes RectShape(uint16_t id, TRGBA color, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  ShapeWriter s;
  s.Fills({Fill::Solid(color)}).Rect(x0, y0, x1, y1, 1);
  return DefineShape(id, s, x0, x1, y0, y1);
}

uint8_t Mul(uint8_t a, uint8_t b) { return uint8_t(std::lround(a * b / 255.0)); }

// A multiplied square over a backdrop square: the overlap is the product of the two
// colours, the rest of the square over white is itself (white times the colour).
TEST(MovieEffects, BlendModeOfAPlacement) {
  const TRGBA back{200, 150, 100, 255}, top{100, 200, 250, 255};
  Movie movie(60, 40);
  movie.Tag(kDefineShape3, RectShape(1, back, 0, 0, 600, 800));
  movie.Tag(kDefineShape3, RectShape(2, top, 400, 0, 1000, 800));
  movie.Tag(kPlaceObject2, Place2(1, 1));
  Place3 p{2, 2};
  p.blendMode = 3;  // multiply
  movie.Tag(kPlaceObject3, PlaceObject3(p)).ShowFrame();
  ExpectProbes(RenderMovie(movie.Build(), 60, 40),
               {{10, 20, back}, {25, 20, {Mul(back.r, top.r), Mul(back.g, top.g), Mul(back.b, top.b), 255}},
                {45, 20, top}});
}

// A layered sprite at half alpha with two overlapping opaque squares inside: the
// overlap looks like either square alone at half alpha, as one picture made
// translucent. Without the layer the second square would show through the first.
TEST(MovieEffects, LayerMakesOneTranslucentPicture) {
  const TRGBA red = kRed, blue = kBlue;
  const TColorTransform half{1, 1, 1, 0.5f, 0, 0, 0, 0};
  for (int blend : {1, 2}) {
    SCOPED_TRACE(blend);
    Movie movie(60, 40);
    movie.Tag(kDefineShape3, RectShape(1, red, 0, 0, 600, 800));
    movie.Tag(kDefineShape3, RectShape(2, blue, 400, 0, 1000, 800));
    movie.Tag(kDefineSprite, DefineSprite(3, 1, TagList().Tag(kPlaceObject2, Place2(1, 1)).Tag(kPlaceObject2, Place2(2, 2)).ShowFrame().Take()));
    Place3 p{1, 3};
    p.blendMode = blend;
    p.cxform = &half;
    movie.Tag(kPlaceObject3, PlaceObject3(p)).ShowFrame();
    const auto fb = RenderMovie(movie.Build(), 60, 40);
    const TRGBA halfBlue{128, 128, 255, 255};
    if (blend == 2) {
      ExpectProbes(fb, {{25, 20, halfBlue}, {45, 20, halfBlue}, {10, 20, {255, 128, 128, 255}}});
    } else {
      // Each square at half alpha in turn: blue over half red over white.
      ExpectProbes(fb, {{25, 20, {128, 64, 192, 255}}, {45, 20, halfBlue}});
    }
  }
}

// Alpha and erase act on the layer they are drawn into: a half-alpha square in alpha
// mode keeps half of the layer below it, in erase mode takes half of it away; where it
// does not draw the layer stays. Outside a layer both draw nothing.
TEST(MovieEffects, AlphaAndEraseCutTheirLayer) {
  const struct {
    int mode;
    bool layer;
    TRGBA under;  // the red square under the cutting square, over white
  } cases[] = {
      {11, true, {255, 128, 128, 255}},
      {12, true, {255, 127, 127, 255}},
      {11, false, kRed},
      {12, false, kRed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.mode << (c.layer ? " in a layer" : " alone"));
    Movie movie(60, 40);
    movie.Tag(kDefineShape3, RectShape(1, kRed, 0, 0, 1200, 800));
    movie.Tag(kDefineShape3, RectShape(2, {0, 255, 0, 128}, 600, 0, 1200, 800));
    Place3 cut{2, 2};
    cut.blendMode = c.mode;
    movie.Tag(kDefineSprite, DefineSprite(3, 1, TagList().Tag(kPlaceObject2, Place2(1, 1)).Tag(kPlaceObject3, PlaceObject3(cut)).ShowFrame().Take()));
    Place3 p{1, 3};
    if (c.layer)
      p.blendMode = 2;
    movie.Tag(kPlaceObject3, PlaceObject3(p)).ShowFrame();
    ExpectProbes(RenderMovie(movie.Build(), 60, 40), {{10, 20, kRed}, {45, 20, c.under}}, 2);
  }
}

// A drop shadow record: colour, blur, angle 0 (to the right), distance, strength 1,
// the object composited over its shadow, one pass.
Bytes DropShadowRecord(TRGBA color, float blur, float distance, uint8_t flags = 0x20 | 1) {
  auto fixed = [](float v) { return uint32_t(int32_t(std::lround(v * 65536))); };
  return Out().RGBA(color).U32(fixed(blur)).U32(fixed(blur)).U32(0).U32(fixed(distance)).U16(256).U8(flags).Take();
}

// The shadow of a 10 px square falls 6 px to its right, past the square's own bounds;
// with the knockout bit the square itself is gone.
TEST(MovieEffects, FilterListDrawsPastTheBounds) {
  for (bool knockout : {false, true}) {
    SCOPED_TRACE(knockout);
    Movie movie(60, 40);
    movie.Tag(kDefineShape3, RectShape(1, kRed, 200, 200, 400, 400));
    Place3 p{1, 1};
    p.filters = {{0, DropShadowRecord(kBlue, 0, 6, uint8_t(0x20 | (knockout ? 0x40 : 0) | 1))}};
    movie.Tag(kPlaceObject3, PlaceObject3(p)).ShowFrame();
    ExpectProbes(RenderMovie(movie.Build(), 60, 40),
                 {{15, 15, knockout ? kWhite : kRed}, {24, 15, kBlue}, {27, 15, kWhite}, {8, 15, kWhite}});
  }
}

// A text field's layer covers the field: with a drop shadow its border and white inside
// still show, and the shadow falls 3 px right of the field.
TEST(MovieEffects, FilteredTextFieldKeepsItsBox) {
  Movie movie(100, 60, kBlue);
  EditText e;
  e.x0 = 200, e.x1 = 1200, e.y0 = 200, e.y1 = 600;
  e.border = true;
  movie.Tag(kDefineEditText, DefineEditText(2, e));
  Place3 p{1, 2};
  p.filters = {{0, DropShadowRecord(kRed, 0, 3, 0x20 | 1)}};
  movie.Tag(kPlaceObject3, PlaceObject3(p)).ShowFrame();
  ExpectProbes(RenderMovie(movie.Build(), 100, 60),
               {{10, 10, {0, 0, 0, 255}}, {11, 11, kWhite}, {62, 20, kRed}, {66, 20, kBlue}, {9, 20, kBlue}});
}

// Filtered and blended objects, one inside another: once the first frame has sized the
// renderer's layers and buffers, drawing them again allocates nothing.
TEST(MovieEffects, FilteredFramesAllocateNothingOnceWarm) {
  Movie movie(80, 60);
  movie.Tag(kDefineShape3, RectShape(1, kRed, 200, 200, 600, 600));
  Place3 inner{1, 1};
  inner.filters = {{0, DropShadowRecord(kBlue, 4, 6, 0x20 | 2)}, {2, Out().RGBA(kGreen).U32(4 << 16).U32(4 << 16).U16(256).U8(0x20 | 1).Take()}};
  movie.Tag(kDefineSprite, DefineSprite(2, 1, TagList().Tag(kPlaceObject3, PlaceObject3(inner)).ShowFrame().Take()));
  Place3 outer{1, 2};
  outer.filters = {{1, Out().U32(3 << 16).U32(3 << 16).U8(2 << 3).Take()}};
  outer.blendMode = 3;  // multiply
  movie.Tag(kPlaceObject3, PlaceObject3(outer)).ShowFrame();
  movie::TMovieEngine engine(Load(movie.Build()));
  movie::TFramebuffer fb(80, 60);
  for (int i = 0; i < 3; ++i) {
    engine.Advance();
    engine.Render(fb);
  }
  testsupport::TAllocationCount count;
  for (int i = 0; i < 4; ++i) {
    engine.Advance();
    engine.Render(fb);
  }
  EXPECT_EQ(count.Allocations(), 0);
}

// A scroll rectangle (10, 5)-(30, 25) px of a 40 px square at (4, 4): the part inside
// the rectangle shows, moved to the object's origin; nothing else of it.
TEST(MovieEffects, ScrollRectangleMovesAndCuts) {
  Movie movie(60, 40);
  movie.Tag(kDefineShape3, RectShape(1, kRed, 80, 80, 880, 880));
  movie.Tag(kDefineSprite, DefineSprite(2, 1, TagList().Tag(kPlaceObject2, Place2(1, 1)).ShowFrame().Take()));
  const TMatrix at{1, 0, 0, 1, 100, 100};  // the sprite at (5, 5) px
  movie.Tag(kPlaceObject2, Place2(1, 2, at)).ShowFrame();
  movie::TMovieEngine player(Load(movie.Build()));
  auto& o = player.Root().DisplayList().begin()->second;
  o.hasScrollRect = true;
  o.scrollRect = {200, 600, 100, 500};  // 20 x 20 px from (10, 5)
  // The square covers (4, 4)-(44, 44) of the sprite; the window shows its part from
  // (10, 5) on at (5, 5) of the stage: all red inside (5, 5)-(25, 25).
  ExpectProbes(Render(player, 60, 40),
               {{6, 6, kRed}, {24, 24, kRed}, {26, 15, kWhite}, {15, 26, kWhite}, {4, 15, kWhite}, {40, 30, kWhite}}, 0);
}

// An opaque background fills the object's bounds under its content. A cached picture
// is drawn where the object is, to the sub-pixel, as it would be uncached.
TEST(MovieEffects, BackgroundAndCachedPictures) {
  ShapeWriter s;
  s.Fills({Fill::Solid(kRed)}).Rect(200, 100, 400, 300, 1);
  const TMatrix half{1, 0, 0, 1, 10, 0};
  for (int cached : {0, 1}) {
    SCOPED_TRACE(cached);
    Movie movie(40, 20);
    movie.Tag(kDefineShape3, DefineShape(1, s, 200, 420, 100, 300));  // bounds wider than the fill
    Place3 p{1, 1};
    p.matrix = &half;
    p.cacheAsBitmap = cached;
    p.hasBackground = true;
    p.background = kBlue;
    movie.Tag(kPlaceObject3, PlaceObject3(p)).ShowFrame();
    // Fill 10.5..20.5 px, bounds 10.5..21.5; at 10 half red over half blue over white.
    ExpectProbes(RenderMovie(movie.Build(), 40, 20),
                 {{15, 10, kRed}, {9, 10, kWhite}, {23, 10, kWhite}, {10, 10, {191, 64, 128, 255}},
                  {20, 10, {128, 0, 128, 255}}, {21, 10, {128, 128, 255, 255}}}, 1);
  }
}

// At low quality a bitmap-cached object's cache starts at the top-left corner of its
// content's bounds, put on the nearest whole pixel, and the content keeps its place in
// the cache; a filtered object lands with its origin on the centre of the pixel it falls
// in; an uncached one keeps its sub-pixel offset. The square is 10 px wide from 10 px on
// and 10 (or 10.55) px tall from 5 px on; pixels are in by their centres.
TEST(MovieEffects, LowQualityCachesOnWholePixels) {
  const TMatrix offset{1, 0, 0, 1, 92, 58};       // (4.6, 2.9) px
  const TMatrix whole{1, 0, 0, 1, 80, 60};        // (4, 3) px
  const TMatrix childOffset{1, 0, 0, 1, 0, -19};  // (0, -0.95) px inside a sprite
  const Bytes identityBlur = Out().U32(1 << 16).U32(1 << 16).U8(1 << 3).Take();
  struct TCase {
    const char* name;
    bool cached, filtered, nested;
    int heightTwips;
    const TMatrix* place;
    int left, top, rows;  // first pixel column and row inside, rows inside
  } const cases[] = {
      {"plain", false, false, false, 200, &offset, 15, 8, 10},          // 14.6..24.6 x 7.9..17.9
      {"cacheAsBitmap", true, false, false, 200, &offset, 15, 8, 10},   // 15..25 x 8..18
      {"filtered", false, true, false, 200, &offset, 14, 7, 10},        // 14.5..24.5 x 7.5..17.5
      {"plain, taller", false, false, false, 211, &offset, 15, 8, 10},  // 7.9..18.45
      {"cacheAsBitmap, taller", true, false, false, 211, &offset, 15, 8, 11},  // 8..18.55
      // The corner is the content's, not the object's origin: 7.05 lands on 7.
      {"cacheAsBitmap, nested", true, false, true, 200, &whole, 14, 7, 10},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    ShapeWriter s;
    s.Fills({Fill::Solid(kRed)}).Rect(200, 100, 400, 100 + c.heightTwips, 1);
    Movie movie(40, 30);
    movie.Tag(kDefineShape3, DefineShape(1, s, 200, 400, 100, 100 + c.heightTwips));
    uint16_t placed = 1;
    if (c.nested) {
      movie.Tag(kDefineSprite, DefineSprite(2, 1, TagList().Tag(kPlaceObject2, Place2(1, 1, childOffset)).ShowFrame().Take()));
      placed = 2;
    }
    Place3 p{1, placed};
    p.matrix = c.place;
    if (c.cached)
      p.cacheAsBitmap = 1;
    if (c.filtered)
      p.filters.push_back({1, identityBlur});
    movie.Tag(kPlaceObject3, PlaceObject3(p)).ShowFrame();
    movie::TMovieEngine player(Load(movie.Build()));
    player.SetQuality(movie::TQuality::Low);
    const auto fb = Render(player, 40, 30);
    ExpectProbes(fb, {{c.left - 1, 12, kWhite}, {c.left, 12, kRed}, {c.left + 9, 12, kRed}, {c.left + 10, 12, kWhite},
                      {19, c.top - 1, kWhite}, {19, c.top, kRed}, {19, c.top + c.rows - 1, kRed},
                      {19, c.top + c.rows, kWhite}},
                 0);
  }
}

// Chained filters run one picture into the next, and each blurring filter after the
// first lands its picture a row higher; a colour matrix keeps it where it is. The square
// covers rows 5 to 14 and columns 10 to 19; its blurs are one pixel wide, so they only
// move it.
TEST(MovieEffects, ChainedFiltersRiseARowEach) {
  const Bytes identityBlur = Out().U32(1 << 16).U32(1 << 16).U8(1 << 3).Take();
  Out identityMatrix;
  for (int i = 0; i < 20; ++i)
    identityMatrix.U32(i % 6 == 0 ? 0x3F800000u : 0u);  // 1.0f on the diagonal
  const std::pair<uint8_t, Bytes> blur{1, identityBlur}, matrix{6, identityMatrix.Take()};
  const struct {
    const char* name;
    std::vector<std::pair<uint8_t, Bytes>> filters;
    int top;
  } cases[] = {
      {"one blur", {blur}, 5},
      {"two blurs", {blur, blur}, 4},
      {"three blurs", {blur, blur, blur}, 3},
      {"blur then colour matrix", {blur, matrix}, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Movie movie(40, 30);
    movie.Tag(kDefineShape3, RectShape(1, kRed, 200, 100, 400, 300));
    Place3 p{1, 1};
    p.filters = c.filters;
    movie.Tag(kPlaceObject3, PlaceObject3(p)).ShowFrame();
    ExpectProbes(RenderMovie(movie.Build(), 40, 30),
                 {{15, c.top - 1, kWhite}, {15, c.top, kRed}, {15, c.top + 9, kRed}, {15, c.top + 10, kWhite},
                  {9, 10, kWhite}, {10, 10, kRed}, {19, 10, kRed}, {20, 10, kWhite}},
                 0);
  }
}

}  // namespace
}  // namespace movietest
