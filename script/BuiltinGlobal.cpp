// Global functions: parsing, escaping, timing, trace and timers.
#include "script/Vm.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace script {

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

bool Space(char16_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

int DigitOf(char16_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

// parseInt: "0x" means hexadecimal and a leading 0 octal when no radix is given.
TValue ParseInt(TCallInfo& c) {
  TVm& vm = c.FVm;
  std::u16string_view t = vm.ToStr(c.Arg(0), c.FVersion)->Text();
  size_t i = 0;
  while (i < t.size() && Space(t[i])) ++i;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  int radix = c.FArgc > 1 && !c.Arg(1).IsUndefined() ? ToInt32(vm.ToNum(c.Arg(1), c.FVersion)) : 0;
  if (radix != 0 && (radix < 2 || radix > 36)) return TValue(kNaN);
  if (radix == 0 || radix == 16) {
    if (i + 1 < t.size() && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
      i += 2;
      radix = 16;
    }
  }
  if (radix == 0) radix = i + 1 < t.size() && t[i] == '0' ? 8 : 10;
  double v = 0;
  bool any = false;
  for (; i < t.size(); ++i) {
    int d = DigitOf(t[i]);
    if (d >= radix) break;
    v = v * radix + d;
    any = true;
  }
  if (!any) return TValue(kNaN);
  return TValue(negative ? -v : v);
}

TValue ParseFloat(TCallInfo& c) {
  std::u16string_view t = c.FVm.ToStr(c.Arg(0), c.FVersion)->Text();
  size_t i = 0;
  while (i < t.size() && Space(t[i])) ++i;
  std::string a;
  size_t j = i;
  if (j < t.size() && (t[j] == '+' || t[j] == '-')) a += static_cast<char>(t[j++]);
  bool digits = false, dot = false;
  for (; j < t.size(); ++j) {
    if (t[j] >= '0' && t[j] <= '9') { a += static_cast<char>(t[j]); digits = true; }
    else if (t[j] == '.' && !dot) { a += '.'; dot = true; }
    else break;
  }
  if (!digits) return TValue(kNaN);
  if (j < t.size() && (t[j] == 'e' || t[j] == 'E')) {
    std::string e = "e";
    size_t k = j + 1;
    if (k < t.size() && (t[k] == '+' || t[k] == '-')) e += static_cast<char>(t[k++]);
    bool expDigits = false;
    while (k < t.size() && t[k] >= '0' && t[k] <= '9') { e += static_cast<char>(t[k++]); expDigits = true; }
    if (expDigits) a += e;
  }
  return TValue(std::strtod(a.c_str(), nullptr));
}

TValue IsNaN(TCallInfo& c) { return TValue(std::isnan(c.FVm.ToNum(c.Arg(0), c.FVersion))); }
TValue IsFinite(TCallInfo& c) { return TValue(std::isfinite(c.FVm.ToNum(c.Arg(0), c.FVersion))); }

// escape: everything but letters and digits as %XX; text of SWF 6 and later as UTF-8.
TValue Escape(TCallInfo& c) {
  std::u16string_view t = c.FVm.ToStr(c.Arg(0), c.FVersion)->Text();
  std::string bytes;
  if (c.FVersion >= 6) bytes = Utf16ToUtf8(t);
  else
    for (char16_t ch : t) bytes += static_cast<char>(ch & 0xFF);
  static const char kHex[] = "0123456789ABCDEF";
  std::u16string out;
  for (unsigned char b : bytes) {
    if ((b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z')) {
      out += static_cast<char16_t>(b);
    } else {
      out += u'%';
      out += static_cast<char16_t>(kHex[b >> 4]);
      out += static_cast<char16_t>(kHex[b & 15]);
    }
  }
  return TValue(c.FVm.NewStr(std::move(out)));
}

TValue Unescape(TCallInfo& c) {
  std::u16string_view t = c.FVm.ToStr(c.Arg(0), c.FVersion)->Text();
  std::string bytes;
  std::u16string wide;
  auto flush = [&] {
    if (bytes.empty()) return;
    wide += c.FVersion >= 6 ? Utf8ToUtf16(bytes) : AnsiToUtf16(bytes);
    bytes.clear();
  };
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '%' && i + 2 < t.size() + 0 && DigitOf(t[i + 1]) < 16 && DigitOf(t[i + 2]) < 16) {
      bytes += static_cast<char>(DigitOf(t[i + 1]) * 16 + DigitOf(t[i + 2]));
      i += 2;
    } else if (t[i] < 0x80) {
      bytes += static_cast<char>(t[i]);
    } else {
      flush();
      wide += t[i];
    }
  }
  flush();
  return TValue(c.FVm.NewStr(std::move(wide)));
}

TValue GetTimer(TCallInfo& c) { return TValue(std::floor(c.FVm.FStage.TimeMs())); }

TValue Trace(TCallInfo& c) {
  TValue v = c.Arg(0);
  c.FVm.FStage.Trace(v.IsUndefined() ? std::string("undefined") : c.FVm.ToUtf8(v, c.FVersion));
  return TValue();
}

TValue FsCommand(TCallInfo& c) {
  c.FVm.FStage.FSCommand(c.FVm.ToUtf8(c.Arg(0), c.FVersion), c.FArgc > 1 ? c.FVm.ToUtf8(c.Arg(1), c.FVersion) : "");
  return TValue();
}

TValue GetVersion(TCallInfo& c) { return TValue(c.FVm.Str("WIN 10,0,0,0")); }

// setInterval(function, ms, args...) or setInterval(object, "method", ms, args...);
// setTimeout(function, ms, args...) runs once. Driven by TScriptEngine::RunTimers.
TValue SetTimer(TCallInfo& c) {
  TVm& vm = c.FVm;
  bool repeat = c.FCallee->FMagic == 0;
  if (c.FArgc < 2) return TValue();
  TInterval iv{};
  int next = 1;
  TObject* first = c.Arg(0).AsObject();
  if (!first) return TValue();
  if (first->FClass == TObjClass::Function) {
    iv.FFunction = c.Arg(0);
  } else {
    if (c.FArgc < 3) return TValue();
    iv.FFunction = c.Arg(0);
    iv.FMethod = vm.FHeap.Intern(vm.ToStr(c.Arg(1), c.FVersion));
    next = 2;
  }
  // Without a period there is no timer.
  if (c.Arg(next).IsUndefined()) return TValue();
  double period = vm.ToNum(c.Arg(next), c.FVersion);
  iv.FPeriod = std::isnan(period) || period < 0 ? 0 : period;
  iv.FArgs.assign(c.FArgs + next + 1, c.FArgs + c.FArgc);
  iv.FRepeat = repeat;
  iv.FVersion = c.FVersion;
  iv.FNext = vm.FStage.TimeMs() + iv.FPeriod;
  iv.FId = vm.FNextIntervalId++;
  if (vm.FIntervals.size() >= 100000) vm.Abort("too many intervals");
  vm.FIntervals.push_back(std::move(iv));
  return TValue(vm.FNextIntervalId - 1);
}

TValue ClearTimer(TCallInfo& c) {
  TVm& vm = c.FVm;
  double id = vm.ToNum(c.Arg(0), c.FVersion);
  auto it = std::remove_if(vm.FIntervals.begin(), vm.FIntervals.end(), [&](const TInterval& i) { return i.FId == id; });
  vm.FIntervals.erase(it, vm.FIntervals.end());
  return TValue();
}

}  // namespace

