// TextFormat: what its constructor and its setters make of the values scripts give.
#include "ScriptApi.h"

#include <gtest/gtest.h>

using namespace scripttest;

TEST(TextFormatBuiltins, SettersConvertEachFieldToItsKind) {
  TApiRig r;
  r.version = 7;
  const struct {
    const char* field;
    TValue value;
    const char* expected;
  } cases[] = {
      {"size", TValue(-10.9), "-10"},          // truncated toward zero
      {"size", TValue(19.5), "19"},
      {"color", TValue(-11), "4294967285"},    // an unsigned 32-bit colour
      {"bold", TValue(1), "true"},
      {"font", TValue(1.5), "1.5"},            // text
      {"leftMargin", TValue(-11), "0"},        // setters keep margins at zero or more
      {"indent", TValue(2.9), "2"},
      {"letterSpacing", TValue(1.5), "1.5"},   // fractions stay
      {"url", TValue::Null(), "null"},
      {"align", TValue(), "null"},             // nothing to keep yet
  };
  for (auto& c : cases) {
    TValue tf = r.New("TextFormat");
    r.Set(tf, c.field, c.value);
    EXPECT_EQ(r.Text(r.Get(tf, c.field)), c.expected) << c.field;
  }
}

TEST(TextFormatBuiltins, ConstructorArgumentsAndAlignment) {
  TApiRig r;
  r.version = 7;
  // font, size, color, bold, italic, underline, url, target, align, leftMargin...
  TValue tf = r.New("TextFormat", {r.S("Arial"), TValue(12.7), TValue(0xFF), TValue(true), TValue(), TValue(),
                                   r.S("u"), r.S("t"), r.S("bogus"), TValue(-3)});
  EXPECT_EQ(r.Text(r.Get(tf, "font")), "Arial");
  EXPECT_EQ(r.Text(r.Get(tf, "size")), "12");
  EXPECT_EQ(r.Text(r.Get(tf, "italic")), "null");
  EXPECT_EQ(r.Text(r.Get(tf, "align")), "null");
  EXPECT_EQ(r.Text(r.Get(tf, "leftMargin")), "-3");  // the constructor does not clamp
  EXPECT_EQ(r.Text(r.Get(tf, "display")), "block");
  EXPECT_EQ(r.Text(r.Get(tf, "tabStops")), "null");

  r.Set(tf, "align", r.S("CENTER"));
  EXPECT_EQ(r.Text(r.Get(tf, "align")), "center");
  // Neither an unknown name nor null clears an alignment.
  r.Set(tf, "align", r.S("middle"));
  r.Set(tf, "align", TValue::Null());
  EXPECT_EQ(r.Text(r.Get(tf, "align")), "center");

  TValue stops = r.vm.NewArray();
  r.Call(stops, "push", {TValue(10.5), TValue(40)});
  r.Set(tf, "tabStops", stops);
  EXPECT_EQ(r.CallText(r.Get(tf, "tabStops"), "join"), "10,40");
}
