#include "framework/ExtCtrls.h"

#include <algorithm>

#include "framework/Timer.h"

TPanel::TPanel(TComponent* owner) : TCustomControl(owner) {
  SetControlStyle(ControlStyle() | csAcceptsControls);
  SetBounds(0, 0, 185, 41);
}

void TPanel::Paint(HDC dc) {
  TCustomControl::Paint(dc);
  if (Caption().empty()) return;
  RECT r = ClientRect();
  TSelectObject font(dc, Font().Handle());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ColorToRGB(Font().Color()));
  DrawTextW(dc, Caption().c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

TImage::TImage(TComponent* owner) : TCustomControl(owner) { SetBounds(0, 0, 105, 105); }

void TImage::SetStretch(bool on) {
  FStretch = on;
  Invalidate();
}
void TImage::SetCenter(bool on) {
  FCenter = on;
  Invalidate();
}
void TImage::SetProportional(bool on) {
  FProportional = on;
  Invalidate();
}

TIntRect TImage::DestRect() const {
  RECT c = ClientRect();
  return PictureDestRect(FPicture.Width(), FPicture.Height(), c.right, c.bottom, FStretch, FCenter,
                         FProportional);
}

void TImage::Paint(HDC dc) {
  TCustomControl::Paint(dc);
  TIntRect d = DestRect();
  FPicture.StretchDraw(dc, RECT{d.Left, d.Top, d.Right, d.Bottom});
}

TLabel::TLabel(TComponent* owner) : TCustomControl(owner) {
  SetBounds(0, 0, 65, 17);
  SetParentColor(true);
}

void TLabel::SetAlignment(TAlignment a) {
  FAlignment = a;
  Invalidate();
}

void TLabel::Paint(HDC dc) {
  TCustomControl::Paint(dc);
  RECT r = ClientRect();
  TSelectObject font(dc, Font().Handle());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, TextColor());
  UINT align = FAlignment == TAlignment::taCenter        ? DT_CENTER
               : FAlignment == TAlignment::taRightJustify ? DT_RIGHT
                                                          : DT_LEFT;
  DrawTextW(dc, Caption().c_str(), -1, &r, align | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

TFadingLabel::TFadingLabel(TComponent* owner) : TLabel(owner) {
  FTimer = TComponent::Create<TTimer>(this);
  FTimer->SetEnabled(false);
  FTimer->SetInterval(40);
  FTimer->OnTimer = [this](TComponent*) { StepFade(); };
}

void TFadingLabel::SetCaption(const std::wstring& text) {
  bool changed = text != Caption();
  TLabel::SetCaption(text);
  if (!changed) return;
  FLevel = 0;
  FTimer->SetEnabled(true);
}

void TFadingLabel::StepFade() {
  FLevel = std::min(255, FLevel + (255 + FFadeSteps - 1) / FFadeSteps);
  if (FLevel >= 255) FTimer->SetEnabled(false);
  Invalidate();
}

COLORREF TFadingLabel::TextColor() const {
  uint32_t mixed = BlendOver(ColorToArgb(Color()), ColorToArgb(Font().Color()),
                             static_cast<uint8_t>(FLevel));
  return RGB((mixed >> 16) & 0xFF, (mixed >> 8) & 0xFF, mixed & 0xFF);
}
