// The action decoder and the machine: control flow, registers, functions, scope,
// exceptions, timeline actions through the host face and robustness.
#include "FakeHost.h"

#include <gtest/gtest.h>

using namespace scripttest;
using Lines = std::vector<std::string>;

// Each trace pops the top of the stack, so the values of the long push print last to first, ending
// with "world". The pool holds two strings, so index 9 lies past its end and pushes undefined.
TEST(Actions, PushTypesAndConstantPool) {
  TRig rig;
  EXPECT_EQ(rig.Run(R"(
    constants "hello", "world"
    push c:0
    trace
    push c:1, f:1.5, d:2, 2.25, -3, true, null, undefined
    trace
    trace
    trace
    trace
    trace
    trace
    trace
    trace
    push c:9
    trace
  )"), (Lines{"hello", "undefined", "null", "true", "-3", "2.25", "2", "1.5", "world", "undefined"}));
}

// storeregister leaves its value on the stack, hence the pop after it. The loop leaves when not
// turns r:1 < 5 into true. Since s starts as "", add2 joins text instead of adding: "0", "01", up
// to "01234".
TEST(Actions, JumpsLoopsAndRegisters) {
  TRig rig;
  // for (i = 0; i < 5; i++) s += i; with i in register 1.
  EXPECT_EQ(rig.Run(R"(
    push 0
    storeregister 1
    pop
    push "s", ""
    setvariable
  loop:
    push r:1, 5
    less2
    not
    if done
    push "s", "s"
    getvariable
    push r:1
    add2
    setvariable
    push r:1
    increment
    storeregister 1
    pop
    jump loop
  done:
    push "s"
    getvariable
    trace
  )"), (Lines{"01234"}));
}

TEST(Actions, StackSwapDuplicateAndUnderflow) {
  TRig rig;
  // The swap turns 1, 2 into 2, 1, so 1 prints first. The duplicated 3 gives 6 and uses up both
  // copies, so the last trace finds an empty stack and prints undefined.
  EXPECT_EQ(rig.Run("push 1, 2\nstackswap\ntrace\ntrace\npush 3\npushduplicate\nadd2\ntrace\ntrace\n"),
            (Lines{"1", "2", "6", "undefined"}));
}

TEST(Actions, StringOperationsOfSwf4) {
  TRig rig;
  // Extraction counts characters from one: start 2, length 3 takes "bcd". A start of 0 with length
  // -1 yields the whole string. The last pair is a round trip: 0x263A becomes a character and
  // comes back as 9786.
  EXPECT_EQ(rig.Run(R"(
    push "abcdef", 2, 3
    stringextract
    trace
    push "abcdef", 0, -1
    mbstringextract
    trace
    push "abc"
    stringlength
    trace
    push "A"
    chartoascii
    trace
    push 97
    asciitochar
    trace
    push 0x263A
    mbasciitochar
    mbchartoascii
    trace
  )", 4), (Lines{"bcd", "abcdef", "3", "65", "a", "9786"}));
}

// Concatenation results share buffers; every string must keep its own text whichever
// of them is appended to, in place or by copying.
TEST(Actions, ConcatenationKeepsEveryIntermediateString) {
  // At r:1 = 5 six rounds are done, so r:3 keeps 60 letters while r:2 grows to 400. Appending "X"
  // to r:3 must not overwrite letter 61 of r:2. Likewise "1" and "2" are both appended to the same
  // 400 letters: one result must be 401 long and the other must end in "2", with r:2 still 400
  // long.
  TRig rig;
  // Builds the expected text with std::string, apart from the script's own concatenation, so a
  // sharing mistake there cannot also appear in the expectation.
  auto rep = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  // s grows by ten letters 40 times (r:2); t is s after six rounds (r:3).
  EXPECT_EQ(rig.Run(R"(
    push 0
    storeregister 1
    pop
    push ""
    storeregister 2
    pop
  loop:
    push r:1, 40
    less2
    not
    if done
    push r:2, "abcdefghij"
    add2
    storeregister 2
    pop
    push r:1, 5
    equals2
    not
    if skip
    push r:2
    storeregister 3
    pop
  skip:
    push r:1
    increment
    storeregister 1
    pop
    jump loop
  done:
    push r:3, "X"
    add2
    trace
    push r:3
    trace
    push r:2, "1"
    add2
    push r:2, "2"
    add2
    stackswap
    push "length"
    getmember
    trace
    trace
    push r:2, "length"
    getmember
    trace
    push r:2, r:2
    add2
    push "length"
    getmember
    trace
    push r:3, r:3
    add2
    trace
    push "", r:3
    add2
    push r:3, ""
    add2
    stringequals
    trace
  )"), (Lines{rep("abcdefghij", 6) + "X", rep("abcdefghij", 6), "401", rep("abcdefghij", 40) + "2", "400",
              "800", rep("abcdefghij", 12), "true"}));
}

// The loop runs some common pairs and triples of actions in one step; entering such a
// run in its middle, comparing NaN and the budget's count must not tell the difference.
TEST(Actions, JoinedActionsBehaveAsSeparateOnes) {
  TRig rig;
  // The first pass jumps to mid with true on the stack in place of a comparison result, so it
  // enters the push, less2, not, if run halfway. Later passes come through top and run it from the
  // start.
  const char* loop = R"(
    push 0
    storeregister 1
    pop
    push true
    jump mid
  top:
    push r:1, 1000
    less2
  mid:
    not
    if done
    push r:1
    trace
    push r:1
    increment
    storeregister 1
    pop
    jump top
  done:
  )";
  EXPECT_EQ(rig.Run(std::string(loop) + "push r:1\ntrace\n").back(), "1000");
  // The first trace is the ninth action, then one every eleven: 100 actions reach nine.
  rig.FEngine.SetBudget(100);
  auto out = rig.Run(loop);
  // Trace k comes at action 9 + 11k: the ninth, for k = 8, is action 97, and a tenth would need
  // action 108. Counting a joined run as a single action would let more traces through.
  ASSERT_EQ(out.size(), 9u);
  EXPECT_EQ(out.back(), "8");
  // Lifts the limit of 100, so that the budget cannot decide how the next script ends.
  rig.FEngine.SetBudget(10'000'000);
  // 0 / 0 is NaN, so less2 and greater answer undefined, not makes that true, and both "ordered"
  // traces are jumped over. Code at nan2 then runs with an empty stack, which is why r:2 prints as
  // undefined. In the last comparison r:2 lies below 2 and 1, and greater must take just the top
  // two.
  EXPECT_EQ(rig.Run(R"(
    push 0, 0
    divide
    push 1
    less2
    not
    if nan
    push "ordered"
    trace
  nan:
    push 1, 0, 0
    divide
    greater
    not
    if nan2
    push "ordered"
    trace
  nan2:
    storeregister 2
    pop
    push r:2, 2, 1
    greater
    not
    if no
    push "greater"
    trace
  no:
    push r:2
    trace
  )"), (Lines{"greater", "undefined"}));
}

TEST(Actions, VariablesAreCaseInsensitiveUpToSwf6) {
  TRig rig6, rig7;
  // Runs on two separate rigs, so the version 7 lookup of "foo" cannot find anything the version 6
  // run stored.
  const char* code = "push \"Foo\", 1\nsetvariable\npush \"foo\"\ngetvariable\ntrace\n";
  EXPECT_EQ(rig6.Run(code, 6), (Lines{"1"}));
  EXPECT_EQ(rig7.Run(code, 7), (Lines{"undefined"}));
}

TEST(Functions, DefineFunctionWithArgumentsAndReturn) {
  TRig rig;
  // A call takes the name from the top of the stack, then the argument count, then the arguments.
  // In the second call the function is defined between the push and callfunction, so a named
  // definition must store the function as a variable and leave the stack alone.
  EXPECT_EQ(rig.Run(R"(
    function add(a, b) {
      push "a"
      getvariable
      push "b"
      getvariable
      add2
      return
    }
    push 2, 3, 2, "add"
    callfunction
    trace
    push "arguments"
    push 7, 1, "count"
    function count() {
      push "arguments"
      getvariable
      push "length"
      getmember
      return
    }
    callfunction
    trace
  )"), (Lines{"5", "1"}));
}

// Preloaded values fill the registers from 1 upward: this in r:1, arguments in r:2, _root in r:3
// and _global in r:4. The parameter x names its own register, 5, so it must lie beyond them, and
// regs=6 covers registers 0 to 5.
TEST(Functions, DefineFunction2PreloadsRegisters) {
  // The call is f.call(o, "hi"): the 2 counts both o and "hi", but o becomes this, so
  // arguments.length is 1.
  TRig rig;
  // Flags: PreloadThis 0x0100, PreloadArguments 0x0400, PreloadRoot 0x4000, PreloadGlobal 0x0001.
  EXPECT_EQ(rig.Run(R"(
    function2 f(5:x) regs=6 flags=0x4501 {
      push r:1
      trace
      push r:2
      push "length"
      getmember
      trace
      push r:3
      trace
      push r:4
      push "Math"
      getmember
      push "PI"
      getmember
      trace
      push r:5
      trace
    }
    push "o", 0
    initobject
    setvariable
    push "hi", "o"
    getvariable
    push 2, "f"
    getvariable
    push "call"
    callmethod
    pop
  )"), (Lines{"[object Object]", "1", "_level0", "3.14159265358979", "hi"}));
}

TEST(Functions, ClosuresKeepTheirActivation) {
  // By the time c is called, make has returned, yet both calls must find the same n: 0 becomes 1,
  // then 2. definelocal put n in make's activation, so reading it from the timeline gives
  // undefined.
  TRig rig;
  // function make() { var n = 0; return function () { return ++n; }; }
  EXPECT_EQ(rig.Run(R"(
    function make() {
      push "n", 0
      definelocal
      function () {
        push "n", "n"
        getvariable
        increment
        setvariable
        push "n"
        getvariable
        return
      }
      return
    }
    push "c", 0, "make"
    callfunction
    setvariable
    push 0, "c"
    callfunction
    pop
    push 0, "c"
    callfunction
    trace
    push "n"
    getvariable
    trace
  )"), (Lines{"2", "undefined"}));
}

TEST(Functions, RecursionLimitEndsTheScriptWithADiagnostic) {
  TRig rig;
  auto out = rig.Run(R"(
    function f() {
      push 0, "f"
      callfunction
      return
    }
    push 0, "f"
    callfunction
    push "after"
    trace
  )");
  // "after" must be missing too: the abort ends the whole script, not just the innermost call.
  EXPECT_TRUE(out.empty());
  ASSERT_EQ(rig.FStage.FDiagnostics.size(), 1u);
  EXPECT_NE(rig.FStage.FDiagnostics[0].find("256 levels of recursion"), std::string::npos);
  // The engine goes on working.
  EXPECT_EQ(rig.Run("push \"ok\"\ntrace\n"), (Lines{"ok"}));
}

// Every way into a script function counts against the same limit, and the count comes
// back after the abort: a deep but bounded recursion still runs afterwards.
TEST(Functions, RecursionLimitHoldsOnEveryCallPath) {
  struct TCase {
    const char* FName;
    const char* FText;
  };
  // Each case recurses by another action: callfunction into a function2, callmethod, and
  // newobject. A route that skipped the depth count would not stop at the limit.
  const TCase cases[] = {
      {"function2", R"(
        function2 f() regs=1 flags=0x2A00 {
          push 0, "f"
          callfunction
          return
        }
        push 0, "f"
        callfunction
        pop
      )"},
      {"method", R"(
        push "o", 0
        initobject
        setvariable
        push "o"
        getvariable
        push "m"
        function () {
          push 0, "o"
          getvariable
          push "m"
          callmethod
          return
        }
        setmember
        push 0, "o"
        getvariable
        push "m"
        callmethod
        pop
      )"},
      {"constructor", R"(
        function C() {
          push 0, "C"
          newobject
          return
        }
        push 0, "C"
        newobject
        pop
      )"},
  };
  // g(200) calls itself down to g(0), which makes 201 nested calls, below the limit of 256. Levels
  // still counted from an aborted run would push it over.
  const char* bounded = R"(
    function2 g(1:n) regs=2 flags=0x2A00 {
      push r:1
      not
      if bottom
      push r:1
      decrement
      push 1, "g"
      callfunction
      return
    bottom:
      push "bottom"
      return
    }
    push 200, 1, "g"
    callfunction
    trace
  )";
  for (const auto& c : cases) {
    TRig rig;
    EXPECT_TRUE(rig.Run(c.FText).empty()) << c.FName;
    ASSERT_EQ(rig.FStage.FDiagnostics.size(), 1u) << c.FName;
    EXPECT_NE(rig.FStage.FDiagnostics[0].find("256 levels of recursion"), std::string::npos) << c.FName;
    EXPECT_EQ(rig.Run(bounded), (Lines{"bottom"})) << c.FName;
    // Diagnostics pile up over the rig's life, while Run returns just the traces of its own
    // script. A count still at 1 shows that the bounded run reported nothing.
    EXPECT_EQ(rig.FStage.FDiagnostics.size(), 1u) << c.FName;
  }
}

TEST(Functions, RunawayLoopIsEndedByTheBudget) {
  TRig rig;
  // The loop has no exit of its own, so only this budget lets the test finish.
  rig.FEngine.SetBudget(100000);
  EXPECT_TRUE(rig.Run("top:\njump top\n").empty());
  ASSERT_EQ(rig.FStage.FDiagnostics.size(), 1u);
  EXPECT_NE(rig.FStage.FDiagnostics[0].find("too long"), std::string::npos);
}

TEST(Scope, WithAndTellTarget) {
  TRig rig;
  rig.FStage.FRoot.Add("mc");
  // Inside with, both reading and writing k reach the object's member, so afterwards o.k is 6
  // while the timeline has no k. settarget "mc" sends variables and timeline actions to that clip
  // until settarget "" returns to the start, and both path notations then find v there.
  EXPECT_EQ(rig.Run(R"(
    push "o", "k", 5, 1
    initobject
    setvariable
    push "o"
    getvariable
    with {
      push "k"
      getvariable
      trace
      push "k", 6
      setvariable
    }
    push "o"
    getvariable
    push "k"
    getmember
    trace
    push "k"
    getvariable
    trace
    settarget "mc"
    push "v", "inside"
    setvariable
    stop
    settarget ""
    push "mc.v"
    getvariable
    trace
    push "/mc:v"
    getvariable
    trace
    push "_root.mc._name"
    getvariable
    trace
  )"), (Lines{"5", "6", "undefined", "inside", "inside", "mc"}));
  EXPECT_EQ(rig.FStage.FCalls, (Lines{"/mc stop"}));
}

TEST(Scope, TargetPathsSlashAndDot) {
  TRig rig;
  auto& a = rig.FStage.FRoot.Add("a");
  a.Add("b");
  EXPECT_EQ(rig.Run(R"(
    push "_root.a.b"
    getvariable
    targetpath
    trace
    push "/a/b"
    getvariable
    targetpath
    trace
    push "a/b", 0
    getproperty
    trace
    push "_level0.a", 13
    getproperty
    trace
    push "a/b", 11
    getproperty
    trace
  )"), (Lines{"_level0.a.b", "_level0.a.b", "0", "a", "/a/b"}));
  // The parent of a clip from inside it.
  EXPECT_EQ(rig.Run("push \"_parent\"\ngetvariable\ntargetpath\ntrace\npush \"../:x\", 3\nsetvariable\n", 8,
                    a.FChildren[0].get()),
            (Lines{"_level0.a"}));
  // The previous script ran inside b, so "../:x" wrote to its parent a. Reading a.x from the root
  // confirms where the 3 went.
  EXPECT_EQ(rig.Run("push \"a.x\"\ngetvariable\ntrace\n"), (Lines{"3"}));
}

TEST(Timeline, Swf3ActionsReachTheClip) {
  TRig rig;
  rig.Run(R"(
    gotoframe 4
    gotolabel "intro"
    play
    stop
    nextframe
    prevframe
    togglequality
    stopsounds
    push 3
    gotoframe2 1
    push "lbl"
    gotoframe2 0
    push 2
    gotoframe2 0, 10
    push "5"
    call
  )");
  // gotoframe passes its number on unchanged, but frames taken from the stack count from one: 3
  // becomes 2, and 2 with a bias of 10 becomes 2 - 1 + 10 = 11. Text that is no number is a label,
  // and call hands over its operand as it stands.
  EXPECT_EQ(rig.FStage.FCalls, (Lines{"/ goto 4 stop", "/ label intro stop", "/ play", "/ stop", "/ next", "/ prev",
                                       "togglequality", "stopsounds", "/ goto 2 play", "/ label lbl stop",
                                       "/ goto 11 stop", "/ call 5"}));
}

TEST(Timeline, WaitForFrameSkipsWhenNotLoaded) {
  TRig rig;
  // With two frames loaded, frame 5 is missing, so the next two actions, a push and its trace, are
  // skipped. Frame 1 is there, so its skip count goes unused.
  rig.FStage.FRoot.FNumbers[static_cast<int>(TClipProp::FramesLoaded)] = 2;
  EXPECT_EQ(rig.Run(R"(
    waitforframe 5, 2
    push "skipped"
    trace
    waitforframe 1, 1
    push "loaded"
    trace
  )", 3), (Lines{"loaded"}));
}

TEST(Host, GetUrlAndFsCommandAreHandedOver) {
  TRig rig;
  rig.FStage.FRoot.Add("holder");
  rig.Run(R"(
    geturl "FSCommand:quit", "now"
    geturl "http://example.com/", "_blank"
    push "fscommand:fullscreen", "true"
    geturl2 0
    push "movie.swf", "holder"
    geturl2 0x40
    push "vars.txt", "_level0"
    geturl2 0x81
    push "a.swf", "_level2"
    geturl2 0
  )");
  // The fscommand prefix is matched in either case and removed. For URLs the first number tells
  // the kind of load: 0 for a window, 1 for a movie into a clip or level, 2 for variables. The
  // second comes from the low bits of the flags, so 0x81 gives 2 and 1. A _level2 target means a
  // movie load even with flags 0.
  EXPECT_EQ(rig.FStage.FCalls, (Lines{"fscommand quit now", "geturl http://example.com/ _blank 0 0",
                                       "fscommand fullscreen true", "geturl movie.swf _level0.holder 1 0",
                                       "geturl vars.txt _level0 2 1", "geturl a.swf _level2 1 0"}));
}

TEST(Host, PropertiesThroughSetPropertyAndMembers) {
  TRig rig;
  auto& mc = rig.FStage.FRoot.Add("mc");
  rig.Run(R"(
    push "mc", 0, 12.5
    setproperty
    push "mc"
    getvariable
    push "_alpha", 40
    setmember
    push "mc"
    getvariable
    push "_visible", false
    setmember
    push "mc"
    getvariable
    push "_visible"
    getmember
    trace
  )");
  EXPECT_EQ(mc.FNumbers[0], 12.5);
  EXPECT_EQ(mc.FNumbers[static_cast<int>(TClipProp::Alpha)], 40);
  // Reading _visible back gives a boolean, not the number 0.
  EXPECT_EQ(rig.FStage.FTraces, (Lines{"false"}));
}

TEST(Exceptions, TryCatchFinallyAndUncaught) {
  TRig rig;
  // The caught value goes to a variable for "try e" and to a register for "try r:1". The 42 is
  // thrown inside a called function and must unwind that call to reach the outer catch. The last
  // try throws nothing, and its finally still runs.
  EXPECT_EQ(rig.Run(R"(
    try e {
      push "boom"
      throw
      push "not here"
      trace
    } catch {
      push "caught "
      push "e"
      getvariable
      add2
      trace
    } finally {
      push "finally"
      trace
    }
    function thrower() {
      push 42
      throw
    }
    try r:1 {
      push 0, "thrower"
      callfunction
    } catch {
      push r:1
      trace
    }
    try x {
      push "inner"
      trace
    } finally {
      push "cleanup"
      trace
    }
  )"), (Lines{"caught boom", "finally", "42", "inner", "cleanup"}));
  // The player reports an uncaught exception in the trace log, then the block ends.
  EXPECT_TRUE(rig.Run("push \"a\"\ntrace\npush \"oops\"\nthrow\npush \"b\"\ntrace\n") ==
              (Lines{"a", "Warning: Uncaught exception, oops"}));
  // Only the uncaught throw counts here; the exceptions caught by the first script left no
  // diagnostic.
  ASSERT_EQ(rig.FStage.FDiagnostics.size(), 1u);
  EXPECT_EQ(rig.FStage.FDiagnostics[0], "uncaught exception: oops");
}

TEST(Exceptions, FinallyRunsWhenReturningOrBranchingOut) {
  TRig rig;
  // The return value has to survive the finally block: "fin" prints before the caller traces "r".
  // The jump is likewise held back until "fin2" has printed, then goes on to its target.
  EXPECT_EQ(rig.Run(R"(
    function f() {
      try e {
        push "r"
        return
      } finally {
        push "fin"
        trace
      }
    }
    push 0, "f"
    callfunction
    trace
    try e {
      jump out
    } finally {
      push "fin2"
      trace
    }
  out:
    push "end"
    trace
  )"), (Lines{"fin", "r", "fin2", "end"}));
}

// extends gives B a new prototype object linked to A's, so B's hi must be set after it or it would
// be lost. super() runs A on the new object, which is how b.a becomes 1, and super.hi() supplies
// the "A" of "BA". castop returns the object itself when it is an instance and null otherwise, as
// for the plain object cast to B.
TEST(Classes, ExtendsSuperInstanceOfAndCast) {
  TRig rig;
  // class A { function A(){ this.a = 1 } function hi(){ return "A" } }
  // class B extends A { function B(){ super(); } function hi(){ return "B" + super.hi() } }
  EXPECT_EQ(rig.Run(R"(
    function A() {
      push "this"
      getvariable
      push "a", 1
      setmember
    }
    push "A"
    getvariable
    push "prototype"
    getmember
    push "hi"
    function () {
      push "A"
      return
    }
    setmember
    function B() {
      push 0, "super"
      callfunction
      pop
    }
    push "B"
    getvariable
    push "A"
    getvariable
    extends
    push "B"
    getvariable
    push "prototype"
    getmember
    push "hi"
    function () {
      push "B", 0, "super"
      getvariable
      push "hi"
      callmethod
      add2
      return
    }
    setmember
    push "b", 0, "B"
    newobject
    setvariable
    push 0, "b"
    getvariable
    push "hi"
    callmethod
    trace
    push "b"
    getvariable
    push "a"
    getmember
    trace
    push "b"
    getvariable
    push "A"
    getvariable
    instanceof
    trace
    push "A"
    getvariable
    push "b"
    getvariable
    castop
    typeof
    trace
    push "B"
    getvariable
    push 0
    initobject
    castop
    trace
  )"), (Lines{"BA", "1", "true", "object", "null"}));
}

TEST(Classes, ImplementsOpMakesInstanceOfTrue) {
  TRig rig;
  // implementsop takes the class from the top, then the number of interfaces, then the interfaces.
  // C does not extend I, so nothing else could make instanceof true.
  EXPECT_EQ(rig.Run(R"(
    function I() {
    }
    function C() {
    }
    push "I"
    getvariable
    push 1, "C"
    getvariable
    implementsop
    push "c", 0, "C"
    newobject
    setvariable
    push "c"
    getvariable
    push "I"
    getvariable
    instanceof
    trace
  )"), (Lines{"true"}));
}

TEST(Robustness, MalformedAndUnknownActionsAreSkipped) {
  TRig rig;
  // Codes from 0x80 up carry a 16-bit length, low byte first, so 0xF0 is stepped over with its two
  // bytes, while 0x01 is a single byte. The push and the goto hold fewer operand bytes than they
  // need; each is dropped and decoding resumes after its stated length.
  EXPECT_EQ(rig.Run(R"(
    bytes 0xF0 0x02 0x00 0x11 0x22
    bytes 0x01
    push "after unknown"
    trace
    bytes 0x96 0x02 0x00 0x07 0x01
    push "after bad push"
    trace
    bytes 0x81 0x01 0x00 0x05
    push "after short goto"
    trace
  )"), (Lines{"after unknown", "after bad push", "after short goto"}));
}

TEST(Robustness, BranchOutsideTheBlockEndsIt) {
  TRig rig;
  // The offset bytes 0x00 0x40 read as 0x4000, or 16384 bytes ahead, far past the end of this
  // short block, so "b" is not reached.
  EXPECT_EQ(rig.Run("push \"a\"\ntrace\nbytes 0x99 0x02 0x00 0x00 0x40\npush \"b\"\ntrace\n"), (Lines{"a"}));
  // A record that claims more bytes than the block holds ends it too.
  EXPECT_EQ(rig.Run("push \"a\"\ntrace\nbytes 0x96 0xFF 0x00 0x00\n"), (Lines{"a"}));
}

// Branch offsets count from the end of the jump record, so 3 steps over the push's code and two
// length bytes and lands on 0x26. The 0x00 after it ends the block.
TEST(Robustness, BranchIntoTheMiddleOfAnActionRunsWhatIsThere) {
  TRig rig;
  // The jump lands inside the push operands, on bytes that read as "trace".
  EXPECT_EQ(rig.Run("push \"x\"\nbytes 0x99 0x02 0x00 0x03 0x00\nbytes 0x96 0x02 0x00 0x26 0x00\n"), (Lines{"x"}));
}
