// parseInt, isNaN, isFinite, Boolean and the String methods at the edges of their
// arguments, per SWF version.
#include "FakeHost.h"

#include <gtest/gtest.h>

using namespace scripttest;

namespace {

// Pushes the arguments (given in call order), then calls the global function.
std::string CallGlobal(const char* name, std::initializer_list<const char*> args) {
  std::string text;
  std::vector<const char*> list(args);
  for (auto it = list.rbegin(); it != list.rend(); ++it) text += std::string("push ") + *it + "\n";
  text += "push " + std::to_string(list.size()) + ", \"" + name + "\"\ncallfunction\n";
  return text;
}

// s.method(args) on a string kept in a variable.
std::string CallString(const char* text, const char* method, std::initializer_list<const char*> args) {
  std::string code;
  std::vector<const char*> list(args);
  for (auto it = list.rbegin(); it != list.rend(); ++it) code += std::string("push ") + *it + "\n";
  code += "push " + std::to_string(list.size()) + ", \"" + text + "\", \"" + method + "\"\ncallmethod\n";
  return code;
}

}  // namespace

TEST(GlobalFunctions, ParseIntPrefixesSignsAndRadix) {
  TRig rig;
  const struct { std::initializer_list<const char*> args; const char* out; } cases[] = {
      {{}, "undefined"},
      {{"\"0x1A\""}, "26"},
      {{"\"010\""}, "8"},
      {{"\"-0100\""}, "-64"},
      {{"\"-0100z\""}, "-100"},  // not octal as a whole: decimal
      {{"\"  077\""}, "77"},     // octal only at the very start
      {{"\"077 \""}, "77"},
      {{"\"0-100\""}, "0"},
      {{"\"0x-100\""}, "-256"},  // a sign after the prefix
      {{"\"0x -100\""}, "-256"},
      {{"\" 0x-100\""}, "0"},
      {{"\"-0x100\""}, "NaN"},   // the sign and '0' are dropped; digits start at 'x'
      {{"\"-0x100\"", "36"}, "1540944"},
      {{"\" -0x100\"", "36"}, "-1540944"},
      {{"\"0x100\"", "36"}, "1296"},
      {{"\"+0x123\"", "33"}, "NaN"},
      {{"\"0x\""}, "NaN"},
      {{"\"++1\""}, "NaN"},
      {{"\"12aaa\""}, "12"},
      {{"\"11\"", "3.8"}, "4"},
      {{"\"100\"", "0"}, "NaN"},
      {{"\"100\"", "undefined"}, "NaN"},
      {{"\"100\"", "nan"}, "NaN"},
      {{"\"100\"", "37"}, "NaN"},
      {{"\"010\"", "2"}, "2"},
  };
  for (auto& c : cases) EXPECT_EQ(rig.Eval(CallGlobal("parseInt", c.args), 8), c.out) << CallGlobal("parseInt", c.args);
}

TEST(GlobalFunctions, MissingArgumentsByVersion) {
  TRig rig;
  const struct { const char* name; std::initializer_list<const char*> args; int version; const char* out; } cases[] = {
      {"isNaN", {}, 6, "true"},  // no argument is NaN even where undefined is 0
      {"isNaN", {"undefined"}, 6, "false"},
      {"isNaN", {"undefined"}, 7, "true"},
      {"isFinite", {}, 5, "false"},
      {"isFinite", {"\"  5  \""}, 6, "false"},
      {"Boolean", {}, 7, "undefined"},
      {"Boolean", {"\"0x10\""}, 6, "true"},
      {"Boolean", {"\"0x10\""}, 5, "false"},
      {"Boolean", {"\"abc\""}, 6, "false"},
      {"Boolean", {"\"abc\""}, 7, "true"},
      {"Number", {"\"-010\""}, 6, "-8"},
      {"Number", {"\"-010\""}, 5, "-10"},
  };
  for (auto& c : cases)
    EXPECT_EQ(rig.Eval(CallGlobal(c.name, c.args), c.version), c.out) << c.name << " v" << c.version;
}

TEST(StringMethods, OddAndNegativeArguments) {
  TRig rig;
  const struct { const char* text; const char* method; std::initializer_list<const char*> args; int version; const char* out; } cases[] = {
      {"hello world", "substr", {"0", "-1"}, 7, "hello worl"},
      {"hello world", "substr", {"3", "-4"}, 7, "lo worl"},
      {"hello world", "substr", {"3", "-3"}, 7, ""},  // would reach the end
      {"abcd", "substr", {"-3", "-3"}, 7, "b"},
      {"abcd", "substr", {"-5", "-4"}, 7, ""},
      {"HELLOhello", "substr", {"4294967296", "-4294967294"}, 5, "HE"},  // 32-bit wrap
      {"HELLOhello", "substr", {}, 5, "undefined"},
      {"HELLOhello", "substring", {"4294967296", "-4294967294"}, 5, "HE"},
      {"HELLOhello", "substring", {"3", "null"}, 5, "HEL"},
      {"HELLOhello", "slice", {}, 7, "undefined"},
      {"foo+foo", "charAt", {"4294967297"}, 5, "o"},
      {"foo+foo", "charCodeAt", {"9"}, 5, "0"},
      {"foo+foo", "charCodeAt", {"9"}, 7, "NaN"},
      {"foo+foo", "charCodeAt", {"-1"}, 5, "NaN"},
      {"a test test", "indexOf", {"\"test\"", "4294967300"}, 5, "7"},
      {"abc", "indexOf", {"\"\"", "100"}, 5, "-1"},
      {"abc", "indexOf", {}, 7, "undefined"},
      {"abc", "lastIndexOf", {}, 7, "undefined"},
  };
  for (auto& c : cases)
    EXPECT_EQ(rig.Eval(CallString(c.text, c.method, c.args), c.version), c.out)
        << c.text << "." << c.method << " v" << c.version;
}

// Without a separator SWF 5 splits at commas; later versions keep the string whole.
TEST(StringMethods, SplitWithoutSeparator) {
  TRig rig;
  const char* code = "push 0, \"a,b,c\", \"split\"\ncallmethod\npush \"length\"\ngetmember";
  EXPECT_EQ(rig.Eval(code, 5), "3");
  EXPECT_EQ(rig.Eval(code, 7), "1");
}

// setInterval and setTimeout with an undefined period make no timer (and use no id);
// null counts as 0.
TEST(GlobalFunctions, TimersNeedAPeriod) {
  TRig rig;
  const char* fn = "function () {\n}\n";
  EXPECT_EQ(rig.Eval(std::string("push undefined\n") + fn + "push 2, \"setInterval\"\ncallfunction", 8), "undefined");
  EXPECT_EQ(rig.Eval(std::string("push null\n") + fn + "push 2, \"setTimeout\"\ncallfunction", 8), "1");
  EXPECT_EQ(rig.Eval(std::string("push 10\n") + fn + "push 2, \"setInterval\"\ncallfunction", 8), "2");
}
