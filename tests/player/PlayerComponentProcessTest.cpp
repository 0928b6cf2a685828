// The packaged player with the real component, seen from another process: each
// command sent as WM_COMMAND changes what the component shows (the frame it stands on,
// whether it plays, whether it loops, its quality and its zoom), read from the
// component window's pixels on the screen.
// The movie writer first: <windows.h> defines RGB as a macro, the writer a method.
#include "movie/RasterVocabulary.h"
#include "tests/movie/SwfMovieWriter.h"

#include "tests/e2e/E2eSupport.h"
#include "tests/startup/PlayerProcess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>

namespace fs = std::filesystem;
using namespace movietest;

namespace {

const fs::path kPlayerExe = FromBuildPath(KAVRIN_PLAYER_EXE);
const fs::path kPackExe = FromBuildPath(KAVRIN_PACK_EXE);

constexpr wchar_t kFormClass[] = L"KavrinWindow";
// Menu commands in creation order (pinned by the window's in-process tests): the menu
// bar's root item is 1, every item counts depth first, separators too.
enum : UINT {
  kZoomAll = 9,
  kZoomIn = 10,
  kZoomOut = 11,
  kLowQuality = 14,
  kHighQuality = 15,
  kPlay = 17,
  kRewind = 19,
  kForward = 20,
  kBack = 21,
  kLoop = 23,
};
constexpr int kLeft = 560, kTop = 480;
constexpr int kW = 240, kH = 180;

// One colour per frame, in a square in the middle of the stage; a circle in a corner
// stays on every frame and gives the picture anti-aliased edges.
const TRGBA kFrameColours[] = {{220, 30, 30, 255}, {30, 200, 30, 255}, {30, 30, 220, 255}, {230, 210, 20, 255}};
constexpr TRGBA kBackground = {240, 240, 240, 255};

uint32_t Pixel(const TRGBA& c) { return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; }

Bytes FramesMovie(double fps) {
  const int W = kW * 20, H = kH * 20;
  Movie m(kW, kH, kBackground);
  m.Rate(fps);
  ShapeWriter circle;
  const int cx = W / 6, cy = H / 5, r = H / 7;
  circle.Fills({Fill::Solid({40, 40, 40, 255})})
      .MoveTo(cx + r, cy, 0, 1)
      .CurveTo(cx + r, cy + r, cx, cy + r)
      .CurveTo(cx - r, cy + r, cx - r, cy)
      .CurveTo(cx - r, cy - r, cx, cy - r)
      .CurveTo(cx + r, cy - r, cx + r, cy);
  m.Tag(kDefineShape3, DefineShape(10, circle, 0, W, 0, H)).Tag(kPlaceObject2, Place2(2, 10));
  for (uint16_t f = 0; f < 4; ++f) {
    ShapeWriter square;
    square.Fills({Fill::Solid(kFrameColours[f])}).Rect(W * 3 / 8, H * 3 / 8, W * 5 / 8, H * 5 / 8, 1);
    if (f)
      m.Tag(kRemoveObject2, RemoveObject2(1));
    m.Tag(kDefineShape3, DefineShape(uint16_t(1 + f), square, 0, W, 0, H))
        .Tag(kPlaceObject2, Place2(1, uint16_t(1 + f)))
        .ShowFrame();
  }
  return m.Build();
}

uint32_t Centre(const TPicture& p) { return p.At(p.Width / 2, p.Height / 2); }

size_t Count(const TPicture& p, uint32_t colour) {
  size_t n = 0;
  for (uint32_t px : p.Pixels)
    n += px == colour;
  return n;
}

class PlayerComponentProcess : public testing::Test {
public:
  void SetUp() override {
    static std::atomic<int> counter{0};
    Folder = fs::temp_directory_path() /
             ("kavrin-commands-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++));
    fs::create_directories(Folder);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(Folder, ec);
  }
  // kavrin-pack embeds the built component beside it; the window sits where nothing
  // covers it, on top, so the screen shows what the component draws.
  fs::path Pack(const std::string& name, double fps, const std::string& settings) {
    const Bytes swf = FramesMovie(fps);
    std::ofstream(Folder / (name + ".swf"), std::ios::binary)
        .write(reinterpret_cast<const char*>(swf.data()), std::streamsize(swf.size()));
    const fs::path project = Folder / (name + ".json");
    std::ofstream(project) << "{\"TitleText\": \"" << name << "\", " << settings
                           << ", \"StayOnTop\": true, \"Placement\": 9, \"PlacementLeft\": " << kLeft
                           << ", \"PlacementTop\": " << kTop << ", \"CommandMask\": 65535, \"movie\": \"" << name
                           << ".swf\", \"movieSize\": {\"width\": " << kW << ", \"height\": " << kH << "}}";
    const fs::path exe = Folder / (name + ".exe");
    EXPECT_EQ(RunProgram(kPackExe, {L"build", project.wstring(), L"-o", exe.wstring(), L"--player", kPlayerExe.wstring()},
                         Folder),
              0u);
    return exe;
  }
  // The next capture the screen allows, once two in a row agree.
  static TPicture Settled(HWND component) {
    TPicture last;
    Eventually([&] {
      const TPicture now = CaptureWindow(component);
      const bool same = !now.Pixels.empty() && now.Pixels == last.Pixels;
      last = now;
      return same;
    });
    return last;
  }

  fs::path Folder;
};

TEST_F(PlayerComponentProcess, FrameZoomAndQualityCommandsChangeWhatTheComponentShows) {
  const fs::path exe = Pack("Stepping", 12, "\"AutoPlay\": false, \"ShowMainMenu\": true");
  TPlayerProcess player(exe);
  HWND form = player.WaitForWindow(kFormClass, L"Stepping");
  ASSERT_TRUE(form);
  HWND component = ComponentWindow(form);
  ASSERT_TRUE(component);
  ASSERT_TRUE(Eventually([&] { return Centre(Settled(component)) == Pixel(kFrameColours[0]); }))
      << std::hex << Centre(Settled(component));

  // The frame the component stands on, shown by the square's colour.
  struct TStep {
    UINT Command;
    int Frame;
  } steps[] = {{kForward, 1}, {kForward, 2}, {kBack, 1}, {kForward, 2}, {kForward, 3}, {kRewind, 0}, {kBack, 0}};
  for (const TStep& s : steps) {
    SCOPED_TRACE(testing::Message() << "command " << s.Command << " to frame " << s.Frame);
    PostMessageW(form, WM_COMMAND, s.Command, 0);
    EXPECT_TRUE(Eventually([&] { return Centre(Settled(component)) == Pixel(kFrameColours[s.Frame]); }))
        << std::hex << Centre(Settled(component));
  }

  // Zoom: the square covers more of the window zoomed in, less zoomed out, and the
  // whole movie comes back with Show All.
  const uint32_t red = Pixel(kFrameColours[0]);
  const size_t whole = Count(Settled(component), red);
  ASSERT_GT(whole, 1000u);
  PostMessageW(form, WM_COMMAND, kZoomIn, 0);
  EXPECT_TRUE(Eventually([&] { return Count(Settled(component), red) > whole * 5 / 4; }));
  PostMessageW(form, WM_COMMAND, kZoomAll, 0);
  EXPECT_TRUE(Eventually([&] { return Count(Settled(component), red) == whole; }));
  PostMessageW(form, WM_COMMAND, kZoomOut, 0);
  EXPECT_TRUE(Eventually([&] { return Count(Settled(component), red) < whole * 4 / 5; }));
  PostMessageW(form, WM_COMMAND, kZoomAll, 0);
  EXPECT_TRUE(Eventually([&] { return Count(Settled(component), red) == whole; }));

  // Quality: low draws the circle without anti-aliasing, so its edge has no shades
  // between the circle's colour and the background.
  const size_t high = DistinctColours(Settled(component));
  PostMessageW(form, WM_COMMAND, kLowQuality, 0);
  EXPECT_TRUE(Eventually([&] { return DistinctColours(Settled(component)) < high; })) << high;
  const size_t low = DistinctColours(Settled(component));
  EXPECT_LE(low, 4u);
  PostMessageW(form, WM_COMMAND, kHighQuality, 0);
  EXPECT_TRUE(Eventually([&] { return DistinctColours(Settled(component)) > low; })) << low;

  PostMessageW(form, WM_CLOSE, 0, 0);
  EXPECT_EQ(player.WaitForExit(), 0u);
}

TEST_F(PlayerComponentProcess, PlayAndLoopCommandsStartStopAndRestartTheMovie) {
  const fs::path exe = Pack("Looping", 8, "\"AutoPlay\": false, \"LoopMovie\": false, \"ShowMainMenu\": true");
  TPlayerProcess player(exe);
  HWND form = player.WaitForWindow(kFormClass, L"Looping");
  ASSERT_TRUE(form);
  HWND component = ComponentWindow(form);
  ASSERT_TRUE(component);
  ASSERT_TRUE(Eventually([&] { return Centre(Settled(component)) == Pixel(kFrameColours[0]); }));
  // Stopped: the first frame stays.
  Sleep(600);
  EXPECT_EQ(Centre(Settled(component)), Pixel(kFrameColours[0]));

  // Playing without loop: the frames go by and the last one stays.
  PostMessageW(form, WM_COMMAND, kPlay, 0);
  std::set<uint32_t> seen;
  EXPECT_TRUE(Eventually([&] {
    const TPicture p = CaptureWindow(component);
    if (!p.Pixels.empty())
      seen.insert(Centre(p));
    return Centre(Settled(component)) == Pixel(kFrameColours[3]);
  }));
  EXPECT_GE(seen.size(), 2u);
  Sleep(1000);
  EXPECT_EQ(Centre(Settled(component)), Pixel(kFrameColours[3])) << "went on past the end without loop";

  // Loop on: the component does not move on by itself from where it stopped, and the
  // window still counts the movie as playing (its play state is the one last set).
  PostMessageW(form, WM_COMMAND, kLoop, 0);
  Sleep(800);
  EXPECT_EQ(Centre(Settled(component)), Pixel(kFrameColours[3]));
  // Paused on the last frame of a looping movie, the refresh timer starts it again,
  // and the looping component keeps going round.
  PostMessageW(form, WM_COMMAND, kPlay, 0);
  seen.clear();
  EXPECT_TRUE(Eventually([&] {
    const TPicture p = CaptureWindow(component);
    if (!p.Pixels.empty())
      seen.insert(Centre(p));
    return seen.count(Pixel(kFrameColours[0])) && seen.count(Pixel(kFrameColours[3])) && seen.size() >= 4;
  }, 8000)) << seen.size();

  // Play again pauses: the picture stops changing.
  PostMessageW(form, WM_COMMAND, kPlay, 0);
  Sleep(400);
  const uint32_t paused = Centre(Settled(component));
  Sleep(800);
  EXPECT_EQ(Centre(Settled(component)), paused) << "still playing after the pause command";

  PostMessageW(form, WM_CLOSE, 0, 0);
  EXPECT_EQ(player.WaitForExit(), 0u);
}

}  // namespace
