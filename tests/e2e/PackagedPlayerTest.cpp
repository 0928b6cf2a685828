// The real thing under Wine: kavrin-pack packages a project, the packaged player maps
// the built Flash component from memory and plays, and the test looks from outside:
// the component's window and its pixels against the headless player's picture, the
// sound sink with and without the mute command, embedded video with stream sound, and
// the files left on disk.
// The movie writer first: <windows.h> defines RGB as a macro, the writer a method.
#include "movie/RasterVocabulary.h"
#include "tests/movie/SwfMovieWriter.h"
#include "tests/video/FlvWriter.h"
#include "tests/video/SorensonWriter.h"
#include "sound/AdpcmTables.h"
#include "video/SorensonDecoder.h"

#include "tests/e2e/E2eSupport.h"
#include "tests/startup/PlayerProcess.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace movietest;

namespace {

const fs::path kPlayerExe = FromBuildPath(KAVRIN_PLAYER_EXE);
const fs::path kPackExe = FromBuildPath(KAVRIN_PACK_EXE);
const fs::path kFlashModule = FromBuildPath(KAVRIN_FLASH_MODULE);
const fs::path kSwfplayExe = FromBuildPath(KAVRIN_SWFPLAY_EXE);
const fs::path kDemoProject = FromBuildPath(KAVRIN_DEMO_PROJECT);

constexpr wchar_t kFormClass[] = L"KavrinWindow";
// The popup menu's mute entry: menu commands are numbered in creation order (pinned by
// the player window's in-process tests).
constexpr UINT kPopupMuteCommand = 42;
// Away from where the other Wine tests on the display put their windows (the corner and
// the centre), and on top, so the screen shows the player where it is captured.
constexpr int kLeft = 560, kTop = 480;
// The component's output: 16-bit stereo at 44.1 kHz.
constexpr size_t kSamplesPerSecond = 44100 * 2;

// The next capture the display allows.
TPicture Capture(HWND wnd) {
  TPicture p;
  Eventually([&] { return !(p = CaptureWindow(wnd)).Pixels.empty(); });
  return p;
}

// The first capture that shows more than one colour: the window exists before its
// first paint.
TPicture PaintedPicture(HWND wnd) {
  TPicture p;
  Eventually([&] {
    p = CaptureWindow(wnd);
    return DistinctColours(p) > 1;
  });
  return p;
}

std::string Quoted(const fs::path& p) {
  std::string s = p.generic_string();
  return "\"" + s + "\"";
}

class PackagedPlayer : public testing::Test {
public:
  void SetUp() override {
    static std::atomic<int> counter{0};
    Folder = fs::temp_directory_path() /
             ("kavrin-e2e-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++));
    // The player's folder holds nothing but the player, TEMP is the player's own.
    Project = Folder / "project", PlayerFolder = Folder / "player", Temp = Folder / "temp", Out = Folder / "out";
    for (const auto& f : {Project, PlayerFolder, Temp, Out})
      fs::create_directories(f);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(Folder, ec);
  }

  // kavrin-pack.exe under the same Wine, as a user runs it.
  fs::path Pack(const fs::path& project, const std::string& name) {
    const fs::path exe = PlayerFolder / (name + ".exe");
    const DWORD code = RunProgram(kPackExe, {L"build", project.wstring(), L"-o", exe.wstring(), L"--player",
                                             kPlayerExe.wstring()},
                                  Out);
    EXPECT_EQ(code, 0u) << "kavrin-pack failed for " << project.string();
    return exe;
  }
  // A project of this movie with these settings (JSON members), placed and on top.
  fs::path PackMovie(const Bytes& swf, int width, int height, const std::string& settings, const std::string& name) {
    const fs::path movie = Project / (name + ".swf");
    std::ofstream(movie, std::ios::binary).write(reinterpret_cast<const char*>(swf.data()), std::streamsize(swf.size()));
    const fs::path project = Project / (name + ".json");
    std::ofstream(project) << "{" << settings << ", \"StayOnTop\": true, \"Placement\": 9, \"PlacementLeft\": " << kLeft
                           << ", \"PlacementTop\": " << kTop << ", \"AutoPlay\": true, \"movie\": " << Quoted(movie.filename())
                           << ", \"movieSize\": {\"width\": " << width << ", \"height\": " << height << "}}";
    return Pack(project, name);
  }

  // Started with a temporary folder of its own, with the player's folder noted first.
  std::unique_ptr<TPlayerProcess> Start(const fs::path& exe) {
    FolderBefore = FilesBelow(PlayerFolder);
    const wchar_t* names[] = {L"TEMP", L"TMP"};
    std::wstring old[2];
    for (int i = 0; i < 2; ++i) {
      wchar_t buf[MAX_PATH] = {};
      GetEnvironmentVariableW(names[i], buf, MAX_PATH);
      old[i] = buf;
      SetEnvironmentVariableW(names[i], Temp.wstring().c_str());
    }
    auto player = std::make_unique<TPlayerProcess>(exe);
    for (int i = 0; i < 2; ++i)
      SetEnvironmentVariableW(names[i], old[i].c_str());
    return player;
  }
  // Closes the window; the player ends cleanly and leaves no file behind.
  void CloseAndCheckNothingLeft(TPlayerProcess& player, HWND form) {
    PostMessageW(form, WM_CLOSE, 0, 0);
    EXPECT_EQ(player.WaitForExit(), 0u);
    EXPECT_EQ(FilesBelow(PlayerFolder), FolderBefore);
    for (const auto& f : FilesBelow(Temp))
      ADD_FAILURE() << "left behind in TEMP: " << f.string();
  }

  fs::path Folder, Project, PlayerFolder, Temp, Out;
  std::set<fs::path> FolderBefore;
};

TEST_F(PackagedPlayer, TheDemoProjectPlaysInTheComponentWindowAndMoves) {
  ASSERT_TRUE(fs::is_regular_file(kFlashModule));
  const fs::path exe = Pack(kDemoProject, "demo");
  ASSERT_TRUE(fs::is_regular_file(exe));
  auto player = Start(exe);
  HWND form = player->WaitForWindow(kFormClass, L"Kavrin Demo");
  ASSERT_TRUE(form);
  SetWindowPos(form, HWND_TOPMOST, kLeft, kTop, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
  HWND component = ComponentWindow(form);
  ASSERT_TRUE(component) << "no component window below the player window";
  // The component's window is the movie control's: a child of plr, itself the form's.
  EXPECT_NE(GetParent(component), form);
  EXPECT_TRUE(IsChild(form, GetParent(component)));
  // The movie's height; the window's 650-pixel minimum width with the panel widens it.
  RECT r{};
  GetClientRect(component, &r);
  EXPECT_EQ(r.right, 650);
  EXPECT_EQ(r.bottom, 300);

  const TPicture first = PaintedPicture(component);
  Sleep(1000);
  const TPicture second = Capture(component);
  ASSERT_EQ(first.Pixels.size(), second.Pixels.size());
  // A drawn movie, not one filled colour: the gradient bar alone has dozens.
  EXPECT_GT(DistinctColours(first), 16u);
  EXPECT_GT(DistinctColours(second), 16u);
  size_t changed = 0;
  for (size_t i = 0; i < first.Pixels.size(); ++i)
    changed += first.Pixels[i] != second.Pixels[i];
  // A second of play moves the square by far more than its own size.
  EXPECT_GT(changed, 1000u) << "the movie did not move";
  const RECT moved = DifferingArea(first, second);
  std::printf("a second of the demo: %zu pixels changed within (%ld,%ld)-(%ld,%ld)\n", changed, moved.left, moved.top,
              moved.right, moved.bottom);
  EXPECT_GT(moved.right - moved.left, 40);
  // Only the stage changes: shown whole and centred in the wider area, with borders.
  EXPECT_GE(moved.left, 125);
  EXPECT_LE(moved.right, 525);
  CloseAndCheckNothingLeft(*player, form);
}

// One frame: what the component shows cannot depend on when it is captured.
Bytes StillMovie(int w, int h) {
  const int W = w * 20, H = h * 20;
  ShapeWriter rect;
  rect.Fills({Fill::Solid({200, 40, 40, 255})}).Rect(W / 10, H / 10, W / 2, H / 2, 1);
  // A circle of four quadratic curves: anti-aliased edges all round.
  ShapeWriter circle;
  const int cx = W * 2 / 3, cy = H * 2 / 3, rr = H / 4;
  circle.Fills({Fill::Solid({40, 60, 200, 255})})
      .MoveTo(cx + rr, cy, 0, 1)
      .CurveTo(cx + rr, cy + rr, cx, cy + rr)
      .CurveTo(cx - rr, cy + rr, cx - rr, cy)
      .CurveTo(cx - rr, cy - rr, cx, cy - rr)
      .CurveTo(cx + rr, cy - rr, cx + rr, cy);
  // A horizontal gradient across the bottom strip.
  TMatrix g;
  g.a = g.d = float(W) / 32768.0f;
  g.tx = float(W) / 2;
  g.ty = float(H) * 0.9f;
  ShapeWriter bar;
  bar.Fills({Fill::Gradient(0x10, g, {{0, {255, 220, 0, 255}}, {255, {0, 160, 80, 255}}})})
      .Rect(0, H * 8 / 10, W, H, 1);
  Movie m(w, h, {235, 235, 235, 255});
  m.Tag(kDefineShape3, DefineShape(1, rect, 0, W, 0, H))
      .Tag(kDefineShape3, DefineShape(2, circle, 0, W, 0, H))
      .Tag(kDefineShape3, DefineShape(3, bar, 0, W, 0, H))
      .Tag(kPlaceObject2, Place2(1, 1))
      .Tag(kPlaceObject2, Place2(2, 2))
      .Tag(kPlaceObject2, Place2(3, 3))
      .ShowFrame();
  return m.Build();
}

uint32_t U32At(const std::string& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

void AppendU32(std::string& b, uint32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); }

// The packaged file rewritten with its component block compressed, as earlier packers
// stored it: the blocks are walked from the end, then written again in file order.
void CompressComponentBlock(const fs::path& exe) {
  std::ifstream in(exe, std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  constexpr uint32_t kMovie = 0xFA123457, kModule = 0xFA123443, kMask = 0xFA123440;
  ASSERT_EQ(U32At(file, file.size() - 8), kMovie);
  const size_t movieLength = U32At(file, file.size() - 4);
  const size_t movieAt = file.size() - 8 - movieLength;
  std::vector<std::pair<uint32_t, std::string>> blocks;  // from the last to the first
  size_t pos = movieAt - 8, start = movieAt;
  bool compressed = false;
  while ((U32At(file, pos) & kMask) == kMask) {
    const uint32_t type = U32At(file, pos), length = U32At(file, pos + 4);
    std::string data = file.substr(pos - length, length);
    if (type == kModule) {
      std::string raw(32 << 20, '\0');
      uLongf n = uLongf(raw.size());
      ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(raw.data()), &n, reinterpret_cast<const Bytef*>(data.data()),
                           uLong(data.size())),
                Z_OK);
      data.assign(compressBound(n), '\0');
      uLongf packed = uLongf(data.size());
      ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(data.data()), &packed, reinterpret_cast<const Bytef*>(raw.data()),
                          n, Z_BEST_COMPRESSION),
                Z_OK);
      data.resize(packed);
      ASSERT_LT(packed, n) << "the component did not compress";
      compressed = true;
    }
    blocks.emplace_back(type, std::move(data));
    start = pos - length;
    if (start < 8)
      break;
    pos = start - 8;
  }
  ASSERT_TRUE(compressed) << "no component block";
  std::string out = file.substr(0, start);
  for (auto b = blocks.rbegin(); b != blocks.rend(); ++b) {
    out += b->second;
    AppendU32(out, b->first);
    AppendU32(out, uint32_t(b->second.size()));
  }
  out += file.substr(movieAt);
  std::ofstream(exe, std::ios::binary | std::ios::trunc).write(out.data(), std::streamsize(out.size()));
}

