// Number, Boolean and Math.
#include "script/Vm.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace script {

namespace {

// Holds the native functions behind Number, Boolean and Math, which convert their arguments by the
// VM's rules for the caller's version. The constructors answer a primitive, or with new turn the
// fresh object into a wrapper by setting its class and primitive. Primitive undoes this for
// toString and valueOf, and answers this unchanged when it is no wrapper of the wanted class. Math
// functions share code through a magic number given at installation, so the enum and the name
// table there must keep the same order.
TValue Primitive(TCallInfo& c, TObjClass cls) {
  if (TObject* o = c.ThisObject(); o && o->FClass == cls) return o->FPrimitive;
  return c.FThis;
}

// Number() is 0, while Number(undefined) is whatever ToNum makes of undefined for that version.
TValue NumberCtor(TCallInfo& c) {
  double d = c.FArgc > 0 ? c.FVm.ToNum(c.Arg(0), c.FVersion) : 0.0;
  if (c.FConstruct) {
    TObject* o = c.ThisObject();
    // The object is changed in place and so keeps its prototype. Primitive compares this class, so
    // without it the wrapped value would not be found.
    o->FClass = TObjClass::Number;
    o->FPrimitive = TValue(d);
    return TValue(o);
  }
  return TValue(d);
}

TValue NumberToStringN(TCallInfo& c) {
  TValue v = Primitive(c, TObjClass::Number);
  // The function may be called on a foreign this; a value that is no number is converted and
  // written in decimal, and the radix is ignored.
  if (!v.IsNumber()) return TValue(c.FVm.NumStr(c.FVm.ToNum(v, c.FVersion)));
  // Cut to an integer, so 16.9 counts as 16; a missing or undefined radix means 10.
  int radix = c.FArgc > 0 && !c.Arg(0).IsUndefined() ? ToInt32(c.FVm.ToNum(c.Arg(0), c.FVersion)) : 10;
  // A radix outside 2 to 36 falls back to decimal text: 255 with radix 16 goes on to the next
  // line, with 1 or 37 it does not.
  if (radix == 10 || radix < 2 || radix > 36) return TValue(c.FVm.NumStr(v.FNum));
  return TValue(c.FVm.NewStr(AsciiToUtf16(NumberToRadixString(v.FNum, radix))));
}

TValue NumberValueOf(TCallInfo& c) { return Primitive(c, TObjClass::Number); }

TValue BooleanCtor(TCallInfo& c) {
  // Boolean() as a function without an argument answers undefined.
  if (!c.FConstruct && c.FArgc == 0) return TValue();
  // With no argument only the new form gets this far, and it wraps false without calling ToBool.
  bool b = c.FArgc > 0 && c.FVm.ToBool(c.Arg(0), c.FVersion);
  if (c.FConstruct) {
    TObject* o = c.ThisObject();
    o->FClass = TObjClass::Boolean;
    o->FPrimitive = TValue(b);
    return TValue(o);
  }
  return TValue(b);
}

// Whatever this is, ToBool settles it, so the answer is one of two strings the VM already holds.
TValue BooleanToString(TCallInfo& c) {
  TValue v = Primitive(c, TObjClass::Boolean);
  return TValue(c.FVm.ToBool(v, c.FVersion) ? c.FVm.A.true_ : c.FVm.A.false_);
}

TValue BooleanValueOf(TCallInfo& c) { return Primitive(c, TObjClass::Boolean); }

// The order must match kUnary in InstallMathBuiltins, whose index becomes the magic, and mTan must
// stay last because it ends the loop there.
enum MathOp { mAbs, mAcos, mAsin, mAtan, mCeil, mCos, mExp, mFloor, mLog, mRound, mSin, mSqrt, mTan };

TValue MathUnary(TCallInfo& c) {
  // A missing argument counts as NaN, which the functions below pass on, and not as undefined,
  // whose conversion depends on the version.
  double x = c.FArgc > 0 ? c.FVm.ToNum(c.Arg(0), c.FVersion) : std::numeric_limits<double>::quiet_NaN();
  switch (c.FCallee->FMagic) {
    case mAbs: return TValue(std::fabs(x));
    case mAcos: return TValue(std::acos(x));
    case mAsin: return TValue(std::asin(x));
    case mAtan: return TValue(std::atan(x));
    case mCeil: return TValue(std::ceil(x));
    case mCos: return TValue(std::cos(x));
    case mExp: return TValue(std::exp(x));
    case mFloor: return TValue(std::floor(x));
    case mLog: return TValue(std::log(x));
    // Halves go up: 2.5 gives floor(3.0) = 3 and -2.5 gives floor(-2.0) = -2, where std::round
    // would give -3.
    case mRound: return TValue(std::floor(x + 0.5));
    case mSin: return TValue(std::sin(x));
    case mSqrt: return TValue(std::sqrt(x));
    case mTan: return TValue(std::tan(x));
  }
  return TValue();
}

TValue MathAtan2(TCallInfo& c) {
  return TValue(std::atan2(c.FVm.ToNum(c.Arg(0), c.FVersion), c.FVm.ToNum(c.Arg(1), c.FVersion)));
}

TValue MathPow(TCallInfo& c) {
  return TValue(std::pow(c.FVm.ToNum(c.Arg(0), c.FVersion), c.FVm.ToNum(c.Arg(1), c.FVersion)));
}

// Starts from the infinity that any number replaces, which is also the answer without arguments:
// max() is -Infinity and min() is Infinity. A magic of 1 selects max.
TValue MathMinMax(TCallInfo& c) {
  bool isMax = c.FCallee->FMagic == 1;
  double r = isMax ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  for (int i = 0; i < c.FArgc; ++i) {
    double x = c.FVm.ToNum(c.FArgs[i], c.FVersion);
    // NaN has to end the loop, because comparisons with it are false and std::max(r, x) would keep
    // r. Arguments after it are not converted.
    if (std::isnan(x)) return TValue(x);
    r = isMax ? std::max(r, x) : std::min(r, x);
  }
  return TValue(r);
}

TValue MathRandom(TCallInfo& c) { return TValue(c.FVm.RandomUnit()); }

}  // namespace

