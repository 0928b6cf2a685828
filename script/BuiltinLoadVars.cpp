// LoadVars: variables as URL-encoded name=value pairs, loaded and sent through the host.
#include "script/BuiltinSupport.h"
#include "script/UrlVariables.h"

namespace script {

namespace {

std::string Encode(TVm& vm, const TValue& self, int version) {
  TObject* o = self.AsObject();
  if (!o) return {};
  std::vector<TStr*> names;
  vm.EnumerateNames(o, version, names);
  std::string out;
  // Pairs come in the order for..in visits them, the newest variable first.
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    TValue v = vm.GetMember(self, *it, version);
    if (v.IsObject() && v.FObj->FClass == TObjClass::Function) continue;
    if (!out.empty()) out += '&';
    out += UrlEscape(Utf16ToUtf8((*it)->Text()));
    out += '=';
    out += UrlEscape(vm.ToUtf8(v, version));
  }
  return out;
}

TValue ToString(TCallInfo& c) { return TValue(c.FVm.NewStr(Utf8ToUtf16(Encode(c.FVm, c.FThis, c.FVersion)))); }

TValue Decode(TCallInfo& c) {
  TVm& vm = c.FVm;
  TObject* self = c.ThisObject();
  if (!self || c.FArgc < 1) return TValue();
  for (const auto& [name, value] : ParseUrlVariables(vm.ToUtf8(c.Arg(0), c.FVersion))) {
    vm.Charge(1);
    vm.SetMember(self, vm.FHeap.Intern(std::u16string_view(Utf8ToUtf16(name))), TValue(vm.NewStr(Utf8ToUtf16(value))),
                 c.FVersion);
  }
  return TValue();
}

TUrlMethod MethodArg(TVm& vm, const TValue& v, int version, TUrlMethod fallback) {
  if (v.IsUndefined()) return fallback;
  std::string m = vm.ToUtf8(v, version);
  for (char& ch : m) ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
  return m == "GET" ? TUrlMethod::Get : TUrlMethod::Post;
}

TValue Load(TCallInfo& c) {
  TVm& vm = c.FVm;
  TObject* self = c.ThisObject();
  if (!self || c.FArgc < 1) return TValue(false);
  vm.SetMember(self, vm.Str("loaded"), TValue(false), c.FVersion);
  StartDataRequest(vm, self, vm.ToUtf8(c.Arg(0), c.FVersion), TUrlMethod::Get, {}, {}, c.FVersion);
  return TValue(true);
}

// send(url, window, method): the variables go to a browser window; a GET carries them in
// the URL (a POST body has no way through GetURL for a window).
TValue Send(TCallInfo& c) {
  TVm& vm = c.FVm;
  if (!c.ThisObject() || c.FArgc < 1) return TValue(false);
  std::string url = vm.ToUtf8(c.Arg(0), c.FVersion);
  std::string window = c.FArgc > 1 ? vm.ToUtf8(c.Arg(1), c.FVersion) : "_self";
  TUrlMethod method = MethodArg(vm, c.Arg(2), c.FVersion, TUrlMethod::Post);
  if (method == TUrlMethod::Get) {
    std::string vars = Encode(vm, c.FThis, c.FVersion);
    if (!vars.empty()) url += (url.find('?') == std::string::npos ? "?" : "&") + vars;
  }
  vm.FStage.GetURL(url, window, TUrlKind::Browser, method);
  return TValue(true);
}

TValue SendAndLoad(TCallInfo& c) {
  TVm& vm = c.FVm;
  TObject* target = c.Arg(1).AsObject();
  if (!c.ThisObject() || !target) return TValue(false);
  vm.SetMember(target, vm.Str("loaded"), TValue(false), c.FVersion);
  std::string type = vm.ToUtf8(vm.GetMember(c.FThis, vm.Str("contentType"), c.FVersion), c.FVersion);
  StartDataRequest(vm, target, vm.ToUtf8(c.Arg(0), c.FVersion),
                   MethodArg(vm, c.Arg(2), c.FVersion, TUrlMethod::Post), Encode(vm, c.FThis, c.FVersion), type,
                   c.FVersion);
  return TValue(true);
}

// The player's own onData: decode what came and tell onLoad.
TValue OnData(TCallInfo& c) {
  TVm& vm = c.FVm;
  TObject* self = c.ThisObject();
  if (!self) return TValue();
  TValue ok(!c.Arg(0).IsUndefined());
  if (ok.FBool) {
    TValue src = c.Arg(0);
    vm.CallMethod(c.FThis, vm.Str("decode"), &src, 1, c.FVersion);
  }
  vm.SetMember(self, vm.Str("loaded"), ok, c.FVersion);
  vm.CallMethod(c.FThis, vm.Str("onLoad"), &ok, 1, c.FVersion);
  return TValue();
}

TValue BytesField(TCallInfo& c) {
  return c.FVm.GetMember(c.FThis, c.FVm.Str(c.FCallee->FMagic ? "_bytesTotal" : "_bytesLoaded"), c.FVersion);
}

TValue Ctor(TCallInfo& c) { return TValue(); }
TValue Nothing(TCallInfo&) { return TValue(); }

}  // namespace

void InstallLoadVarsBuiltins(TVm& vm) {
  TObject* p = vm.NewObject();
  MakeClass(vm, "LoadVars", Ctor, p);
  const uint16_t f = pfDontEnum | pfOnlySwf6Up;
  vm.DefineNative(p, "toString", ToString, 0, f);
  vm.DefineNative(p, "decode", Decode, 0, f);
  vm.DefineNative(p, "load", Load, 0, f);
  vm.DefineNative(p, "send", Send, 0, f);
  vm.DefineNative(p, "sendAndLoad", SendAndLoad, 0, f);
  vm.DefineNative(p, "onData", OnData, 0, f);
  vm.DefineNative(p, "onLoad", Nothing, 0, f);
  vm.DefineNative(p, "addRequestHeader", Nothing, 0, f);
  vm.DefineNative(p, "getBytesLoaded", BytesField, 0, f);
  vm.DefineNative(p, "getBytesTotal", BytesField, 1, f);
  vm.DefineValue(p, "contentType", TValue(vm.Str("application/x-www-form-urlencoded")), f);
}

}  // namespace script
