// Buttons driven through the engine's input calls: states and their pixels, the
// transitions and the condition actions they run, hit areas by fill rule, track-as-menu,
// the hand cursor, Tab focus with its rectangle, key conditions, button sounds.
#include "movie/Button.h"
#include "tests/movie/MovieTestUtil.h"
#include "tests/movie/QuietScript.h"

#include <map>

namespace movietest {
namespace {

using movie::TButtonState;

// Logs every block's bytes as text.
class LoggingScript : public movietest::QuietScript {
 public:
  std::vector<std::string> log;
  std::map<int32_t, movie::TFocusTraits> traits;  // by depth, what a script set for focus
  movie::TFocusTraits FocusTraits(movie::TTimelineInstance&, int32_t depth) override {
    auto it = traits.find(depth);
    return it == traits.end() ? movie::TFocusTraits{} : it->second;
  }
  void RunActions(movie::TTimelineInstance&, const movie::TActionBlock& b) override {
    log.emplace_back(reinterpret_cast<const char*>(b.code), b.size);
  }
  std::vector<std::string> Take() { return std::exchange(log, {}); }
};
using Log = std::vector<std::string>;

Bytes Square(uint16_t id, TRGBA c, int32_t size, int version = 3) {
  ShapeWriter s(version);
  s.Fills({Fill::Solid(c)}).Rect(0, 0, size, size, 1);
  return DefineShape(id, s, 0, size, 0, size);
}

// A square ring: the inner square cut out by the even-odd rule.
Bytes Ring(uint16_t id, int32_t size, int32_t hole) {
  ShapeWriter s;
  s.Fills({Fill::Solid(kBlue)}).Rect(0, 0, size, size, 1).Rect(hole, hole, size - hole, size - hole, 1);
  return DefineShape(id, s, 0, size, 0, size);
}

const uint16_t kAllConditions[] = {
    movie::kCondIdleToOverUp, movie::kCondOverUpToIdle, movie::kCondOverUpToOverDown, movie::kCondOverDownToOverUp,
    movie::kCondOverDownToOutDown, movie::kCondOutDownToOverDown, movie::kCondOutDownToIdle,
    movie::kCondIdleToOverDown, movie::kCondOverDownToIdle};
const char* const kConditionNames[] = {"rollOver", "rollOut", "press", "release", "dragOut",
                                       "dragOver", "releaseOutside", "menuDragOver", "menuDragOut"};

std::vector<std::pair<uint16_t, std::string>> EveryCondition(const std::string& prefix) {
  std::vector<std::pair<uint16_t, std::string>> a;
  for (size_t i = 0; i < std::size(kAllConditions); ++i)
    a.push_back({kAllConditions[i], prefix + kConditionNames[i]});
  return a;
}

// 200 x 100 pixels. Button 10 at (0,0): up red, over green, down blue, hit the whole
// 50-pixel square (a ring with a 20-pixel hole when `ringHit`). Button 11 at (100,0).
Bytes TwoButtons(bool trackAsMenu = false, bool ringHit = false) {
  Movie m(200, 100);
  m.Tag(kDefineShape3, Square(1, kRed, 1000)).Tag(kDefineShape3, Square(2, kGreen, 1000));
  m.Tag(kDefineShape3, Square(3, kBlue, 1000)).Tag(kDefineShape3, Ring(4, 1000, 300));
  const std::vector<ButtonRecord> records{
      {1, 1, 1, {}}, {2, 2, 1, {}}, {4, 3, 1, {}}, {8, uint16_t(ringHit ? 4 : 1), 2, {}}};
  m.Tag(kDefineButton2, DefineButton2(10, records, EveryCondition("a:"), trackAsMenu));
  m.Tag(kDefineButton2, DefineButton2(11, records, EveryCondition("b:"), trackAsMenu));
  m.Tag(kPlaceObject2, Place2(1, 10)).Tag(kPlaceObject2, Place2(2, 11, TMatrix::Translate(2000, 0)));
  m.ShowFrame();
  return m.Build();
}

constexpr TRGBA kYellow{255, 255, 0, 255};

TButtonState StateAt(movie::TMovieEngine& e, int32_t depth) { return e.DisplayList().at(depth).button->state; }

TEST(MovieButton, MouseDrivesTheStateMachine) {
  LoggingScript script;
  movie::TMovieEngine e;
  e.SetScriptEngine(&script);
  ASSERT_TRUE(e.Load(TwoButtons()));
  movie::TFramebuffer fb(200, 100);
  e.Render(fb);
  struct Step {
    const char* what;
    int x, y;
    Log actions;
    TButtonState state;
    TRGBA pixel;
    movie::TCursor cursor;
  };
  const Step steps[] = {
      {"move", 150, 80, {}, TButtonState::Up, kRed, movie::TCursor::Arrow},
      {"move", 25, 25, {"a:rollOver"}, TButtonState::Over, kGreen, movie::TCursor::Hand},
      {"down", 25, 25, {"a:press"}, TButtonState::Down, kBlue, movie::TCursor::Hand},
      {"move", 80, 80, {"a:dragOut"}, TButtonState::Up, kRed, movie::TCursor::Hand},
      {"move", 10, 10, {"a:dragOver"}, TButtonState::Down, kBlue, movie::TCursor::Hand},
      {"up", 10, 10, {"a:release"}, TButtonState::Over, kGreen, movie::TCursor::Hand},
      {"down", 10, 10, {"a:press"}, TButtonState::Down, kBlue, movie::TCursor::Hand},
      {"up", 80, 80, {"a:dragOut", "a:releaseOutside"}, TButtonState::Up, kRed, movie::TCursor::Arrow},
      {"move", 110, 10, {"b:rollOver"}, TButtonState::Up, kRed, movie::TCursor::Hand},
      {"move", 10, 10, {"b:rollOut", "a:rollOver"}, TButtonState::Over, kGreen, movie::TCursor::Hand},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.what) + " " + std::to_string(s.x) + "," + std::to_string(s.y));
    if (s.what[0] == 'm')
      e.MouseMove(s.x, s.y);
    else if (s.what[0] == 'd')
      e.MouseDown(s.x, s.y);
    else
      e.MouseUp(s.x, s.y);
    EXPECT_EQ(script.Take(), s.actions);
    EXPECT_EQ(StateAt(e, 1), s.state);
    EXPECT_EQ(e.Cursor(), s.cursor);
    e.Render(fb);
    EXPECT_TRUE(Near(At(fb, 30, 30), s.pixel, 1));
  }
}

