// System.capabilities, Key, Mouse, Stage and ExternalInterface.
#include "script/Vm.h"

#include <cmath>
#include <cstdlib>

namespace script {

namespace {

void DefineGetter(TVm& vm, TObject* on, const char* name, TNativeFn getter, TNativeFn setter = nullptr) {
  TProp& p = on->AddProp(vm.Str(name), TValue(), pfDontEnum | pfDontDelete);
  p.FGetter = vm.NewNative(getter);
  if (setter) p.FSetter = vm.NewNative(setter);
}

TValue KeyIsDown(TCallInfo& c) {
  return TValue(c.FVm.FStage.IsKeyDown(ToInt32(c.FVm.ToNum(c.Arg(0), c.FVersion))));
}
TValue KeyGetCode(TCallInfo& c) { return TValue(c.FVm.FStage.LastKeyCode()); }
TValue KeyGetAscii(TCallInfo& c) { return TValue(c.FVm.FStage.LastKeyAscii()); }
TValue KeyIsToggled(TCallInfo& c) { return TValue(false); }

TValue MouseShow(TCallInfo& c) {
  c.FVm.FStage.ShowMouse(c.FCallee->FMagic == 1);
  return TValue(1);
}

TValue StageWidth(TCallInfo& c) { return TValue(c.FVm.FStage.StageWidth()); }
TValue StageHeight(TCallInfo& c) { return TValue(c.FVm.FStage.StageHeight()); }

TValue Nothing(TCallInfo& c) { return TValue(); }

TValue ExternalAvailable(TCallInfo& c) { return TValue(c.FVm.FStage.ExternalAvailable()); }

TValue AddCallback(TCallInfo& c) {
  TVm& vm = c.FVm;
  if (c.FArgc < 3 || !c.Arg(2).IsObject() || c.Arg(2).FObj->FClass != TObjClass::Function) return TValue(false);
  TArray* pair = vm.NewArray();
  pair->FElems = {c.Arg(1), c.Arg(2)};
  vm.FExternalCallbacks[vm.ToUtf8(c.Arg(0), c.FVersion)] = TValue(pair);
  return TValue(true);
}

TValue ExternalCall(TCallInfo& c) {
  TVm& vm = c.FVm;
  if (c.FArgc < 1 || !vm.FStage.ExternalAvailable()) return TValue::Null();
  std::string xml = "<invoke name=\"" + EscapeXml(vm.ToUtf8(c.Arg(0), c.FVersion)) + "\" returntype=\"xml\"><arguments>";
  for (int i = 1; i < c.FArgc; ++i) xml += EncodeExternalValue(vm, c.FArgs[i], c.FVersion);
  xml += "</arguments></invoke>";
  std::string reply = vm.FStage.CallExternal(xml);
  if (reply.empty()) return TValue::Null();
  size_t pos = 0;
  return DecodeExternalValue(vm, reply, pos);
}

}  // namespace

std::string EscapeXml(std::string_view s) {
  std::string out;
  for (char ch : s) {
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += ch;
    }
  }
  return out;
}

static std::string UnescapeXml(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') { out += s[i]; continue; }
    size_t semi = s.find(';', i);
    if (semi == std::string_view::npos) { out += s[i]; continue; }
    std::string_view ent = s.substr(i + 1, semi - i - 1);
    if (ent == "amp") out += '&';
    else if (ent == "lt") out += '<';
    else if (ent == "gt") out += '>';
    else if (ent == "quot") out += '"';
    else if (ent == "apos") out += '\'';
    else { out += s[i]; continue; }
    i = semi;
  }
  return out;
}

