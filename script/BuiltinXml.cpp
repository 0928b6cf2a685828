// XMLNode and XML: a node tree kept natively (parent links and child lists), the
// player's forgiving parser with its status codes, and its serialisation.
#include "script/BuiltinSupport.h"

#include <algorithm>

namespace script {

namespace {

// These values reach script unchanged as nodeType, and the XMLNode constructor compares its first
// argument with kText.
enum { kElement = 1, kText = 3 };

// The script object is itself the tree node. A child's FParent and its entry in the parent's
// FChildren must change together, which InsertAt and Detach see to; writing either one directly
// would break the tree.
class TXmlNode final : public TObject {
public:
  explicit TXmlNode(TObject* proto) : TObject(TObjClass::Object, proto) {}
  int FType = kElement;
  TValue FName = TValue::Null();
  TValue FValue = TValue::Null();
  TObject* FAttributes = nullptr;
  TXmlNode* FParent = nullptr;
  std::vector<TXmlNode*> FChildren;
  size_t FIndexHint = 0;           // where this node last stood among its parent's children
  TArray* FChildArray = nullptr;   // childNodes as last handed out, rebuilt after changes
  bool FChildArrayStale = true;

  // Parent and children are both marked, so a script that holds a single node keeps the whole tree
  // around it alive.
  void Trace(TMarker& m) override {
    TObject::Trace(m);
    m.Mark(FName);
    m.Mark(FValue);
    m.Mark(FAttributes);
    m.Mark(FParent);
    for (TXmlNode* c : FChildren) m.Mark(c);
    m.Mark(FChildArray);
  }

  // Needs a parent. The hint makes walking along siblings cheap; when siblings have shifted it is
  // checked, found wrong and replaced by a search. With hint 3 and the first sibling removed, the
  // search finds 2 and stores it.
  size_t IndexInParent() {
    auto& sib = FParent->FChildren;
    if (FIndexHint < sib.size() && sib[FIndexHint] == this) return FIndexHint;
    FIndexHint = static_cast<size_t>(std::find(sib.begin(), sib.end(), this) - sib.begin());
    return FIndexHint;
  }
  // Marks the array as out of date and leaves the rebuilding to the next read of childNodes, so a
  // run of insertions costs one rebuild.
  void Changed() { FChildArrayStale = true; }
};

struct TXmlProtos {
  TObject* FNode;
  TObject* FDoc;
};

// Answers null for a value that is no object as well as for an object of another class, so callers
// test just the result.
TXmlNode* NodeOf(const TValue& v) { return dynamic_cast<TXmlNode*>(v.AsObject()); }
TXmlNode* ThisNode(TCallInfo& c) { return NodeOf(c.FThis); }

// Read from the global object at each call, so a prototype replaced by script applies to nodes
// made afterwards.
TObject* ProtoOf(TVm& vm, const char* cls) {
  TValue ctor = vm.GetMember(TValue(vm.FGlobal), vm.Str(cls), 7);
  TValue proto = vm.GetMember(ctor, vm.A.prototype, 7);
  return proto.IsObject() ? proto.FObj : vm.FObjectProto;
}

TXmlNode* NewNode(TVm& vm, TObject* proto, int type, const TValue& text) {
  TXmlNode* n = vm.FHeap.New<TXmlNode>(proto);
  n->FType = type;
  // Text nodes get an attributes object as well, and Clone relies on that when it copies into a
  // new node of either type.
  n->FAttributes = vm.NewObject();
  if (type == kText) n->FValue = text;
  else n->FName = text;
  return n;
}

void Detach(TXmlNode* n) {
  if (!n->FParent) return;
  auto& sib = n->FParent->FChildren;
  // The index has to be found while FParent is still set, so the link is cleared last.
  sib.erase(sib.begin() + static_cast<long>(n->IndexInParent()));
  n->FParent->Changed();
  n->FParent = nullptr;
}

// Walks up from n and counts n itself. Callers use it to keep cycles out, which would make this
// walk and the ones over the tree endless.
bool IsAncestorOrSelf(TXmlNode* a, TXmlNode* n) {
  for (TXmlNode* p = n; p; p = p->FParent)
    if (p == a) return true;
  return false;
}

void InsertAt(TXmlNode* parent, TXmlNode* child, size_t at) {
  // Detaching first turns insertion into a move, and may shorten this same parent's list, hence
  // the clamp after it. Moving the first of three children to the end arrives with at 3, finds two
  // left and inserts at 2. The caller must already have ruled out a cycle.
  Detach(child);
  at = std::min(at, parent->FChildren.size());
  parent->FChildren.insert(parent->FChildren.begin() + static_cast<long>(at), child);
  child->FParent = parent;
  child->FIndexHint = at;
  parent->Changed();
}

// --- text

void AppendEscaped(std::u16string& out, std::u16string_view s) {
  // Works in a single pass, so the ampersands it writes are not escaped again. Text and attribute
  // values share it, which is why quotes are escaped in text too.
  for (char16_t ch : s) {
    switch (ch) {
      case u'&': out += u"&amp;"; break;
      case u'<': out += u"&lt;"; break;
      case u'>': out += u"&gt;"; break;
      case u'"': out += u"&quot;"; break;
      case u'\'': out += u"&apos;"; break;
      default: out += ch;
    }
  }
}

void AppendCodePoint(std::u16string& out, uint32_t cp) {
  // Zero and values past the Unicode range add nothing to the output.
  if (cp == 0 || cp > 0x10FFFF) return;
  if (cp >= 0x10000) {
    // Splits into a surrogate pair: 0x1F600 less 0x10000 is 0xF600, whose upper bits 0x3D give
    // 0xD83D and whose lower ten bits 0x200 give 0xDE00.
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  } else {
    out += static_cast<char16_t>(cp);
  }
}

// The five named entities and numeric references; anything else stays as written.
std::u16string Unescape(std::u16string_view s) {
  std::u16string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != u'&') { out += s[i]; continue; }
    size_t semi = s.find(u';', i);
    // With no semicolon near enough, the ampersand is ordinary text. The distance limit also
    // bounds the length of the names and numbers tried below.
    if (semi == std::u16string_view::npos || semi - i > 12) { out += s[i]; continue; }
    std::u16string_view ent = s.substr(i + 1, semi - i - 1);
    if (ent == u"amp") out += u'&';
    else if (ent == u"lt") out += u'<';
    else if (ent == u"gt") out += u'>';
    else if (ent == u"quot") out += u'"';
    else if (ent == u"apos") out += u'\'';
    else if (ent.size() >= 2 && ent[0] == u'#') {
      bool hex = ent[1] == u'x' || ent[1] == u'X';
      uint32_t cp = 0;
      size_t k = hex ? 2 : 1;
      // A reference without digits, such as "&#x;", is not a number and stays as written.
      bool ok = k < ent.size();
      for (; k < ent.size() && ok; ++k) {
        char16_t d = ent[k];
        int v = d >= u'0' && d <= u'9' ? d - u'0'
                : hex && d >= u'a' && d <= u'f' ? d - u'a' + 10
                : hex && d >= u'A' && d <= u'F' ? d - u'A' + 10
                                              : -1;
        if (v < 0) ok = false;
        else cp = std::min<uint32_t>(cp * (hex ? 16 : 10) + static_cast<uint32_t>(v), 0x110000);
      }
      if (!ok) { out += s[i]; continue; }
      AppendCodePoint(out, cp);
    } else {
      // Just the ampersand is copied here; the following characters pass through the loop as plain
      // text.
      out += s[i];
      continue;
    }
    // Lands on the semicolon, and the loop's own step moves past it.
    i = semi;
  }
  return out;
}

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// --- parser

