#include "player/PreviewGeometry.h"
#include "player/WindowLayout.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Metrics chosen so that every allowance is told apart by its value.
TLayoutMetrics Metrics(int taskbar = 40) {
  TLayoutMetrics m;
  m.CXFrame = 8, m.CYFrame = 9;
  m.CXDlgFrame = 3, m.CYDlgFrame = 4;
  m.CXBorder = 1, m.CYBorder = 2;
  m.CYCaption = 23;
  m.CYMenu = 19;
  m.ScreenWidth = 1920, m.ScreenHeight = 1080;
  m.TaskbarHeight = taskbar;
  return m;
}

struct TLayoutCase {
  const char* Name;
  int WindowMode, CaptionStyle;
  bool Sizeable, Controls, Menu;
  int MovieW, MovieH, AreaW, AreaH;
  int Width, Height;  // expected outer size
};

TEST(WindowLayout, OuterSizeForEachFrameCaptionPanelAndMenuCombination) {
  const TLayoutCase cases[] = {
      // caption style 0: caption and two frames, dialog or sizing frame
      {"movie, dialog frame", 0, 0, false, false, false, 550, 400, 0, 0, 550 + 6, 400 + 23 + 8},
      {"movie, sizing frame", 0, 0, true, false, false, 550, 400, 0, 0, 550 + 16, 400 + 23 + 18},
      // caption style 1: with a sizing frame the frames less the borders, else nothing
      {"no caption, sizing frame", 0, 1, true, false, false, 550, 400, 0, 0, 550 + 16 - 2, 400 + 18 - 4},
      {"no caption, no sizing frame", 0, 1, false, false, false, 550, 400, 0, 0, 550, 400},
      {"caption style 2", 0, 2, true, false, false, 550, 400, 0, 0, 550, 400},
      // the panel adds its height and a wider minimum; the menu bar adds its height
      {"panel", 0, 0, false, true, false, 700, 400, 0, 0, 700 + 6, 400 + 23 + 8 + 133},
      {"panel widens a narrow movie", 0, 0, false, true, false, 300, 400, 0, 0, 650 + 6, 400 + 23 + 8 + 133},
      {"menu", 0, 0, false, false, true, 550, 400, 0, 0, 556, 400 + 23 + 8 + 19},
      {"panel and menu", 0, 1, false, true, true, 800, 300, 0, 0, 800, 300 + 133 + 19},
      // mode 3 takes the area's size
      {"area 400x300", 3, 0, false, false, false, 550, 400, 400, 300, 400 + 6, 300 + 23 + 8},
      // the constraints clamp every step: the area's 160 is first raised to the minimum
      // height (panel height + 100, hidden or not), then the caption and frames are added
      {"area 400x160 is raised to the minimum height", 3, 0, false, false, false, 0, 0, 400, 160, 406,
       233 + 31},
      {"tiny movie", 0, 0, false, false, false, 20, 20, 0, 0, 100 + 6, 233 + 31},
  };
  for (const auto& c : cases) {
    TPlayerSettings s{};
    s.WindowMode = c.WindowMode;
    s.CaptionStyle = c.CaptionStyle;
    s.SizeableFrame = c.Sizeable;
    s.ShowMainMenu = c.Menu;
    s.AreaWidth = c.AreaW;
    s.AreaHeight = c.AreaH;
    TLayoutInput in;
    in.Settings = &s;
    in.MovieWidth = c.MovieW;
    in.MovieHeight = c.MovieH;
    in.ControlsVisible = c.Controls;
    const TWindowLayout l = ComputeWindowLayout(in, Metrics());
    EXPECT_EQ(l.Width, c.Width) << c.Name;
    EXPECT_EQ(l.Height, c.Height) << c.Name;
    EXPECT_EQ(l.MinWidth, c.Controls ? 650 : 100) << c.Name;
    EXPECT_EQ(l.MinHeight, 233) << c.Name;
    ASSERT_TRUE(l.PlayerMinSize) << c.Name;
    EXPECT_EQ(l.PlayerMinSize->first, c.Controls ? 650 : 0) << c.Name;
    EXPECT_EQ(l.Show, TLayoutShow::Normal) << c.Name;
  }
}

TEST(WindowLayout, AllSettingsZeroPlacesTheMovieSizedWindowTopLeft) {
  TPlayerSettings s{};
  TLayoutInput in{&s, 550, 400, false, 133, 300, 200, 640, 480};
  const TWindowLayout l = ComputeWindowLayout(in, Metrics());
  EXPECT_EQ(l.Left, 0);
  EXPECT_EQ(l.Top, 0);
  EXPECT_EQ(l.Width, 556);
  EXPECT_EQ(l.Height, 431);
}