void InstallNumberBuiltins(TVm& vm) {
  vm.FNumberProto = vm.NewObject();
  // The prototype is itself a wrapper around 0, so valueOf called on it gives a number and not the
  // object; the Boolean prototype wraps false likewise.
  vm.FNumberProto->FClass = TObjClass::Number;
  vm.FNumberProto->FPrimitive = TValue(0.0);
  TFunction* number = MakeClass(vm, "Number", NumberCtor, vm.FNumberProto);
  const uint16_t constant = pfDontEnum | pfDontDelete | pfReadOnly;
  vm.DefineValue(number, "MAX_VALUE", TValue(std::numeric_limits<double>::max()), constant);
  // denorm_min is the smallest positive double, about 4.9e-324; min() would be the smallest normal
  // one, about 2.2e-308.
  vm.DefineValue(number, "MIN_VALUE", TValue(std::numeric_limits<double>::denorm_min()), constant);
  vm.DefineValue(number, "NaN", TValue(std::numeric_limits<double>::quiet_NaN()), constant);
  vm.DefineValue(number, "NEGATIVE_INFINITY", TValue(-std::numeric_limits<double>::infinity()), constant);
  vm.DefineValue(number, "POSITIVE_INFINITY", TValue(std::numeric_limits<double>::infinity()), constant);
  vm.DefineNative(vm.FNumberProto, "toString", NumberToStringN);
  vm.DefineNative(vm.FNumberProto, "valueOf", NumberValueOf);

  vm.FBooleanProto = vm.NewObject();
  vm.FBooleanProto->FClass = TObjClass::Boolean;
  vm.FBooleanProto->FPrimitive = TValue(false);
  MakeClass(vm, "Boolean", BooleanCtor, vm.FBooleanProto);
  vm.DefineNative(vm.FBooleanProto, "toString", BooleanToString);
  vm.DefineNative(vm.FBooleanProto, "valueOf", BooleanValueOf);
}

void InstallMathBuiltins(TVm& vm) {
  TObject* math = vm.NewObject();
  vm.DefineValue(vm.FGlobal, "Math", TValue(math));
  static const char* const kUnary[] = {"abs", "acos", "asin", "atan", "ceil", "cos", "exp",
                                       "floor", "log", "round", "sin", "sqrt", "tan"};
  // The index is both the place in the name table and the magic: i = 9 installs round, and mRound
  // is 9.
  for (int i = 0; i <= mTan; ++i) vm.DefineNative(math, kUnary[i], MathUnary, i);
  vm.DefineNative(math, "atan2", MathAtan2);
  vm.DefineNative(math, "pow", MathPow);
  vm.DefineNative(math, "min", MathMinMax, 0);
  vm.DefineNative(math, "max", MathMinMax, 1);
  vm.DefineNative(math, "random", MathRandom);
  const uint16_t constant = pfDontEnum | pfDontDelete | pfReadOnly;
  vm.DefineValue(math, "E", TValue(2.718281828459045), constant);
  vm.DefineValue(math, "LN10", TValue(2.302585092994046), constant);
  vm.DefineValue(math, "LN2", TValue(0.6931471805599453), constant);
  vm.DefineValue(math, "LOG10E", TValue(0.4342944819032518), constant);
  vm.DefineValue(math, "LOG2E", TValue(1.4426950408889634), constant);
  vm.DefineValue(math, "PI", TValue(3.141592653589793), constant);
  vm.DefineValue(math, "SQRT1_2", TValue(0.7071067811865476), constant);
  vm.DefineValue(math, "SQRT2", TValue(1.4142135623730951), constant);
}

}  // namespace script