struct TParse {
  // The state of one parse. s is a view, so the source string must outlive the parser, and pos is
  // the next unread character.
  TVm& vm;
  TObject* nodeProto;
  std::u16string_view s;
  size_t pos = 0;
  bool ignoreWhite = false;
  std::u16string xmlDecl, docType;
  bool haveXmlDecl = false, haveDocType = false;

  // A tail shorter than p compares unequal, so no length test is needed, provided pos is within s.
  bool StartsWith(std::u16string_view p) const { return s.substr(pos, p.size()) == p; }

  int Run(TXmlNode* doc) {
    // The elements still open, innermost last. The document sits at the bottom and is not popped,
    // so back() is valid throughout.
    std::vector<TXmlNode*> open{doc};
    while (pos < s.size()) {
      vm.Charge(1);
      if (s[pos] != u'<') {
        size_t lt = s.find(u'<', pos);
        if (lt == std::u16string_view::npos) lt = s.size();
        std::u16string_view raw = s.substr(pos, lt - pos);
        pos = lt;
        // Tested on the raw text before entities are resolved, so a space written as "&#32;"
        // survives ignoreWhite.
        if (ignoreWhite && std::all_of(raw.begin(), raw.end(), IsSpace)) continue;
        AddText(open.back(), Unescape(raw));
        continue;
      }
      // The comment and CDATA tests must precede the one for "<!", which would match both of them.
      if (StartsWith(u"<!--")) {
        // The search begins after the opening mark, so its own dashes cannot serve as the end.
        // Comments leave no node in the tree.
        size_t end = s.find(u"-->", pos + 4);
        if (end == std::u16string_view::npos) return -5;
        pos = end + 3;
      } else if (StartsWith(u"<![CDATA[")) {
        size_t end = s.find(u"]]>", pos + 9);
        if (end == std::u16string_view::npos) return -2;
        // CDATA becomes a text node with its entities left unresolved, and ignoreWhite does not
        // apply to it.
        AddText(open.back(), std::u16string(s.substr(pos + 9, end - pos - 9)));
        pos = end + 3;
      } else if (StartsWith(u"<?")) {
        size_t end = s.find(u"?>", pos + 2);
        if (end == std::u16string_view::npos) return -3;
        // Several declarations are strung together here, whereas a later DOCTYPE replaces an
        // earlier one.
        xmlDecl += s.substr(pos, end + 2 - pos);
        haveXmlDecl = true;
        pos = end + 2;
      } else if (StartsWith(u"<!")) {
        // <!DOCTYPE ...> with an internal subset in brackets.
        size_t k = pos + 2;
        // A '>' inside brackets belongs to the internal subset. In "<!DOCTYPE a [<!ELEMENT b
        // ANY>]>" the first one is met at depth 1 and passed over, the second at depth 0 ends the
        // declaration.
        int depth = 0;
        for (; k < s.size(); ++k) {
          if (s[k] == u'[') ++depth;
          else if (s[k] == u']') --depth;
          else if (s[k] == u'>' && depth <= 0) break;
        }
        if (k >= s.size()) return -4;
        docType = s.substr(pos, k + 1 - pos);
        haveDocType = true;
        pos = k + 1;
      } else if (StartsWith(u"</")) {
        size_t gt = s.find(u'>', pos);
        if (gt == std::u16string_view::npos) return -6;
        // The player reads the name only; anything after it up to '>' is ignored.
        size_t k = pos + 2;
        while (k < gt && !IsSpace(s[k])) ++k;
        std::u16string_view name = s.substr(pos + 2, k - pos - 2);
        pos = gt + 1;
        TXmlNode* top = open.back();
        // The end tag must name the innermost open element exactly, case included. The size test
        // comes first and keeps a stray end tag from popping the document.
        if (open.size() == 1 || !top->FName.IsString() || top->FName.FStr->Text() != name) return -10;
        open.pop_back();
      } else {
        int r = Element(open);
        // An error ends the parse, but nodes already inserted remain in the tree.
        if (r) return r;
      }
    }
    // Elements left open at the end of the source give -9, with the tree kept as built.
    return open.size() > 1 ? -9 : 0;
  }

