#include "player/WindowLayout.h"

#include <algorithm>

namespace {

constexpr uint32_t kThickFrame = 0x40000;
constexpr uint32_t kCaption = 0xC00000;

// A form clamps every width and height it is given to its constraints, so each step of
// the layout sees the clamped value of the step before.
struct TClampedSize {
  int MinWidth, MinHeight;
  int Width = 0, Height = 0;
  void SetWidth(int w) { Width = std::max(w, MinWidth); }
  void SetHeight(int h) { Height = std::max(h, MinHeight); }
};

}  // namespace

std::optional<std::pair<int, int>> PlacementPosition(int placement, int w, int h, const TLayoutMetrics& m,
                                                     int placementLeft, int placementTop) {
  const int sw = m.ScreenWidth, sh = m.ScreenHeight, t = m.TaskbarHeight;
  // C++ division truncates towards zero, as the placement table asks.
  const int left[3] = {0, (sw - w) / 2, sw - w};
  const int top[3] = {0, (sh - h) / 2, sh - h - t};
  if (placement >= 0 && placement <= 8)
    return std::pair{left[placement / 3], top[placement % 3]};
  if (placement == 9)
    return std::pair{placementLeft, placementTop};
  return std::nullopt;
}

TWindowLayout ComputeWindowLayout(const TLayoutInput& in, const TLayoutMetrics& m) {
  const TPlayerSettings& s = *in.Settings;
  TWindowLayout out;
  out.Left = in.Left;
  out.Top = in.Top;
  out.Width = in.Width;
  out.Height = in.Height;

  if (s.RememberPosition) {
    if (in.StoredPosition.first != -1)
      out.Left = in.StoredPosition.first;
    if (in.StoredPosition.second != -1)
      out.Top = in.StoredPosition.second;
  }

  out.MinHeight = in.ControlsHeight + 100;
  out.MinWidth = in.ControlsVisible ? in.ControlsMinWidth : 100;
  TClampedSize size{out.MinWidth, out.MinHeight};
  size.SetWidth(out.Width);
  size.SetHeight(out.Height);
  auto finish = [&] {
    out.Width = size.Width;
    out.Height = size.Height;
    return out;
  };

  switch (s.WindowMode) {
    case 1:
      out.Left = 0;
      out.Top = 0;
      size.SetWidth(m.ScreenWidth);
      size.SetHeight(m.ScreenHeight - m.TaskbarHeight);
      out.Show = TLayoutShow::Maximized;
      return finish();
    case 2:
      out.NoBorder = true;
      out.Show = TLayoutShow::FullScreen;
      return finish();
    case 0:
    case 3:
      break;
    default:
      return finish();
  }

  std::pair<int, int> playerMin{0, 0};
  if (s.WindowMode == 3) {
    size.SetWidth(s.AreaWidth);
    size.SetHeight(s.AreaHeight);
  } else {
    size.SetWidth(in.MovieWidth);
    size.SetHeight(in.MovieHeight);
  }

  const int fx = s.SizeableFrame ? m.CXFrame : m.CXDlgFrame;
  const int fy = s.SizeableFrame ? m.CYFrame : m.CYDlgFrame;
  if (s.CaptionStyle == 0) {
    size.SetWidth(size.Width + 2 * fx);
    size.SetHeight(size.Height + m.CYCaption + 2 * fy);
  } else if (s.CaptionStyle == 1 && s.SizeableFrame) {
    size.SetWidth(size.Width + 2 * fx - 2 * m.CXBorder);
    size.SetHeight(size.Height + 2 * fy - 2 * m.CYBorder);
  }

  if (in.ControlsVisible) {
    playerMin.first = in.ControlsMinWidth;
    size.SetHeight(size.Height + in.ControlsHeight);
  }
  if (s.ShowMainMenu)
    size.SetHeight(size.Height + m.CYMenu);
  out.PlayerMinSize = playerMin;

  if (s.RememberPosition)
    return finish();

  if (auto pos = PlacementPosition(s.Placement, size.Width, size.Height, m, s.PlacementLeft, s.PlacementTop)) {
    out.Left = pos->first;
    out.Top = pos->second;
  }
  return finish();
}

uint32_t ApplyFrameStyle(uint32_t style, bool sizeableFrame, int captionStyle) {
  style = sizeableFrame ? (style | kThickFrame) : (style & ~kThickFrame);
  if (captionStyle == 1)
    style &= ~kCaption;
  else if (captionStyle == 2)
    style &= ~(kCaption | kThickFrame);
  return style;
}

std::array<int, 6> TransportButtonLefts(int controlsImageLeft, int controlsImageWidth) {
  const int x = controlsImageLeft + (controlsImageWidth - 222) / 2;
  return {x, x + 38, x + 76, x + 114, x + 152, x + 190};
}

bool CommandVisible(uint16_t commandMask, TMaskedCommand command) {
  return (commandMask >> static_cast<int>(command)) & 1;
}
