// Array elements as the player keeps them: the 32-bit length and its rule for
// assignments, holes, element flags and the enumeration order that shift, unshift and
// out-of-order stores leave behind.
#include "FakeHost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace scripttest;

namespace {

// keys(a) traces the names a for..in visits, joined by commas; len(a) traces a.length.
const char* kHelpers = R"(
  function keys(a) {
    push "s", ""
    definelocal
    push "a"
    getvariable
    enumerate2
  next:
    storeregister 0
    push null
    equals2
    if done
    push "s", "s"
    getvariable
    push r:0, ","
    add2
    add2
    setvariable
    jump next
  done:
    push "s"
    getvariable
    trace
  }
  function len(a) {
    push "a"
    getvariable
    push "length"
    getmember
    trace
  }
)";

// Statements of the cases, one per line: "K=V" stores a[K] = "v" with K a number,
// "L=N" sets a.length, "keys", "len", "join" trace, "shift"/"unshift" (of "y", "x") and "pop" call the
// method, "flags K F" runs ASSetPropFlags(a, "K", F).
std::string Program(const std::vector<std::string>& steps, const std::string& start) {
  std::string p = std::string(kHelpers) + "push \"a\"\n" + start + "\nsetvariable\n";
  for (const auto& s : steps) {
    if (s == "keys" || s == "len") {
      p += "push \"a\"\ngetvariable\npush 1, \"" + s + "\"\ncallfunction\npop\n";
    } else if (s == "join") {
      p += "push 0, \"a\"\ngetvariable\npush \"join\"\ncallmethod\ntrace\n";
    } else if (s == "shift" || s == "pop") {
      p += "push 0, \"a\"\ngetvariable\npush \"" + s + "\"\ncallmethod\ntrace\n";
    } else if (s == "unshift") {
      p += "push \"x\", \"y\", 2, \"a\"\ngetvariable\npush \"unshift\"\ncallmethod\ntrace\n";
    } else if (s.rfind("flags ", 0) == 0) {
      size_t sp = s.find(' ', 6);
      p += "push " + s.substr(sp + 1) + ", \"" + s.substr(6, sp - 6) +
           "\", \"a\"\ngetvariable\npush 3, \"ASSetPropFlags\"\ncallfunction\npop\n";
    } else if (s.rfind("L=", 0) == 0) {
      p += "push \"a\"\ngetvariable\npush \"length\", " + s.substr(2) + "\nsetmember\n";
    } else if (s.rfind("delete ", 0) == 0) {
      p += "push \"a\"\ngetvariable\npush " + s.substr(7) + "\ndelete\npop\n";
    } else {
      size_t eq = s.find('=');
      p += "push \"a\"\ngetvariable\npush " + s.substr(0, eq) + ", \"" + s.substr(eq + 1) + "\"\nsetmember\n";
    }
  }
  return p;
}

struct TArrayCase {
  const char* FName;
  const char* FStart;  // actions leaving the array on the stack
  std::vector<std::string> FSteps;
  std::vector<std::string> FTraces;
};

const char* kEmpty = "push 0\ninitarray";
const char* kOneTwoThree = "push 3, 2, 1, 3\ninitarray";
const char* kSized = "push 5, 1, \"Array\"\nnewobject";

}  // namespace

TEST(Arrays, LengthRuleAndEnumerationOrder) {
  const std::vector<TArrayCase> cases = {
      {"store past the end grows", kEmpty, {"3=v", "len", "keys"}, {"4", "3,"}},
      {"length cut deletes, growing again leaves holes", kOneTwoThree, {"L=1", "L=3", "keys", "join"},
       {"0,", "1,undefined,undefined"}},
      {"negative and non-index names leave the length", kOneTwoThree, {"-5=v", "\"foo\"=v", "len"}, {"3"}},
      {"names wrap to 32 bits", kEmpty, {"\"4294967296\"=v", "len", "keys"}, {"1", "4294967296,"}},
      {"an index past 2^31 wraps the length", kEmpty, {"1=v", "2147483647=v", "len", "keys"},
       {"-2147483648", "2147483647,"}},
      {"negative lengths are kept", kEmpty, {"L=-1", "len", "join"}, {"-1", ""}},
      {"new Array(n) has holes only", kSized, {"len", "keys", "2=v", "keys"}, {"5", "", "2,"}},
      {"filling a hole below a present element is newest", kSized, {"3=v", "1=v", "keys"}, {"1,3,"}},
      {"named properties before elements enumerate after them", kEmpty, {"\"foo\"=v", "0=v", "keys"},
       {"0,foo,"}},
      {"delete makes a hole", kOneTwoThree, {"delete 1", "keys", "len"}, {"2,0,", "3"}},
  };
  for (const auto& c : cases) {
    TRig rig;
    EXPECT_EQ(rig.Run(Program(c.FSteps, c.FStart), 7), c.FTraces) << c.FName;
  }
}

TEST(Arrays, ShiftAndUnshiftPutElementsBackAsThePlayerDoes) {
  const std::vector<TArrayCase> cases = {
      {"shift", kOneTwoThree, {"shift", "join", "keys"}, {"1", "2,3", "1,0,"}},
      {"shift of holes makes undefined elements", kSized, {"4=v", "shift", "keys"}, {"undefined", "3,2,1,0,"}},
      {"unshift", kOneTwoThree, {"unshift", "join", "keys"}, {"5", "y,x,1,2,3", "1,0,2,3,4,"}},
      {"an undeletable element stays where it was", kOneTwoThree, {"flags 1 2", "shift", "keys"},
       {"1", "0,1,"}},
      {"a read-only undeletable element keeps its value", kOneTwoThree, {"flags 0 6", "shift", "join"},
       {"1", "1,3"}},
      {"hidden elements are skipped", kOneTwoThree, {"flags 1 1", "keys"}, {"2,0,"}},
      {"pop", kOneTwoThree, {"pop", "len", "keys"}, {"3", "2", "1,0,"}},
  };
  for (const auto& c : cases) {
    TRig rig;
    EXPECT_EQ(rig.Run(Program(c.FSteps, c.FStart), 7), c.FTraces) << c.FName;
  }
}
