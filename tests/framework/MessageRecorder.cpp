#include "tests/framework/MessageRecorder.h"

#include <cstdio>

std::string Describe(const TMessageLog& log) {
  std::string s;
  char buf[64];
  for (const auto& e : log) {
    std::snprintf(buf, sizeof buf, "%s:0x%04X ", e.Stage.c_str(), e.Msg);
    s += buf;
  }
  return s;
}

TMessageLog Filter(const TMessageLog& log, std::initializer_list<UINT> msgs) {
  TMessageLog out;
  for (const auto& e : log)
    for (UINT m : msgs)
      if (e.Msg == m) out.push_back(e);
  return out;
}

TRecordingControl::TRecordingControl(TComponent* owner) : TCustomControl(owner) {
  OnMouseDown = [this](TComponent*, TMouseButton, TShiftState, int, int) {
    Log.push_back({"event:down", WM_LBUTTONDOWN});
  };
  OnMouseUp = [this](TComponent*, TMouseButton, TShiftState, int, int) {
    Log.push_back({"event:up", WM_LBUTTONUP});
  };
  OnClick = [this](TComponent*) { Log.push_back({"event:click", WM_LBUTTONUP}); };
}

void TRecordingControl::WndProc(TMessage& m) {
  if (Recording) Log.push_back({"first", m.Msg, m.WParam});
  TCustomControl::WndProc(m);
}

void TRecordingControl::DefaultHandler(TMessage& m) {
  if (Recording) Log.push_back({"default", m.Msg, m.WParam});
  TCustomControl::DefaultHandler(m);
}

void TRecordingControl::WMLButtonDown(TMessage& m) {
  Log.push_back({"handler", m.Msg});
  TCustomControl::WMLButtonDown(m);
}

void TRecordingControl::CMParentColorChanged(TMessage& m) {
  Log.push_back({"handler", m.Msg});
  TCustomControl::CMParentColorChanged(m);
}

void PumpMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}
