#include "framework/Timer.h"

#include <stdexcept>

#include "framework/Controls.h"
#include "framework/Forms.h"

namespace {
constexpr wchar_t kTimerClass[] = L"KavrinTimer";
constexpr UINT_PTR kTimerId = 1;
}  // namespace

void TimerUnitInit() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = FrameworkInstance() ? FrameworkInstance() : GetModuleHandleW(nullptr);
  wc.lpszClassName = kTimerClass;
  RegisterClassExW(&wc);
}

void TimerUnitFinal() {
  UnregisterClassW(kTimerClass, FrameworkInstance() ? FrameworkInstance() : GetModuleHandleW(nullptr));
}

TTimer::TTimer(TComponent* owner) : TComponent(owner) {
  FWindow = CreateWindowExW(0, kTimerClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                            FrameworkInstance() ? FrameworkInstance() : GetModuleHandleW(nullptr),
                            nullptr);
  if (!FWindow) throw std::runtime_error("Cannot create the timer window");
  SetWindowLongPtrW(FWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(FWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TimerWndProc));
  UpdateTimer();
}

TTimer::~TTimer() {
  KillTimer(FWindow, kTimerId);
  DestroyWindow(FWindow);
}

void TTimer::SetEnabled(bool on) {
  if (on == FEnabled) return;
  FEnabled = on;
  UpdateTimer();
}

void TTimer::SetInterval(unsigned ms) {
  if (ms == FInterval) return;
  FInterval = ms;
  UpdateTimer();
}

void TTimer::UpdateTimer() {
  KillTimer(FWindow, kTimerId);
  // Without a handler there is nothing to run; a zero interval means stopped.
  if (FEnabled && FInterval > 0) SetTimer(FWindow, kTimerId, FInterval, nullptr);
}

void TTimer::Timer() {
  if (OnTimer) OnTimer(this);
}

LRESULT CALLBACK TTimer::TimerWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_TIMER) {
    auto* self = reinterpret_cast<TTimer*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    try {
      if (self && self->FEnabled) self->Timer();
    } catch (...) {
      if (Application) Application->HandleException();
    }
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}