// Values in the ExternalInterface XML: <string>, <number>, <true/>, <false/>, <null/>,
// <undefined/>, <array> and <object> of <property id="...">.
std::string EncodeExternalValue(TVm& vm, const TValue& v, int version, int depth) {
  switch (v.FType) {
    case TType::Undefined: return "<undefined/>";
    case TType::Null: return "<null/>";
    case TType::Boolean: return v.FBool ? "<true/>" : "<false/>";
    case TType::Number: return "<number>" + NumberToString(v.FNum) + "</number>";
    case TType::String: return "<string>" + EscapeXml(Utf16ToUtf8(v.FStr->Text())) + "</string>";
    case TType::Object: break;
  }
  TObject* o = v.FObj;
  if (o->FClass == TObjClass::Function || depth > 64) return "<null/>";
  if (o->FClass == TObjClass::Array) {
    std::string out = "<array>";
    auto& e = static_cast<TArray*>(o)->FElems;
    for (size_t i = 0; i < e.size(); ++i)
      out += "<property id=\"" + std::to_string(i) + "\">" + EncodeExternalValue(vm, e[i], version, depth + 1) + "</property>";
    return out + "</array>";
  }
  std::string out = "<object>";
  std::vector<TStr*> names;
  vm.EnumerateNames(o, version, names);
  for (auto it = names.rbegin(); it != names.rend(); ++it)
    out += "<property id=\"" + EscapeXml(Utf16ToUtf8((*it)->Text())) + "\">" +
           EncodeExternalValue(vm, vm.GetMember(v, *it, version), version, depth + 1) + "</property>";
  return out + "</object>";
}

TValue DecodeExternalValue(TVm& vm, std::string_view xml, size_t& pos, int depth) {
  while (pos < xml.size() && xml[pos] != '<') ++pos;
  if (pos >= xml.size() || depth > 64) return TValue();
  size_t close = xml.find('>', pos);
  if (close == std::string_view::npos) { pos = xml.size(); return TValue(); }
  std::string_view tag = xml.substr(pos + 1, close - pos - 1);
  pos = close + 1;
  auto text = [&](std::string_view name) {
    std::string end = "</" + std::string(name) + ">";
    size_t at = xml.find(end, pos);
    if (at == std::string_view::npos) at = xml.size();
    std::string body(xml.substr(pos, at - pos));
    pos = at == xml.size() ? at : at + end.size();
    return UnescapeXml(body);
  };
  if (tag == "undefined/") return TValue();
  if (tag == "null/") return TValue::Null();
  if (tag == "true/") return TValue(true);
  if (tag == "false/") return TValue(false);
  if (tag == "string/") return TValue(vm.A.empty);
  if (tag == "number") return TValue(std::strtod(text("number").c_str(), nullptr));
  if (tag == "string") return TValue(vm.NewStr(Utf8ToUtf16(text("string"))));
  if (tag == "array" || tag == "object") {
    bool isArray = tag == "array";
    TObject* o = isArray ? static_cast<TObject*>(vm.NewArray()) : vm.NewObject();
    std::string end = isArray ? "</array>" : "</object>";
    while (pos < xml.size()) {
      while (pos < xml.size() && xml[pos] != '<') ++pos;
      if (xml.compare(pos, end.size(), end) == 0) { pos += end.size(); break; }
      if (xml.compare(pos, 13, "<property id=") != 0) { pos = xml.size(); break; }
      size_t q1 = xml.find('"', pos);
      size_t q2 = q1 == std::string_view::npos ? q1 : xml.find('"', q1 + 1);
      size_t gt = q2 == std::string_view::npos ? q2 : xml.find('>', q2);
      if (gt == std::string_view::npos) { pos = xml.size(); break; }
      std::string id = UnescapeXml(xml.substr(q1 + 1, q2 - q1 - 1));
      pos = gt + 1;
      TValue v = DecodeExternalValue(vm, xml, pos, depth + 1);
      size_t endProp = xml.find("</property>", pos);
      pos = endProp == std::string_view::npos ? xml.size() : endProp + 11;
      vm.SetMember(o, vm.FHeap.Intern(std::u16string_view(Utf8ToUtf16(id))), v, 7);
    }
    return TValue(o);
  }
  return TValue();
}