  // Neighbouring text is not merged: "a<!--x-->b" yields two text nodes.
  void AddText(TXmlNode* parent, std::u16string text) {
    TXmlNode* t = NewNode(vm, nodeProto, kText, TValue(vm.NewStr(std::move(text))));
    InsertAt(parent, t, parent->FChildren.size());
  }

  static bool NameChar(char16_t c) { return !IsSpace(c) && c != u'/' && c != u'>' && c != u'=' && c != u'<'; }

  int Element(std::vector<TXmlNode*>& open) {
    size_t k = pos + 1;
    while (k < s.size() && NameChar(s[k])) ++k;
    // A '<' with no name after it, or a name that runs to the end of the source, fails before a
    // node is made.
    if (k == pos + 1 || k >= s.size()) return -6;
    TXmlNode* el = NewNode(vm, nodeProto, kElement, TValue(vm.NewStr(std::u16string(s.substr(pos + 1, k - pos - 1)))));
    // The element joins the tree before its attributes are read, so a faulty attribute leaves it
    // there, but without attributes, as these are added once the tag closes.
    InsertAt(open.back(), el, open.back()->FChildren.size());
    // Attributes are added last first, so that for..in (newest first) and toString
    // list them in document order; a repeated name keeps its last value.
    std::vector<std::pair<TStr*, TValue>> attributes;
    auto addAttributes = [&] {
      // Walking backwards and skipping names already present makes the last value win: for a="1"
      // a="2" the 2 is added first and the 1 is passed over.
      for (auto it = attributes.rbegin(); it != attributes.rend(); ++it)
        if (!el->FAttributes->FindOwn(it->first, false)) vm.SetMember(el->FAttributes, it->first, it->second, 7);
    };
    for (;;) {
      while (k < s.size() && IsSpace(s[k])) ++k;
      if (k >= s.size()) return -6;
      // Pushing the element makes it the parent of what follows. The "/>" form below does not
      // push, as no end tag will come to pop it.
      if (s[k] == u'>') { pos = k + 1; open.push_back(el); addAttributes(); break; }
      if (s[k] == u'/') {
        if (k + 1 >= s.size() || s[k + 1] != u'>') return -6;
        pos = k + 2;
        addAttributes();
        break;
      }
      size_t n0 = k;
      while (k < s.size() && NameChar(s[k])) ++k;
      if (k == n0) return -6;
      std::u16string_view name = s.substr(n0, k - n0);
      while (k < s.size() && IsSpace(s[k])) ++k;
      if (k >= s.size() || s[k] != u'=') return -6;
      ++k;
      while (k < s.size() && IsSpace(s[k])) ++k;
      if (k >= s.size() || (s[k] != u'"' && s[k] != u'\'')) return -6;
      // The value ends at the same kind of quote that opened it, so the other kind may appear
      // inside.
      size_t close = s.find(s[k], k + 1);
      if (close == std::u16string_view::npos) return -8;
      TStr* atom = vm.FHeap.Intern(name);
      TValue value(vm.NewStr(Unescape(s.substr(k + 1, close - k - 1))));
      attributes.emplace_back(atom, value);
      // No white space is demanded before the next attribute, so a="1"b="2" is accepted.
      k = close + 1;
    }
    return 0;
  }
};

