// What scripts see of clips through the display side's face: Sound owners and their
// shared settings, PrintJob's fixed answers, ExternalInterface's own encoders and
// decoders, goto arguments, target paths, display properties and the drawing
// API's gradient lines.
#include "FakeHost.h"

#include <gtest/gtest.h>

using namespace scripttest;
using Lines = std::vector<std::string>;

namespace {

// `receiver.method(args...)` traced; receiver is a variable name.
std::string Call(const std::string& receiver, const std::string& method, const Lines& args = {}) {
  std::string code;
  for (auto it = args.rbegin(); it != args.rend(); ++it) code += "push " + *it + "\n";
  code += "push " + std::to_string(args.size()) + ", \"" + receiver + "\"\ngetvariable\npush \"" + method +
          "\"\ncallmethod\ntrace\n";
  return code;
}

}  // namespace

TEST(SoundObject, OwnerIsLookedUpByPathAndOwnsTheSettings) {
  TRig rig;
  // An owner named by a path that does not resolve yet answers undefined.
  EXPECT_EQ(rig.Run("push \"s1\", \"mc\", 1, \"Sound\"\nnewobject\nsetvariable\n" + Call("s1", "getVolume")),
            Lines{"undefined"});
  rig.FStage.FRoot.Add("mc");
  EXPECT_EQ(rig.Run(Call("s1", "getVolume") + Call("s1", "setVolume", {"40"}) +
                    // A second Sound of the same clip shares its settings.
                    "push \"s2\", \"mc\"\ngetvariable\npush 1, \"Sound\"\nnewobject\nsetvariable\n" +
                    Call("s2", "getVolume") + Call("s2", "setPan", {"-30"}) + Call("s1", "getPan") +
                    "push 0, \"s1\"\ngetvariable\npush \"getTransform\"\ncallmethod\npush \"rr\"\ngetmember\ntrace\n" +
                    // Without an owner a Sound speaks for the movie.
                    "push \"g\", 0, \"Sound\"\nnewobject\nsetvariable\n" + Call("g", "getVolume")),
            (Lines{"100", "undefined", "40", "undefined", "-30", "70", "100"}));
}

TEST(PrintJobObject, MethodsFromSwf7AndPageSizesThatStayZero) {
  const struct {
    int version;
    const char* expected;
  } kCases[] = {{6, " 0 0"}, {7, "[type Function] 0 0"}};
  for (const auto& c : kCases) {
    TRig rig;
    const std::string code = R"(
      push "p", 0, "PrintJob"
      newobject
      setvariable
      push "p"
      getvariable
      push "start"
      getmember
      push " "
      add2
      push "p"
      getvariable
      push "pageWidth"
      getmember
      add2
      push "p"
      getvariable
      push "pageWidth", 5
      setmember
      push " "
      add2
      push "p"
      getvariable
      push "pageWidth"
      getmember
      add2
      trace
    )";
    EXPECT_EQ(rig.Run(code, c.version), Lines{c.expected}) << "version " << c.version;
  }
}

TEST(ExternalInterfaceEncoders, ValuesAsTheContainerReadsThem) {
  // (method, argument push items, result)
  const struct {
    const char* method;
    const char* setup;  // leaves the argument in variable v
    const char* expected;
  } kCases[] = {
      {"_toXML", "push \"v\", 4\nsetvariable", "<number>4</number>"},
      {"_toXML", "push \"v\", \"\"\nsetvariable", "<string>null</string>"},
      {"_toXML", "push \"v\", \"a<&\\\"'\"\nsetvariable", "<string>a&lt;&amp;&quot;&apos;</string>"},
      {"_toXML", "push \"v\", true\nsetvariable", "<true/>"},
      {"_toXML", "push \"v\", \"x\", \"y\", 1\ninitobject\nsetvariable",
       "<object><property id=\"x\"><string>y</string></property></object>"},
      {"_toXML", "push \"v\", 2, 1, 2\ninitarray\nsetvariable",
       "<array><property id=\"0\"><number>1</number></property><property id=\"1\"><number>2</number></property></array>"},
      {"_argumentsToXML", "push \"v\", 2, 1, 2\ninitarray\nsetvariable", "<arguments><number>2</number></arguments>"},
      {"_arrayToXML", "push \"v\", \"ab\"\nsetvariable",
       "<array><property id=\"0\"><undefined/></property><property id=\"1\"><undefined/></property></array>"},
      {"_objectToXML", "push \"v\", 5\nsetvariable", "<object></object>"},
      {"_escapeXML", "push \"v\", \"<a & 'b'>\"\nsetvariable", "&lt;a &amp; &apos;b&apos;&gt;"},
      {"_escapeXML", "push \"v\", \"\"\nsetvariable", "null"},
  };
  for (const auto& c : kCases) {
    TRig rig;
    const std::string code = std::string(c.setup) +
                             "\npush \"v\"\ngetvariable\npush 1, \"flash\"\ngetvariable\npush \"external\"\n"
                             "getmember\npush \"ExternalInterface\"\ngetmember\npush \"" +
                             c.method + "\"\ncallmethod\ntrace\n";
    EXPECT_EQ(rig.Run(code), Lines{c.expected}) << c.method << " of " << c.setup;
  }
}

