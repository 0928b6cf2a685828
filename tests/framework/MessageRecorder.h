// Records what a control's procedure chain sees, stage by stage, so tests can
// compare it with an expected sequence.
#pragma once

#include <string>
#include <vector>

#include "framework/Forms.h"

struct TRecordedMessage {
  std::string Stage;  // "first", "handler", "default", "event:..."
  UINT Msg;
  WPARAM WParam = 0;
  friend bool operator==(const TRecordedMessage& a, const TRecordedMessage& b) {
    return a.Stage == b.Stage && a.Msg == b.Msg;
  }
};
std::string Describe(const std::vector<TRecordedMessage>& log);

using TMessageLog = std::vector<TRecordedMessage>;

// Keeps only the messages a test is interested in.
TMessageLog Filter(const TMessageLog& log, std::initializer_list<UINT> msgs);

// A custom control that logs its first look, its mouse-down handler, its default
// handling and the events the base raises.
class TRecordingControl : public TCustomControl {
public:
  explicit TRecordingControl(TComponent* owner);
  TMessageLog Log;
  bool Recording = true;
  void WndProc(TMessage& m) override;
  void DefaultHandler(TMessage& m) override;
  using TWinControl::CreateHandle;

protected:
  void WMLButtonDown(TMessage& m) override;
  void CMParentColorChanged(TMessage& m) override;
};

// A plain message pump step for tests: handles what is queued, never waits.
void PumpMessages();