void InstallSystemBuiltins(TVm& vm) {
  TObject* g = vm.FGlobal;
  TObject* system = vm.NewObject();
  vm.DefineValue(g, "System", TValue(system));
  TObject* caps = vm.NewObject();
  vm.DefineValue(system, "capabilities", TValue(caps));
  vm.DefineValue(caps, "version", TValue(vm.Str("WIN 10,0,0,0")), pfReadOnly);
  vm.DefineValue(caps, "os", TValue(vm.Str("Windows XP")), pfReadOnly);
  vm.DefineValue(caps, "manufacturer", TValue(vm.Str("Adobe Windows")), pfReadOnly);
  vm.DefineValue(caps, "playerType", TValue(vm.Str("ActiveX")), pfReadOnly);
  vm.DefineValue(caps, "language", TValue(vm.Str("en")), pfReadOnly);
  vm.DefineValue(caps, "isDebugger", TValue(false), pfReadOnly);
  vm.DefineValue(caps, "hasAudio", TValue(true), pfReadOnly);
  vm.DefineValue(caps, "hasMP3", TValue(true), pfReadOnly);
  vm.DefineValue(caps, "screenResolutionX", TValue(1536), pfReadOnly);
  vm.DefineValue(caps, "screenResolutionY", TValue(864), pfReadOnly);
  vm.DefineValue(caps, "screenDPI", TValue(72), pfReadOnly);
  vm.DefineValue(caps, "pixelAspectRatio", TValue(1), pfReadOnly);
  TObject* security = vm.NewObject();
  vm.DefineValue(system, "security", TValue(security));
  vm.DefineNative(security, "allowDomain", Nothing);
  vm.DefineNative(security, "allowInsecureDomain", Nothing);
  vm.DefineValue(system, "useCodepage", TValue(false), 0);

  TObject* key = vm.NewObject();
  vm.DefineValue(g, "Key", TValue(key));
  MakeBroadcaster(vm, key);
  vm.DefineNative(key, "isDown", KeyIsDown);
  vm.DefineNative(key, "getCode", KeyGetCode);
  vm.DefineNative(key, "getAscii", KeyGetAscii);
  vm.DefineNative(key, "isToggled", KeyIsToggled);
  static const struct { const char* name; int code; } kKeys[] = {
      {"BACKSPACE", 8}, {"CAPSLOCK", 20}, {"CONTROL", 17}, {"DELETEKEY", 46}, {"DOWN", 40}, {"END", 35},
      {"ENTER", 13}, {"ESCAPE", 27}, {"HOME", 36}, {"INSERT", 45}, {"LEFT", 37}, {"PGDN", 34}, {"PGUP", 33},
      {"RIGHT", 39}, {"SHIFT", 16}, {"SPACE", 32}, {"TAB", 9}, {"UP", 38}};
  for (auto& k : kKeys) vm.DefineValue(key, k.name, TValue(k.code), pfDontEnum | pfReadOnly);

  TObject* mouse = vm.NewObject();
  vm.DefineValue(g, "Mouse", TValue(mouse));
  MakeBroadcaster(vm, mouse);
  vm.DefineNative(mouse, "show", MouseShow, 1);
  vm.DefineNative(mouse, "hide", MouseShow, 0);

  TObject* stage = vm.NewObject();
  vm.DefineValue(g, "Stage", TValue(stage));
  MakeBroadcaster(vm, stage);
  DefineGetter(vm, stage, "width", StageWidth);
  DefineGetter(vm, stage, "height", StageHeight);
  vm.DefineValue(stage, "scaleMode", TValue(vm.Str("showAll")), 0);
  vm.DefineValue(stage, "align", TValue(vm.A.empty), 0);
  vm.DefineValue(stage, "showMenu", TValue(true), 0);

  TObject* flash = vm.NewObject();
  vm.DefineValue(g, "flash", TValue(flash));
  TObject* external = vm.NewObject();
  vm.DefineValue(flash, "external", TValue(external));
  TObject* ei = vm.NewObject();
  vm.DefineValue(external, "ExternalInterface", TValue(ei));
  DefineGetter(vm, ei, "available", ExternalAvailable);
  vm.DefineNative(ei, "addCallback", AddCallback);
  vm.DefineNative(ei, "call", ExternalCall);
  InstallExternalXmlBuiltins(vm, ei);
}

}  // namespace script