TEST(ClipGoto, FrameArgumentsWrapAsIntegersAndTextNamesLabelsOrPaths) {
  // (argument push items or setup, the clip call it makes; "" for none)
  const struct {
    const char* arg;
    const char* expected;
  } kCases[] = {
      {"push 3", "/ goto 2 stop"},
      {"push 4294967298", "/ goto 1 stop"},
      {"push 2147483648", "/ goto 2147483647 stop"},
      {"push 0", ""},
      {"push -5", ""},
      {"push \"2\"", "/ goto 1 stop"},
      {"push \"intro\"", "/ label intro stop"},
      {"push \"/mc:4\"", "/mc goto 3 stop"},
      {"push \"o\", \"toString\"\nfunction () {\npush \"end\"\nreturn\n}\npush 1\ninitobject\nsetvariable\n"
       "push \"o\"\ngetvariable",
       "/ label end stop"},
  };
  for (const auto& c : kCases) {
    TRig rig;
    rig.FStage.FRoot.Add("mc");
    rig.Run(std::string(c.arg) + "\npush 1, \"_root\"\ngetvariable\npush \"gotoAndStop\"\ncallmethod\npop\n");
    Lines expected;
    if (*c.expected) expected.push_back(c.expected);
    EXPECT_EQ(rig.FStage.FCalls, expected) << c.arg;
  }
}

TEST(ClipGoto, CallRunsAFrameOfItsTimelineOrOfAPathsClip) {
  const struct {
    const char* arg;
    const char* expected;
  } kCases[] = {
      {"push 3", "/ call 3"},
      {"push 4294967299", "/ call 3"},
      {"push \"intro\"", "/ call intro"},
      {"push \"/mc:theframe\"", "/mc call theframe"},
      {"push \"/mc:5\"", "/mc call 5"},
      {"push \"/none:5\"", ""},
  };
  for (const auto& c : kCases) {
    TRig rig;
    rig.FStage.FRoot.Add("mc");
    rig.Run(std::string(c.arg) + "\ncall\n");
    Lines expected;
    if (*c.expected) expected.push_back(c.expected);
    EXPECT_EQ(rig.FStage.FCalls, expected) << c.arg;
  }
}

TEST(TargetPaths, ClipsBeforeVariablesAndTheOriginalsSeparators) {
  // (path given to eval, what it names)
  const struct {
    const char* path;
    const char* expected;
  } kCases[] = {
      {"a", "a var"},                 // a plain name is the variable
      {"a.b", "_level0.a.b"},         // in a path the clip a comes before the variable
      {"a:b", "_level0.a.b"},
      {"a/b", "_level0.a.b"},
      {"a:b.c", "c var"},             // split at the last colon or dot
      {"a/:b", "_level0.a.b"},        // a colon after a slash separates nothing more
      {"a.b/.c", "c var"},            // the variable c of "a.b/"
      {"a/b.c", "c var"},
      {"a/b.c/d", "undefined"},       // the variable "c/d" of a/b
      {"a/b:", "undefined"},          // no variable named
      {"::a:b", "_level0.a.b"},       // colons opening a segment separate nothing
      {":::a.:::b:c", "c var"},
      {"a/:::b:c", "c var"},
      {"a:::b", "undefined"},         // the variable b of "a::", which names nothing
      {"a/b/../b", "undefined"},      // split at the last dot: the variable "./b" of "a/b/."
  };
  for (const auto& c : kCases) {
    TRig rig;
    TFakeClip& a = rig.FStage.FRoot.Add("a");
    a.Add("b");
    rig.Run("push \"a\", \"a var\"\nsetvariable\npush \"/a/b:c\", \"c var\"\nsetvariable\n");
    EXPECT_EQ(rig.Run(std::string("push \"") + c.path + "\"\ngetvariable\ntrace\n"), Lines{c.expected}) << c.path;
  }
}

