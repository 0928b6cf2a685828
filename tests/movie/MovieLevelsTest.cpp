// Levels: movies loaded above the main movie through the host's fetch, drawn in level
// order, each with its own timeline; level 0 replaced; the load's events in order; the
// pointer reaching the topmost level's buttons.
#include "movie/Button.h"
#include "tests/movie/FakeFetch.h"
#include "tests/movie/MovieTestUtil.h"
#include "tests/movie/QuietScript.h"

namespace movietest {
namespace {

Bytes Square(uint16_t id, TRGBA c, int32_t size) {
  ShapeWriter s(3);
  s.Fills({Fill::Solid(c)}).Rect(0, 0, size, size, 1);
  return DefineShape(id, s, 0, size, 0, size);
}

// A movie of `frames` frames showing one square of `sizePx` pixels at the origin; each
// frame's DoAction is its name ("<tag>:<frame>"), so a logging script sees it run.
Bytes SquareMovie(TRGBA color, int sizePx, int frames = 1, const std::string& tag = "", int w = 100, int h = 100,
                  double rate = 24, TRGBA background = kWhite) {
  Movie m(w, h, background);
  m.Rate(rate);
  m.Tag(kDefineShape3, Square(1, color, sizePx * 20)).Tag(kPlaceObject2, Place2(1, 1));
  for (int f = 0; f < frames; ++f) {
    if (!tag.empty())
      m.Tag(kDoAction, DoAction(tag + ":" + std::to_string(f)));
    m.ShowFrame();
  }
  return m.Build();
}

const char* const kEventNames[] = {"start", "progress", "complete", "init", "error"};

// Logs frame actions (their bytes are their names) and load events.
class LoggingScript : public movietest::QuietScript {
 public:
  std::vector<std::string> log;
  void RunActions(movie::TTimelineInstance&, const movie::TActionBlock& b) override {
    log.emplace_back(reinterpret_cast<const char*>(b.code), b.size);
  }
  void LoadEvent(uint32_t request, movie::TLoadEvent event, movie::TTimelineInstance* root, uint64_t loaded,
                 uint64_t total) override {
    std::string line = std::to_string(request) + " " + kEventNames[int(event)];
    if (event == movie::TLoadEvent::Progress)
      line += " " + std::to_string(loaded) + "/" + std::to_string(total);
    if (root)
      line += " root";
    log.push_back(line);
  }
  std::vector<std::string> Take() { return std::exchange(log, {}); }
};
using Log = std::vector<std::string>;

TEST(MovieLevels, DrawnInLevelOrderAndUnloaded) {
  FakeFetch fetch;
  fetch.files["green.swf"] = SquareMovie(kGreen, 50);
  fetch.files["blue.swf"] = SquareMovie(kBlue, 20);
  movie::TMovieEngine e;
  e.SetFetch(fetch.Fetch());
  ASSERT_TRUE(e.Load(SquareMovie(kRed, 100)));
  // Loaded out of order: level 2 still draws above level 1.
  EXPECT_NE(e.LoadLevel(2, "blue.swf"), 0u);
  EXPECT_NE(e.LoadLevel(1, "green.swf"), 0u);
  ExpectProbes(Render(e, 100, 100), {{5, 5, kRed}, {80, 80, kRed}});  // nothing before the next frame
  e.Advance();
  ASSERT_NE(e.Level(1), nullptr);
  ASSERT_NE(e.Level(2), nullptr);
  EXPECT_EQ(e.LevelOf(*e.Level(2)), 2);
  EXPECT_EQ(e.LevelOf(e.Root()), 0);
  ExpectProbes(Render(e, 100, 100), {{5, 5, kBlue}, {30, 30, kGreen}, {80, 80, kRed}});
  e.UnloadLevel(1);
  EXPECT_EQ(e.Level(1), nullptr);
  ExpectProbes(Render(e, 100, 100), {{5, 5, kBlue}, {30, 30, kRed}, {80, 80, kRed}});
  // A new movie in a level takes the old one's place.
  e.LoadLevel(2, "green.swf");
  e.Advance();
  ExpectProbes(Render(e, 100, 100), {{5, 5, kGreen}, {30, 30, kGreen}, {80, 80, kRed}});
  EXPECT_EQ(e.Levels().size(), 2u);
}

TEST(MovieLevels, EachLevelPlaysItsOwnTimeline) {
  FakeFetch fetch;
  fetch.files["three.swf"] = SquareMovie(kGreen, 10, 3, "b");
  LoggingScript script;
  movie::TMovieEngine e;
  e.SetScriptEngine(&script);
  e.SetFetch(fetch.Fetch());
  ASSERT_TRUE(e.Load(SquareMovie(kRed, 100, 2, "a")));
  e.Stop();  // level 0 stays on its first frame; the level above plays on
  script.Take();
  e.LoadLevel(1, "three.swf");
  e.Advance();
  e.Advance();
  e.Advance();
  ASSERT_NE(e.Level(1), nullptr);
  EXPECT_EQ(e.CurrentFrame(), 0);
  EXPECT_EQ(e.Level(1)->CurrentFrame(), 2);
  const Log want{"1 start", "1 progress " + std::to_string(fetch.files["three.swf"].size()) + "/" +
                                std::to_string(fetch.files["three.swf"].size()),
                 "1 complete root", "b:0", "1 init root", "b:1", "b:2"};
  EXPECT_EQ(script.Take(), want);
}

TEST(MovieLevels, LoadEventsInOrder) {
  struct Case {
    const char* name;
    std::string url;
    size_t piece;  // 0: the whole file at once
    Log want;
  };
  const Bytes movieBytes = SquareMovie(kGreen, 10, 1, "m");
  const std::string n = std::to_string(movieBytes.size());
  const std::string half = std::to_string(movieBytes.size() / 2 + movieBytes.size() % 2);
  const Case cases[] = {
      {"whole", "m.swf", 0, {"1 start", "1 progress " + n + "/" + n, "1 complete root", "m:0", "1 init root"}},
      {"missing", "none.swf", 0, {"1 error"}},
      {"not a movie", "junk.swf", 0, {"1 start", "1 error"}},
      // Two pieces: the first frame shows (and runs) only once its tags are in.
      {"in pieces", "m.swf", movieBytes.size() / 2 + movieBytes.size() % 2,
       {"1 start", "1 progress " + half + "/" + n, "1 progress " + n + "/" + n, "1 complete root", "m:0",
        "1 init root"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFetch fetch;
    fetch.files["m.swf"] = movieBytes;
    fetch.files["junk.swf"] = Bytes(40, 'x');
    fetch.piece = c.piece;
    LoggingScript script;
    movie::TMovieEngine e;
    e.SetScriptEngine(&script);
    e.SetFetch(fetch.Fetch());
    ASSERT_TRUE(e.Load(SquareMovie(kRed, 100)));
    script.Take();
    EXPECT_EQ(e.LoadLevel(3, c.url), 1u);
    for (int i = 0; i < 4; ++i)
      e.Advance();
    EXPECT_EQ(script.Take(), c.want);
    EXPECT_EQ(e.Level(3) != nullptr, c.want.back() == "1 init root");
  }
}

TEST(MovieLevels, WithoutAFetchNothingLoads) {
  movie::TMovieEngine e;
  ASSERT_TRUE(e.Load(SquareMovie(kRed, 100)));
  EXPECT_FALSE(e.CanFetch());
  EXPECT_EQ(e.LoadLevel(1, "x.swf"), 0u);
  e.Advance();
  EXPECT_EQ(e.Level(1), nullptr);
}

TEST(MovieLevels, LevelZeroReplacedKeepsTheStage) {
  FakeFetch fetch;
  // Another size, rate and background than the first movie.
  fetch.files["wide.swf"] = SquareMovie(kGreen, 20, 1, "", 400, 50, 60, kBlue);
  fetch.files["top.swf"] = SquareMovie(kRed, 5);
  movie::TMovieEngine e;
  e.SetFetch(fetch.Fetch());
  ASSERT_TRUE(e.Load(SquareMovie(kRed, 100, 1, "", 100, 100, 12)));
  const movie::TRectTwips stage = e.Stage().ViewRect();
  e.LoadLevel(1, "top.swf");
  e.Advance();
  ASSERT_NE(e.Level(1), nullptr);
  e.LoadLevel(0, "wide.swf");
  e.Advance();
  EXPECT_EQ(e.Level(1), nullptr);  // every level goes with the main movie
  EXPECT_EQ(e.FrameRate(), 12);
  EXPECT_EQ(e.Stage().ViewRect().Width(), stage.Width());
  EXPECT_EQ(e.Stage().ViewRect().Height(), stage.Height());
  EXPECT_TRUE(Near(e.BackgroundColor(), kBlue, 0));
  ExpectProbes(Render(e, 100, 100), {{5, 5, kGreen}, {50, 50, kBlue}});
  // Unloading level 0 empties the player.
  e.UnloadLevel(0);
  EXPECT_FALSE(e.HasMovie());
  EXPECT_TRUE(e.Levels().empty());
  e.Advance();
}

TEST(MovieLevels, MovieLoadedIntoAClipTakesItsPlace) {
  FakeFetch fetch;
  fetch.files["green.swf"] = SquareMovie(kGreen, 20, 2, "g");
  LoggingScript script;
  movie::TMovieEngine e;
  e.SetScriptEngine(&script);
  e.SetFetch(fetch.Fetch());
  // A red square, and an empty one-frame sprite "holder" at (50, 50).
  Movie m(100, 100);
  m.Tag(kDefineShape3, Square(1, kRed, 800));
  m.Tag(kDefineSprite, DefineSprite(10, 1, TagList().ShowFrame().Take()));
  m.Tag(kPlaceObject2, Place2(1, 1));
  m.Tag(kPlaceObject2, PlaceObject2({2, 10, false, nullptr, nullptr, -1, "holder"}));
  const TMatrix at = TMatrix::Translate(1000, 1000);
  m.Tag(kPlaceObject2, PlaceObject2({2, -1, true, &at})).ShowFrame();
  ASSERT_TRUE(e.Load(m.Build()));
  movie::TTimelineInstance* holder = e.Root().FindChild("holder", true)->sprite.get();
  ASSERT_NE(holder, nullptr);
  script.Take();
  const uint32_t request = e.LoadClip(*holder, "green.swf");
  e.Advance();
  const movie::TDisplayObject* o = e.Root().FindChild("holder", true);
  ASSERT_NE(o, nullptr);
  ASSERT_NE(o->sprite, nullptr);
  EXPECT_EQ(o->sprite->TotalFrames(), 2);  // the loaded movie's timeline
  EXPECT_EQ(o->sprite->Parent(), &e.Root());
  EXPECT_EQ(e.LevelOf(*o->sprite), -1);
  ExpectProbes(Render(e, 100, 100), {{5, 5, kRed}, {55, 55, kGreen}, {80, 80, kWhite}});
  const std::string id = std::to_string(request);
  const std::string n = std::to_string(fetch.files["green.swf"].size());
  EXPECT_EQ(script.Take(), (Log{id + " start", id + " progress " + n + "/" + n, id + " complete root", "g:0",
                                id + " init root"}));
  e.Advance();
  EXPECT_EQ(script.Take(), (Log{"g:1"}));
  // Unloaded, the clip stays where it is, empty.
  e.UnloadClip(*o->sprite);
  o = e.Root().FindChild("holder", true);
  ASSERT_NE(o, nullptr);
  ASSERT_NE(o->sprite, nullptr);
  ExpectProbes(Render(e, 100, 100), {{5, 5, kRed}, {55, 55, kWhite}});
}

// Records the variables fields ask for and set.
class VariableScript : public LoggingScript {
 public:
  std::map<std::string, std::string> vars;
  bool GetVariable(const std::string& path, std::string& value) override {
    log.push_back("get " + path);
    auto it = vars.find(path);
    if (it == vars.end())
      return false;
    value = it->second;
    return true;
  }
  bool SetVariable(const std::string& path, const std::string& value) override {
    log.push_back("set " + path + "=" + value);
    vars[path] = value;
    return true;
  }
};

TEST(MovieLevels, FieldsBindToTheirOwnLevel) {
  // A field bound to "score" inside a clip "clip" of the level's movie.
  Movie m(100, 100);
  EditText t;
  t.variable = "score";
  m.Tag(kDefineEditText, DefineEditText(1, t));
  m.Tag(kDefineSprite, DefineSprite(2, 1, TagList().Tag(kPlaceObject2, Place2(1, 1)).ShowFrame().Take()));
  m.Tag(kPlaceObject2, PlaceObject2({1, 2, false, nullptr, nullptr, -1, "clip"})).ShowFrame();
  FakeFetch fetch;
  fetch.files["field.swf"] = m.Build();
  VariableScript script;
  movie::TMovieEngine e;
  e.SetScriptEngine(&script);
  e.SetFetch(fetch.Fetch());
  ASSERT_TRUE(e.Load(SquareMovie(kRed, 10)));
  e.LoadLevel(2, "field.swf");
  script.vars["_level2.clip.score"] = "42";
  e.Advance();
  ASSERT_NE(e.Level(2), nullptr);
  movie::TDisplayObject* clip = e.Level(2)->FindChild("clip", true);
  ASSERT_TRUE(clip && clip->sprite);
  EXPECT_EQ(clip->sprite->DisplayList().at(1).text->Text(), "42");
  const std::vector<std::string> gets = [&] {
    std::vector<std::string> out;
    for (const std::string& line : script.log)
      if (line.rfind("get ", 0) == 0)
        out.push_back(line);
    return out;
  }();
  EXPECT_EQ(gets, (std::vector<std::string>{"get _level2.clip.score"}));

  // The paths a field's variable becomes, by level.
  struct Case {
    const char* variable;
    int level;
    const char* path;
  };
  const Case cases[] = {
      {"x", 0, "_root.clip.x"},        {"x", 2, "_level2.clip.x"},     {"a:x", 2, "_level2/clip/a:x"},
      {"_root.y", 2, "_level2.y"},     {"/:z", 3, "_level3/:z"},       {"/:z", 0, "/:z"},
      {"_level0.w", 2, "_level0.w"},   {"_global.g", 2, "_global.g"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(movie::TTextInput::VariablePath(*clip->sprite, c.variable, c.level), c.path) << c.variable << " " << c.level;
}

TEST(MovieLevels, PointerReachesTheTopmostLevel) {
  // The same 50-pixel button in both levels, each logging its own name on roll over.
  auto buttonMovie = [](const std::string& name) {
    Movie m(100, 100);
    m.Tag(kDefineShape3, Square(1, kRed, 1000));
    const std::vector<ButtonRecord> records{{1 | 2 | 4 | 8, 1, 1, {}}};
    m.Tag(kDefineButton2, DefineButton2(10, records, {{movie::kCondIdleToOverUp, name + ":over"},
                                                       {movie::kCondOverUpToOverDown, name + ":press"}}));
    m.Tag(kPlaceObject2, Place2(1, 10)).ShowFrame();
    return m.Build();
  };
  FakeFetch fetch;
  fetch.files["upper.swf"] = buttonMovie("upper");
  LoggingScript script;
  movie::TMovieEngine e;
  e.SetScriptEngine(&script);
  e.SetFetch(fetch.Fetch());
  ASSERT_TRUE(e.Load(buttonMovie("lower")));
  e.SetViewportSize(100, 100);
  e.LoadLevel(1, "upper.swf");
  e.Advance();
  script.Take();
  e.MouseMove(10, 10);
  e.MouseDown(10, 10);
  EXPECT_EQ(script.Take(), (Log{"upper:over", "upper:press"}));
  EXPECT_EQ(e.Cursor(), movie::TCursor::Hand);
  // Once the upper level goes, the pointer reaches the one below.
  e.MouseUp(10, 10);
  e.UnloadLevel(1);
  e.MouseMove(11, 11);
  EXPECT_EQ(script.Take(), (Log{"lower:over"}));
}

}  // namespace
}  // namespace movietest
