// LocalConnection inside one player: names, delivery after the frame's scripts, copies
// of the arguments, and the sender's onStatus.
#include "FakeHost.h"

#include <gtest/gtest.h>

using namespace scripttest;

namespace {

// A receiver "rx" connected as "Channel" whose method show traces its arguments, and a
// sender "tx" whose onStatus traces the level.
const char* kSetup = R"(
  push "rx", 0, "LocalConnection"
  newobject
  setvariable
  push "rx"
  getvariable
  push "show"
  function (a, b, c) {
    push "got "
    push "a"
    getvariable
    add2
    push " "
    add2
    push "b"
    getvariable
    push "length"
    getmember
    add2
    push " "
    add2
    push "c"
    getvariable
    push "inner"
    getmember
    push "x"
    getmember
    add2
    trace
    push "c"
    getvariable
    push "self"
    getmember
    push "c"
    getvariable
    strictequals
    trace
  }
  setmember
  push "Channel", 1, "rx"
  getvariable
  push "connect"
  callmethod
  trace
  push "tx", 0, "LocalConnection"
  newobject
  setvariable
  push "tx"
  getvariable
  push "onStatus"
  function (info) {
    push "status "
    push "info"
    getvariable
    push "level"
    getmember
    add2
    trace
  }
  setmember
)";

// c = {inner: {x: "deep"}, self: c}; tx.send(name, "show", 5, [1, 2, 3], c)
std::string SendTo(const char* name) {
  return std::string(R"(
    push "c", 0
    initobject
    setvariable
    push "c"
    getvariable
    push "inner", "x", "deep", 1
    initobject
    setmember
    push "c"
    getvariable
    push "self", "c"
    getvariable
    setmember
    push "c"
    getvariable
    push 3, 2, 1, 3
    initarray
    push 5, "show", ")") + name + R"(", 5, "tx"
    getvariable
    push "send"
    callmethod
    trace
  )";
}

}  // namespace

TEST(LocalConnection, DeliversCopiesAfterTheFrame) {
  TRig rig;
  // Names match without regard to case; the call waits for the timers.
  EXPECT_EQ(rig.Run(std::string(kSetup) + SendTo("CHANNEL"), 8), (std::vector<std::string>{"true", "true"}));
  rig.FStage.FTraces.clear();
  rig.FEngine.RunTimers();
  EXPECT_EQ(rig.FStage.FTraces, (std::vector<std::string>{"got 5 3 deep", "true", "status status"}));
}

TEST(LocalConnection, NamesAreTakenOnceAndCloseFreesThem) {
  TRig rig;
  rig.Run(kSetup, 8);
  EXPECT_EQ(rig.Eval("push \"channel\", 1, \"tx\"\ngetvariable\npush \"connect\"\ncallmethod", 8), "false");
  rig.Run("push 0, \"rx\"\ngetvariable\npush \"close\"\ncallmethod\npop\n" + SendTo("Channel"), 8);
  rig.FStage.FTraces.clear();
  rig.FEngine.RunTimers();
  EXPECT_EQ(rig.FStage.FTraces, (std::vector<std::string>{"status error"}));
  EXPECT_EQ(rig.Eval("push \"channel\", 1, \"tx\"\ngetvariable\npush \"connect\"\ncallmethod", 8), "true");
}