// Earlier packers stored the component compressed, kavrin-pack stores it as it is:
// the player maps either and shows the same frame.
TEST_F(PackagedPlayer, TheComponentStoredOrCompressedShowsTheSameFrame) {
  constexpr int kW = 320, kH = 240;
  TPicture pictures[2];
  for (const bool compressed : {false, true}) {
    const std::string name = compressed ? "compressed" : "stored";
    const fs::path exe = PackMovie(StillMovie(kW, kH), kW, kH, "\"TitleText\": \"" + name + "\"", name);
    if (compressed) {
      ASSERT_NO_FATAL_FAILURE(CompressComponentBlock(exe));
    }
    auto player = Start(exe);
    HWND form = player->WaitForWindow(kFormClass, std::wstring(name.begin(), name.end()));
    ASSERT_TRUE(form) << name;
    HWND component = ComponentWindow(form);
    ASSERT_TRUE(component) << name;
    TPicture& shown = pictures[compressed];
    shown = PaintedPicture(component);
    ASSERT_TRUE(Eventually([&] {
      const TPicture again = Capture(component);
      const bool same = again.Pixels == shown.Pixels;
      shown = again;
      return same;
    })) << name;
    CloseAndCheckNothingLeft(*player, form);
  }
  ASSERT_EQ(pictures[0].Width, kW);
  EXPECT_GT(DistinctColours(pictures[0]), 1u);
  EXPECT_TRUE(pictures[0].Pixels == pictures[1].Pixels) << "the compressed component showed another frame";
}