TEST(WindowLayout, APanelScaledForTheScreenWidensTheMinimumWithIt) {
  // A small movie: the window grows to what the panel needs, at 100 % and at 200 %.
  struct TCase {
    int ControlsHeight, ControlsMinWidth;
    int MinWidth, MinHeight, PlayerMinWidth;
  } cases[] = {{133, 650, 650, 233, 650}, {266, 1300, 1300, 366, 1300}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.ControlsMinWidth);
    TPlayerSettings s{};
    s.CaptionStyle = 1;
    TLayoutInput in{&s, 200, 50, true, c.ControlsHeight, 0, 0, 0, 0};
    in.ControlsMinWidth = c.ControlsMinWidth;
    const TWindowLayout l = ComputeWindowLayout(in, Metrics());
    EXPECT_EQ(l.MinWidth, c.MinWidth);
    EXPECT_EQ(l.MinHeight, c.MinHeight);
    EXPECT_EQ(l.Width, c.MinWidth);
    ASSERT_TRUE(l.PlayerMinSize);
    EXPECT_EQ(l.PlayerMinSize->first, c.PlayerMinWidth);
  }
}

TEST(WindowLayout, PlacementTable) {
  const TLayoutMetrics m = Metrics(40);
  const int w = 501, h = 301;  // odd, so the halves truncate
  const std::pair<int, int> expected[] = {
      {0, 0}, {0, (1080 - h) / 2}, {0, 1080 - h - 40},
      {(1920 - w) / 2, 0}, {(1920 - w) / 2, (1080 - h) / 2}, {(1920 - w) / 2, 1080 - h - 40},
      {1920 - w, 0}, {1920 - w, (1080 - h) / 2}, {1920 - w, 1080 - h - 40},
      {-7, 33},
  };
  for (int p = 0; p <= 9; ++p)
    EXPECT_EQ(PlacementPosition(p, w, h, m, -7, 33), expected[p]) << "placement " << p;
  EXPECT_FALSE(PlacementPosition(10, w, h, m, 0, 0));
  // Without a taskbar the bottom placements reach the screen's edge.
  EXPECT_EQ(PlacementPosition(8, w, h, Metrics(0), 0, 0), std::pair(1920 - w, 1080 - h));
  // Truncation towards zero when the window is larger than the screen.
  EXPECT_EQ(PlacementPosition(4, 1925, 1085, m, 0, 0), std::pair(-2, -2));
}

TEST(WindowLayout, BottomPlacementEndsAboveTheTaskbar) {
  TPlayerSettings s{};
  s.Placement = 2;
  TLayoutInput in{&s, 550, 400, false, 133, 0, 0, 0, 0};
  const TWindowLayout l = ComputeWindowLayout(in, Metrics(40));
  EXPECT_EQ(l.Top + l.Height, 1080 - 40);
}

TEST(WindowLayout, RememberedPositionOverridesPlacementAndKeepsTheSystemsWhereNothingIsStored) {
  TPlayerSettings s{};
  s.RememberPosition = 1;
  s.Placement = 4;
  TLayoutInput in{&s, 550, 400, false, 133, 120, 80, 640, 480};
  TWindowLayout first = ComputeWindowLayout(in, Metrics());
  EXPECT_EQ(std::pair(first.Left, first.Top), std::pair(120, 80));
  EXPECT_EQ(first.Width, 556);  // the size is still the movie's
  in.StoredPosition = {333, -1};
  TWindowLayout half = ComputeWindowLayout(in, Metrics());
  EXPECT_EQ(std::pair(half.Left, half.Top), std::pair(333, 80));
}

TEST(WindowLayout, MaximizedAndFullScreenModesStopEarly) {
  TPlayerSettings s{};
  s.WindowMode = 1;
  s.Placement = 8;
  TLayoutInput in{&s, 550, 400, true, 133, 50, 60, 640, 480};
  TWindowLayout maxed = ComputeWindowLayout(in, Metrics(40));
  EXPECT_EQ(maxed.Show, TLayoutShow::Maximized);
  EXPECT_EQ(std::tuple(maxed.Left, maxed.Top, maxed.Width, maxed.Height), std::tuple(0, 0, 1920, 1040));
  EXPECT_FALSE(maxed.PlayerMinSize);

  s.WindowMode = 2;
  TWindowLayout full = ComputeWindowLayout(in, Metrics(40));
  EXPECT_EQ(full.Show, TLayoutShow::FullScreen);
  EXPECT_TRUE(full.NoBorder);
  EXPECT_EQ(std::pair(full.Left, full.Top), std::pair(50, 60));

  s.WindowMode = 7;  // unknown: constraints only
  TWindowLayout other = ComputeWindowLayout(in, Metrics(40));
  EXPECT_EQ(other.Show, TLayoutShow::Normal);
  EXPECT_EQ(std::tuple(other.Left, other.Top, other.Width, other.Height), std::tuple(50, 60, 650, 480));
}