// --- serialisation, without recursion so deep trees cannot exhaust the C++ stack

void AppendOpen(TVm& vm, std::u16string& out, TXmlNode* n) {
  // The name must be a string, which Serialise checks beforehand. The tag is left unclosed because
  // the caller chooses between " />" and ">".
  out += u'<';
  out += n->FName.FStr->Text();
  if (n->FAttributes) {
    std::vector<TStr*> names;
    vm.EnumerateNames(n->FAttributes, 7, names);
    // In for..in order: newest first.
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
      out += u' ';
      out += (*it)->Text();
      out += u"=\"";
      AppendEscaped(out, vm.ToStr(vm.GetMember(TValue(n->FAttributes), *it, 7), 7)->Text());
      out += u'"';
    }
  }
}

std::u16string Serialise(TVm& vm, TXmlNode* root) {
  std::u16string out;
  struct TStep {
    TXmlNode* n;
    size_t next;  // next child to write
  };
  // Takes the place of the call stack: each entry is a node with children still to write, and next
  // remembers where to go on. An element a holding an empty b and the text x comes out as <a><b
  // />x</a>.
  std::vector<TStep> stack{{root, 0}};
  auto named = [](TXmlNode* n) { return n->FType == kElement && n->FName.IsString(); };
  auto begin = [&](TXmlNode* n) -> bool {  // answers whether children follow
    vm.Charge(1);
    if (out.size() > TVm::kMaxStringLength) vm.Abort("a string grew too long");
    if (n->FType == kText) {
      if (!n->FValue.IsNullish()) AppendEscaped(out, vm.ToStr(n->FValue, 7)->Text());
      return false;
    }
    // A nameless element, such as the XML document itself, writes no tags of its own, just its
    // children.
    if (!named(n)) return !n->FChildren.empty();
    AppendOpen(vm, out, n);
    if (n->FChildren.empty()) {
      out += u" />";
      return false;
    }
    out += u'>';
    return true;
  };
  if (!begin(root)) return out;
  while (!stack.empty()) {
    TStep& top = stack.back();
    if (top.next < top.n->FChildren.size()) {
      // next is advanced before the push below, which may move the stack's storage and leave top
      // dangling; top is not touched after it.
      TXmlNode* child = top.n->FChildren[top.next++];
      if (begin(child)) stack.push_back({child, 0});
      continue;
    }
    // Nodes without children were finished in begin and are not pushed, so an end tag is written
    // here just for those that have them.
    if (named(top.n)) {
      out += u"</";
      out += top.n->FName.FStr->Text();
      out += u'>';
    }
    stack.pop_back();
  }
  return out;
}

TXmlNode* Clone(TVm& vm, TXmlNode* src, bool deep) {
  auto copyOne = [&](TXmlNode* n) {
    vm.Charge(1);
    TXmlNode* c = NewNode(vm, n->FProto, n->FType, TValue());
    c->FName = n->FName;
    c->FValue = n->FValue;
    if (n->FAttributes) {
      std::vector<TStr*> names;
      vm.EnumerateNames(n->FAttributes, 7, names);
      // Names are copied in the order they were listed, oldest first, so the copy lists its
      // attributes in the same order as the source.
      for (auto it = names.begin(); it != names.end(); ++it)
        vm.SetMember(c->FAttributes, *it, vm.GetMember(TValue(n->FAttributes), *it, 7), 7);
    }
    return c;
  };
  TXmlNode* root = copyOne(src);
  if (!deep) return root;
  // Pairs of a source node and its copy whose children are still to be done. Taking pairs from the
  // back does not disturb the order of children, since a node's children are appended together in
  // one pass.
  std::vector<std::pair<TXmlNode*, TXmlNode*>> work{{src, root}};
  while (!work.empty()) {
    auto [from, to] = work.back();
    work.pop_back();
    for (TXmlNode* child : from->FChildren) {
      TXmlNode* c = copyOne(child);
      InsertAt(to, c, to->FChildren.size());
      work.push_back({child, c});
    }
  }
  return root;
}

// --- XMLNode members

TValue NodeCtor(TCallInfo& c) {
  TVm& vm = c.FVm;
  // A native node is a different C++ type from the object that `new` prepared, so a fresh one is
  // returned in its place. It takes over that object's prototype and properties, which lets script
  // classes derived from this one keep their methods.
  TObject* self = c.FConstruct ? c.ThisObject() : nullptr;
  // Whatever does not convert to 3 makes an element.
  int type = ToInt32(vm.ToNum(c.Arg(0), c.FVersion)) == kText ? kText : kElement;
  TValue text = c.FArgc > 1 && !c.Arg(1).IsNullish() ? TValue(vm.ToStr(c.Arg(1), c.FVersion)) : TValue::Null();
  TXmlNode* n = NewNode(vm, self ? self->FProto : ProtoOf(vm, "XMLNode"), type, text);
  if (self)
    for (auto& p : self->FProps) n->AddProp(p.FName, p.FValue, p.FFlags);
  return TValue(static_cast<TObject*>(n));
}

