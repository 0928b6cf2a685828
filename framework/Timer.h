// A timer component: OnTimer runs on the UI thread every Interval milliseconds
// while Enabled, driven by WM_TIMER on a message-only window of its own.
#pragma once

#include <windows.h>

#include "framework/Component.h"

class TTimer : public TComponent {
public:
  explicit TTimer(TComponent* owner);
  ~TTimer() override;

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool on);
  unsigned Interval() const { return FInterval; }
  void SetInterval(unsigned ms);
  TNotifyEvent OnTimer;

protected:
  virtual void Timer();

private:
  void UpdateTimer();
  static LRESULT CALLBACK TimerWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  HWND FWindow = nullptr;
  bool FEnabled = true;
  unsigned FInterval = 1000;
};

void TimerUnitInit();
void TimerUnitFinal();