TEST(WindowLayout, FrameStyle) {
  const uint32_t base = 0x10000000 | 0xC00000 | 0x80000;
  EXPECT_EQ(ApplyFrameStyle(base, true, 0), base | 0x40000);
  EXPECT_EQ(ApplyFrameStyle(base | 0x40000, false, 0), base);
  EXPECT_EQ(ApplyFrameStyle(base, true, 1), (base | 0x40000) & ~0xC00000u);
  EXPECT_EQ(ApplyFrameStyle(base, true, 2), base & ~0xC00000u);
  EXPECT_EQ(ApplyFrameStyle(base, false, 5), base);
}

TEST(WindowLayout, TransportButtonsAreCentredOnThePanelImage) {
  EXPECT_EQ(TransportButtonLefts(13, 500), (std::array<int, 6>{152, 190, 228, 266, 304, 342}));
  // An image narrower than the row: the division truncates towards zero.
  EXPECT_EQ(TransportButtonLefts(13, 221)[0], 13);
  EXPECT_EQ(TransportButtonLefts(13, 219)[0], 12);
}

TEST(WindowLayout, CommandMaskBitsHideTheirCommands) {
  EXPECT_TRUE(CommandVisible(0xFFFF, TMaskedCommand::FileInfo));
  for (int bit = 0; bit < 15; ++bit) {
    const auto command = static_cast<TMaskedCommand>(bit);
    EXPECT_TRUE(CommandVisible(static_cast<uint16_t>(1u << bit), command)) << bit;
    EXPECT_FALSE(CommandVisible(static_cast<uint16_t>(~(1u << bit)), command)) << bit;
  }
  EXPECT_FALSE(CommandVisible(0, TMaskedCommand::Play));
  EXPECT_TRUE(CommandVisible(0x0010, TMaskedCommand::Play));
  EXPECT_TRUE(CommandVisible(0x1000, TMaskedCommand::Close));
}

TEST(PreviewGeometry, SelectionSizeFollowsTheZoomSlider) {
  EXPECT_EQ(SelectionSize(115, 0, 0.5), std::pair(115, 58));   // 57.5 rounds to even
  EXPECT_EQ(SelectionSize(115, 300, 0.5), std::pair(28, 14));  // a quarter, truncated
  EXPECT_EQ(SelectionSize(100, 20, 0.75), std::pair(83, 62));  // 62.25
}

TEST(PreviewGeometry, RoundingGoesToTheEvenNeighbour) {
  EXPECT_EQ(RoundHalfEven(2.5), 2);
  EXPECT_EQ(RoundHalfEven(3.5), 4);
  EXPECT_EQ(RoundHalfEven(-2.5), -2);
  EXPECT_EQ(SelectionCentre(10, 20, 5, 7), std::pair(12, 24));  // 12.5 -> 12, 23.5 -> 24
}

TEST(PreviewGeometry, ClampingStopsFlushWithEachEdge) {
  const TPreviewRect p{10, 5, 100, 50};
  struct {
    int x, y, ex, ey;
  } cases[] = {
      {0, 0, 10, 5},      // past left and top
      {95, 40, 80, 35},   // past right and bottom
      {30, 20, 30, 20},   // inside
      {-500, 900, 10, 35},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ClampSelection(c.x, c.y, 30, 20, p), std::pair(c.ex, c.ey)) << c.x << "," << c.y;
  // Larger than the preview: the far edge wins.
  EXPECT_EQ(ClampSelection(10, 5, 120, 60, p), std::pair(-10, -5));
}

TEST(PreviewGeometry, MovieRectOfTheSelection) {
  const TPreviewRect p{7, 0, 100, 50};
  // The whole preview selects the whole movie.
  EXPECT_EQ(SelectionToMovieRect(11000, 8000, p, 7, 0, 100, 50), (TTwipsRect{0, 0, 11000, 8000}));
  // A quarter in the middle.
  EXPECT_EQ(SelectionToMovieRect(11000, 8000, p, 7 + 25, 12, 50, 25), (TTwipsRect{2750, 1920, 8250, 5920}));
}

TEST(PreviewGeometry, GlideEasesIntoTheTargetAndArrivesExactly) {
  TSelectionGlide glide({0, 30}, {50, 30});
  std::vector<int> xs;
  bool arrived = false;
  while (!arrived && xs.size() < 100) {
    arrived = glide.Step();
    xs.push_back(glide.curX);
    EXPECT_EQ(glide.curY, 30);
  }
  std::vector<int> expected = {5, 9, 13, 16, 19, 22, 24, 26, 28, 30, 32};
  for (int x = 33; x <= 50; ++x)
    expected.push_back(x);
  EXPECT_EQ(xs, expected);
  EXPECT_EQ(xs.size(), 29u);
}

TEST(PreviewGeometry, GlideToTheLeftAndUp) {
  TSelectionGlide glide({100, 100}, {40, 60});
  int steps = 0;
  while (!glide.Step() && steps < 100)
    ++steps;
  EXPECT_LT(steps, 100);
  EXPECT_EQ(std::pair(glide.curX, glide.curY), std::pair(40, 60));
}

}  // namespace