// The read accessors answer undefined when `this` is no node, and null when the node lacks the
// thing asked for.
TValue GetType(TCallInfo& c) {
  TXmlNode* n = ThisNode(c);
  return n ? TValue(n->FType) : TValue();
}
TValue GetName(TCallInfo& c) {
  TXmlNode* n = ThisNode(c);
  return n ? n->FName : TValue();
}
TValue GetValue(TCallInfo& c) {
  TXmlNode* n = ThisNode(c);
  return n ? n->FValue : TValue();
}
TValue TextOrNull(TCallInfo& c) {
  return c.Arg(0).IsNullish() ? TValue::Null() : TValue(c.FVm.ToStr(c.Arg(0), c.FVersion));
}
TValue SetName(TCallInfo& c) {
  // Assigning undefined leaves the name as it was; null clears it.
  if (c.Arg(0).IsUndefined()) return TValue();
  if (TXmlNode* n = ThisNode(c)) n->FName = TextOrNull(c);
  return TValue();
}
// Unlike nodeName, assigning undefined clears the value, just as null does.
TValue SetValue(TCallInfo& c) {
  if (TXmlNode* n = ThisNode(c)) n->FValue = TextOrNull(c);
  return TValue();
}
TValue GetAttributes(TCallInfo& c) {
  TXmlNode* n = ThisNode(c);
  return n ? TValue(n->FAttributes) : TValue();
}
TValue SetAttributes(TCallInfo& c) {
  TXmlNode* n = ThisNode(c);
  // The given object is adopted, not copied, so later changes to it show in the node. A value that
  // is no object is ignored.
  if (n && c.Arg(0).IsObject()) n->FAttributes = c.Arg(0).FObj;
  return TValue();
}
TValue GetChildNodes(TCallInfo& c) {
  TXmlNode* n = ThisNode(c);
  if (!n) return TValue();
  if (n->FChildArrayStale || !n->FChildArray) {
    // A new array is made instead of refilling the old, so one that script obtained earlier keeps
    // its contents. Script changes to the array do not alter the tree, which lives in FChildren.
    n->FChildArray = c.FVm.NewArray();
    for (TXmlNode* k : n->FChildren) n->FChildArray->FElems.push_back(TValue(static_cast<TObject*>(k)));
    n->FChildArrayStale = false;
  }
  return TValue(n->FChildArray);
}
TValue NodeOrNull(TXmlNode* n) { return n ? TValue(static_cast<TObject*>(n)) : TValue::Null(); }
TValue GetFirst(TCallInfo& c) {
  TXmlNode* n = ThisNode(c);
  return n ? NodeOrNull(n->FChildren.empty() ? nullptr : n->FChildren.front()) : TValue();
}
TValue GetLast(TCallInfo& c) {
  TXmlNode* n = ThisNode(c);
  return n ? NodeOrNull(n->FChildren.empty() ? nullptr : n->FChildren.back()) : TValue();
}
TValue GetSibling(TCallInfo& c) {
  TXmlNode* n = ThisNode(c);
  if (!n) return TValue();
  // A node without a parent has no siblings, and IndexInParent must not be called for it.
  if (!n->FParent) return TValue::Null();
  size_t i = n->IndexInParent();
  auto& sib = n->FParent->FChildren;
  if (c.FCallee->FMagic > 0) return NodeOrNull(i + 1 < sib.size() ? sib[i + 1] : nullptr);
  return NodeOrNull(i > 0 ? sib[i - 1] : nullptr);
}
TValue GetParent(TCallInfo& c) {
  TXmlNode* n = ThisNode(c);
  return n ? NodeOrNull(n->FParent) : TValue();
}