TEST(TargetPaths, CodeOfAClipThatLeftFallsBackToTheMainTimeline) {
  TRig rig;
  TFakeClip& c = rig.FStage.FRoot.Add("c");
  // A function defined on c reports the timeline it acts on.
  rig.Run(R"(
    push "_global"
    getvariable
    push "f"
    function () {
      push "", 11
      getproperty
      trace
    }
    setmember
  )", 8, &c);
  const std::string call = "push 0, \"f\"\ncallfunction\npop\n";
  EXPECT_EQ(rig.Run(call), Lines{"/c"});
  rig.FEngine.ClipRemoved(c);
  EXPECT_EQ(rig.Run(call), Lines{"/"});
}

TEST(TargetPaths, ANestedTellTargetCountsFromTheCodesOwnTimeline) {
  TRig rig;
  rig.FStage.FRoot.Add("a").Add("b");
  EXPECT_EQ(rig.Run("settarget \"a\"\nsettarget \"a.b\"\npush \"\", 11\ngetproperty\ntrace\nsettarget \"\"\n"),
            Lines{"/a/b"});
}

TEST(TargetPaths, ATellTargetThatNamesNothingActsOnNoTimeline) {
  // (target set, what _target then reads)
  const struct {
    const char* target;
    const char* expected;
  } kCases[] = {
      {"a", "/a"},
      {"nobody", "undefined"},    // no fallback to the code's own timeline
      {"a::", "undefined"},       // trailing colons name nothing
      {"::a", "/a"},
      {"a/../a", "/a"},
      {"a/..:a", "undefined"},    // ".." then a colon: the name "a" of the main timeline
      {"../a", "undefined"},      // the main timeline has no parent
      {"this.a", "undefined"},    // a target path knows no "this"
  };
  for (const auto& c : kCases) {
    TRig rig;
    rig.FStage.FRoot.Add("a");
    EXPECT_EQ(rig.Run(std::string("settarget \"") + c.target + "\"\npush \"\", 11\ngetproperty\ntrace\nsettarget \"\"\n"
                      "push \"\", 11\ngetproperty\ntrace\n"),
              (Lines{c.expected, "/"}))
        << c.target;
  }
}

TEST(TargetPaths, AFunctionWhoseClipLeftActsOnTheClipItIsCalledOn) {
  TRig rig;
  TFakeClip& home = rig.FStage.FRoot.Add("home");
  rig.FStage.FRoot.Add("other");
  // f is defined on home and reports its timeline and the _root and _parent registers.
  rig.Run(R"(
    push "_global"
    getvariable
    push "f"
    function2 () regs=3 flags=0xc000 {
      push "", 11
      getproperty
      trace
      push r:1, 11
      getproperty
      trace
      push r:2, 11
      getproperty
      trace
    }
    setmember
  )", 8, &home);
  const std::string call = R"(
    push "other"
    getvariable
    push "f", "_global"
    getvariable
    push "f"
    getmember
    setmember
    push 0, "other"
    getvariable
    push "f"
    callmethod
    pop
  )";
  EXPECT_EQ(rig.Run(call), (Lines{"/home", "/", "/"}));
  rig.FEngine.ClipRemoved(home);
  EXPECT_EQ(rig.Run(call), (Lines{"/other", "/", "/"}));
}

