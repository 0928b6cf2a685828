// The skinned controls of the control panel: image buttons bound to actions and a
// slider.
#pragma once

#include <functional>

#include "framework/Actions.h"
#include "framework/Controls.h"

class TImageList;

enum class TButtonState { bsNormal, bsHover, bsPressed };

// A flat button drawing an image of its list (the action's image index, or its
// own); hover and press lighten or darken the face. Bound to an action it follows
// the action's enabled state and executes it on click; its visibility stays its
// own, since the panel decides which buttons show.
class TImageButton : public TCustomControl, public TActionClient {
public:
  explicit TImageButton(TComponent* owner);
  ~TImageButton() override;
  TAction* Action() const { return FAction; }
  void SetAction(TAction* action);
  void ActionChanged(TAction* action) override;
  TImageList* Images() const { return FImages; }
  void SetImages(TImageList* images) { FImages = images; Invalidate(); }
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int index) { FImageIndex = index; Invalidate(); }
  TButtonState State() const { return FState; }
  void Click() override;

protected:
  void Paint(HDC dc) override;
  void WndProc(TMessage& m) override;
  void Notification(TComponent* component, bool removing) override;

private:
  void SetState(TButtonState s);
  TAction* FAction = nullptr;
  TImageList* FImages = nullptr;
  int FImageIndex = -1;
  TButtonState FState = TButtonState::bsNormal;
  bool FTracking = false;
};

// A horizontal slider. Setting the position (clamped to the range) calls OnChange
// when it changes; detach the handler (OnChange = nullptr) to set it silently.
// A press on the track moves by LargeChange towards the press; dragging the thumb
// follows the pointer.
class TSlider : public TCustomControl {
public:
  explicit TSlider(TComponent* owner);
  int Min() const { return FMin; }
  int Max() const { return FMax; }
  void SetRange(int min, int max);
  void SetMin(int v) { SetRange(v, FMax); }
  void SetMax(int v) { SetRange(FMin, v); }
  int Position() const { return FPosition; }
  void SetPosition(int v);
  int LargeChange() const { return FLargeChange; }
  void SetLargeChange(int v) { FLargeChange = v; }
  TNotifyEvent OnChange;
  // The thumb's left edge in client pixels for a position.
  int ThumbLeft(int position) const;
  static constexpr int kThumbWidth = 11;

protected:
  void Paint(HDC dc) override;
  void MouseDown(TMouseButton b, TShiftState s, int x, int y) override;
  void MouseMove(TShiftState s, int x, int y) override;
  void MouseUp(TMouseButton b, TShiftState s, int x, int y) override;

private:
  int PositionAt(int x) const;
  int FMin = 0, FMax = 10, FPosition = 0, FLargeChange = 1;
  bool FDragging = false;
};