// prefix:localName; the namespace of a prefix from the nearest xmlns attribute.
TValue NamePart(TCallInfo& c) {
  TXmlNode* n = ThisNode(c);
  if (!n || !n->FName.IsString()) return TValue::Null();
  const std::u16string t(n->FName.FStr->Text());
  size_t colon = t.find(u':');
  // Magic 0 asks for the local name, 1 for the prefix. The split is at the first colon: "a:b:c"
  // has prefix "a" and local name "b:c". Without a colon the whole name is local and the prefix is
  // empty.
  if (c.FCallee->FMagic == 0) return TValue(colon == std::u16string::npos ? n->FName.FStr : c.FVm.NewStr(t.substr(colon + 1)));
  return TValue(colon == std::u16string::npos ? c.FVm.A.empty : c.FVm.NewStr(t.substr(0, colon)));
}
TValue LookupNamespace(TVm& vm, TXmlNode* n, std::u16string_view prefix) {
  TStr* attr = vm.FHeap.Intern(prefix.empty() ? std::u16string(u"xmlns") : u"xmlns:" + std::u16string(prefix));
  // Starts at the node itself, so an inner declaration hides one of the same prefix further out.
  // An empty prefix looks for plain "xmlns".
  for (TXmlNode* p = n; p; p = p->FParent) {
    TValue v;
    if (p->FAttributes && vm.TryGet(p->FAttributes, attr, 7, v)) return v;
  }
  return TValue::Null();
}
TValue GetNamespaceUri(TCallInfo& c) {
  TXmlNode* n = ThisNode(c);
  if (!n || !n->FName.IsString()) return TValue::Null();
  const std::u16string t(n->FName.FStr->Text());
  size_t colon = t.find(u':');
  // The view points into t, which lives until the lookup has returned.
  return LookupNamespace(c.FVm, n, colon == std::u16string::npos ? std::u16string_view() : std::u16string_view(t).substr(0, colon));
}
TValue GetNamespaceForPrefix(TCallInfo& c) {
  TXmlNode* n = ThisNode(c);
  if (!n) return TValue::Null();
  return LookupNamespace(c.FVm, n, c.FVm.ToStr(c.Arg(0), c.FVersion)->Text());
}
TValue GetPrefixForNamespace(TCallInfo& c) {
  TVm& vm = c.FVm;
  TXmlNode* n = ThisNode(c);
  if (!n) return TValue::Null();
  const std::u16string uri(vm.ToStr(c.Arg(0), c.FVersion)->Text());
  for (TXmlNode* p = n; p; p = p->FParent) {
    if (!p->FAttributes) continue;
    std::vector<TStr*> names;
    vm.EnumerateNames(p->FAttributes, 7, names);
    for (TStr* name : names) {
      const std::u16string t(name->Text());
      // Accepts "xmlns" alone or followed by a colon, so an attribute such as "xmlnsfoo" is not
      // taken for a declaration.
      if (t.rfind(u"xmlns", 0) != 0 || (t.size() > 5 && t[5] != u':')) continue;
      if (vm.ToStr(vm.GetMember(TValue(p->FAttributes), name, 7), 7)->Text() != uri) continue;
      // Six characters cover "xmlns:", so "xmlns:p" gives "p", and the default declaration gives
      // an empty prefix.
      return TValue(t.size() > 6 ? vm.NewStr(t.substr(6)) : vm.A.empty);
    }
  }
  return TValue::Null();
}

TValue AppendChild(TCallInfo& c) {
  TXmlNode* n = ThisNode(c);
  TXmlNode* child = NodeOf(c.Arg(0));
  // A node cannot become its own descendant.
  if (n && child && !IsAncestorOrSelf(child, n)) InsertAt(n, child, n->FChildren.size());
  return TValue();
}
TValue InsertBefore(TCallInfo& c) {
  TXmlNode* n = ThisNode(c);
  TXmlNode* child = NodeOf(c.Arg(0));
  TXmlNode* before = NodeOf(c.Arg(1));
  // The reference node has to be a child of this one and differ from the node to insert, and the
  // insertion must not create a cycle; otherwise nothing changes.
  if (!n || !child || !before || before->FParent != n || child == before || IsAncestorOrSelf(child, n)) return TValue();
  // Detaching first makes the index count without the child. Putting a before c in a, b, c leaves
  // b, c with c at 1, giving b, a, c; the index taken earlier would be 2 and put a last.
  Detach(child);
  InsertAt(n, child, before->IndexInParent());
  return TValue();
}
TValue RemoveNode(TCallInfo& c) {
  if (TXmlNode* n = ThisNode(c)) Detach(n);
  return TValue();
}
TValue CloneNode(TCallInfo& c) {
  TXmlNode* n = ThisNode(c);
  if (!n) return TValue();
  return TValue(static_cast<TObject*>(Clone(c.FVm, n, c.FVm.ToBool(c.Arg(0), c.FVersion))));
}
// Answers false, not undefined, when `this` is no node.
TValue HasChildNodes(TCallInfo& c) {
  TXmlNode* n = ThisNode(c);
  return TValue(n && !n->FChildren.empty());
}
TValue NodeToString(TCallInfo& c) {
  TVm& vm = c.FVm;
  TXmlNode* n = ThisNode(c);
  if (!n) return TValue(vm.A.empty);
  std::u16string text;
  // The document writes its declarations first.
  if (c.FCallee->FMagic == 1 && !n->FParent) {
    for (const char* key : {"xmlDecl", "docTypeDecl"}) {
      TValue v = vm.GetMember(c.FThis, vm.Str(key), 7);
      if (!v.IsNullish()) text += vm.ToStr(v, 7)->Text();
    }
  }
  text += Serialise(vm, n);
  return TValue(vm.NewStr(std::move(text)));
}

// --- XML members

