// XML and XMLNode: parse and serialise, status codes, entities, tree edits and loads
// handed to the host.
#include "ScriptApi.h"

#include <gtest/gtest.h>

using namespace scripttest;

TEST(XmlBuiltins, ParseAndSerialiseRoundTrips) {
  const struct { const char* in; bool ignoreWhite; const char* out; } cases[] = {
      {"<a/>", false, "<a />"},
      {"<a x=\"1\" y='2'>t</a>", false, "<a x=\"1\" y=\"2\">t</a>"},
      {"<a>&lt;&amp;&gt;&quot;&apos;</a>", false, "<a>&lt;&amp;&gt;&quot;&apos;</a>"},
      {"<a v=\"&lt;b&gt; &amp; 'q'\"/>", false, "<a v=\"&lt;b&gt; &amp; &apos;q&apos;\" />"},
      {"<a>&#65;&#x42;&unknown;</a>", false, "<a>AB&amp;unknown;</a>"},
      {"<a><![CDATA[<x>&]]></a>", false, "<a>&lt;x&gt;&amp;</a>"},
      {"<a> <b/> </a>", false, "<a> <b /> </a>"},
      {"<a> <b/> </a>", true, "<a><b /></a>"},
      {"<a><!-- note --><b/></a>", false, "<a><b /></a>"},
      {"<?xml version=\"1.0\"?><r/>", false, "<?xml version=\"1.0\"?><r />"},
      {"<!DOCTYPE r [<!ENTITY e \"x\">]><r/>", false, "<!DOCTYPE r [<!ENTITY e \"x\">]><r />"},
      {"text only", false, "text only"},
      {"<a>x</a junk=\"1\" ><b></b >", false, "<a>x</a><b />"},
      {"<p:a xmlns:p=\"u\"><p:b/></p:a>", false, "<p:a xmlns:p=\"u\"><p:b /></p:a>"},
  };
  for (auto& c : cases) {
    TApiRig r;
    TValue xml = r.New("XML");
    r.Set(xml, "ignoreWhite", TValue(c.ignoreWhite));
    r.Call(xml, "parseXML", {r.S(c.in)});
    EXPECT_EQ(r.Text(r.Get(xml, "status")), "0") << c.in;
    EXPECT_EQ(r.CallText(xml, "toString"), c.out) << c.in;
  }
}

TEST(XmlBuiltins, StatusCodesForMalformedInput) {
  const struct { const char* in; int status; } cases[] = {
      {"<a><![CDATA[x</a>", -2}, {"<?xml version=\"1.0\"", -3}, {"<!DOCTYPE r [ <a>", -4},
      {"<a><!-- x</a>", -5},     {"<a b></a>", -6},            {"<a", -6},
      {"<a b=\"1></a>", -8},     {"<a><b></b>", -9},           {"<a></b>", -10},
      {"</a>", -10},             {"<a/><b>x</b>", 0},
  };
  for (auto& c : cases) {
    TApiRig r;
    TValue xml = r.New("XML", {r.S(c.in)});
    EXPECT_EQ(r.Text(r.Get(xml, "status")), std::to_string(c.status)) << c.in;
  }
}

TEST(XmlBuiltins, DeclarationsAndNodeProperties) {
  TApiRig r;
  TValue xml = r.New("XML", {r.S("<?xml version=\"1.0\"?><!DOCTYPE r><r a=\"1\"><x>one</x><y/>tail</r>")});
  EXPECT_EQ(r.Text(r.Get(xml, "xmlDecl")), "<?xml version=\"1.0\"?>");
  EXPECT_EQ(r.Text(r.Get(xml, "docTypeDecl")), "<!DOCTYPE r>");
  EXPECT_EQ(r.Text(r.Get(xml, "nodeName")), "null");
  TValue root = r.Get(xml, "firstChild");
  EXPECT_EQ(r.Text(r.Get(root, "nodeName")), "r");
  EXPECT_EQ(r.Text(r.Get(root, "nodeType")), "1");
  EXPECT_EQ(r.Text(r.Get(r.Get(root, "attributes"), "a")), "1");
  EXPECT_EQ(r.Text(r.Get(r.Get(root, "childNodes"), "length")), "3");
  TValue x = r.Get(root, "firstChild");
  TValue y = r.Get(x, "nextSibling");
  TValue tail = r.Get(root, "lastChild");
  EXPECT_EQ(r.Text(r.Get(y, "nodeName")), "y");
  EXPECT_EQ(r.Text(r.Get(tail, "nodeType")), "3");
  EXPECT_EQ(r.Text(r.Get(tail, "nodeValue")), "tail");
  EXPECT_EQ(r.Text(r.Get(tail, "nodeName")), "null");
  EXPECT_EQ(r.Text(r.Get(r.Get(tail, "previousSibling"), "nodeName")), "y");
  EXPECT_EQ(r.Text(r.Get(x, "previousSibling")), "null");
  EXPECT_EQ(r.Text(r.Get(tail, "nextSibling")), "null");
  EXPECT_EQ(r.Get(r.Get(x, "parentNode"), "nodeName").FStr, r.Get(root, "nodeName").FStr);
  EXPECT_EQ(r.Text(r.Call(y, "hasChildNodes")), "false");
  EXPECT_EQ(r.Text(r.Call(x, "hasChildNodes")), "true");
}