TEST(TargetPaths, LevelNamesAsTheOriginalReadsThem) {
  // (name, what it names as a variable and as a member of the main timeline)
  const struct {
    const char* name;
    const char* expected;
  } kCases[] = {
      {"_level0", "_level0"},
      {"_flash0", "_level0"},          // the old spelling
      {"_level", "_level0"},           // no digits: level 0
      {"_level0a", "_level0"},         // digits read as far as they go
      {"_level4294967296", "_level0"}, // wraps at 32 bits
      {"_level2147483648", "undefined"},
      {"_level1", "undefined"},        // an empty level
      {"_level-1", "undefined"},
  };
  for (const auto& c : kCases) {
    TRig rig;
    rig.FStage.FRoot.Add(c.name);  // a child of that name is hidden by the level
    EXPECT_EQ(rig.Run(std::string("push \"") + c.name + "\"\ngetvariable\ntrace\npush \"_root\"\ngetvariable\npush \"" +
                      c.name + "\"\ngetmember\ntrace\n"),
              (Lines{c.expected, c.expected}))
        << c.name;
  }
  // A variable of a level's name hides the level.
  TRig rig;
  EXPECT_EQ(rig.Run("push \"_level0\", 50\nsetvariable\npush \"_level0\"\ngetvariable\ntrace\n"), Lines{"50"});
}

TEST(ClipProperties, VisibleTakesANumberAndFocusRectIsTheClipsOwn) {
  // (value assigned to a visible clip's _visible, what it reads back)
  const struct {
    const char* push;
    const char* expected;
  } kCases[] = {
      {"false", "false"},
      {"\"1\"", "true"},
      {"\"0000\"", "false"},
      {"\"false\"", "true"},  // no number: unchanged
      {"undefined", "true"},
      {"null", "true"},
      {"0", "false"},
  };
  for (const auto& c : kCases) {
    TRig rig;
    rig.FStage.FRoot.Add("mc");
    rig.Run("push \"mc\"\ngetvariable\npush \"_visible\", true\nsetmember\n", 8);
    EXPECT_EQ(rig.Run(std::string("push \"mc\"\ngetvariable\npush \"_visible\", ") + c.push +
                          "\nsetmember\npush \"mc\"\ngetvariable\npush \"_visible\"\ngetmember\ntrace\n",
                      8),
              Lines{c.expected})
        << c.push;
  }
  TRig rig;
  rig.FStage.FRoot.Add("mc");
  const std::string read = "push \"mc\"\ngetvariable\npush \"_focusrect\"\ngetmember\ntrace\n";
  EXPECT_EQ(rig.Run(read, 8), Lines{"null"});
  EXPECT_EQ(rig.Run("push \"mc\"\ngetvariable\npush \"_focusrect\", false\nsetmember\n" + read, 8), Lines{"false"});
}

TEST(TargetPaths, APlainAssignmentNeverWritesGlobal) {
  TRig rig;
  EXPECT_EQ(rig.Run(R"(
    push "_global"
    getvariable
    push "foo", "global"
    setmember
    push "foo"
    getvariable
    trace
    push "foo", "root"
    setvariable
    push "foo"
    getvariable
    trace
    push "_global"
    getvariable
    push "foo"
    getmember
    trace
  )"),
            (Lines{"global", "root", "global"}));
}

TEST(ClipProperties, AChildNamedLikeAPropertyHidesItFromReadsOnly) {
  TRig rig;
  TFakeClip& mc = rig.FStage.FRoot.Add("mc");
  mc.Add("_x");
  mc.FNumbers[static_cast<int>(TClipProp::Y)] = 7;
  EXPECT_EQ(rig.Run("push \"mc\"\ngetvariable\npush \"_x\"\ngetmember\ntrace\n"
                    "push \"mc\"\ngetvariable\npush \"_x\", 42\nsetmember\n"
                    "push \"mc\"\ngetvariable\npush \"_x\"\ngetmember\ntrace\n"
                    "push \"mc\"\ngetvariable\npush \"_y\"\ngetmember\ntrace\n"),
            (Lines{"_level0.mc._x", "_level0.mc._x", "7"}));
  EXPECT_EQ(mc.FNumbers[static_cast<int>(TClipProp::X)], 42) << "the write still reaches the property";
}