TValue XmlCtor(TCallInfo& c) {
  TVm& vm = c.FVm;
  TObject* self = c.FConstruct ? c.ThisObject() : nullptr;
  // The document is an element with a null name, which is what makes Serialise write its children
  // without a surrounding tag.
  TXmlNode* n = NewNode(vm, self ? self->FProto : ProtoOf(vm, "XML"), kElement, TValue::Null());
  if (self)
    for (auto& p : self->FProps) n->AddProp(p.FName, p.FValue, p.FFlags);
  TValue nv(static_cast<TObject*>(n));
  if (c.FArgc > 0 && !c.Arg(0).IsUndefined()) {
    TValue text = c.Arg(0);
    // Called by name on the new object, so a parseXML overridden by script is used. The properties
    // have been copied over by then.
    vm.CallMethod(nv, vm.Str("parseXML"), &text, 1, c.FVersion);
  }
  return nv;
}

TValue ParseXml(TCallInfo& c) {
  TVm& vm = c.FVm;
  TXmlNode* doc = ThisNode(c);
  if (!doc) return TValue();
  while (!doc->FChildren.empty()) Detach(doc->FChildren.back());
  TStr* src = vm.ToStr(c.Arg(0), c.FVersion);
  bool ignoreWhite = vm.ToBool(vm.GetMember(c.FThis, vm.Str("ignoreWhite"), c.FVersion), c.FVersion);
  TParse p{vm, ProtoOf(vm, "XMLNode"), src->Text(), 0, ignoreWhite, {}, {}, false, false};
  int status = p.Run(doc);
  // Set on success and failure alike; after an error it is the one sign that the tree is
  // incomplete. The declarations are reset as well, to undefined when absent, so none linger from
  // an earlier parse.
  vm.SetMember(doc, vm.Str("status"), TValue(status), c.FVersion);
  vm.SetMember(doc, vm.Str("xmlDecl"), p.haveXmlDecl ? TValue(vm.NewStr(p.xmlDecl)) : TValue(), c.FVersion);
  vm.SetMember(doc, vm.Str("docTypeDecl"), p.haveDocType ? TValue(vm.NewStr(p.docType)) : TValue(), c.FVersion);
  return TValue();
}

// The magic picks text or element. The new node has no parent until script inserts it.
TValue CreateElement(TCallInfo& c) {
  TVm& vm = c.FVm;
  return TValue(static_cast<TObject*>(NewNode(vm, ProtoOf(vm, "XMLNode"), c.FCallee->FMagic ? kText : kElement,
                                              TValue(vm.ToStr(c.Arg(0), c.FVersion)))));
}

// Read through the object, so a value set by script takes precedence over the default on the
// prototype.
std::string ContentType(TVm& vm, const TValue& self, int version) {
  return vm.ToUtf8(vm.GetMember(self, vm.Str("contentType"), version), version);
}

TValue XmlLoad(TCallInfo& c) {
  TVm& vm = c.FVm;
  TObject* self = c.ThisObject();
  if (!self || c.FArgc < 1) return TValue(false);
  // Cleared before the request starts, so a result from an earlier load is not mistaken for this
  // one. The true returned means that a request was handed over, not that data came.
  vm.SetMember(self, vm.Str("loaded"), TValue(false), c.FVersion);
  StartDataRequest(vm, self, vm.ToUtf8(c.Arg(0), c.FVersion), TUrlMethod::Get, {}, {}, c.FVersion);
  return TValue(true);
}

// send(url, window) and sendAndLoad(url, target): the document's text goes as a POST.
TValue XmlSend(TCallInfo& c) {
  TVm& vm = c.FVm;
  TObject* self = c.ThisObject();
  if (!self || c.FArgc < 1) return TValue(false);
  std::string url = vm.ToUtf8(c.Arg(0), c.FVersion);
  // Goes through the script-visible toString, so an override decides the body.
  std::string body = vm.ToUtf8(vm.CallMethod(c.FThis, vm.A.toString, nullptr, 0, c.FVersion), c.FVersion);
  if (c.FCallee->FMagic == 0) {
    std::string window = c.FArgc > 1 ? vm.ToUtf8(c.Arg(1), c.FVersion) : "_self";
    vm.FStage.GetURL(url, window, TUrlKind::Browser, TUrlMethod::Post);
    return TValue(true);
  }
  // The reply goes to the target, so it is the target's loaded flag that is reset, while the
  // content type comes from the sender. Without a target object no request is made.
  TObject* target = c.Arg(1).AsObject();
  if (!target) return TValue(false);
  vm.SetMember(target, vm.Str("loaded"), TValue(false), c.FVersion);
  StartDataRequest(vm, target, url, TUrlMethod::Post, std::move(body), ContentType(vm, c.FThis, c.FVersion), c.FVersion);
  return TValue(true);
}

TValue AddRequestHeader(TCallInfo& c) { return TValue(); }

// No bytes are counted here: the answer is whatever the _bytesLoaded or _bytesTotal property holds
// at the time.
TValue BytesField(TCallInfo& c) {
  return c.FVm.GetMember(c.FThis, c.FVm.Str(c.FCallee->FMagic ? "_bytesTotal" : "_bytesLoaded"), c.FVersion);
}

