// The zoom preview with its selection and glide, window dragging and the tray icon's
// messages.
#include "player/PlayerWindow.h"

#include "framework/DeviceContext.h"
#include "framework/Thread.h"
#include "player/PlayerState.h"

#include <cmath>

namespace {

constexpr uint32_t kFrameArgb = 0xFFFFFFFF;

}  // namespace

// Glides the selection's centre to a point, a step every 20 ms, each step moved on the
// user-interface thread. Frees itself at the end.
class TMoveSelectionThread : public TThread {
public:
  TMoveSelectionThread(std::pair<int, int> bPoint, std::pair<int, int> ePoint, TfrmPlr* AOwner)
      : TThread(true), FePoint(ePoint), FOwner(AOwner), FGlide(bPoint, ePoint) {}

protected:
  void Execute() override {
    while (!Terminated()) {
      const bool arrived = FGlide.Step();
      curX = FGlide.curX;
      curY = FGlide.curY;
      // The owner's selection size is read on its own thread too.
      Synchronize([this] {
        if (!Terminated())
          FOwner->MoveSelection(curX - FOwner->SelWidth / 2, curY - FOwner->SelHeight / 2);
      });
      if (arrived)
        Terminate();
      else
        Sleep(20);
    }
  }

private:
  std::pair<int, int> FePoint;
  TfrmPlr* FOwner;
  TSelectionGlide FGlide;
  int curX = 0, curY = 0;
};

std::pair<int, int> TfrmPlr::SelectionCentreNow() const {
  const TIntRect& l = SelectionLayer->Location();
  return SelectionCentre(l.Left, l.Top, SelWidth, SelHeight);
}

void TfrmPlr::CaptureMovie() {
  if (!bmp)
    return;
  bmp->SetSize(plr->Width(), plr->Height());
  if (bmp->Empty())
    return;
  TGdiObject frame = plr->CreateFrameBitmap();
  if (!frame.Handle)
    return;
  TCreatedDC dc(CreateCompatibleDC(bmp->Canvas()));
  TSelectObject sel(dc.Handle(), frame.Handle);
  BitBlt(bmp->Canvas(), 0, 0, bmp->Width(), bmp->Height(), dc.Handle(), 0, 0, SRCCOPY);
  GdiFlush();
  bmp->SetAlpha(255);
}

void TfrmPlr::UpdatePreview(TBitmap32& bitmap) {
  if (bitmap.Empty())
    return;
  image->Bitmap().Assign(bitmap);
  const TIntRect shown = image->BitmapRect();
  if (shown.Width() <= 0 || shown.Height() <= 0)
    return;
  const auto [cx, cy] = SelectionCentreNow();
  PreviewRect = {shown.Left, shown.Top, shown.Width(), shown.Height()};
  PreviewAspect = double(bitmap.Height()) / bitmap.Width();

  ShadeLayer->Bitmap().SetSize(PreviewRect.Width, PreviewRect.Height);
  ShadeLayer->SetLocation(shown);
  ShadeLayer->SetOpacity(192);
  ShadeLayer->Bitmap().Clear(ColorToArgb(PanelColors::Shade));

  std::tie(SelWidth, SelHeight) = SelectionSize(PreviewRect.Width, zoom_slider->Position(), PreviewAspect);
  SelectionLayer->Bitmap().SetSize(SelWidth, SelHeight);
  SelectionLayer->Bitmap().Clear(0);
  SelectionLayer->Bitmap().FrameRect({0, 0, SelWidth, SelHeight}, kFrameArgb);
  MoveSelection(cx - SelWidth / 2, cy - SelHeight / 2);
  image->Changed();
}

void TfrmPlr::MoveSelection(int x, int y) {
  std::tie(x, y) = ClampSelection(x, y, SelWidth, SelHeight, PreviewRect);
  SelectionLayer->SetLocation({x, y, x + SelWidth, y + SelHeight});
  SelectionLayer->Bitmap().FrameRect({0, 0, SelWidth, SelHeight}, kFrameArgb);
  SelectionLayer->Changed();
  TBitmap32& shade = ShadeLayer->Bitmap();
  shade.Clear(ColorToArgb(PanelColors::Shade));
  ShadeLayer->SetOpacity(192);
  shade.FillRect({x - PreviewRect.Left, y - PreviewRect.Top, x + SelWidth - PreviewRect.Left,
                  y + SelHeight - PreviewRect.Top},
                 0x00000000);
  ShadeLayer->Changed();
}

void TfrmPlr::UpdateMovieRect() {
  if (!bmp || bmp->Empty() || PreviewRect.Width <= 0 || PreviewRect.Height <= 0)
    return;
  const TIntRect& l = SelectionLayer->Location();
  MovieRect = SelectionToMovieRect(OrigRect.Right - OrigRect.Left, OrigRect.Bottom - OrigRect.Top, PreviewRect,
                                   l.Left, l.Top, SelWidth, SelHeight);
}

void TfrmPlr::StopMoveThread() {
  if (!MoveThread)
    return;
  MoveThread->Terminate();
  // It clears MoveThread on its way out, through a synchronised call.
  while (MoveThread) {
    if (!CheckSynchronize())
      Sleep(1);
  }
}

void TfrmPlr::StartMoveThread(int x, int y) {
  StopMoveThread();
  auto thread = std::make_unique<TMoveSelectionThread>(SelectionCentreNow(), std::pair{x, y}, this);
  thread->OnTerminate = [this](TThread* sender) {
    if (MoveThread == sender)
      MoveThread = nullptr;
  };
  thread->SetFreeOnTerminate(true);
  MoveThread = thread.release();  // frees itself from now on
  MoveThread->Start();
}

void TfrmPlr::imageMouseDown(TMouseButton button, int x, int y) {
  if (button != TMouseButton::mbLeft)
    return;
  if (SelectionLayer->HitTest(x, y)) {
    StopMoveThread();
    FMoving = false;
    FMousePressed = true;
    FXOff = x - SelectionLayer->Location().Left;
    FYOff = y - SelectionLayer->Location().Top;
  } else if (x >= PreviewRect.Left && x < PreviewRect.Left + PreviewRect.Width && y >= PreviewRect.Top &&
             y < PreviewRect.Top + PreviewRect.Height) {
    StartMoveThread(x, y);
    FMoving = true;
  }
}

void TfrmPlr::imageMouseMove(int x, int y) {
  if (FMousePressed)
    MoveSelection(x - FXOff, y - FYOff);
  else if (FMoving)
    StartMoveThread(x, y);
}

void TfrmPlr::imageMouseUp() {
  FMousePressed = false;
  FMoving = false;
}

void TfrmPlr::plrMouseDown() {
  if (pnControls->Visible())
    ReleaseCapture();
  if (PlayerSettings.DragByClient)
    SendMessageW(Handle(), WM_NCLBUTTONDOWN, HTCAPTION, 0);
}

void TfrmPlr::imgDetailsBottomMouseDown() {
  ReleaseCapture();
  if (PlayerSettings.DragByClient)
    SendMessageW(Handle(), WM_NCLBUTTONDOWN, HTCAPTION, 0);
}

void TfrmPlr::TrayMessage(LPARAM mouseEvent) {
  if (mouseEvent == WM_LBUTTONDBLCLK) {
    SetForegroundWindow(Handle());
  } else if (mouseEvent == WM_RBUTTONUP) {
    SetForegroundWindow(Handle());
    if (TPopupMenu* menu = plr->PopupMenu()) {
      POINT p{};
      GetCursorPos(&p);
      menu->Popup(p.x, p.y);
    }
  }
}
