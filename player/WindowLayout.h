// The player window's layout arithmetic as pure functions of the settings, the system
// metrics, the screen and the taskbar: the window applies the answers for real, the tests
// check them as tables.
#pragma once

#include "payload/PayloadFormat.h"

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

// The system metrics the layout reads (GetSystemMetrics values), the screen in pixels and
// the taskbar's height.
struct TLayoutMetrics {
  int CXFrame = 0, CYFrame = 0;        // SM_CXFRAME, SM_CYFRAME
  int CXDlgFrame = 0, CYDlgFrame = 0;  // SM_CXDLGFRAME, SM_CYDLGFRAME
  int CXBorder = 0, CYBorder = 0;      // SM_CXBORDER, SM_CYBORDER
  int CYCaption = 0;                   // SM_CYCAPTION
  int CYMenu = 0;                      // SM_CYMENU
  int ScreenWidth = 0, ScreenHeight = 0;
  int TaskbarHeight = 0;
};

// What the window is before the layout runs.
struct TLayoutInput {
  const TPlayerSettings* Settings = nullptr;
  int MovieWidth = 0, MovieHeight = 0;  // the movie-size record
  bool ControlsVisible = false;
  int ControlsHeight = 133;
  // Where the system put the new window, and its design size.
  int Left = 0, Top = 0, Width = 0, Height = 0;
  // The remembered (left, top), -1 where nothing is stored; read only when the settings
  // ask to remember the position.
  std::pair<int, int> StoredPosition{-1, -1};
  // The narrowest window that still fits the panel; the window scales it and the
  // panel's height for its DPI.
  int ControlsMinWidth = 650;
};

enum class TLayoutShow { Normal, Maximized, FullScreen };

struct TWindowLayout {
  int Left = 0, Top = 0, Width = 0, Height = 0;  // the outer window
  int MinWidth = 0, MinHeight = 0;              // the window's constraints
  // The player panel's own minimum size; unset when the layout stopped before it.
  std::optional<std::pair<int, int>> PlayerMinSize;
  TLayoutShow Show = TLayoutShow::Normal;
  bool NoBorder = false;  // full-screen mode drops the border
};

TWindowLayout ComputeWindowLayout(const TLayoutInput& in, const TLayoutMetrics& m);

// Left and top of a W x H window for placement 0..9 (9: the given point); nullopt for
// any other value, which leaves the window where it is.
std::optional<std::pair<int, int>> PlacementPosition(int placement, int width, int height,
                                                     const TLayoutMetrics& m, int placementLeft,
                                                     int placementTop);

// The window style after the frame and caption settings (WS_THICKFRAME 0x40000,
// WS_CAPTION 0xC00000).
uint32_t ApplyFrameStyle(uint32_t style, bool sizeableFrame, int captionStyle);

// Lefts of the transport buttons, given the left and width of the stretched panel image:
// rewind, back, stop, pause (play shares it), forward, end.
std::array<int, 6> TransportButtonLefts(int controlsImageLeft, int controlsImageWidth);

// The commands that the settings' CommandMask can hide, one bit each, in bit order.
enum class TMaskedCommand {
  ZoomIn, ZoomOut, ZoomAll, QualityMenu, Play, Loop, Rewind, Forward, Back, End, Print,
  MuteSound, Close, About, FileInfo
};
// Visible unless the command's bit is clear. Stop follows Play.
bool CommandVisible(uint16_t commandMask, TMaskedCommand command);
