// Registers a function names past its own register count: those of the action block
// the call started from, for reading and writing; preloading never reaches them.
#include "FakeHost.h"

#include <gtest/gtest.h>

using namespace scripttest;

TEST(Registers, PastTheFunctionsCountAreTheBlocks) {
  TRig rig;
  EXPECT_EQ(rig.Run(R"(
    push 1
    storeregister 1
    pop
    push 3
    storeregister 3
    pop
    function2 f() regs=2 flags=0x4000 {
      push r:1
      trace
      push r:3
      trace
      push 9
      storeregister 3
      pop
    }
    push 0, "f"
    callfunction
    pop
    push r:3
    trace
  )", 8),
            (std::vector<std::string>{"_level0", "3", "9"}));
}
