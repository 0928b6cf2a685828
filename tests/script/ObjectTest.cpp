// Objects: prototype chains, property flags, getters and setters, watch, __resolve and
// the enumeration order.
#include "FakeHost.h"

#include <gtest/gtest.h>

using namespace scripttest;
using Lines = std::vector<std::string>;

// Shared prelude: o = {}; helpers as plain lines.
static const char* kNewO = "push \"o\", 0\ninitobject\nsetvariable\n";

TEST(Objects, PrototypeChainAndProtoAssignment) {
  TRig rig;
  EXPECT_EQ(rig.Run(std::string(kNewO) + R"(
    push "p", "x", "from p", 1
    initobject
    setvariable
    push "o"
    getvariable
    push "__proto__", "p"
    getvariable
    setmember
    push "o"
    getvariable
    push "x"
    getmember
    trace
    push "o"
    getvariable
    push "x", "own"
    setmember
    push "p"
    getvariable
    push "x"
    getmember
    trace
    push "p"
    getvariable
    push "isPrototypeOf"
    getmember
    typeof
    trace
  )", 7), (Lines{"from p", "from p", "function"}));
}

TEST(Objects, EnumerationIsMostRecentFirstAndSkipsDontEnum) {
  TRig rig;
  EXPECT_EQ(rig.Run(std::string(kNewO) + R"(
    push "o"
    getvariable
    push "a", 1
    setmember
    push "o"
    getvariable
    push "b", 2
    setmember
    push "o"
    getvariable
    push "c", 3
    setmember
    push 0, 1, "b", "o"
    getvariable
    push 4, "ASSetPropFlags"
    callfunction
    pop
    push "o"
    enumerate
  next:
    pushduplicate
    push null
    equals2
    if done
    trace
    jump next
  done:
    pop
  )", 7), (Lines{"c", "a"}));
}

TEST(Objects, SetPropFlagsReadOnlyDontDeleteAndVersionBits) {
  const char* code = R"(
    push "o", "k", 1, 1
    initobject
    setvariable
    push 0, 6, "k", "o"
    getvariable
    push 4, "ASSetPropFlags"
    callfunction
    pop
    push "o"
    getvariable
    push "k", 2
    setmember
    push "o"
    getvariable
    push "k"
    delete
    trace
    push "o"
    getvariable
    push "k"
    getmember
    trace
    push "q", "z", 9, 1
    initobject
    setvariable
    push 0, 0x400, "z", "q"
    getvariable
    push 4, "ASSetPropFlags"
    callfunction
    pop
    push "q"
    getvariable
    push "z"
    getmember
    trace
    push "q"
    enumerate
  next:
    pushduplicate
    push null
    equals2
    if done
    trace
    jump next
  done:
    pop
  )";
  TRig v6, v7;
  // A property marked for SWF 7 and later is hidden from SWF 6 code, which still
  // enumerates its name.
  EXPECT_EQ(v6.Run(code, 6), (Lines{"false", "1", "undefined", "z"}));
  EXPECT_EQ(v7.Run(code, 7), (Lines{"false", "1", "9", "z"}));
}

TEST(Objects, AddPropertyGetterAndSetterThroughPrototype) {
  TRig rig;
  EXPECT_EQ(rig.Run(std::string(kNewO) + R"(
    function get() {
      push "got"
      return
    }
    function set(v) {
      push "set "
      push "v"
      getvariable
      add2
      trace
    }
    push "set"
    getvariable
    push "get"
    getvariable
    push "p", 3, "o"
    getvariable
    push "addProperty"
    callmethod
    trace
    push "o"
    getvariable
    push "p"
    getmember
    trace
    push "o"
    getvariable
    push "p", 5
    setmember
    push "c", 0
    initobject
    setvariable
    push "c"
    getvariable
    push "__proto__", "o"
    getvariable
    setmember
    push "c"
    getvariable
    push "p", 7
    setmember
    push "c"
    getvariable
    push "p"
    getmember
    trace
  )", 7), (Lines{"true", "got", "set 5", "set 7", "got"}));
}

TEST(Objects, WatchChangesTheAssignedValueAndUnwatchStops) {
  TRig rig;
  EXPECT_EQ(rig.Run(std::string(kNewO) + R"(
    function w(name, oldv, newv, data) {
      push "name"
      getvariable
      push ":"
      add2
      push "oldv"
      getvariable
      add2
      push ">"
      add2
      push "newv"
      getvariable
      add2
      push "data"
      getvariable
      add2
      trace
      push "newv"
      getvariable
      push 10
      multiply
      return
    }
    push "!", "w"
    getvariable
    push "x", 3, "o"
    getvariable
    push "watch"
    callmethod
    pop
    push "o"
    getvariable
    push "x", 1
    setmember
    push "o"
    getvariable
    push "x"
    getmember
    trace
    push "x", 1, "o"
    getvariable
    push "unwatch"
    callmethod
    pop
    push "o"
    getvariable
    push "x", 2
    setmember
    push "o"
    getvariable
    push "x"
    getmember
    trace
  )", 7), (Lines{"x:undefined>1!", "10", "2"}));
}

TEST(Objects, ResolveAnswersMissingNames) {
  TRig rig;
  EXPECT_EQ(rig.Run(std::string(kNewO) + R"(
    push "o"
    getvariable
    push "__resolve"
    function (n) {
      push "resolved "
      push "n"
      getvariable
      add2
      return
    }
    setmember
    push "o"
    getvariable
    push "missing"
    getmember
    trace
    push "o"
    getvariable
    push "real", 1
    setmember
    push "o"
    getvariable
    push "real"
    getmember
    trace
  )", 7), (Lines{"resolved missing", "1"}));
}

TEST(Objects, PrototypeLoopsAreRefused) {
  TRig rig;
  EXPECT_EQ(rig.Run(std::string(kNewO) + R"(
    push "o"
    getvariable
    push "__proto__", "o"
    getvariable
    setmember
    push "o"
    getvariable
    push "nothing"
    getmember
    trace
  )", 7), (Lines{"undefined"}));
}

TEST(Objects, DeleteOwnAndScopeVariables) {
  TRig rig;
  EXPECT_EQ(rig.Run(R"(
    push "v", 1
    setvariable
    push "v"
    delete2
    trace
    push "v"
    getvariable
    trace
    push "v"
    delete2
    trace
  )", 7), (Lines{"true", "undefined", "false"}));
}