TEST(ClipProperties, BlendModeByNameOrNumber) {
  // (value assigned, what reads back); the clip starts at normal.
  const struct {
    const char* push;
    const char* expected;
  } kCases[] = {
      {"\"multiply\"", "multiply"}, {"3", "multiply"},     {"14", "hardlight"}, {"1", "normal"},
      {"\"MULTIPLY\"", "normal"},   {"15", "normal"},      {"0", "normal"},     {"undefined", "normal"},
      {"\"layer\"", "layer"},       {"\"erase\"", "erase"},
  };
  for (const auto& c : kCases) {
    TRig rig;
    rig.FStage.FRoot.Add("mc");
    const std::string read = "push \"mc\"\ngetvariable\npush \"blendMode\"\ngetmember\ntrace\n";
    EXPECT_EQ(rig.Run(read + "push \"mc\"\ngetvariable\npush \"blendMode\", " + c.push + "\nsetmember\n" + read),
              (Lines{"normal", c.expected}))
        << c.push;
  }
}

TEST(ClipProperties, EmptyBoundsInOwnSpaceAndThroughAnother) {
  // Nothing drawn: 0x7FFFFFF twips in the clip's own space, 0x8000000 through another's.
  TRig rig;
  rig.FStage.FRoot.Add("mc");
  const auto xMin = [&](const std::string& args) {
    return rig.Run(args + "push \"mc\"\ngetvariable\npush \"getBounds\"\ncallmethod\npush \"xMin\"\ngetmember\ntrace\n");
  };
  EXPECT_EQ(xMin("push 0\n"), Lines{"6710886.35"});
  EXPECT_EQ(xMin("push \"mc\"\ngetvariable\npush 1\n"), Lines{"6710886.35"});
  EXPECT_EQ(xMin("push \"_root\"\ngetvariable\npush 1\n"), Lines{"6710886.4"});
}

TEST(ClipProperties, PointsConvertOnlyWithOwnNumericCoordinates) {
  // The fake clip sits at (100, 50); localToGlobal adds that.
  const struct {
    const char* point;  // leaves the point in variable p
    const char* expected;
  } kCases[] = {
      {"push \"p\", \"x\", 1, \"y\", 2, 2\ninitobject\nsetvariable", "101 52"},
      {"push \"p\", \"x\", 1, \"y\", \"2\", 2\ninitobject\nsetvariable", "1 2"},
      {"push \"p\", \"x\", 1, \"y\", null, 2\ninitobject\nsetvariable", "1 null"},
      // y only through the prototype: left as it is
      {"push \"Object\"\ngetvariable\npush \"prototype\"\ngetmember\npush \"y\", 2\nsetmember\n"
       "push \"p\", \"x\", 1, 1\ninitobject\nsetvariable",
       "1 2"},
  };
  for (const auto& c : kCases) {
    TRig rig;
    TFakeClip& mc = rig.FStage.FRoot.Add("mc");
    mc.FNumbers[static_cast<int>(TClipProp::X)] = 100;
    mc.FNumbers[static_cast<int>(TClipProp::Y)] = 50;
    EXPECT_EQ(rig.Run(std::string(c.point) +
                      "\npush \"p\"\ngetvariable\npush 1, \"mc\"\ngetvariable\npush \"localToGlobal\"\ncallmethod\npop\n"
                      "push \"p\"\ngetvariable\npush \"x\"\ngetmember\npush \" \"\nadd2\n"
                      "push \"p\"\ngetvariable\npush \"y\"\ngetmember\nadd2\ntrace\n"),
              Lines{c.expected})
        << c.point;
  }
}

