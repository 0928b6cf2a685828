// Conversions and operators, per SWF version of the code.
#include "FakeHost.h"
#include "script/Value.h"
#include "script/Vm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace scripttest;

TEST(NumberPrinting, FifteenDigitsAndExponentForms) {
  const struct { double in; const char* out; } cases[] = {
      {0.1 + 0.2, "0.3"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {-0.0, "0"},
      {0, "0"},
      {123, "123"},
      {-45.5, "-45.5"},
      {1e21, "1e+21"},
      {1e15, "1e+15"},
      {999999999999999, "999999999999999"},
      {123456789012345678.0, "1.23456789012346e+17"},
      {0.0001, "0.0001"},
      {0.00001, "0.00001"},
      {0.000001, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {HUGE_VAL, "Infinity"},
      {-HUGE_VAL, "-Infinity"},
      {1.7976931348623157e308, "1.79769313486232e+308"},
      {4294967296.5, "4294967296.5"},
  };
  for (auto& c : cases) EXPECT_EQ(script::NumberToString(c.in), c.out) << c.in;
}

TEST(StringToNumber, RulesBySwfVersion) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct { const char16_t* in; int version; double out; } cases[] = {
      // SWF 4 reads the leading number and ignores the rest; nothing numeric is 0.
      {u"", 4, 0}, {u"12abc", 4, 12}, {u"abc", 4, 0}, {u"  7", 4, 7}, {u"1e2", 4, 100},
      {u"0x10", 4, 0}, {u"Infinity", 4, 0}, {u"inf", 4, 0}, {u"-3.5e1x", 4, -35},
      // SWF 5 on: the whole text must be a number; trailing whitespace is not allowed.
      {u"", 5, nan}, {u"", 7, nan}, {u"12abc", 5, nan}, {u"  12", 6, 12}, {u"12  ", 6, nan},
      {u"\r12\r", 7, nan}, {u"\t\r12", 7, 12}, {u" ", 7, nan},
      // Hexadecimal from SWF 6 only, wrapping to 32 bits; a sign may follow the prefix.
      {u"0x10", 5, nan}, {u"010", 5, 10},
      {u"0x1F", 6, 31}, {u"0XfF", 7, 255}, {u"-0x10", 7, -16}, {u"0x-10", 6, -16}, {u"0x", 7, nan},
      {u"0x10.5", 6, nan}, {u"0x1999999981ffffff", 6, -2113929217}, {u"0xFFFFFFFF", 7, -1},
      // Octal from SWF 6 when the text starts with it and holds octal digits only.
      {u"010", 6, 8}, {u"-010", 6, -8}, {u"+010", 7, 8}, {u" 010", 6, 10}, {u"037777777777", 7, -1},
      {u"-037777777777", 7, 1}, {u"019", 7, 19}, {u"010.5", 6, 10.5}, {u"0", 7, 0},
      {u"1e3", 7, 1000}, {u".5", 7, 0.5}, {u"5.", 7, 5}, {u"+3", 7, 3}, {u"-", 7, nan}, {u"Infinity", 7, nan},
      {u"-inf", 7, nan}, {u"1.5e", 7, nan}, {u"\t\n 4", 7, 4},
  };
  for (auto& c : cases) {
    double got = script::StringToNumber(c.in, c.version);
    if (std::isnan(c.out)) EXPECT_TRUE(std::isnan(got)) << script::Utf16ToUtf8(c.in) << " v" << c.version;
    else EXPECT_EQ(got, c.out) << script::Utf16ToUtf8(c.in) << " v" << c.version;
  }
}

TEST(ToInt32, WrapsModulo2To32) {
  const struct { double in; int32_t out; } cases[] = {
      {0, 0}, {-1.9, -1}, {2147483648.0, -2147483647 - 1}, {4294967296.0, 0}, {4294967297.0, 1},
      {-4294967297.0, -1}, {1e20, 1661992960}, {std::nan(""), 0}, {HUGE_VAL, 0},
  };
  for (auto& c : cases) EXPECT_EQ(script::ToInt32(c.in), c.out) << c.in;
}

// Values as text, per version: undefined is "" up to SWF 6, booleans are 1/0 in SWF 4.
TEST(Conversions, ToStringByVersion) {
  TRig rig;
  const struct { const char* push; int version; const char* out; } cases[] = {
      {"push \"\", undefined\nadd2", 6, ""},
      {"push \"\", undefined\nadd2", 7, "undefined"},
      {"push \"\", null\nadd2", 6, "null"},
      {"push \"x\", true\nstringadd", 4, "x1"},
      {"push \"x\", true\nadd2", 5, "xtrue"},
      {"push \"\", 0.1\npush 0.2\nadd2\nadd2", 7, "0.3"},
      {"push 1\npush 0\ndivide", 4, "#ERROR#"},
      {"push 1\npush 0\ndivide", 5, "Infinity"},
      {"push \"\", -0.0\nadd2", 7, "0"},
  };
  for (auto& c : cases) EXPECT_EQ(rig.Eval(c.push, c.version), c.out) << c.push << " v" << c.version;
}

TEST(Conversions, ToNumberAndToBooleanByVersion) {
  TRig rig;
  const struct { const char* push; int version; const char* out; } cases[] = {
      {"push undefined\ntonumber", 6, "0"},
      {"push undefined\ntonumber", 7, "NaN"},
      {"push null\ntonumber", 6, "0"},
      {"push null\ntonumber", 7, "NaN"},
      {"push \"\"\ntonumber", 7, "NaN"},
      {"push \" 0x10\"\ntonumber", 7, "16"},
      // A string is true up to SWF 6 only when it reads as a non-zero number.
      {"push \"abc\"\nnot\nnot", 6, "false"},
      {"push \"abc\"\nnot\nnot", 7, "true"},
      {"push \"2\"\nnot\nnot", 6, "true"},
      {"push \"0\"\nnot\nnot", 7, "true"},
      {"push \"\"\nnot\nnot", 7, "false"},
      {"push 1\nnot", 4, "0"},
      {"push 0\nnot", 5, "true"},
  };
  for (auto& c : cases) EXPECT_EQ(rig.Eval(c.push, c.version), c.out) << c.push << " v" << c.version;
}

// Equals2 and Less2 follow ECMA-262 3rd edition; Less2 gives undefined for NaN.
TEST(Operators, EqualityAndComparisonOfMixedTypes) {
  TRig rig;
  const struct { const char* a; const char* b; const char* eq; const char* lt; const char* strict; } cases[] = {
      {"1", "\"1\"", "true", "false", "false"},
      {"null", "undefined", "true", "undefined", "false"},
      {"null", "0", "false", "undefined", "false"},  // null is NaN from SWF 7
      {"true", "1", "true", "false", "false"},
      {"true", "\"true\"", "false", "undefined", "false"},
      {"\"a\"", "\"b\"", "false", "true", "false"},
      {"\"B\"", "\"a\"", "false", "true", "false"},
      {"\"10\"", "\"9\"", "false", "true", "false"},
      {"10", "\"9\"", "false", "false", "false"},
      {"nan", "nan", "false", "undefined", "true"},  // strict equality holds NaN equal
      {"\"\"", "0", "false", "undefined", "false"},
      {"2", "2", "true", "false", "true"},
  };
  for (auto& c : cases) {
    std::string pair = std::string("push ") + c.a + ", " + c.b + "\n";
    EXPECT_EQ(rig.Eval(pair + "equals2", 7), c.eq) << c.a << " == " << c.b;
    EXPECT_EQ(rig.Eval(pair + "less2", 7), c.lt) << c.a << " < " << c.b;
    EXPECT_EQ(rig.Eval(pair + "strictequals", 7), c.strict) << c.a << " === " << c.b;
  }
  EXPECT_EQ(rig.Eval("push 3, 2\ngreater", 7), "true");
  EXPECT_EQ(rig.Eval("push \"b\", \"a\"\nstringgreater", 7), "true");
  // SWF 4 comparisons are numeric and answer 1 or 0.
  EXPECT_EQ(rig.Eval("push \"10\", \"9\"\nless", 4), "0");
  EXPECT_EQ(rig.Eval("push \"abc\", \"abd\"\nstringless", 4), "1");
  EXPECT_EQ(rig.Eval("push \"abc\", \"abc\"\nstringequals", 5), "true");
}

TEST(Operators, ArithmeticAndBits) {
  TRig rig;
  const struct { const char* code; const char* out; } cases[] = {
      {"push 7, 3\nmodulo", "1"},
      {"push -7, 3\nmodulo", "-1"},
      {"push \"3\", 4\nadd2", "34"},
      {"push 3, 4\nadd2", "7"},
      {"push \"3\", 4\nadd", "7"},
      {"push \"6\", \"2\"\nmultiply", "12"},
      {"push 5, 1\nbitlshift", "10"},
      {"push -16, 2\nbitrshift", "-4"},
      {"push -1, 28\nbiturshift", "15"},
      {"push 4294967297, 3\nbitand", "1"},
      {"push 1, 33\nbitlshift", "2"},
      {"push 6, 3\nbitxor", "5"},
      {"push 5.7\ntointeger", "5"},
      {"push -5.7\ntointeger", "-5"},
      {"push \"x\"\nincrement", "NaN"},
      {"push 2\ndecrement", "1"},
  };
  for (auto& c : cases) EXPECT_EQ(rig.Eval(c.code, 7), c.out) << c.code;
}

TEST(Operators, TypeOf) {
  TRig rig;
  const struct { const char* code; const char* out; } cases[] = {
      {"push undefined", "undefined"}, {"push null", "null"}, {"push 1", "number"}, {"push \"s\"", "string"},
      {"push true", "boolean"}, {"push 0\ninitobject", "object"}, {"push 0\ninitarray", "object"},
      {"function () {\n}", "function"}, {"push \"_root\"\ngetvariable", "movieclip"},
  };
  for (auto& c : cases) EXPECT_EQ(rig.Eval(std::string(c.code) + "\ntypeof", 7), c.out) << c.code;
}

namespace {

// Assembler text that stores in `name` an object whose valueOf and toString trace
// their letter and answer what `answer` pushes ("" leaves the method out).
std::string TracedObject(const char* name, const char* valueOfAnswer, const char* toStringAnswer) {
  std::string text = std::string("push \"") + name + "\"\n";
  int count = 0;
  auto method = [&](const char* method, const char* letter, const char* answer) {
    if (!*answer) return;
    text += std::string("push \"") + method + "\"\nfunction () {\npush \"" + letter + "\"\ntrace\n" + answer +
            "\nreturn\n}\n";
    ++count;
  };
  method("valueOf", (std::string(name) + ".v").c_str(), valueOfAnswer);
  method("toString", (std::string(name) + ".t").c_str(), toStringAnswer);
  text += "push " + std::to_string(count) + "\ninitobject\nsetvariable\n";
  return text;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (auto& l : lines) out += (out.empty() ? "" : "|") + l;
  return out;
}

}  // namespace

// What an object becomes in each operator: valueOf alone (no toString fallback) for
// arithmetic and comparison, toString alone for text; left operand first, except in
// the SWF 4 Equals.
TEST(Conversions, ObjectsThroughValueOfAndToString) {
  const char* num = "push 1";
  const char* str = "push \"s\"";
  const char* obj = "push 0\ninitobject";
  const char* undef = "push undefined";
  const struct { const char* av; const char* at; const char* bv; const char* bt; const char* code; int version; const char* out; } cases[] = {
      // Text: toString only; an object answer prints the type.
      {num, str, "", "", "push \"a\"\ngetvariable", 7, "a.t|s"},
      {num, obj, "", "", "push \"a\"\ngetvariable", 7, "a.t|[type Object]"},
      {num, "", "", "", "push \"a\"\ngetvariable\npush \"toString\", undefined\nsetmember\npush \"a\"\ngetvariable", 7,
       "[type Object]"},
      // Add2: valueOf; an object answer leaves the object, which a string then prints.
      {num, str, "", "", "push \"\", \"a\"\ngetvariable\nadd2", 7, "a.v|1"},
      {obj, str, "", "", "push \"\", \"a\"\ngetvariable\nadd2", 7, "a.v|a.t|s"},
      {obj, str, "", "", "push 1, \"a\"\ngetvariable\nadd2", 7, "a.v|NaN"},
      {undef, str, "", "", "push \"x\", \"a\"\ngetvariable\nadd2", 6, "a.v|x"},
      {num, str, num, str, "push \"a\"\ngetvariable\npush \"b\"\ngetvariable\nadd2", 7, "a.v|b.v|2"},
      // Less2 and Greater: a non-clip object from valueOf is false at once.
      {num, str, num, str, "push \"a\"\ngetvariable\npush \"b\"\ngetvariable\nless2", 7, "a.v|b.v|false"},
      {obj, str, num, str, "push \"a\"\ngetvariable\npush \"b\"\ngetvariable\nless2", 7, "a.v|false"},
      {num, str, obj, str, "push \"a\"\ngetvariable\npush \"b\"\ngetvariable\ngreater", 7, "a.v|b.v|false"},
      {undef, str, num, str, "push \"a\"\ngetvariable\npush \"b\"\ngetvariable\nless2", 5, "a.v|b.v|true"},
      {undef, str, num, str, "push \"a\"\ngetvariable\npush \"b\"\ngetvariable\nless2", 7, "a.v|b.v|undefined"},
      // SWF 4 operators: numbers, left first; Equals right first.
      {num, str, num, str, "push \"a\"\ngetvariable\npush \"b\"\ngetvariable\nadd", 7, "a.v|b.v|2"},
      {num, str, num, str, "push \"a\"\ngetvariable\npush \"b\"\ngetvariable\nless", 7, "a.v|b.v|false"},
      {num, str, num, str, "push \"a\"\ngetvariable\npush \"b\"\ngetvariable\nequals", 7, "b.v|a.v|true"},
      // Number(): valueOf's answer, NaN for an object.
      {obj, str, "", "", "push \"a\"\ngetvariable\ntonumber", 7, "a.v|NaN"},
  };
  for (auto& c : cases) {
    TRig rig;
    std::string setup = TracedObject("a", c.av, c.at);
    if (*c.bv || *c.bt) setup += TracedObject("b", c.bv, c.bt);
    EXPECT_EQ(Joined(rig.Run(setup + c.code + "\ntrace\n", c.version)), c.out) << c.code << " v" << c.version;
  }
}

// A clip's valueOf is the clip: NaN in arithmetic, its path beside a string, and
// NaN (not false) in comparisons. _global inherits nothing and prints as its type.
// (Also: equality with null, the global `o`, and an oversized InitObject.)
TEST(Conversions, ClipsAndGlobal) {
  TRig rig;
  const struct { const char* code; int version; const char* out; } cases[] = {
      {"push 1, \"this\"\ngetvariable\nadd2", 8, "NaN"},
      {"push \"this\"\ngetvariable\npush \"a\"\nadd2", 8, "_level0a"},
      {"push \"this\"\ngetvariable\npush \"a\"\nless2", 8, "undefined"},
      {"push \"this\"\ngetvariable\npush \"this\"\ngetvariable\nless2", 8, "undefined"},
      {"push \"_global\"\ngetvariable", 8, "[type Object]"},
      {"push \"_global\"\ngetvariable\npush 1\nless2", 7, "undefined"},
      {"push \"_global\"\ngetvariable\npush 1\nless2", 6, "true"},
      // Equality with null goes through valueOf: _global has none, {} answers itself.
      {"push \"_global\"\ngetvariable\npush null\nequals2", 8, "true"},
      {"push 0\ninitobject\npush null\nequals2", 8, "false"},
      {"push undefined, \"valueOf\"\nfunction () {\npush undefined\nreturn\n}\npush 1\ninitobject\nequals2", 8,
       "true"},
      {"push \"o\"\ngetvariable", 8, "null"},
      // InitObject asking for more pairs than the stack holds takes nothing.
      {"push \"a\", \"b\", 4294967297\ninitobject\ntrace\ntrace", 8, "a"},
  };
  for (auto& c : cases) EXPECT_EQ(rig.Eval(c.code, c.version), c.out) << c.code << " v" << c.version;
}

// Relational comparison of strings is by code point: a surrogate pair sorts above
// every single code unit.
TEST(Operators, StringsCompareByCodePoint) {
  EXPECT_LT(script::CompareCodePoints(u"\uFF61", u"\xD800\xDC02"), 0);
  EXPECT_GT(script::CompareCodePoints(u"b", u"a"), 0);
  EXPECT_LT(script::CompareCodePoints(u"ab", u"abc"), 0);
  EXPECT_EQ(script::CompareCodePoints(u"abc", u"abc"), 0);
  EXPECT_LT(script::CompareCodePoints(u"A", u"a"), 0);
  TRig rig;
  EXPECT_EQ(rig.Eval("push \"\xEF\xBD\xA1\", \"\xED\xA0\x80\xED\xB0\x82\"\nless2", 7), "true");
  EXPECT_EQ(rig.Eval("push \"\xEF\xBD\xA1\", \"\xED\xA0\x80\xED\xB0\x82\"\nstringgreater", 7), "false");
}