// The player's own onData: parse what came and tell onLoad.
TValue XmlOnData(TCallInfo& c) {
  TVm& vm = c.FVm;
  TObject* self = c.ThisObject();
  if (!self) return TValue();
  TValue ok(false);
  if (!c.Arg(0).IsUndefined()) {
    TValue src = c.Arg(0);
    vm.CallMethod(c.FThis, vm.Str("parseXML"), &src, 1, c.FVersion);
    // Both the parse and the flag come before onLoad, so the handler sees the finished state. True
    // means that data arrived; malformed markup shows in status instead.
    vm.SetMember(self, vm.Str("loaded"), TValue(true), c.FVersion);
    ok = TValue(true);
  } else {
    vm.SetMember(self, vm.Str("loaded"), TValue(false), c.FVersion);
  }
  // Also called when nothing arrived, with false, so script hears of failures through the same
  // handler.
  vm.CallMethod(c.FThis, vm.Str("onLoad"), &ok, 1, c.FVersion);
  return TValue();
}

TValue Nothing(TCallInfo&) { return TValue(); }

}  // namespace

void InstallXmlBuiltins(TVm& vm) {
  TObject* np = vm.NewObject();
  MakeClass(vm, "XMLNode", NodeCtor, np);
  DefineAccessor(vm, np, "nodeType", GetType);
  DefineAccessor(vm, np, "nodeName", GetName, SetName);
  DefineAccessor(vm, np, "nodeValue", GetValue, SetValue);
  DefineAccessor(vm, np, "attributes", GetAttributes, SetAttributes);
  DefineAccessor(vm, np, "childNodes", GetChildNodes);
  DefineAccessor(vm, np, "firstChild", GetFirst);
  DefineAccessor(vm, np, "lastChild", GetLast);
  DefineAccessor(vm, np, "parentNode", GetParent);
  // For properties whose native function needs a magic number, with which one function serves two
  // names.
  auto getter = [&](const char* name, TNativeFn fn, int magic, uint16_t flags) {
    TProp& p = np->AddProp(vm.Str(name), TValue(), flags);
    p.FGetter = vm.NewNative(fn, magic);
  };
  getter("previousSibling", GetSibling, 0, pfDontEnum | pfDontDelete);
  getter("nextSibling", GetSibling, 1, pfDontEnum | pfDontDelete);
  getter("localName", NamePart, 0, pfDontEnum | pfDontDelete | pfOnlySwf8Up);
  getter("prefix", NamePart, 1, pfDontEnum | pfDontDelete | pfOnlySwf8Up);
  DefineAccessor(vm, np, "namespaceURI", GetNamespaceUri, nullptr, pfDontEnum | pfDontDelete | pfOnlySwf8Up);
  vm.DefineNative(np, "getNamespaceForPrefix", GetNamespaceForPrefix, 0, pfDontEnum | pfOnlySwf8Up);
  vm.DefineNative(np, "getPrefixForNamespace", GetPrefixForNamespace, 0, pfDontEnum | pfOnlySwf8Up);
  vm.DefineNative(np, "appendChild", AppendChild);
  vm.DefineNative(np, "insertBefore", InsertBefore);
  vm.DefineNative(np, "removeNode", RemoveNode);
  vm.DefineNative(np, "cloneNode", CloneNode);
  vm.DefineNative(np, "hasChildNodes", HasChildNodes);
  vm.DefineNative(np, "toString", NodeToString);

  // The XML prototype inherits from the XMLNode one, so documents have the node members as well,
  // and np must be set up as the parent here.
  TObject* xp = vm.NewObject(np);
  MakeClass(vm, "XML", XmlCtor, xp);
  // Hides the inherited toString so that the document's declarations are written too.
  vm.DefineNative(xp, "toString", NodeToString, 1);
  vm.DefineNative(xp, "parseXML", ParseXml);
  vm.DefineNative(xp, "createElement", CreateElement, 0);
  vm.DefineNative(xp, "createTextNode", CreateElement, 1);
  vm.DefineNative(xp, "load", XmlLoad);
  vm.DefineNative(xp, "send", XmlSend, 0);
  vm.DefineNative(xp, "sendAndLoad", XmlSend, 1);
  vm.DefineNative(xp, "addRequestHeader", AddRequestHeader);
  vm.DefineNative(xp, "getBytesLoaded", BytesField, 0);
  vm.DefineNative(xp, "getBytesTotal", BytesField, 1);
  vm.DefineNative(xp, "onData", XmlOnData);
  // An empty default, so the call in XmlOnData has a target when script sets no handler of its
  // own.
  vm.DefineNative(xp, "onLoad", Nothing);
  // These defaults live on the shared prototype; assigning to one document shadows them for that
  // document alone.
  vm.DefineValue(xp, "contentType", TValue(vm.Str("application/x-www-form-urlencoded")));
  vm.DefineValue(xp, "ignoreWhite", TValue(false));
  vm.DefineValue(xp, "loaded", TValue());
  vm.DefineValue(xp, "status", TValue(0));
}

}  // namespace script
