#include "framework/PanelButtons.h"

#include <algorithm>

#include "framework/ImageList.h"

TImageButton::TImageButton(TComponent* owner) : TCustomControl(owner) {
  SetBounds(0, 0, 32, 32);
}

TImageButton::~TImageButton() {
  if (FAction) FAction->UnregisterClient(this);
}

void TImageButton::SetAction(TAction* action) {
  LinkAction(*this, FAction, action);
}

void TImageButton::ActionChanged(TAction* action) {
  if (!action) {
    FAction = nullptr;
    return;
  }
  SetEnabled(action->Enabled());
  if (action->ImageIndex() >= 0) FImageIndex = action->ImageIndex();
  Invalidate();
}

void TImageButton::Notification(TComponent* component, bool removing) {
  TCustomControl::Notification(component, removing);
  if (removing && component == FAction) FAction = nullptr;
}

void TImageButton::Click() {
  if (!Enabled()) return;
  if (FAction) {
    FAction->Execute();
    return;
  }
  TCustomControl::Click();
}

void TImageButton::SetState(TButtonState s) {
  if (s == FState) return;
  FState = s;
  Invalidate();
}

void TImageButton::WndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_MOUSEMOVE:
      if (!FTracking && WindowHandle()) {
        TRACKMOUSEEVENT t{sizeof(t), TME_LEAVE, WindowHandle(), 0};
        FTracking = TrackMouseEvent(&t) != FALSE;
      }
      if (FState == TButtonState::bsNormal) SetState(TButtonState::bsHover);
      break;
    case WM_MOUSELEAVE:
      FTracking = false;
      SetState(TButtonState::bsNormal);
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      SetState(TButtonState::bsPressed);
      break;
    case WM_LBUTTONUP:
      SetState(FTracking ? TButtonState::bsHover : TButtonState::bsNormal);
      break;
  }
  TCustomControl::WndProc(m);
}

void TImageButton::Paint(HDC dc) {
  RECT r = ClientRect();
  uint32_t face = ColorToArgb(Color());
  if (FState == TButtonState::bsHover) face = BlendOver(face, 0xFFFFFFFF, 64);
  if (FState == TButtonState::bsPressed) face = BlendOver(face, 0xFF000000, 64);
  HBRUSH brush = CreateSolidBrush(RGB((face >> 16) & 0xFF, (face >> 8) & 0xFF, face & 0xFF));
  FillRect(dc, &r, brush);
  DeleteObject(brush);
  if (FImages && FImageIndex >= 0 && FImageIndex < FImages->Count()) {
    int offset = FState == TButtonState::bsPressed ? 1 : 0;
    FImages->Draw(dc, (r.right - FImages->Width()) / 2 + offset,
                  (r.bottom - FImages->Height()) / 2 + offset, FImageIndex, Enabled());
  }
}

TSlider::TSlider(TComponent* owner) : TCustomControl(owner) { SetBounds(0, 0, 150, 20); }

void TSlider::SetRange(int min, int max) {
  FMin = min;
  FMax = std::max(min, max);
  SetPosition(FPosition);  // clamps into the new range
  Invalidate();
}

void TSlider::SetPosition(int v) {
  v = std::clamp(v, FMin, FMax);
  if (v == FPosition) return;
  FPosition = v;
  Invalidate();
  if (OnChange) OnChange(this);
}

int TSlider::ThumbLeft(int position) const {
  int travel = std::max(0, Width() - kThumbWidth);
  if (FMax == FMin) return 0;
  return static_cast<int>(int64_t{position - FMin} * travel / (FMax - FMin));
}

int TSlider::PositionAt(int x) const {
  int travel = std::max(1, Width() - kThumbWidth);
  int64_t p = FMin + (int64_t{x - kThumbWidth / 2} * (FMax - FMin) + travel / 2) / travel;
  return static_cast<int>(std::clamp<int64_t>(p, FMin, FMax));
}

void TSlider::MouseDown(TMouseButton b, TShiftState s, int x, int y) {
  TCustomControl::MouseDown(b, s, x, y);
  if (b != TMouseButton::mbLeft) return;
  int thumb = ThumbLeft(FPosition);
  if (x >= thumb && x < thumb + kThumbWidth) {
    FDragging = true;
    return;
  }
  SetPosition(FPosition + (x < thumb ? -FLargeChange : FLargeChange));
}

void TSlider::MouseMove(TShiftState s, int x, int y) {
  TCustomControl::MouseMove(s, x, y);
  if (FDragging) SetPosition(PositionAt(x));
}

void TSlider::MouseUp(TMouseButton b, TShiftState s, int x, int y) {
  TCustomControl::MouseUp(b, s, x, y);
  FDragging = false;
}

void TSlider::Paint(HDC dc) {
  TCustomControl::Paint(dc);
  RECT r = ClientRect();
  int mid = r.bottom / 2;
  RECT track{0, mid - 2, r.right, mid + 2};
  FillRect(dc, &track, GetSysColorBrush(COLOR_BTNSHADOW));
  int left = ThumbLeft(FPosition);
  RECT thumb{left, 2, left + kThumbWidth, r.bottom - 2};
  FillRect(dc, &thumb, GetSysColorBrush(COLOR_HIGHLIGHT));
}