TEST(XmlBuiltins, NamespacesOfSwf8) {
  TApiRig r;
  TValue xml = r.New("XML", {r.S("<p:a xmlns:p=\"urn:p\" xmlns=\"urn:d\"><p:b/><c/></p:a>")});
  TValue a = r.Get(xml, "firstChild");
  TValue b = r.Get(a, "firstChild");
  TValue c = r.Get(a, "lastChild");
  EXPECT_EQ(r.Text(r.Get(b, "localName")), "b");
  EXPECT_EQ(r.Text(r.Get(b, "prefix")), "p");
  EXPECT_EQ(r.Text(r.Get(b, "namespaceURI")), "urn:p");
  EXPECT_EQ(r.Text(r.Get(c, "namespaceURI")), "urn:d");
  EXPECT_EQ(r.CallText(c, "getNamespaceForPrefix", {r.S("p")}), "urn:p");
  EXPECT_EQ(r.CallText(c, "getPrefixForNamespace", {r.S("urn:p")}), "p");
  r.version = 7;
  EXPECT_TRUE(r.Get(b, "localName").IsUndefined());
  EXPECT_EQ(r.Text(r.Get(b, "nodeName")), "p:b");
}

TEST(XmlBuiltins, ReachedFromActions) {
  TRig rig;
  // x = new XML("<r><Item k='v'/></r>"); trace(x.firstChild.firstChild.attributes.k) in SWF 6,
  // where names are case-insensitive.
  EXPECT_EQ(rig.Run(R"(
    push "x", "<r><Item k='v'/></r>", 1, "XML"
    newobject
    setvariable
    push "x"
    getvariable
    push "FIRSTCHILD"
    getmember
    push "firstChild"
    getmember
    push "Attributes"
    getmember
    push "k"
    getmember
    trace
    push "x"
    getvariable
    push "firstChild"
    getmember
    push "firstChild"
    getmember
    push "nodeName"
    getmember
    trace
  )", 6), (std::vector<std::string>{"v", "Item"}));
}

TEST(XmlBuiltins, BuildingAndEditingTrees) {
  TApiRig r;
  TValue xml = r.New("XML");
  TValue root = r.Call(xml, "createElement", {r.S("root")});
  TValue a = r.Call(xml, "createElement", {r.S("a")});
  TValue b = r.Call(xml, "createElement", {r.S("b")});
  TValue t = r.Call(xml, "createTextNode", {r.S("x < y & \"z\"")});
  r.Call(xml, "appendChild", {root});
  r.Call(root, "appendChild", {a});
  r.Call(root, "insertBefore", {b, a});
  r.Call(a, "appendChild", {t});
  r.Set(r.Get(b, "attributes"), "k", r.S("v"));
  EXPECT_EQ(r.CallText(xml, "toString"), "<root><b k=\"v\" /><a>x &lt; y &amp; &quot;z&quot;</a></root>");
  // A node moved elsewhere leaves its old place; an ancestor cannot become a child.
  r.Call(b, "appendChild", {a});
  r.Call(a, "appendChild", {root});
  EXPECT_EQ(r.CallText(xml, "toString"), "<root><b k=\"v\"><a>x &lt; y &amp; &quot;z&quot;</a></b></root>");
  TValue shallow = r.Call(b, "cloneNode", {TValue(false)});
  TValue deep = r.Call(b, "cloneNode", {TValue(true)});
  r.Set(r.Get(b, "attributes"), "k", r.S("changed"));
  EXPECT_EQ(r.CallText(shallow, "toString"), "<b k=\"v\" />");
  EXPECT_EQ(r.CallText(deep, "toString"), "<b k=\"v\"><a>x &lt; y &amp; &quot;z&quot;</a></b>");
  EXPECT_EQ(r.Text(r.Get(deep, "parentNode")), "null");
  r.Call(a, "removeNode");
  EXPECT_EQ(r.CallText(xml, "toString"), "<root><b k=\"changed\" /></root>");
  EXPECT_EQ(r.Text(r.Get(a, "parentNode")), "null");
  r.Set(b, "nodeName", r.S("renamed"));
  EXPECT_EQ(r.CallText(xml, "toString"), "<root><renamed k=\"changed\" /></root>");
  TValue made = r.New("XMLNode", {TValue(3), r.S("hi")});
  EXPECT_EQ(r.CallText(made, "toString"), "hi");
}

TEST(XmlBuiltins, DeepTreesSerialiseWithoutRecursion) {
  TApiRig r;
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "<a>";
  for (int i = 0; i < 20000; ++i) text += "</a>";
  TValue xml = r.New("XML", {r.S(text)});
  EXPECT_EQ(r.Text(r.Get(xml, "status")), "0");
  std::string expected;
  for (int i = 0; i < 19999; ++i) expected += "<a>";
  expected += "<a />";
  for (int i = 0; i < 19999; ++i) expected += "</a>";
  EXPECT_EQ(r.CallText(xml, "toString"), expected);
  r.FEngine.Collect();
}

TEST(XmlBuiltins, LoadsGoToTheHostAndComeBackThroughOnData) {
  TApiRig r;
  TValue xml = r.New("XML");
  r.Set(xml, "ignoreWhite", TValue(true));
  EXPECT_EQ(r.Text(r.Call(xml, "load", {r.S("data/a.xml")})), "true");
  ASSERT_EQ(r.FStage.FCalls.size(), 1u);
  EXPECT_EQ(r.FStage.FCalls[0], "geturl data/a.xml 1 3 1");
  EXPECT_EQ(r.Text(r.Get(xml, "loaded")), "false");
  r.FEngine.Collect();  // the waiting object stays alive
  r.FEngine.DataLoaded(1, std::string_view("<r> <v>1</v> </r>"));
  EXPECT_EQ(r.Text(r.Get(xml, "loaded")), "true");
  EXPECT_EQ(r.CallText(xml, "toString"), "<r><v>1</v></r>");
  EXPECT_EQ(r.CallText(xml, "getBytesTotal"), "17");
  // Answered once: a second answer for the same request is ignored.
  r.FEngine.DataLoaded(1, std::string_view("<other/>"));
  EXPECT_EQ(r.CallText(xml, "toString"), "<r><v>1</v></r>");

  TValue reply = r.New("XML");
  TValue q = r.New("XML", {r.S("<q n=\"1\"/>")});
  r.Call(q, "sendAndLoad", {r.S("http://h/s"), reply});
  EXPECT_EQ(r.FStage.FCalls.back(), "geturl http://h/s 2 3 2");
  std::string type;
  EXPECT_EQ(r.FEngine.RequestBody(2, &type), "<q n=\"1\" />");
  EXPECT_EQ(type, "application/x-www-form-urlencoded");
  r.FEngine.DataLoaded(2, std::nullopt);
  EXPECT_EQ(r.Text(r.Get(reply, "loaded")), "false");
}

// A document given a name writes itself as an element around its children (undefined
// leaves the name, null clears it); attributes read back, for..in too, in document order.
TEST(XmlBuiltins, NamedDocumentAndAttributeOrder) {
  TApiRig r;
  TValue xml = r.New("XML", {r.S("<a z=\"1\" b=\"2\" m=\"3\"/>text")});
  r.Set(xml, "nodeName", r.S("doc"));
  EXPECT_EQ(r.CallText(xml, "toString"), "<doc><a z=\"1\" b=\"2\" m=\"3\" />text</doc>");
  r.Set(xml, "nodeName", TValue());
  EXPECT_EQ(r.CallText(xml, "toString"), "<doc><a z=\"1\" b=\"2\" m=\"3\" />text</doc>");
  r.Set(xml, "nodeName", TValue::Null());
  EXPECT_EQ(r.CallText(xml, "toString"), "<a z=\"1\" b=\"2\" m=\"3\" />text");
  TRig rig;
  EXPECT_EQ(rig.Run(R"(
    push "x", "<a z='1' b='2' m='3'/>", 1, "XML"
    newobject
    setvariable
    push "x"
    getvariable
    push "firstChild"
    getmember
    push "attributes"
    getmember
    enumerate2
  next:
    storeregister 0
    push null
    equals2
    if done
    push r:0
    trace
    jump next
  done:
  )"), (std::vector<std::string>{"z", "b", "m"}));
}
