// Built-ins: Array (sort flags as a table), String per version, Number, Math, Date,
// global functions, timers, AsBroadcaster, ExternalInterface and System.
#include "FakeHost.h"

#include <gtest/gtest.h>

using namespace scripttest;
using Lines = std::vector<std::string>;

// Assembles `receiver.method(args...)` where each of receiver and args is one push
// item or a small expression; the result is traced.
static std::string CallMethod(const std::string& receiverSetup, const std::string& method, const Lines& args) {
  std::string code;
  for (auto it = args.rbegin(); it != args.rend(); ++it) code += *it + "\n";
  code += "push " + std::to_string(args.size()) + "\n" + receiverSetup + "\npush \"" + method + "\"\ncallmethod\ntrace\n";
  return code;
}

static const char* kArray = "push \"a\"\ngetvariable";

static std::string SetArray(const std::string& items) {
  // items: comma separated push items in order.
  std::string code = "push \"a\"\n";
  std::vector<std::string> parts;
  std::string cur;
  bool in = false;
  for (char ch : items) {
    if (ch == '"') in = !in;
    if (ch == ',' && !in) { parts.push_back(cur); cur.clear(); continue; }
    cur += ch;
  }
  if (!cur.empty()) parts.push_back(cur);
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) code += "push " + *it + "\n";
  code += "push " + std::to_string(parts.size()) + "\ninitarray\nsetvariable\n";
  return code;
}

TEST(ArrayBuiltins, SortFlags) {
  const struct { const char* items; const char* args; const char* result; const char* after; } cases[] = {
      {"\"b\", \"A\", \"c\", \"a\"", "", "A,a,b,c", "A,a,b,c"},
      {"\"b\", \"A\", \"c\", \"a\"", "1", "A,a,b,c", "A,a,b,c"},
      {"\"b\", \"A\", \"c\", \"C\"", "1", "A,b,c,C", "A,b,c,C"},
      {"\"b\", \"A\", \"c\", \"a\"", "2", "c,b,a,A", "c,b,a,A"},
      {"10, 9, 100, 1", "", "1,10,100,9", "1,10,100,9"},
      {"10, 9, 100, 1", "16", "1,9,10,100", "1,9,10,100"},
      {"10, 9, 100, 1", "18", "100,10,9,1", "100,10,9,1"},
      {"3, 1, 2", "8", "1,2,0", "3,1,2"},
      {"3, 1, 3", "4", "0", "3,1,3"},
      {"3, 1, 2", "4", "1,2,3", "1,2,3"},
      {"\"b\", \"a\", \"B\"", "9", "1,0,2", "b,a,B"},
  };
  for (auto& c : cases) {
    TRig rig;
    Lines args;
    if (*c.args) args.push_back(std::string("push ") + c.args);
    std::string code = SetArray(c.items) + CallMethod(kArray, "sort", args) + "push \"a\"\ngetvariable\ntrace\n";
    EXPECT_EQ(rig.Run(code), (Lines{c.result, c.after})) << c.items << " flags " << c.args;
  }
}

