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

TEST(StyleSheetBuiltins, ParseCssReadsSelectorsAndDeclarations) {
  TApiRig r;
  const struct {
    const char* css;
    bool ok;
    const char* selector;  // a style to read back, or null
    const char* property;
    const char* value;     // its value, or null for no style
  } cases[] = {
      {"one { color: red; }", true, "one", "color", "red"},
      {"a, b { kerning: 5 ; }", true, "b", "kerning", "5 "},        // trailing blanks stay
      {"k { font-size: 12 }", true, "k", "fontSize", "12 "},         // dashes make camel case
      {"k { ;;key: v }", true, "k", ";;key", "v "},                  // a name runs to its colon
      {"a b { color: red }", false, "a", "color", nullptr},          // blanks inside a selector
      {"k { pro perty: v }", false, "k", "pro perty", nullptr},      // or a name
      {"k { key", false, "k", "key", nullptr},                       // ends inside a declaration
      {"k { key: v;", true, "k", "key", "v"},                        // ends between declarations
  };
  for (auto& c : cases) {
    TValue sheet = r.New("TextField.StyleSheet");
    EXPECT_EQ(r.Text(r.Call(sheet, "parseCSS", {r.S(c.css)})), c.ok ? "true" : "false") << c.css;
    TValue style = r.Call(sheet, "getStyle", {r.S(c.selector)});
    if (c.value)
      EXPECT_EQ(r.Text(r.Get(style, c.property)), c.value) << c.css;
    else
      EXPECT_TRUE(style.IsNull()) << c.css;
  }
}

TEST(StyleSheetBuiltins, TransformMakesATextFormat) {
  TApiRig r;
  TValue sheet = r.New("TextField.StyleSheet");
  TValue style = r.vm.NewObject();
  r.Set(style, "color", r.S("#FF0000"));
  r.Set(style, "fontFamily", r.S("  Arial, ,  Sans"));
  r.Set(style, "fontSize", r.S("14px"));
  r.Set(style, "fontWeight", r.S("bold"));
  r.Set(style, "marginLeft", r.S("-4"));
  r.Set(style, "leading", r.S("-3"));
  r.Set(style, "textAlign", r.S("CENTER"));
  r.Set(style, "kerning", TValue(true));  // only the text "true" or a non-zero number
  TValue tf = r.Call(sheet, "transform", {style});
  const struct { const char* field; const char* value; } expected[] = {
      {"color", "16711680"}, {"font", "Arial,Sans"}, {"size", "14"}, {"bold", "true"}, {"italic", "null"},
      {"leftMargin", "0"}, {"leading", "-3"}, {"align", "center"}, {"kerning", "false"}, {"display", "block"}};
  for (auto& e : expected) EXPECT_EQ(r.Text(r.Get(tf, e.field)), e.value) << e.field;
  EXPECT_TRUE(r.Call(sheet, "transform", {TValue::Null()}).IsNull());

  // setStyle keeps a copy and its format.
  r.Call(sheet, "setStyle", {r.S("h"), style});
  r.Set(style, "color", r.S("#00FF00"));
  EXPECT_EQ(r.Text(r.Get(r.Call(sheet, "getStyle", {r.S("h")}), "color")), "#FF0000");
  EXPECT_EQ(r.CallText(r.Call(sheet, "getStyleNames"), "join"), "h");
}
