// String and its methods.
#include "script/Vm.h"

#include <algorithm>
#include <cmath>
#include <cwctype>

namespace script {

namespace {

std::u16string_view ThisText(TCallInfo& c) {
  TVm& vm = c.FVm;
  if (c.FThis.IsString()) return c.FThis.FStr->Text();
  if (TObject* o = c.ThisObject(); o && o->FClass == TObjClass::String && o->FPrimitive.IsString())
    return o->FPrimitive.FStr->Text();
  return vm.ToStr(c.FThis, c.FVersion)->Text();
}

// Positions and counts are 32-bit integers to the player: 4294967297 is 1.
double IntArg(TCallInfo& c, int i, double fallback) {
  if (i >= c.FArgc || c.Arg(i).IsUndefined()) return fallback;
  return static_cast<double>(ToInt32(c.FVm.ToNum(c.Arg(i), c.FVersion)));
}

TValue StringCtor(TCallInfo& c) {
  TVm& vm = c.FVm;
  TStr* s = c.FArgc > 0 ? vm.ToStr(c.Arg(0), c.FVersion) : vm.A.empty;
  if (c.FConstruct) {
    TObject* o = c.ThisObject();
    o->FClass = TObjClass::String;
    o->FPrimitive = TValue(s);
    return TValue(o);
  }
  return TValue(s);
}

TValue ToStringS(TCallInfo& c) {
  if (c.FThis.IsString()) return c.FThis;
  return TValue(c.FVm.NewStr(ThisText(c)));
}

TValue CharAt(TCallInfo& c) {
  const auto& t = ThisText(c);
  double i = IntArg(c, 0, 0);
  if (i < 0 || i >= static_cast<double>(t.size())) return TValue(c.FVm.A.empty);
  return TValue(c.FVm.NewStr(std::u16string(1, t[static_cast<size_t>(i)])));
}

TValue CharCodeAt(TCallInfo& c) {
  const auto& t = ThisText(c);
  double i = IntArg(c, 0, 0);
  if (i < 0) return TValue(std::nan(""));
  // SWF 5 answers 0 past the end, later versions NaN.
  if (i >= static_cast<double>(t.size())) return TValue(c.FVersion <= 5 ? 0.0 : std::nan(""));
  return TValue(static_cast<double>(t[static_cast<size_t>(i)]));
}

TValue ConcatS(TCallInfo& c) {
  std::u16string t(ThisText(c));
  for (int i = 0; i < c.FArgc; ++i) {
    t += c.FVm.ToStr(c.FArgs[i], c.FVersion)->Text();
    if (t.size() > TVm::kMaxStringLength) c.FVm.Abort("a string grew past the interpreter's limit");
  }
  return TValue(c.FVm.NewStr(std::move(t)));
}

TValue IndexOf(TCallInfo& c) {
  const auto& t = ThisText(c);
  if (c.FArgc < 1) return TValue();
  const auto& s = c.FVm.ToStr(c.Arg(0), c.FVersion)->Text();
  double from = std::max(IntArg(c, 1, 0), 0.0);
  if (from > static_cast<double>(t.size())) return TValue(-1);
  size_t at = t.find(s, static_cast<size_t>(from));
  return TValue(at == std::u16string::npos ? -1.0 : static_cast<double>(at));
}

TValue LastIndexOf(TCallInfo& c) {
  const auto& t = ThisText(c);
  if (c.FArgc < 1) return TValue();
  const auto& s = c.FVm.ToStr(c.Arg(0), c.FVersion)->Text();
  double from = IntArg(c, 1, static_cast<double>(t.size()));
  if (from < 0) return TValue(-1);
  size_t at = t.rfind(s, static_cast<size_t>(std::min(from, static_cast<double>(t.size()))));
  return TValue(at == std::u16string::npos ? -1.0 : static_cast<double>(at));
}

// slice, substring and substr without any argument answer undefined.
TValue SliceS(TCallInfo& c) {
  if (c.FArgc < 1) return TValue();
  const auto& t = ThisText(c);
  double len = static_cast<double>(t.size());
  double start = IntArg(c, 0, 0), end = IntArg(c, 1, len);
  if (start < 0) start += len;
  if (end < 0) end += len;
  start = std::clamp(start, 0.0, len);
  end = std::clamp(end, 0.0, len);
  if (start >= end) return TValue(c.FVm.A.empty);
  return TValue(c.FVm.NewStr(t.substr(static_cast<size_t>(start), static_cast<size_t>(end - start))));
}

TValue Substring(TCallInfo& c) {
  if (c.FArgc < 1) return TValue();
  const auto& t = ThisText(c);
  double len = static_cast<double>(t.size());
  double start = std::clamp(IntArg(c, 0, 0), 0.0, len), end = std::clamp(IntArg(c, 1, len), 0.0, len);
  if (start > end) std::swap(start, end);
  return TValue(c.FVm.NewStr(t.substr(static_cast<size_t>(start), static_cast<size_t>(end - start))));
}

TValue Substr(TCallInfo& c) {
  if (c.FArgc < 1) return TValue();
  const auto& t = ThisText(c);
  double len = static_cast<double>(t.size());
  double start = IntArg(c, 0, 0);
  if (start < 0) start = std::max(0.0, start + len);
  start = std::min(start, len);
  double count = IntArg(c, 1, len - start);
  // A negative count counts back from the end, and then must stop short of it.
  if (count < 0) {
    count += len;
    if (start + count >= len) return TValue(c.FVm.A.empty);
  }
  if (count <= 0) return TValue(c.FVm.A.empty);
  count = std::min(count, len - start);
  return TValue(c.FVm.NewStr(t.substr(static_cast<size_t>(start), static_cast<size_t>(count))));
}

TValue Split(TCallInfo& c) {
  TVm& vm = c.FVm;
  const std::u16string t(ThisText(c));
  TArray* a = vm.NewArray();
  double limit = c.FArgc > 1 && !c.Arg(1).IsUndefined() ? vm.ToNum(c.Arg(1), c.FVersion) : 4294967295.0;
  if (limit <= 0 || std::isnan(limit)) return TValue(a);
  auto add = [&](std::u16string part) {
    vm.Charge(1);
    if (static_cast<double>(a->FElems.size()) < limit) a->FElems.push_back(TValue(vm.NewStr(std::move(part))));
  };
  if ((c.FArgc < 1 || c.Arg(0).IsUndefined()) && c.FVersion >= 6) {
    add(t);
    return TValue(a);
  }
  // SWF 5 splits at commas when no separator is given.
  const std::u16string sep(c.FArgc < 1 || c.Arg(0).IsUndefined() ? std::u16string(u",")
                                                                   : std::u16string(vm.ToStr(c.Arg(0), c.FVersion)->Text()));
  if (sep.empty()) {
    // SWF 5 keeps the string whole; later versions split it into its characters.
    if (c.FVersion <= 5) add(t);
    else
      for (char16_t ch : t) add(std::u16string(1, ch));
    return TValue(a);
  }
  if (t.empty() && c.FVersion <= 5) return TValue(a);
  size_t start = 0;
  for (;;) {
    size_t at = t.find(sep, start);
    if (at == std::u16string::npos) {
      add(t.substr(start));
      break;
    }
    add(t.substr(start, at - start));
    start = at + sep.size();
  }
  return TValue(a);
}

char16_t Upper(char16_t ch) {
  if (ch >= 'a' && ch <= 'z') return static_cast<char16_t>(ch - 32);
  if (ch < 128) return ch;
  return static_cast<char16_t>(std::towupper(ch));
}
char16_t Lower(char16_t ch) {
  if (ch >= 'A' && ch <= 'Z') return static_cast<char16_t>(ch + 32);
  if (ch < 128) return ch;
  return static_cast<char16_t>(std::towlower(ch));
}

TValue ToUpperCase(TCallInfo& c) {
  std::u16string t(ThisText(c));
  for (auto& ch : t) ch = Upper(ch);
  return TValue(c.FVm.NewStr(std::move(t)));
}

TValue ToLowerCase(TCallInfo& c) {
  std::u16string t(ThisText(c));
  for (auto& ch : t) ch = Lower(ch);
  return TValue(c.FVm.NewStr(std::move(t)));
}

TValue FromCharCode(TCallInfo& c) {
  std::u16string t;
  for (int i = 0; i < c.FArgc; ++i) {
    uint32_t code = ToUint32(c.FVm.ToNum(c.FArgs[i], c.FVersion)) & 0xFFFF;
    if (code == 0 && c.FVersion <= 5) break;
    t += static_cast<char16_t>(code);
  }
  return TValue(c.FVm.NewStr(std::move(t)));
}

}  // namespace

void InstallStringBuiltins(TVm& vm) {
  vm.FStringProto = vm.NewObject();
  TFunction* string = MakeClass(vm, "String", StringCtor, vm.FStringProto);
  vm.DefineNative(string, "fromCharCode", FromCharCode);
  TObject* p = vm.FStringProto;
  vm.DefineNative(p, "toString", ToStringS);
  vm.DefineNative(p, "valueOf", ToStringS);
  vm.DefineNative(p, "charAt", CharAt);
  vm.DefineNative(p, "charCodeAt", CharCodeAt);
  vm.DefineNative(p, "concat", ConcatS);
  vm.DefineNative(p, "indexOf", IndexOf);
  vm.DefineNative(p, "lastIndexOf", LastIndexOf);
  vm.DefineNative(p, "slice", SliceS);
  vm.DefineNative(p, "substring", Substring);
  vm.DefineNative(p, "substr", Substr);
  vm.DefineNative(p, "split", Split);
  vm.DefineNative(p, "toUpperCase", ToUpperCase);
  vm.DefineNative(p, "toLowerCase", ToLowerCase);
}

}  // namespace script