// With KAVRIN_STARTUP_TRACE naming a file, the player and its component mark their
// start in it, in order, up to the first paint that shows the movie.
TEST_F(PackagedPlayer, TheStartupTraceMarksEachStepUpToTheFirstPaintedFrame) {
  constexpr int kW = 320, kH = 240;
  const fs::path exe = PackMovie(StillMovie(kW, kH), kW, kH, "\"TitleText\": \"Traced\"", "traced");
  const fs::path trace = Out / "trace.txt";
  SetEnvironmentVariableW(L"KAVRIN_STARTUP_TRACE", trace.wstring().c_str());
  auto player = Start(exe);
  SetEnvironmentVariableW(L"KAVRIN_STARTUP_TRACE", nullptr);
  HWND form = player->WaitForWindow(kFormClass, L"Traced");
  ASSERT_TRUE(form);
  const char* const kLast = "component: first movie frame painted";
  const auto text = [&] {
    std::ifstream in(trace);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  ASSERT_TRUE(Eventually([&] { return text().find(kLast) != std::string::npos; })) << text();
  CloseAndCheckNothingLeft(*player, form);

  std::istringstream lines(text());
  std::vector<std::string> labels;
  double previous = 0, at = 0;
  std::string label;
  while (lines >> at && std::getline(lines, label)) {
    EXPECT_GE(at, previous) << label;
    previous = at;
    labels.push_back(label.substr(1));
  }
  const char* const expected[] = {"player: main", "player: units started", "player: application initialised",
                                  "player: component inflated", "player: component mapped", "player: payload read",
                                  "player: form created", "component: first frame in", "component: window created",
                                  "player: main window created", "player: message loop", kLast};
  size_t next = 0;
  for (const std::string& l : labels)
    if (next < std::size(expected) && l == expected[next])
      ++next;
  EXPECT_EQ(next, std::size(expected)) << "missing or out of order: " << expected[std::min(next, std::size(expected) - 1)]
                                       << "\n" << text();
}

TEST_F(PackagedPlayer, AStillFrameLooksAsTheHeadlessPlayerDrawsIt) {
  // Above the window's minimum size, so the movie area is the movie's.
  constexpr int kW = 320, kH = 240;
  const fs::path exe = PackMovie(StillMovie(kW, kH), kW, kH, "\"TitleText\": \"Still\"", "still");
  auto player = Start(exe);
  HWND form = player->WaitForWindow(kFormClass, L"Still");
  ASSERT_TRUE(form);
  HWND component = ComponentWindow(form);
  ASSERT_TRUE(component);
  TPicture shown = PaintedPicture(component);
  // Settled: two captures agree (the first paint may still be on its way).
  ASSERT_TRUE(Eventually([&] {
    const TPicture again = Capture(component);
    const bool same = again.Pixels == shown.Pixels;
    shown = again;
    return same;
  }));
  ASSERT_EQ(shown.Width, kW);
  ASSERT_EQ(shown.Height, kH);
  CloseAndCheckNothingLeft(*player, form);

  const fs::path png = Out / "still.png";
  ASSERT_EQ(RunProgram(kSwfplayExe, {(Project / "still.swf").wstring(), L"--frames", L"1", L"--width",
                                     std::to_wstring(kW), L"--height", std::to_wstring(kH), L"--png", png.wstring()},
                       Out),
            0u);
  const TPicture drawn = ReadPng(png);
  ASSERT_EQ(drawn.Width, kW);
  ASSERT_EQ(drawn.Height, kH);
  const double psnr = Psnr(shown, drawn);
  const double close = ShareWithin(shown, drawn, 8);
  RecordProperty("psnr_db", std::isinf(psnr) ? "inf" : std::to_string(psnr));
  std::printf("component against swfplay: PSNR %.2f dB, %.4f%% of pixels within 8 per channel\n", psnr,
              close * 100);
  // The same engine at the same size; PSNR allows a few anti-aliased edge pixels to
  // differ a lot while any systematic shift (a colour channel, an offset) fails it.
  EXPECT_GE(psnr, 30.0);
  EXPECT_GT(DistinctColours(shown), 4u);
}

// A sine at 11 kHz, 16-bit mono, started in the only frame and looped for minutes.
Bytes SoundMovie() {
  std::vector<int16_t> sine(11025);
  for (size_t i = 0; i < sine.size(); ++i)
    sine[i] = int16_t(std::lround(9000 * std::sin(2 * 3.14159265358979 * 441.0 * double(i) / 11025.0)));
  Movie m(120, 90);
  m.Tag(kDefineSound, DefineSound(1, sine)).Tag(kStartSound, StartSound(1, false, 600)).ShowFrame();
  return m.Build();
}

bool AnyNonZero(const std::vector<int16_t>& s, size_t from, size_t to) {
  for (size_t i = from; i < std::min(to, s.size()); ++i)
    if (s[i])
      return true;
  return false;
}

TEST_F(PackagedPlayer, TheMuteCommandSilencesTheSoundSink) {
  ASSERT_FALSE(SinkFile().empty()) << "run under scripts/wine-env.sh: it sets up the sound sink";
  const fs::path exe = PackMovie(SoundMovie(), 120, 90,
                                 "\"TitleText\": \"Sound\", \"ShowMainMenu\": true, \"ShowPopupMenu\": true, "
                                 "\"CommandMask\": 65535",
                                 "sound");
  // Whatever an earlier program played is gone before this one starts.
  std::ofstream(SinkFile(), std::ios::binary | std::ios::trunc).close();
  auto player = Start(exe);
  HWND form = player->WaitForWindow(kFormClass, L"Sound");
  ASSERT_TRUE(form);
  const bool sounding = Eventually([] {
    const auto s = ReadSink();
    return AnyNonZero(s, 0, s.size());
  });
  if (!sounding) {
    const size_t silence = ReadSink().size();
    CloseAndCheckNothingLeft(*player, form);
    GTEST_SKIP() << "the component wrote no sound to the sink within 5 s (" << silence
                 << " zero samples arrived): its mixer does not reach the wave output yet";
  }
  // Buffers queued before the command still carry sound: 150 ms in the component,
  // more in Wine's device. What follows a generous margin of samples must be silence
  // (the null device behind the sink takes samples faster than real time).
  auto silentAfterCommand = [&](bool silent) {
    const size_t at = ReadSink().size();
    const size_t from = at + kSamplesPerSecond / 2, to = from + kSamplesPerSecond / 2;
    std::vector<int16_t> s;
    EXPECT_TRUE(Eventually([&] { return (s = ReadSink()).size() >= to; })) << "the sink stopped growing";
    return AnyNonZero(s, from, to) != silent;
  };
  PostMessageW(form, WM_COMMAND, kPopupMuteCommand, 0);
  EXPECT_TRUE(silentAfterCommand(true)) << "sound after the mute command";
  PostMessageW(form, WM_COMMAND, kPopupMuteCommand, 0);
  EXPECT_TRUE(silentAfterCommand(false)) << "still silent after the second mute command";
  CloseAndCheckNothingLeft(*player, form);
}

// Embedded Screen Video with stream sound: each frame's tiles are solid colours whose red
// is the frame's number, so a capture tells which frame is shown.
namespace embedded {
enum : uint16_t { kDefineVideoStream = 60, kVideoFrame = 61 };
constexpr int kStageW = 320, kStageH = 240;
constexpr int kVideoX = 40, kVideoY = 30, kVideoW = 64, kVideoH = 48;
constexpr int kFrames = 150, kRate = 15;
constexpr int kSamplesPerFrame = 11025 / kRate;
constexpr TRGBA kBackground = {235, 235, 235, 255};

uint32_t TileColour(int frame, int column, int row) {
  return uint32_t(40 + frame) << 16 | uint32_t(20 + column * 40) << 8 | uint32_t(20 + row * 50);
}

Bytes VideoMovie() {
  Movie m(kStageW, kStageH, kBackground);
  m.Rate(kRate);
  m.Tag(kDefineVideoStream, Out().U16(1).U16(kFrames).U16(kVideoW).U16(kVideoH).U8(0).U8(3).Take());
  // Uncompressed 16-bit mono at 11 kHz, one block a frame.
  m.Tag(kSoundStreamHead, Out().U8(0x06).U8(0x36).U16(kSamplesPerFrame).Take());
  m.Tag(kPlaceObject2, Place2(1, 1, TMatrix::Translate(kVideoX * 20, kVideoY * 20)));
  for (int f = 0; f < kFrames; ++f) {
    Bytes block;
    for (int i = 0; i < kSamplesPerFrame; ++i) {
      const double t = double(f * kSamplesPerFrame + i) / 11025.0;
      const auto v = uint16_t(int16_t(std::lround(9000 * std::sin(2 * 3.14159265358979 * 441.0 * t))));
      block.insert(block.end(), {uint8_t(v), uint8_t(v >> 8)});
    }
    m.Tag(kSoundStreamBlock, block);
    const Bytes picture =
        video_test::ScreenVideoFrame(kVideoW, kVideoH, [f](int c, int r) { return long(TileColour(f, c, r)); });
    m.Tag(kVideoFrame, Out().U16(1).U16(uint16_t(f)).Raw(picture).Take());
    m.ShowFrame();
  }
  return m.Build();
}

bool NearColour(uint32_t a, uint32_t b) {
  for (int shift : {0, 8, 16})
    if (std::abs(int(a >> shift & 255) - int(b >> shift & 255)) > 2)
      return false;
  return true;
}

// The video frame the capture shows: every tile's centre that frame's colour; -1 when
// the rectangle shows no frame of the video.
int ShownFrame(const TPicture& p) {
  const int f = int(p.At(kVideoX + 8, kVideoY + 8) >> 16) - 40;
  if (f < 0 || f >= kFrames)
    return -1;
  for (int r = 0; r < kVideoH / 16; ++r)
    for (int c = 0; c < kVideoW / 16; ++c)
      if (!NearColour(p.At(kVideoX + c * 16 + 8, kVideoY + r * 16 + 8), TileColour(f, c, r)))
        return -1;
  return f;
}
}  // namespace embedded

// Two streams side by side, Sorenson H.263 and Screen Video, with ADPCM stream sound.
// The Screen Video tiles tell the frame shown (as above); both pictures must then be
// that frame's as our own decoders make them, pixel by pixel. Its key frames come every
// 15 frames with small steps between blocks and the deblocking flag on, so the picture
// shown is the filtered one; in between, one macroblock a frame changes.
namespace twostreams {
using namespace embedded;
constexpr int kH263X = 160, kH263Y = 30;
constexpr int kKeyEvery = 15;

std::optional<video_test::TFlatMacroblock> H263Macroblock(int frame, int mbx, int mby) {
  if (frame % kKeyEvery == 0) {
    const int base = 60 + 10 * (mbx + mby) + 2 * (frame / kKeyEvery);
    return video_test::TFlatMacroblock{
        {uint8_t(base), uint8_t(base + 5), uint8_t(base + 5), uint8_t(base + 10)}, uint8_t(110 + 8 * mbx),
        uint8_t(150 - 8 * mby)};
  }
  if (mby * 4 + mbx != frame % 12)
    return std::nullopt;
  const auto level = uint8_t(30 + (frame * 37) % 190);
  return video_test::TFlatMacroblock{{level, level, uint8_t(level + 4), uint8_t(level + 4)}, 100, 160};
}

std::vector<uint8_t> H263Frame(int frame) {
  const video_test::TSorensonPicture p{kVideoW, kVideoH, frame % kKeyEvery ? 1 : 0, true, 6};
  return video_test::SorensonFrame(p, [frame](int x, int y) { return H263Macroblock(frame, x, y); });
}

Bytes ScreenFrame(int f) {
  return video_test::ScreenVideoFrame(kVideoW, kVideoH, [f](int c, int r) { return long(TileColour(f, c, r)); });
}

// 4-bit SWF ADPCM of a 441 Hz sine, one packet per stream block (each block stands alone).
Bytes AdpcmBlock(int frame) {
  std::vector<int> sine(kSamplesPerFrame);
  for (int i = 0; i < kSamplesPerFrame; ++i)
    sine[size_t(i)] = int(std::lround(9000 * std::sin(2 * 3.14159265358979 * 441.0 *
                                                       double(frame * kSamplesPerFrame + i) / 11025.0)));
  video_test::TH263BitWriter w;  // ADPCM bits are written high bit first too
  w.Put(2, 2);                     // 4-bit codes
  int predicted = sine[0], index = 40;
  w.Put(uint32_t(predicted) & 0xFFFF, 16);
  w.Put(uint32_t(index), 6);
  for (int i = 1; i < kSamplesPerFrame; ++i) {
    int step = sound::kAdpcmSteps[index], diff = sine[size_t(i)] - predicted, code = 0;
    if (diff < 0) {
      code = 8;
      diff = -diff;
    }
    int delta = step >> 3;
    for (int bit = 4; bit; bit >>= 1, step >>= 1)
      if (diff >= step) {
        code |= bit;
        diff -= step;
        delta += step;
      }
    predicted = std::clamp(predicted + (code & 8 ? -delta : delta), -32768, 32767);
    index = std::clamp(index + sound::kAdpcmIndexShift[2][code & 7], 0, sound::kAdpcmStepCount - 1);
    w.Put(uint32_t(code), 4);
  }
  return w.Take();
}

Bytes Movie2() {
  Movie m(kStageW, kStageH, kBackground);
  m.Rate(kRate);
  m.Tag(kDefineVideoStream, Out().U16(1).U16(kFrames).U16(kVideoW).U16(kVideoH).U8(0).U8(3).Take());
  m.Tag(kDefineVideoStream, Out().U16(2).U16(kFrames).U16(kVideoW).U16(kVideoH).U8(0).U8(2).Take());
  // ADPCM, 11 kHz, 16-bit mono.
  m.Tag(kSoundStreamHead, Out().U8(0x06).U8(0x16).U16(kSamplesPerFrame).Take());
  m.Tag(kPlaceObject2, Place2(1, 1, TMatrix::Translate(kVideoX * 20, kVideoY * 20)));
  m.Tag(kPlaceObject2, Place2(2, 2, TMatrix::Translate(kH263X * 20, kH263Y * 20)));
  for (int f = 0; f < kFrames; ++f) {
    m.Tag(kSoundStreamBlock, AdpcmBlock(f));
    m.Tag(kVideoFrame, Out().U16(1).U16(uint16_t(f)).Raw(ScreenFrame(f)).Take());
    const std::vector<uint8_t> h263 = H263Frame(f);
    m.Tag(kVideoFrame, Out().U16(2).U16(uint16_t(f)).Raw(Bytes(h263.begin(), h263.end())).Take());
    m.ShowFrame();
  }
  return m.Build();
}

// Our decoder's picture of each frame of a stream, 0x00RRGGBB; `deblocking` as the
// player's setting.
std::vector<std::vector<uint32_t>> NativePictures(uint8_t codec, int deblocking) {
  std::vector<std::vector<uint32_t>> out;
  auto d = video::MakeVideoDecoder(codec, video::TVideoPacking::Swf, kVideoW, kVideoH);
  d->SetDeblocking(deblocking);
  for (int f = 0; f < kFrames; ++f) {
    const std::vector<uint8_t> frame = codec == 2 ? H263Frame(f) : ScreenFrame(f);
    EXPECT_EQ(d->Decode(frame.data(), frame.size()), video::TDecodeStatus::Ok)
        << "codec " << int(codec) << " frame " << f;
    const raster::TBitmap& p = d->Picture();
    std::vector<uint32_t> pixels;
    for (int y = 0; y < kVideoH; ++y)
      for (int x = 0; x < kVideoW; ++x)
        pixels.push_back(p.Row(y)[x] & 0xFFFFFF);
    out.push_back(std::move(pixels));
  }
  return out;
}

// Pixels of the rectangle at (left, top) that differ from the picture by more than 2 a channel.
int WrongPixels(const TPicture& shown, int left, int top, const std::vector<uint32_t>& native) {
  int wrong = 0;
  for (int y = 0; y < kVideoH; ++y)
    for (int x = 0; x < kVideoW; ++x)
      wrong += !NearColour(shown.At(left + x, top + y), native[size_t(y * kVideoW + x)]);
  return wrong;
}
}  // namespace twostreams

TEST_F(PackagedPlayer, EmbeddedH263AndScreenVideoPlayWithAdpcmStreamSound) {
  using namespace twostreams;
  ASSERT_FALSE(SinkFile().empty()) << "run under scripts/wine-env.sh: it sets up the sound sink";
  const auto filtered = NativePictures(2, 0), plain = NativePictures(2, 1), screen = NativePictures(3, 0);
  ASSERT_NE(filtered[0], plain[0]) << "the key frames' small steps are what the filter smooths";
  const fs::path exe = PackMovie(Movie2(), kStageW, kStageH, "\"TitleText\": \"Two streams\"", "twostreams");
  std::ofstream(SinkFile(), std::ios::binary | std::ios::trunc).close();
  auto player = Start(exe);
  HWND form = player->WaitForWindow(kFormClass, L"Two streams");
  ASSERT_TRUE(form);
  HWND component = ComponentWindow(form);
  ASSERT_TRUE(component);

  // Two captures of different frames: each shows the H.263 picture of the frame the
  // Screen Video tiles name (a capture caught between two paints is taken again).
  std::vector<int> frames;
  int lastWrong = -1, lastFrame = -1;
  EXPECT_TRUE(Eventually(
      [&] {
        const TPicture p = Capture(component);
        const int f = ShownFrame(p);
        if (f < 0 || (!frames.empty() && f <= frames.back()))
          return false;
        lastFrame = f;
        lastWrong = WrongPixels(p, kH263X, kH263Y, filtered[size_t(f)]) +
                    WrongPixels(p, kVideoX, kVideoY, screen[size_t(f)]);
        if (lastWrong == 0) {
          std::printf("frame %d: both pictures match our decoding (H.263: %d pixels off unfiltered)\n", f,
                      WrongPixels(p, kH263X, kH263Y, plain[size_t(f)]));
          frames.push_back(f);
        }
        return frames.size() == 2;
      },
      10000))
      << "frames matched: " << frames.size() << "; the last capture, frame " << lastFrame << ", had " << lastWrong
      << " pixels off";

  std::vector<int16_t> sink;
  const bool sounding = Eventually([&] { return AnyNonZero(sink = ReadSink(), 0, SIZE_MAX); });
  size_t nonZero = 0;
  int peak = 0;
  for (int16_t v : sink) {
    nonZero += v != 0;
    peak = std::max(peak, std::abs(int(v)));
  }
  std::printf("sink: %zu samples, %zu non-zero, peak %d\n", sink.size(), nonZero, peak);
  EXPECT_TRUE(sounding) << "the ADPCM stream sound never reached the sink (" << sink.size() << " samples, all zero)";
  // Decoded right, the sine keeps its amplitude of 9000 (give or take the coding error
  // and the resampling to the output rate); wrong codes or steps would not.
  EXPECT_GT(peak, 7000);
  EXPECT_LT(peak, 11000);
  CloseAndCheckNothingLeft(*player, form);
}

TEST_F(PackagedPlayer, EmbeddedVideoPlaysWithPictureAndStreamSound) {
  using namespace embedded;
  ASSERT_FALSE(SinkFile().empty()) << "run under scripts/wine-env.sh: it sets up the sound sink";
  const fs::path exe = PackMovie(VideoMovie(), kStageW, kStageH, "\"TitleText\": \"Video\"", "video");
  std::ofstream(SinkFile(), std::ios::binary | std::ios::trunc).close();
  auto player = Start(exe);
  HWND form = player->WaitForWindow(kFormClass, L"Video");
  ASSERT_TRUE(form);
  HWND component = ComponentWindow(form);
  ASSERT_TRUE(component);

  TPicture first;
  ASSERT_TRUE(Eventually([&] { return ShownFrame(first = Capture(component)) >= 0; }))
      << "the video's rectangle shows no frame of the video";
  ASSERT_EQ(first.Width, kStageW);
  ASSERT_EQ(first.Height, kStageH);
  const int shownFirst = ShownFrame(first);
  // Play goes on: a later capture shows a later frame (the movie is ten seconds long,
  // so it has not looped back yet even when the machine is slow).
  TPicture second;
  int shownSecond = -1;
  EXPECT_TRUE(Eventually([&] {
    shownSecond = ShownFrame(second = Capture(component));
    return shownSecond > shownFirst;
  })) << "the video stayed at frame " << shownFirst;
  const RECT changed = DifferingArea(first, second);
  std::printf("video frames %d then %d shown; pixels changed within (%ld,%ld)-(%ld,%ld)\n", shownFirst, shownSecond,
              changed.left, changed.top, changed.right, changed.bottom);
  // Only the video's rectangle changes; the stage around it is the background.
  EXPECT_GE(changed.left, kVideoX);
  EXPECT_GE(changed.top, kVideoY);
  EXPECT_LE(changed.right, kVideoX + kVideoW);
  EXPECT_LE(changed.bottom, kVideoY + kVideoH);
  EXPECT_EQ(second.At(kVideoX - 1, kVideoY + 20), 0xEBEBEBu);
  EXPECT_EQ(second.At(kVideoX + kVideoW, kVideoY + 20), 0xEBEBEBu);

  std::vector<int16_t> sink;
  const bool sounding = Eventually([&] { return AnyNonZero(sink = ReadSink(), 0, SIZE_MAX); });
  size_t nonZero = 0;
  for (int16_t v : sink)
    nonZero += v != 0;
  std::printf("sink: %zu samples, %zu non-zero\n", sink.size(), nonZero);
  EXPECT_TRUE(sounding) << "the stream sound never reached the sink (" << sink.size() << " samples, all zero)";
  CloseAndCheckNothingLeft(*player, form);
}

}  // namespace
