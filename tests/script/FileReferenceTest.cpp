// FileReference without a file dialog: browse checks its type list, then every browse
// or download ends in onCancel once the timers run.
#include "FakeHost.h"

#include <gtest/gtest.h>

using namespace scripttest;

namespace {

const char* kNew = R"(
  push "fr", 0, "flash"
  getvariable
  push "net"
  getmember
  push "FileReference"
  newmethod
  setvariable
  push "listener", 0
  initobject
  setvariable
  push "listener"
  getvariable
  push "onCancel"
  function (f) {
    push "cancelled "
    push "f"
    getvariable
    push "fr"
    getvariable
    strictequals
    add2
    trace
  }
  setmember
  push "listener"
  getvariable
  push 1, "fr"
  getvariable
  push "addListener"
  callmethod
  pop
)";

// fr.browse(list) where list is what `push` leaves.
std::string Browse(const std::string& push) { return push + "\npush 1, \"fr\"\ngetvariable\npush \"browse\"\ncallmethod\n"; }

}  // namespace

TEST(FileReference, TypeListsBrowseAccepts) {
  const std::string good = "push \"extension\", \"*.txt\", \"description\", \"Text\", 2\ninitobject";
  const struct { std::string list; const char* out; } cases[] = {
      {good + "\npush 1\ninitarray", "true"},
      {"push 0\ninitarray", "false"},
      {"push 5, 1\ninitarray", "false"},
      {"push \"description\", \"Text\", 1\ninitobject\npush 1\ninitarray", "false"},
      {"push \"extension\", \"\", \"description\", \"Text\", 2\ninitobject\npush 1\ninitarray", "false"},
      {"push \"*.txt\"", "false"},
      {"push null", "false"},
      {"push undefined", "false"},
  };
  for (auto& c : cases) {
    TRig rig;
    rig.Run(kNew, 8);
    EXPECT_EQ(rig.Eval(Browse(c.list), 8), c.out) << c.list;
  }
}

TEST(FileReference, BrowseAndDownloadEndInCancelAfterTheFrame) {
  TRig rig;
  EXPECT_EQ(rig.Run(std::string(kNew) + "push 0, \"fr\"\ngetvariable\npush \"browse\"\ncallmethod\ntrace\n", 8),
            (std::vector<std::string>{"true"}));
  rig.FStage.FTraces.clear();
  rig.FEngine.RunTimers();
  EXPECT_EQ(rig.FStage.FTraces, (std::vector<std::string>{"cancelled true"}));
  EXPECT_EQ(rig.Eval("push \"a.txt\", \"http://example.com/a.txt\", 2, \"fr\"\ngetvariable\npush \"download\"\ncallmethod", 8),
            "true");
  rig.FStage.FTraces.clear();
  rig.FEngine.RunTimers();
  EXPECT_EQ(rig.FStage.FTraces, (std::vector<std::string>{"cancelled true"}));
}