void InstallGlobalFunctions(TVm& vm) {
  TObject* g = vm.FGlobal;
  vm.DefineNative(g, "parseInt", ParseInt);
  vm.DefineNative(g, "parseFloat", ParseFloat);
  vm.DefineNative(g, "isNaN", IsNaN);
  vm.DefineNative(g, "isFinite", IsFinite);
  vm.DefineNative(g, "escape", Escape);
  vm.DefineNative(g, "unescape", Unescape);
  vm.DefineNative(g, "getTimer", GetTimer);
  vm.DefineNative(g, "trace", Trace);
  vm.DefineNative(g, "fscommand", FsCommand);
  vm.DefineNative(g, "getVersion", GetVersion);
  vm.DefineNative(g, "setInterval", SetTimer, 0);
  vm.DefineNative(g, "setTimeout", SetTimer, 1, pfDontEnum | pfOnlySwf8Up);
  vm.DefineNative(g, "clearInterval", ClearTimer);
  vm.DefineNative(g, "clearTimeout", ClearTimer, 0, pfDontEnum | pfOnlySwf8Up);
  vm.DefineValue(g, "NaN", TValue(kNaN));
  vm.DefineValue(g, "Infinity", TValue(std::numeric_limits<double>::infinity()));
}

}  // namespace script