TEST(MovieButton, HitAreaFollowsTheFillRule) {
  movie::TMovieEngine e;
  ASSERT_TRUE(e.Load(TwoButtons(false, true)));
  e.SetViewportSize(200, 100);
  e.MouseMove(25, 25);  // in the ring's hole
  EXPECT_EQ(StateAt(e, 1), TButtonState::Up);
  EXPECT_EQ(e.Cursor(), movie::TCursor::Arrow);
  e.MouseMove(5, 25);  // on the ring
  EXPECT_EQ(StateAt(e, 1), TButtonState::Over);
}

TEST(MovieButton, TrackAsMenuHandsThePressOn) {
  LoggingScript script;
  movie::TMovieEngine e;
  e.SetScriptEngine(&script);
  ASSERT_TRUE(e.Load(TwoButtons(true)));
  e.SetViewportSize(200, 100);
  e.MouseMove(10, 10);
  e.MouseDown(10, 10);
  script.Take();
  e.MouseMove(110, 10);
  EXPECT_EQ(script.Take(), (Log{"a:menuDragOut", "b:menuDragOver"}));
  EXPECT_EQ(StateAt(e, 1), TButtonState::Up);
  EXPECT_EQ(StateAt(e, 2), TButtonState::Down);
  e.MouseUp(110, 10);
  EXPECT_EQ(script.Take(), Log{"b:release"});
  EXPECT_EQ(StateAt(e, 2), TButtonState::Over);
}

TEST(MovieButton, TabMovesFocusWithAYellowRectangleAndEnterPresses) {
  LoggingScript script;
  movie::TMovieEngine e;
  e.SetScriptEngine(&script);
  ASSERT_TRUE(e.Load(TwoButtons()));
  movie::TFramebuffer fb(200, 100);
  e.Render(fb);
  EXPECT_TRUE(Near(At(fb, 50, 25), kWhite, 1));
  e.KeyDown(0x09, 9);
  EXPECT_EQ(script.Take(), Log{"a:rollOver"});
  EXPECT_EQ(StateAt(e, 1), TButtonState::Over);
  e.Render(fb);
  // A band three pixels wide just inside the bounds (0..50), over the button's own colour.
  ExpectProbes(fb, {{0, 25, kYellow}, {2, 25, kYellow}, {3, 25, kGreen}, {46, 25, kGreen}, {47, 25, kYellow},
                    {49, 25, kYellow}, {50, 25, kWhite}, {25, 0, kYellow}, {25, 2, kYellow}, {25, 3, kGreen},
                    {25, 49, kYellow}, {25, 50, kWhite}, {49, 49, kYellow}});
  e.KeyDown(0x0D, 13);
  EXPECT_EQ(script.Take(), (Log{"a:press", "a:release"}));
  e.KeyDown(0x09, 9);
  EXPECT_EQ(script.Take(), (Log{"a:rollOut", "b:rollOver"}));
  e.KeyDown(0x10, 0);
  e.KeyDown(0x09, 9);  // shift+tab goes back
  EXPECT_EQ(script.Take(), (Log{"b:rollOut", "a:rollOver"}));
  e.KeyUp(0x10, 0);
  e.MouseDown(190, 90);  // the mouse takes the focus rectangle away
  e.Render(fb);
  EXPECT_TRUE(Near(At(fb, 50, 25), kWhite, 1));
}

