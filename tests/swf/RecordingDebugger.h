// A diagnostics log that records every report, installed as GlobalDebugger for the
// lifetime of the object, so tests can see which codes a parser sent.
#pragma once

#include "swf/Debugger.h"

#include <string>
#include <vector>

struct tReport {
  int32_t Code;
  uint8_t Level;
  int32_t Data;
  std::string Message;
};

class tRecordingDebugger : public tDebugger {
public:
  tRecordingDebugger() : FSaved(GlobalDebugger) { GlobalDebugger = this; }
  ~tRecordingDebugger() override { GlobalDebugger = FSaved; }

  void Add(const tSWFRoot*, int32_t code, const std::string& message, int32_t data, uint8_t level) override {
    Reports.push_back({code, level, data, message});
  }
  bool AddF(const tSWFRoot* s, int32_t code, const std::string& message, int32_t data, uint8_t level) override {
    Add(s, code, message, data, level);
    return true;
  }
  bool Has(int32_t code, uint8_t level) const {
    for (const auto& r : Reports)
      if (r.Code == code && r.Level == level)
        return true;
    return false;
  }

  std::vector<tReport> Reports;

private:
  tDebugger* FSaved;
};
