// Panel controls of the player window: panel, picture, label, fading label.
#pragma once

#include "framework/Controls.h"
#include "framework/Graphics.h"

class TTimer;

class TPanel : public TCustomControl {
public:
  explicit TPanel(TComponent* owner);

protected:
  void Paint(HDC dc) override;
};

// Shows a picture stretched, centred or scaled to fit (see PictureDestRect).
class TImage : public TCustomControl {
public:
  explicit TImage(TComponent* owner);
  TBitmap32& Picture() { return FPicture; }
  // Call after drawing into Picture() so the control repaints.
  void PictureChanged() { Invalidate(); }
  bool Stretch() const { return FStretch; }
  void SetStretch(bool on);
  bool Center() const { return FCenter; }
  void SetCenter(bool on);
  bool Proportional() const { return FProportional; }
  void SetProportional(bool on);
  // Where the picture is drawn, in client coordinates.
  TIntRect DestRect() const;

protected:
  void Paint(HDC dc) override;

private:
  TBitmap32 FPicture;
  bool FStretch = false, FCenter = false, FProportional = false;
};

enum class TAlignment { taLeftJustify, taCenter, taRightJustify };

class TLabel : public TCustomControl {
public:
  explicit TLabel(TComponent* owner);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment a);

protected:
  void Paint(HDC dc) override;
  // The text colour drawn (the fading label blends it).
  virtual COLORREF TextColor() const { return ColorToRGB(Font().Color()); }

private:
  TAlignment FAlignment = TAlignment::taLeftJustify;
};

// A label whose caption fades in: on each change the text starts in the
// background colour and reaches the font colour in FadeSteps timer steps.
class TFadingLabel : public TLabel {
public:
  explicit TFadingLabel(TComponent* owner);
  void SetCaption(const std::wstring& text) override;
  int FadeSteps() const { return FFadeSteps; }
  void SetFadeSteps(int steps) { FFadeSteps = steps < 1 ? 1 : steps; }
  // 0 (invisible) .. 255 (fully drawn).
  int FadeLevel() const { return FLevel; }
  // One step of the fade (the timer calls it every 40 ms).
  void StepFade();

protected:
  COLORREF TextColor() const override;

private:
  TTimer* FTimer;
  int FFadeSteps = 8;
  int FLevel = 255;
};