// 200 x 100 pixels: a 50-pixel button at depth 1 (0,0); one 40-pixel clip at depth 2
// (100,0) and at depth 3 (100,50).
Bytes ButtonAndClips() {
  Movie m(200, 100);
  m.Tag(kDefineShape3, Square(1, kRed, 1000)).Tag(kDefineShape3, Square(2, kBlue, 800));
  m.Tag(kDefineButton2, DefineButton2(10, {{15, 1, 1, {}}}, {}));
  m.Tag(kDefineSprite, DefineSprite(20, 1, TagList().Tag(kPlaceObject2, Place2(1, 2)).ShowFrame().Take()));
  m.Tag(kPlaceObject2, Place2(1, 10)).Tag(kPlaceObject2, Place2(2, 20, TMatrix::Translate(2000, 0)));
  m.Tag(kPlaceObject2, Place2(3, 20, TMatrix::Translate(2000, 1000))).ShowFrame();
  return m.Build();
}

TEST(MovieButton, TabOrderTakesTabEnabledClipsAndFollowsTabIndex) {
  auto enabled = [](int on) { movie::TFocusTraits t; t.tabEnabled = on; return t; };
  auto indexed = [](double i) { movie::TFocusTraits t; t.tabEnabled = 1; t.hasTabIndex = true; t.tabIndex = i; return t; };
  movie::TFocusTraits noRect = enabled(1);
  noRect.showRect = false;
  struct Case {
    const char* what;
    std::map<int32_t, movie::TFocusTraits> traits;
    std::vector<int32_t> focusAfterEachTab;  // the depth whose rectangle shows, 0 for none
  };
  const Case cases[] = {
      {"clips stay out unless enabled", {}, {1, 1}},
      {"automatic order: top to bottom, left to right", {{2, enabled(1)}, {3, enabled(1)}}, {1, 2, 3, 1}},
      {"tabIndex order", {{1, indexed(3)}, {2, indexed(2)}, {3, indexed(1)}}, {3, 2, 1, 3}},
      {"only indexed objects once one has an index", {{2, indexed(5)}, {3, enabled(1)}}, {2, 2}},
      {"a button can leave the order", {{1, enabled(0)}, {3, enabled(1)}}, {3, 3}},
      {"_focusrect off hides the rectangle, not the focus", {{2, noRect}}, {1, 0, 1}},
  };
  const Probe bands[] = {{1, 25, kYellow}, {101, 20, kYellow}, {101, 70, kYellow}};
  const TRGBA fills[] = {kRed, kBlue, kBlue};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoggingScript script;
    script.traits = c.traits;
    movie::TMovieEngine e;
    e.SetScriptEngine(&script);
    ASSERT_TRUE(e.Load(ButtonAndClips()));
    movie::TFramebuffer fb(200, 100);
    for (size_t i = 0; i < c.focusAfterEachTab.size(); ++i) {
      e.KeyDown(0x09, 9);
      e.Render(fb);
      for (int32_t d = 1; d <= 3; ++d) {
        const Probe& p = bands[d - 1];
        const TRGBA want = d == c.focusAfterEachTab[i] ? kYellow : fills[d - 1];
        EXPECT_TRUE(Near(At(fb, p.x, p.y), want, 1)) << "tab " << i + 1 << ", depth " << d;
      }
    }
  }
}

TEST(MovieButton, TabChildrenOffKeepsAClipsButtonsOutOfTheOrder) {
  // A clip at depth 1 holding a 50-pixel button at its depth 2.
  Movie m(200, 100);
  m.Tag(kDefineShape3, Square(1, kRed, 1000));
  m.Tag(kDefineButton2, DefineButton2(10, {{15, 1, 1, {}}}, {}));
  m.Tag(kDefineSprite, DefineSprite(20, 1, TagList().Tag(kPlaceObject2, Place2(2, 10)).ShowFrame().Take()));
  m.Tag(kPlaceObject2, Place2(1, 20)).ShowFrame();
  const Bytes movie = m.Build();
  for (bool children : {true, false}) {
    SCOPED_TRACE(children);
    LoggingScript script;
    script.traits[1].tabChildren = children;
    movie::TMovieEngine e;
    e.SetScriptEngine(&script);
    ASSERT_TRUE(e.Load(movie));
    e.KeyDown(0x09, 9);
    movie::TFramebuffer fb(200, 100);
    e.Render(fb);
    EXPECT_TRUE(Near(At(fb, 1, 25), children ? kYellow : kRed, 1));
  }
}