TEST(ExternalInterfaceDecoders, NodesAsScriptSeesThem) {
  // Node-shaped objects: the decoders read nodeName, firstChild, childNodes and attributes.
  // (setup leaving the node in n, method, the traced result and its type)
  const struct {
    const char* setup;
    const char* method;
    const char* expected;
  } kCases[] = {
      {"push \"n\", \"nodeName\", \"number\", \"firstChild\", \" -2.5\", 2\ninitobject\nsetvariable", "_toAS", "-2.5 number"},
      {"push \"n\", \"nodeName\", \"number\", \"firstChild\", \"2.5 \", 2\ninitobject\nsetvariable", "_toAS", "NaN number"},
      {"push \"n\", \"nodeName\", \"string\", 1\ninitobject\nsetvariable", "_toAS", "undefined string"},
      {"push \"n\", \"nodeName\", \"true\", 1\ninitobject\nsetvariable", "_toAS", "true boolean"},
      {"push \"n\", \"nodeName\", \"TRUE\", 1\ninitobject\nsetvariable", "_toAS", "undefined undefined"},
      {"push \"n\", \"nodeName\", \"null\", 1, \"String\"\nnewobject\npush 1\ninitobject\nsetvariable", "_toAS", "null null"},
      {"push \"n\", 4\nsetvariable", "_arrayToAS", " object"},
      {"push \"n\", 4\nsetvariable", "_objectToAS", "[object Object] object"},
      // <array><property id="1"><string>b</string></property></array>
      {"push \"n\", \"nodeName\", \"array\", \"childNodes\", \"attributes\", \"id\", 1, 1\ninitobject\n"
       "push \"firstChild\", \"nodeName\", \"string\", \"firstChild\", \"b\", 2\ninitobject\n"
       "push 2\ninitobject\npush 1\ninitarray\npush 2\ninitobject\nsetvariable",
       "_toAS", "undefined,b object"},
      // <arguments><true/><number>3</number></arguments>
      {"push \"n\", \"childNodes\", \"nodeName\", \"number\", \"firstChild\", 3, 2\ninitobject\n"
       "push \"nodeName\", \"true\", 1\ninitobject\npush 2\ninitarray\npush 1\ninitobject\nsetvariable",
       "_argumentsToAS", "true,3 object"},
  };
  for (const auto& c : kCases) {
    TRig rig;
    const std::string code = std::string(c.setup) +
                             "\npush \"n\"\ngetvariable\npush 1, \"flash\"\ngetvariable\npush \"external\"\n"
                             "getmember\npush \"ExternalInterface\"\ngetmember\npush \"" +
                             c.method + "\"\ncallmethod\nstoreregister 0\npush \" \"\nadd2\npush r:0\ntypeof\nadd2\ntrace\n";
    EXPECT_EQ(rig.Run(code), Lines{c.expected}) << c.method << " of " << c.setup;
  }
}

// lineGradientStyle takes ratios as far as their whole part lies on the ramp (NaN
// counts as 0) and refuses a call with more arguments than it knows; a refused call
// leaves the line as it was.
TEST(ClipDrawing, GradientLinesRefuseRatiosOffTheRampAndExtraArguments) {
  const std::string matrix = "push \"a\", 1, 1\ninitobject\n";
  auto pair = [](const std::string& first, const std::string& second) {
    return "push " + second + "\n" + first + "push 2\ninitarray\n";
  };
  const std::string colors = pair("push 255\n", "16711680"), alphas = pair("push 100\n", "100");
  const struct {
    std::string ratios;  // code that pushes the ratios array
    Lines more;          // push items after the matrix
    bool taken;
  } kCases[] = {
      {pair("push 0\n", "255"), {}, true},
      {pair("push 0\n", "255.9"), {"\"pad\""}, true},
      {pair("push -0.99\n", "255"), {}, true},
      {pair("push \"NaN\"\ngetvariable\n", "255"), {"\"pad\"", "\"RGB\"", "0"}, true},
      {pair("push -1\n", "255"), {}, false},
      {pair("push 0\n", "256"), {}, false},
      {pair("push 0\n", "255"), {"\"pad\"", "\"RGB\"", "0", "\"extra\""}, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.ratios);
    TRig rig;
    TFakeClip& mc = rig.FStage.FRoot.Add("mc");
    std::string code;
    for (auto it = c.more.rbegin(); it != c.more.rend(); ++it) code += "push " + *it + "\n";
    code += matrix + c.ratios + alphas + colors + "push \"linear\", " + std::to_string(5 + c.more.size()) +
            ", \"mc\"\ngetvariable\npush \"lineGradientStyle\"\ncallmethod\npop\n";
    rig.Run(code);
    ASSERT_EQ(mc.FDraws.size(), c.taken ? 1u : 0u);
    if (c.taken) {
      EXPECT_EQ(mc.FDraws[0].op, TDrawOp::LineGradientStyle);
      EXPECT_EQ(mc.FDraws[0].gradient.colors, (std::vector<uint32_t>{0xFF, 0xFF0000}));
    }
  }
}
