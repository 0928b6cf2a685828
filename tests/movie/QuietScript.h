// A script engine that runs nothing and knows no variables: tests derive from it and
// override only what they record.
#pragma once

#include "movie/MovieScriptEngine.h"

#include <string>
#include <vector>

namespace movietest {

class QuietScript : public movie::IMovieScriptEngine {
 public:
  void RunActions(movie::TTimelineInstance&, const movie::TActionBlock&) override {}
  void ClipEvent(movie::TTimelineInstance&, movie::TClipEvent, int) override {}
  void ButtonEvent(movie::TTimelineInstance&, int32_t, movie::TButtonEvent) override {}
  void FrameDone() override {}
  void InstanceRemoved(movie::TTimelineInstance&) override {}
  bool GetVariable(const std::string&, std::string&) override { return false; }
  bool SetVariable(const std::string&, const std::string&) override { return false; }
  bool CallFunction(const std::string&, const std::vector<std::string>&, std::string&) override { return false; }
};

}  // namespace movietest