TEST(ArrayBuiltins, SortWithCompareFunctionAndSortOn) {
  TRig rig;
  EXPECT_EQ(rig.Run(SetArray("3, 1, 2") + R"(
    push 0
    function (x, y) {
      push "y"
      getvariable
      push "x"
      getvariable
      subtract
      return
    }
    push 2, "a"
    getvariable
    push "sort"
    callmethod
    trace
  )" + R"(
    push "n", "b", "v", 2, 2
    initobject
    push "n", "a", "v", 1, 2
    initobject
    push "n", "c", "v", 1, 2
    initobject
    push 3
    initarray
    storeregister 1
    pop
    push "n", "v", 2
    initarray
    push 1, r:1, "sortOn"
    callmethod
    pop
    push r:1, 0
    getmember
    push "n"
    getmember
    push r:1, 1
    getmember
    push "n"
    getmember
    add2
    push r:1, 2
    getmember
    push "n"
    getmember
    add2
    trace
    push 18, "v", 2, r:1, "sortOn"
    callmethod
    push 0
    getmember
    push "v"
    getmember
    trace
  )"), (Lines{"3,2,1", "acb", "2"}));
}

TEST(ArrayBuiltins, MutatorsAndAccessors) {
  TRig rig;
  const struct { const char* method; Lines args; const char* result; const char* after; } cases[] = {
      {"push", {"push 4", "push 5"}, "5", "1,2,3,4,5"},
      {"pop", {}, "3", "1,2"},
      {"shift", {}, "1", "2,3"},
      {"unshift", {"push 0"}, "4", "0,1,2,3"},
      {"slice", {"push 1"}, "2,3", "1,2,3"},
      {"slice", {"push -2", "push -1"}, "2", "1,2,3"},
      {"splice", {"push 1", "push 1", "push \"x\"", "push \"y\""}, "2", "1,x,y,3"},
      {"concat", {"push 5\npush 4\npush 2\ninitarray", "push 6"}, "1,2,3,4,5,6", "1,2,3"},
      {"join", {"push \"-\""}, "1-2-3", "1,2,3"},
      {"reverse", {}, "3,2,1", "3,2,1"},
      {"toString", {}, "1,2,3", "1,2,3"},
  };
  for (auto& c : cases) {
    std::string code = SetArray("1, 2, 3") + CallMethod(kArray, c.method, c.args) + "push \"a\"\ngetvariable\ntrace\n";
    EXPECT_EQ(rig.Run(code), (Lines{c.result, c.after})) << c.method;
  }
  EXPECT_EQ(rig.Run(SetArray("1") + "push \"a\"\ngetvariable\npush \"length\", 3\nsetmember\npush \"a\"\ngetvariable\ntrace\n", 7),
            (Lines{"1,undefined,undefined"}));
  EXPECT_EQ(rig.Run(SetArray("1") + "push \"a\"\ngetvariable\npush \"length\", 3\nsetmember\npush \"a\"\ngetvariable\ntrace\n", 6),
            (Lines{"1,,"}));
}

static std::string OnString(const char* s, const char* method, const Lines& args) {
  return CallMethod(std::string("push \"") + s + "\"", method, args);
}

TEST(StringBuiltins, Methods) {
  TRig rig;
  const struct { const char* s; const char* method; Lines args; const char* out; int version; } cases[] = {
      {"hello", "charAt", {"push 1"}, "e", 7},
      {"hello", "charAt", {"push 9"}, "", 7},
      {"hello", "charCodeAt", {"push 0"}, "104", 7},
      {"hello", "charCodeAt", {"push 10"}, "NaN", 7},
      {"hello", "indexOf", {"push \"l\""}, "2", 7},
      {"hello", "indexOf", {"push \"l\"", "push 3"}, "3", 7},
      {"hello", "lastIndexOf", {"push \"l\""}, "3", 7},
      {"hello", "lastIndexOf", {"push \"l\"", "push 2"}, "2", 7},
      {"hello", "slice", {"push -3"}, "llo", 7},
      {"hello", "slice", {"push 1", "push -1"}, "ell", 7},
      {"hello", "substring", {"push 3", "push 1"}, "el", 7},
      {"hello", "substring", {"push -2", "push 2"}, "he", 7},
      {"hello", "substr", {"push -3", "push 2"}, "ll", 7},
      {"hello", "substr", {"push 1"}, "ello", 7},
      {"hello", "substr", {"push 1", "push -1"}, "", 7},
      {"a,b,,c", "split", {"push \",\""}, "a,b,,c", 7},
      {"abc", "split", {"push \"\""}, "a,b,c", 7},
      {"abc", "split", {"push \"\""}, "abc", 5},
      {"a,b,c", "split", {"push \",\"", "push 2"}, "a,b", 7},
      {"MiXeD", "toUpperCase", {}, "MIXED", 7},
      {"MiXeD", "toLowerCase", {}, "mixed", 7},
      {"ab", "concat", {"push 1", "push true"}, "ab1true", 7},
  };
  for (auto& c : cases)
    EXPECT_EQ(rig.Run(OnString(c.s, c.method, c.args), c.version), (Lines{c.out})) << c.s << "." << c.method;
  EXPECT_EQ(rig.Run("push 104, 105, 2, \"String\"\ngetvariable\npush \"fromCharCode\"\ncallmethod\ntrace\n"),
            (Lines{"ih"}));
  EXPECT_EQ(rig.Run("push \"abc\"\npush \"length\"\ngetmember\ntrace\n"), (Lines{"3"}));
}

TEST(NumberAndMath, Builtins) {
  TRig rig;
  const struct { const char* code; const char* out; } cases[] = {
      {"push 16, 1\npush 255, 1, \"Number\"\nnewobject\npush \"toString\"\ncallmethod", "ff"},
      {"push 2, 1\npush 10, 1, \"Number\"\nnewobject\npush \"toString\"\ncallmethod", "1010"},
      // Radix strings go through a 32-bit integer, as colours read back from bitmaps show.
      {"push 16, 1\npush 4278190335, 1, \"Number\"\nnewobject\npush \"toString\"\ncallmethod", "-ffff01"},
      {"push -2.5, 1, \"Math\"\ngetvariable\npush \"round\"\ncallmethod", "-2"},
      {"push 2.5, 1, \"Math\"\ngetvariable\npush \"round\"\ncallmethod", "3"},
      {"push 3, 1, 5, 3, \"Math\"\ngetvariable\npush \"max\"\ncallmethod", "5"},
      {"push 0, \"Math\"\ngetvariable\npush \"min\"\ncallmethod", "Infinity"},
      {"push 10, 2, 2, \"Math\"\ngetvariable\npush \"pow\"\ncallmethod", "1024"},
      {"push \"0x1A\", 1, \"parseInt\"\ncallfunction", "26"},
      {"push \"010\", 1, \"parseInt\"\ncallfunction", "8"},
      {"push 2, \"101\", 2, \"parseInt\"\ncallfunction", "5"},
      {"push \"  -12.5e1px\", 1, \"parseFloat\"\ncallfunction", "-125"},
      {"push \"x\", 1, \"parseInt\"\ncallfunction", "NaN"},
      {"push \"x\", 1, \"isNaN\"\ncallfunction", "true"},
      {"push 1, 1, \"isFinite\"\ncallfunction", "true"},
      {"push \"a b&\xc3\xa9\", 1, \"escape\"\ncallfunction", "a%20b%26%C3%A9"},
      {"push \"%41%20%C3%A9\", 1, \"unescape\"\ncallfunction\nstringlength", "3"},
      {"push 0\npush true, 1, \"Boolean\"\nnewobject\npush \"valueOf\"\ncallmethod\ntypeof", "boolean"},
      {"push \"Number\"\ngetvariable\npush \"MAX_VALUE\"\ngetmember", "1.79769313486232e+308"},
  };
  for (auto& c : cases) EXPECT_EQ(rig.Run(std::string(c.code) + "\ntrace\n"), (Lines{c.out})) << c.code;
}

TEST(DateBuiltins, UtcFieldsAndArithmetic) {
  TRig rig;
  // Date.UTC(2000, 1, 29, 12, 30) and back through the UTC getters.
  EXPECT_EQ(rig.Run(R"(
    push 30, 12, 29, 1, 2000, 5, "Date"
    getvariable
    push "UTC"
    callmethod
    storeregister 1
    trace
    push r:1, 1, "Date"
    newobject
    storeregister 2
    pop
    push 0, r:2
    push "getUTCDay"
    callmethod
    trace
    push 0, r:2
    push "getUTCMonth"
    callmethod
    trace
    push 0, r:2
    push "getUTCHours"
    callmethod
    trace
    push 1, 1, r:2
    push "setUTCMonth"
    callmethod
    pop
    push 0, r:2
    push "getUTCDate"
    callmethod
    trace
    push 0, r:2
    push "getUTCFullYear"
    callmethod
    trace
  )"), (Lines{"951827400000", "2", "1", "12", "29", "2000"}));
}

TEST(Timers, IntervalsAndTimeoutsRunWhenDue) {
  TRig rig;
  rig.Run(R"(
    push "n", 0
    setvariable
    function tick(label) {
      push "n", "n"
      getvariable
      increment
      setvariable
      push "label"
      getvariable
      trace
    }
    push "i", "I", 100, "tick"
    getvariable
    push 3, "setInterval"
    callfunction
    setvariable
    push "T", 250, "tick"
    getvariable
    push 3, "setTimeout"
    callfunction
    pop
  )");
  rig.FStage.FTraces.clear();
  for (double t : {50.0, 100.0, 150.0, 200.0, 260.0, 300.0}) {
    rig.FStage.FTime = t;
    rig.FEngine.RunTimers();
  }
  EXPECT_EQ(rig.FStage.FTraces, (Lines{"I", "I", "T", "I"}));
  rig.Run("push \"i\"\ngetvariable\npush 1, \"clearInterval\"\ncallfunction\npop\n");
  rig.FStage.FTraces.clear();
  rig.FStage.FTime = 1000;
  rig.FEngine.RunTimers();
  EXPECT_TRUE(rig.FStage.FTraces.empty());
}

TEST(Broadcaster, ListenersGetMessagesInOrder) {
  TRig rig;
  rig.Run(R"(
    push "l1", "onKeyDown"
    function () {
      push "one"
      trace
    }
    push 1
    initobject
    setvariable
    push "l2", "onKeyDown"
    function () {
      push "two"
      trace
    }
    push 1
    initobject
    setvariable
    push "l1"
    getvariable
    push 1, "Key"
    getvariable
    push "addListener"
    callmethod
    pop
    push "l2"
    getvariable
    push 1, "Key"
    getvariable
    push "addListener"
    callmethod
    pop
    push "b", 0
    initobject
    setvariable
    push "b"
    getvariable
    push 1, "AsBroadcaster"
    getvariable
    push "initialize"
    callmethod
    pop
    push "b"
    getvariable
    push "_listeners"
    getmember
    push "length"
    getmember
    trace
  )");
  EXPECT_EQ(rig.FStage.FTraces, (Lines{"0"}));
  rig.FStage.FTraces.clear();
  rig.FEngine.Broadcast("Key", "onKeyDown");
  EXPECT_EQ(rig.FStage.FTraces, (Lines{"one", "two"}));
}

TEST(Broadcaster, LoaderAndImeShareTheBroadcasterMethods) {
  TRig rig;
  // A loader starts as its own listener; System.IME is a broadcaster that is off.
  EXPECT_EQ(rig.Run(R"(
    push "m", 0, "MovieClipLoader"
    newobject
    setvariable
    push "m"
    getvariable
    push "_listeners"
    getmember
    push 0
    getmember
    push "m"
    getvariable
    strictequals
    trace
    push "m"
    getvariable
    push "addListener"
    getmember
    push "AsBroadcaster"
    getvariable
    push "addListener"
    getmember
    strictequals
    trace
    push "System"
    getvariable
    push "IME"
    getmember
    push "addListener"
    getmember
    push "Key"
    getvariable
    push "addListener"
    getmember
    strictequals
    trace
    push 0, "System"
    getvariable
    push "IME"
    getmember
    push "getEnabled"
    callmethod
    trace
  )"),
            (Lines{"true", "true", "true", "false"}));
}

TEST(External, CallEncodesArgumentsAndCallbacksAnswerInXml) {
  TRig rig;
  auto out = rig.Run(R"(
    push "k", "v", 1
    initobject
    push null, undefined, false, true, 1.5, "a<b"
    push 2, 1, 2
    initarray
    push "fn", 9
    push "flash.external.ExternalInterface"
    getvariable
    push "call"
    callmethod
    trace
    push "flash.external.ExternalInterface"
    getvariable
    push "available"
    getmember
    trace
    function twice(x) {
      push "x"
      getvariable
      push 2
      multiply
      return
    }
    push "twice"
    getvariable
    push null, "twice", 3
    push "flash.external.ExternalInterface"
    getvariable
    push "addCallback"
    callmethod
    pop
  )");
  EXPECT_EQ(out, (Lines{"ok", "true"}));
  ASSERT_EQ(rig.FStage.FCalls.size(), 1u);
  EXPECT_EQ(rig.FStage.FCalls[0],
            "external <invoke name=\"fn\" returntype=\"xml\"><arguments><array><property id=\"0\"><number>1</number>"
            "</property><property id=\"1\"><number>2</number></property></array><string>a&lt;b</string><number>1.5"
            "</number><true/><false/><undefined/><null/><object><property id=\"k\"><string>v</string></property>"
            "</object></arguments></invoke>");
  EXPECT_EQ(rig.FEngine.CallFunction("<invoke name=\"twice\" returntype=\"xml\"><arguments><number>21</number>"
                                     "</arguments></invoke>"),
            "<number>42</number>");
  EXPECT_EQ(rig.FEngine.CallFunction("<invoke name=\"none\" returntype=\"xml\"><arguments></arguments></invoke>"),
            "<undefined/>");
}

TEST(SystemBuiltins, CapabilitiesKeyStageAndVariablesFromTheHost) {
  TRig rig;
  EXPECT_EQ(rig.Run(R"(
    push "System.capabilities.version"
    getvariable
    trace
    push 0, "getVersion"
    callfunction
    trace
    push 37, 1, "Key"
    getvariable
    push "isDown"
    callmethod
    trace
    push "Key"
    getvariable
    push "LEFT"
    getmember
    trace
    push "Stage"
    getvariable
    push "width"
    getmember
    trace
    push "onFs", 1, "fscommand"
    callfunction
  )"), (Lines{"WIN 10,0,0,0", "WIN 10,0,0,0", "true", "37", "550"}));
  EXPECT_EQ(rig.FStage.FCalls, (Lines{"fscommand onFs "}));
  EXPECT_TRUE(rig.FEngine.SetVariable("greeting", "hi"));
  EXPECT_EQ(rig.FEngine.GetVariable("greeting"), std::optional<std::string>("hi"));
  EXPECT_EQ(rig.FEngine.GetVariable("missing"), std::nullopt);
}

TEST(ClipMethods, ForwardToTheHostFace) {
  TRig rig;
  rig.FStage.FRoot.Add("mc");
  auto out = rig.Run(R"(
    push 5, 1, "mc"
    getvariable
    push "gotoAndPlay"
    callmethod
    pop
    push "intro", 1, "mc"
    getvariable
    push "gotoAndStop"
    callmethod
    pop
    push 3, "copy", 2, "mc"
    getvariable
    push "duplicateMovieClip"
    callmethod
    targetpath
    trace
    push "mc"
    getvariable
    push "onEnterFrame"
    function () {
      push "entered "
      push "this"
      getvariable
      add2
      trace
    }
    setmember
  )");
  EXPECT_EQ(out, (Lines{"_level0.copy"}));
  EXPECT_EQ(rig.FStage.FCalls, (Lines{"/mc goto 4 play", "/mc label intro stop", "/mc duplicate copy 3"}));
  rig.FStage.FTraces.clear();
  EXPECT_TRUE(rig.FEngine.ClipEvent(*rig.FStage.FRoot.FChildren[0], "onEnterFrame"));
  EXPECT_FALSE(rig.FEngine.ClipEvent(rig.FStage.FRoot, "onEnterFrame"));
  EXPECT_EQ(rig.FStage.FTraces, (Lines{"entered _level0.mc"}));
}