TEST(MovieButton, TheMouseHidesTheFocusRectanglePerVersion) {
  struct Case {
    uint8_t version;
    bool afterMove, whilePressed, afterRelease;
  };
  // Up to SWF 8 any movement takes it away; later movies hide it only while pressed.
  const Case cases[] = {{8, false, false, false}, {9, true, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.version));
    Movie m(200, 100);
    m.Tag(kDefineShape3, Square(1, kRed, 1000));
    m.Tag(kDefineButton2, DefineButton2(10, {{15, 1, 1, {}}}, {}));
    m.Tag(kPlaceObject2, Place2(1, 10)).ShowFrame();
    movie::TMovieEngine e;
    ASSERT_TRUE(e.Load(m.Build(false, c.version)));
    movie::TFramebuffer fb(200, 100);
    auto shown = [&] {
      e.Render(fb);
      return Near(At(fb, 1, 25), kYellow, 1);
    };
    e.KeyDown(0x09, 9);
    EXPECT_TRUE(shown());
    e.MouseMove(150, 80);
    EXPECT_EQ(bool(shown()), c.afterMove);
    e.MouseDown(150, 80);
    EXPECT_EQ(bool(shown()), c.whilePressed);
    e.MouseUp(150, 80);
    EXPECT_EQ(bool(shown()), c.afterRelease);
  }
}

TEST(MovieButton, KeyConditionsRunForTheirKey) {
  Movie m(100, 100);
  m.Tag(kDefineShape3, Square(1, kRed, 400));
  const uint16_t keyA = uint16_t('a' << 1), keyLeft = uint16_t(1 << 1);
  m.Tag(kDefineButton2, DefineButton2(10, {{9, 1, 1, {}}}, {{keyA, "key a"}, {keyLeft, "key left"}}));
  m.Tag(kPlaceObject2, Place2(1, 10)).ShowFrame();
  LoggingScript script;
  movie::TMovieEngine e;
  e.SetScriptEngine(&script);
  ASSERT_TRUE(e.Load(m.Build()));
  e.KeyDown(0x41, 'a');
  e.KeyDown(0x42, 'b');
  e.KeyDown(0x25, 0);
  EXPECT_EQ(script.Take(), (Log{"key a", "key left"}));
}

TEST(MovieButton, DefineButtonWithCxformAndSound) {
  Movie m(100, 100);
  m.Tag(kDefineShape, Square(1, kRed, 1000, 1));
  m.Tag(kDefineButton, DefineButton1(10, {{15, 1, 1, {}}}, "released"));
  const TColorTransform toGreen{0, 1, 0, 1, 0, 255, 0, 0};
  m.Tag(kDefineButtonCxform, Out().U16(10).Cxform(toGreen, false).Take());
  m.Tag(kDefineSound, DefineSound(7, {5, 6}));
  m.Tag(kDefineButtonSound, Out().U16(10).U16(0).U16(7).U8(0).U16(0).U16(0).Take());
  m.Tag(kPlaceObject2, Place2(1, 10)).ShowFrame();
  struct Sounds : movie::IMovieSoundSink {
    std::vector<uint16_t> started;
    void StartSound(const movie::TTimelineInstance&, const movie::TSoundDefinition& s, const movie::TSoundInfo&) override {
      started.push_back(s.id);
    }
    void StopSound(uint16_t) override {}
    void StreamHead(const movie::TTimelineInstance&, const uint8_t*, size_t) override {}
    void StreamBlock(const movie::TTimelineInstance&, int, const uint8_t*, size_t) override {}
    void StreamStop(const movie::TTimelineInstance&) override {}
    double StreamClockMs(const movie::TTimelineInstance&) const override { return -1; }
    void TimelineRemoved(const movie::TTimelineInstance&) override {}
    void StopAll() override {}
  } sounds;
  LoggingScript script;
  movie::TMovieEngine e;
  e.SetScriptEngine(&script);
  e.SetSoundSink(&sounds);
  ASSERT_TRUE(e.Load(m.Build()));
  movie::TFramebuffer fb(100, 100);
  e.Render(fb);
  EXPECT_TRUE(Near(At(fb, 20, 20), kGreen, 1));
  e.MouseMove(20, 20);
  EXPECT_EQ(sounds.started, std::vector<uint16_t>{7});  // idle to over-up plays the second sound
  e.MouseDown(20, 20);
  EXPECT_EQ(script.Take(), Log{});
  e.MouseUp(20, 20);
  EXPECT_EQ(script.Take(), Log{"released"});
}

}  // namespace
}  // namespace movietest
