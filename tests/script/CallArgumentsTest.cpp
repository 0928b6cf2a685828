// What a call hands its function: how the count on the stack picks the arguments, and
// what a parameter holds when no argument reached it.
#include "FakeHost.h"

#include <gtest/gtest.h>

using namespace scripttest;
using Lines = std::vector<std::string>;

// The count is converted to a number and cut to the values the stack holds; the first
// argument is the value pushed last.
TEST(CallArguments, TheCountPicksTheArguments) {
  struct TCase {
    const char* FCount;
    Lines FSeen;
  };
  const TCase cases[] = {
      {"0", {"undefined", "undefined", "undefined"}},
      {"1", {"a", "undefined", "undefined"}},
      {"2", {"a", "b", "undefined"}},
      {"3", {"a", "b", "c"}},
      {"2.5", {"a", "b", "undefined"}},
      {"\"2\"", {"a", "b", "undefined"}},
      {"9", {"a", "b", "c"}},  // more than the stack holds
      {"-1", {"undefined", "undefined", "undefined"}},
      {"\"many\"", {"undefined", "undefined", "undefined"}},
  };
  for (const auto& c : cases) {
    TRig rig;
    std::string text = R"(
      function2 show(1:x, 2:y, 3:z) regs=4 flags=0x2A00 {
        push r:1
        trace
        push r:2
        trace
        push r:3
        trace
      }
      push "c", "b", "a", )" + std::string(c.FCount) + R"(, "show"
      callfunction
      pop
    )";
    EXPECT_EQ(rig.Run(text), c.FSeen) << "count " << c.FCount;
  }
}

// The same counts through a method call and a plain function's named parameters.
TEST(CallArguments, MethodsAndPlainFunctionsCountAlike) {
  TRig rig;
  EXPECT_EQ(rig.Run(R"(
    push "o", 0
    initobject
    setvariable
    push "o"
    getvariable
    push "m"
    function (x, y) {
      push "x"
      getvariable
      trace
      push "y"
      getvariable
      trace
    }
    setmember
    push "q", "p", 1.5, "o"
    getvariable
    push "m"
    callmethod
    pop
    push "s", "r", 2, "o"
    getvariable
    push "m"
    callmethod
    pop
  )"),
            (Lines{"p", "undefined", "r", "s"}));
}

// A parameter sharing its register with a preloaded value takes the argument, or
// undefined when the call passed none: parameters are stored after the preloads.
TEST(CallArguments, AMissingArgumentOverwritesAPreloadedRegister) {
  TRig rig;
  EXPECT_EQ(rig.Run(R"(
    function2 f(1:x) regs=2 flags=0x0100 {
      push r:1
      trace
    }
    push 0, "f"
    callfunction
    pop
    push "given", 1, "f"
    callfunction
    pop
  )"),
            (Lines{"undefined", "given"}));
}

// DefineFunction2 parameters: a register number puts the argument in that register, 0
// makes it a local variable, and a register past the function's count keeps nothing.
// Arguments fill the parameters in order whatever mix of the two they have.
TEST(CallArguments, RegisterAndNamedParametersMix) {
  struct TCase {
    const char* FArgs;  // pushed before the count: the last one is the first argument
    int FCount;
    Lines FSeen;
  };
  const TCase cases[] = {
      {"\"c\", \"b\", \"a\"", 3, {"a", "b", "c", "undefined"}},
      {"\"b\", \"a\"", 2, {"a", "b", "undefined", "undefined"}},
      {"\"a\"", 1, {"a", "undefined", "undefined", "undefined"}},
      {"", 0, {"undefined", "undefined", "undefined", "undefined"}},
      {"\"d\", \"c\", \"b\", \"a\"", 4, {"a", "b", "c", "undefined"}},
  };
  for (const auto& c : cases) {
    TRig rig;
    std::string push = std::string(c.FArgs) + (c.FArgs[0] ? ", " : "") + std::to_string(c.FCount);
    std::string text = R"(
      function2 f(1:x, 0:y, 2:z, 5:w) regs=3 flags=0x2A00 {
        push r:1
        trace
        push "y"
        getvariable
        trace
        push r:2
        trace
        push "w"
        getvariable
        trace
      }
      push )" + push + R"(, "f"
      callfunction
      pop
    )";
    EXPECT_EQ(rig.Run(text), c.FSeen) << "arguments " << c.FArgs;
  }
}
