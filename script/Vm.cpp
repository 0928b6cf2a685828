#include "script/Vm.h"

#include "script/BuiltinNetStream.h"
#include "script/ArrayModel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace script {

bool IsTextProp(TClipProp p) {
  return p == TClipProp::Target || p == TClipProp::Name || p == TClipProp::DropTarget || p == TClipProp::Url ||
         p == TClipProp::Quality;
}

static const char* const kClipPropNames[] = {
    "_x", "_y", "_xscale", "_yscale", "_currentframe", "_totalframes", "_alpha", "_visible", "_width",
    "_height", "_rotation", "_target", "_framesloaded", "_name", "_droptarget", "_url", "_highquality",
    "_focusrect", "_soundbuftime", "_quality", "_xmouse", "_ymouse"};

TVm::TVm(IScriptStage& stage) : FStage(stage), FStack(std::make_unique<TValue[]>(kStackSize)) {
  FHeap.FRootTracer = [this](TMarker& m) { Trace(m); };
  FHeap.FDueHook = &FCheckAt;
  TGcInhibit hold(*this);
  auto& a = A;
  a.length = Str("length"); a.prototype = Str("prototype"); a.proto = Str("__proto__");
  a.constructor = Str("constructor"); a.ctor2 = Str("__constructor__"); a.valueOf = Str("valueOf");
  a.toString = Str("toString"); a.this_ = Str("this"); a.root = Str("_root"); a.global = Str("_global");
  a.parent = Str("_parent"); a.resolve = Str("__resolve"); a.arguments = Str("arguments");
  a.callee = Str("callee"); a.caller = Str("caller"); a.super_ = Str("super"); a.empty = Str("");
  a.undefined = Str("undefined"); a.null_ = Str("null"); a.true_ = Str("true"); a.false_ = Str("false");
  a.NaN = Str("NaN"); a.message = Str("message"); a.name = Str("name"); a.onEnterFrame = Str("onEnterFrame");
  a.levelPrefix = Str("_level"); a.listeners = Str("_listeners"); a.object = Str("object");
  a.function = Str("function"); a.movieclip = Str("movieclip"); a.number = Str("number");
  a.string = Str("string"); a.boolean = Str("boolean"); a.objectObject = Str("[object Object]");
  for (int i = 0; i < static_cast<int>(TClipProp::Count); ++i) FClipPropByName[Str(kClipPropNames[i])->FFolded] = i;
  InstallBuiltins();
}

TVm::~TVm() {
  FHeap.FRootTracer = nullptr;
  FHeap.FDueHook = nullptr;
}

void TVm::InstallBuiltins() {
  FObjectProto = NewObject(nullptr);
  FFunctionProto = NewObject(FObjectProto);
  // _global inherits nothing: it has no toString or valueOf of its own either.
  FGlobal = FHeap.New<TObject>(TObjClass::Object, nullptr);
  InstallObjectBuiltins(*this);
  InstallArrayBuiltins(*this);
  InstallStringBuiltins(*this);
  InstallNumberBuiltins(*this);
  InstallMathBuiltins(*this);
  InstallDateBuiltins(*this);
  InstallGlobalFunctions(*this);
  InstallSystemBuiltins(*this);
  InstallClipBuiltins(*this);
  InstallXmlBuiltins(*this);
  InstallLoadVarsBuiltins(*this);
  InstallGeomBuiltins(*this);
  InstallColorBuiltins(*this);
  InstallBitmapDataBuiltins(*this);
  InstallFilterBuiltins(*this);
  InstallTransformBuiltins(*this);
  InstallSharedObjectBuiltins(*this);
  InstallNetStreamBuiltins(*this);
  InstallNativeTable(*this);
  InstallLocalConnectionBuiltins(*this);
  InstallFileReferenceBuiltins(*this);
  InstallSoundBuiltins(*this);
  InstallPrintJobBuiltins(*this);
  InstallDrawBuiltins(*this);
  InstallDisplayBuiltins(*this);
  InstallTextBuiltins(*this);
  InstallTextSnapshotBuiltins(*this);
  InstallMovieClipLoaderBuiltins(*this);
}

void TVm::Trace(TMarker& m) {
  m.Mark(FGlobal);
  for (TObject* o : {FObjectProto, FFunctionProto, FArrayProto, FStringProto, FNumberProto, FBooleanProto,
                     FDateProto, FErrorProto, FClipProto, FArrayCtor, FTextFieldProto})
    m.Mark(o);
  const TStr* const* atoms = reinterpret_cast<const TStr* const*>(&A);
  for (size_t i = 0; i < sizeof(A) / sizeof(TStr*); ++i) m.Mark(const_cast<TStr*>(atoms[i]));
  for (auto& e : FClipPropByName) m.Mark(e.first);
  for (size_t i = 0; i < FSp; ++i) m.Mark(FStack[i]);
  for (auto& v : FRegs) m.Mark(v);
  for (auto& v : FPins) m.Mark(v);
  m.Mark(FThrown);
  for (TFrame* f : FFrames) {
    if (f->FScope)
      for (TObject* o : *f->FScope) m.Mark(o);
    for (TObject* o : f->FWith) m.Mark(o);
    m.Mark(f->FActivation);
    m.Mark(f->FTarget);
    m.Mark(f->FOrigTarget);
    m.Mark(f->FThis);
    m.Mark(f->FCallee);
    m.Mark(f->FArguments);
    m.Mark(f->FSuperBase);
    m.Mark(f->FCaller);
    m.Mark(f->FReturn);
    if (f->FPool)
      for (TStr* s : *f->FPool) m.Mark(s);
    for (int i = 0; f->FArgs && i < f->FArgc; ++i) m.Mark(f->FArgs[i]);
  }
  for (auto& e : FClipObjects) m.Mark(e.second);
  for (auto& iv : FIntervals) {
    m.Mark(iv.FFunction);
    m.Mark(iv.FMethod);
    for (auto& v : iv.FArgs) m.Mark(v);
  }
  for (auto& e : FExternalCallbacks) m.Mark(e.second);
  for (auto& v : FHostRoots) m.Mark(v);
  for (TActionCode* c : FHeap.FCodeRegistry->FCodes) c->Trace(m);
}

void TVm::CheckAction() {
  if (FExecuted > FBudget) Abort("a script ran too long and was ended");
  if (FHeap.WantsCollect() && FInhibitGc == 0) Collect();
  FCheckAt = FHeap.WantsCollect() && FInhibitGc == 0 ? 0 : FBudget;
}

void TVm::Collect() {
  FHeap.Collect();
  if (FHeap.LiveCells() > kMaxLiveCells) Abort("the script holds too many objects");
}

void TVm::TRegisterFile::Grow(size_t n) {
  size_t capacity = std::max<size_t>(n, FCapacity * 2 + 64);
  auto data = std::make_unique<TValue[]>(capacity);
  std::copy(FData.get(), FData.get() + FSize, data.get());
  FData = std::move(data);
  FCapacity = capacity;
}

void TVm::StackOverflow() { Abort("stack overflow"); }

void TVm::Abort(std::string why) { throw TScriptAbort{std::move(why)}; }

void TVm::ThrowValue(const TValue& v) {
  FThrown = v;
  throw TScriptThrow{};
}

// ---------------------------------------------------------------- conversions

TStr* TVm::NewStr(std::u16string text) {
  if (text.size() > kMaxStringLength) Abort("a string grew past the interpreter's limit");
  if (text.size() > 256) Charge(text.size() / 256);
  return FHeap.NewString(std::move(text));
}

// Short results are copied; longer ones go into a buffer with room to grow, which the
// next concatenation onto the whole of it fills in place. A full buffer is never
// reallocated (views of the strings sharing it stay valid): the result moves to a new one.
TStr* TVm::Concat(TStr* a, TStr* b) {
  const size_t la = a->Length(), lb = b->Length();
  if (lb == 0) return a;
  if (la == 0) return b;
  const size_t n = la + lb;
  if (n > kMaxStringLength) Abort("a string grew past the interpreter's limit");
  if (n > 256) Charge(n / 256);
  if (const auto* grow = a->GrowableBuffer(lb)) {
    (*grow)->append(b->Text());
    return FHeap.New<TStr>(*grow, n);
  }
  if (n < kSharedConcatFrom) {
    std::u16string t;
    t.reserve(n);
    t.append(a->Text());
    t.append(b->Text());
    return FHeap.NewString(std::move(t));
  }
  auto buf = std::make_shared<std::u16string>();
  buf->reserve(n * 2);
  buf->append(a->Text());
  buf->append(b->Text());
  return FHeap.New<TStr>(std::move(buf), n);
}

TStr* TVm::NumStr(double d) {
  if (d >= 0 && d < 10 && d == std::trunc(d)) {
    char c[2] = {static_cast<char>('0' + static_cast<int>(d)), 0};
    return Str(c);
  }
  return NewStr(AsciiToUtf16(NumberToString(d)));
}

TStr* TVm::ToStr(const TValue& v, int version) {
  switch (v.FType) {
    case TType::Undefined: return version >= 7 ? A.undefined : A.empty;
    case TType::Null: return A.null_;
    case TType::Boolean:
      if (version <= 4) return Str(v.FBool ? "1" : "0");
      return v.FBool ? A.true_ : A.false_;
    case TType::Number: return NumStr(v.FNum);
    case TType::String: return v.FStr;
    case TType::Object: {
      TObject* o = v.FObj;
      if (o->FClass == TObjClass::Clip) {
        auto* c = static_cast<TClipObject*>(o);
        return c->FClip ? NewStr(Utf8ToUtf16(DotPath(c->FClip))) : A.empty;
      }
      // toString only: no valueOf fallback. Without a callable toString, or when it
      // answers an object, the player prints the object's type.
      TValue fn;
      if (TryGet(o, A.toString, version, fn) && fn.IsObject() && fn.FObj->FClass == TObjClass::Function) {
        TValue r = Call(fn, v, nullptr, 0, version);
        if (!r.IsObject()) return ToStr(r, version);
      }
      return Str(o->FClass == TObjClass::Function ? "[type Function]" : "[type Object]");
    }
  }
  return A.empty;
}

double TVm::ToNumSlow(const TValue& v, int version) {
  switch (v.FType) {
    case TType::Undefined:
    case TType::Null: return version >= 7 ? std::numeric_limits<double>::quiet_NaN() : 0.0;
    case TType::Boolean: return v.FBool ? 1 : 0;
    case TType::Number: return v.FNum;
    case TType::String: return StringToNumber(v.FStr->Text(), version);
    case TType::Object: {
      TValue p = ToPrimitive(v, false, version);
      if (p.IsObject()) return std::numeric_limits<double>::quiet_NaN();
      return ToNum(p, version);
    }
  }
  return 0;
}

bool TVm::ToBoolSlow(const TValue& v, int version) {
  switch (v.FType) {
    case TType::Undefined:
    case TType::Null: return false;
    case TType::Boolean: return v.FBool;
    case TType::Number: return v.FNum != 0 && !std::isnan(v.FNum);
    case TType::String:
      // Up to SWF 6 a string is true only when it reads as a non-zero number.
      if (version >= 7) return !v.FStr->Empty();
      {
        double d = StringToNumber(v.FStr->Text(), version);
        return d != 0 && !std::isnan(d);
      }
    case TType::Object: return true;
  }
  return false;
}

// The player's primitive of an object is what its valueOf answers (undefined when it
// has none it can call), never a toString fallback; a clip's valueOf is the clip.
// An object result stays an object: each operator decides what that means.
TValue TVm::ToPrimitive(const TValue& v, bool hintString, int version) {
  if (!v.IsObject()) return v;
  if (hintString) return TValue(ToStr(v, version));
  TObject* o = v.FObj;
  if (o->FClass == TObjClass::Clip) return v;
  if (o->FClass == TObjClass::Super) return v;
  TValue fn;
  if (TryGet(o, A.valueOf, version, fn) && fn.IsObject() && fn.FObj->FClass == TObjClass::Function)
    return Call(fn, v, nullptr, 0, version);
  return TValue();
}

TObject* TVm::ToObject(const TValue& v) {
  switch (v.FType) {
    case TType::Object: return v.FObj;
    case TType::String: {
      TObject* o = NewObject(FStringProto);
      o->FClass = TObjClass::String;
      o->FPrimitive = v;
      return o;
    }
    case TType::Number: {
      TObject* o = NewObject(FNumberProto);
      o->FClass = TObjClass::Number;
      o->FPrimitive = v;
      return o;
    }
    case TType::Boolean: {
      TObject* o = NewObject(FBooleanProto);
      o->FClass = TObjClass::Boolean;
      o->FPrimitive = v;
      return o;
    }
    default: return nullptr;
  }
}

TStr* TVm::TypeOf(const TValue& v) {
  switch (v.FType) {
    case TType::Undefined: return A.undefined;
    case TType::Null: return A.null_;
    case TType::Boolean: return A.boolean;
    case TType::Number: return A.number;
    case TType::String: return A.string;
    case TType::Object:
      if (v.FObj->FClass == TObjClass::Function) return A.function;
      if (v.FObj->FClass == TObjClass::Clip) {
        IScriptClip* clip = static_cast<TClipObject*>(v.FObj)->FClip;
        return clip && (clip->IsButton() || clip->Video() || clip->Text()) ? A.object : A.movieclip;
      }
      return A.object;
  }
  return A.undefined;
}

bool TVm::StrictEquals(const TValue& a, const TValue& b) {
  if (a.FType != b.FType) return false;
  switch (a.FType) {
    case TType::Undefined:
    case TType::Null: return true;
    case TType::Boolean: return a.FBool == b.FBool;
    // The player's strict equality holds NaN equal to itself.
    case TType::Number: return a.FNum == b.FNum || (std::isnan(a.FNum) && std::isnan(b.FNum));
    case TType::String: return a.FStr == b.FStr || a.FStr->Text() == b.FStr->Text();
    case TType::Object: return a.FObj == b.FObj;
  }
  return false;
}

// The abstract equality of ECMA-262 3rd edition: null and undefined equal each other
// only; a boolean compares as a number; number against string converts the string;
// an object against a primitive is made primitive first (a clip as its path).
bool TVm::LooseEquals(const TValue& a, const TValue& b, int version) {
  if (a.FType == b.FType) {
    if (a.IsObject()) {
      // Two clip objects of the same clip are the same clip.
      return a.FObj == b.FObj;
    }
    if (a.IsNumber()) return a.FNum == b.FNum;
    return StrictEquals(a, b);
  }
  if (a.IsNullish() && b.IsNullish()) return true;
  auto primitive = [&](const TValue& v) {
    return v.FObj->FClass == TObjClass::Clip ? TValue(ToStr(v, version)) : ToPrimitive(v, false, version);
  };
  // An object whose valueOf answers undefined (or that has none, as _global) equals
  // null and undefined.
  if (a.IsNullish() || b.IsNullish()) {
    const TValue& other = a.IsNullish() ? b : a;
    return other.IsObject() && primitive(other).IsNullish();
  }
  if (a.IsNumber() && b.IsString()) return a.FNum == ToNum(b, version);
  if (a.IsString() && b.IsNumber()) return ToNum(a, version) == b.FNum;
  if (a.IsBoolean()) return LooseEquals(TValue(a.FBool ? 1.0 : 0.0), b, version);
  if (b.IsBoolean()) return LooseEquals(a, TValue(b.FBool ? 1.0 : 0.0), version);
  if (a.IsObject() && !b.IsObject()) {
    TValue p = primitive(a);
    return p.IsObject() ? false : LooseEquals(p, b, version);
  }
  if (b.IsObject() && !a.IsObject()) {
    TValue p = primitive(b);
    return p.IsObject() ? false : LooseEquals(a, p, version);
  }
  return false;
}

int CompareCodePoints(std::u16string_view a, std::u16string_view b) {
  // UTF-16 in code point order: surrogates (a pair is a code point above U+FFFF) sort
  // after U+E000..U+FFFF.
  auto key = [](char16_t c) -> uint32_t { return c >= 0xD800 ? (c >= 0xE000 ? c - 0x800u : c + 0x2000u) : c; };
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return key(a[i]) < key(b[i]) ? -1 : 1;
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// a < b (or b < a when `swapped`, for Greater), operands made primitive left first.
// An operand whose valueOf answers a non-clip object makes the comparison false at
// once, before the other is converted; a NaN on either side gives undefined.
TValue TVm::Compare(const TValue& a, const TValue& b, bool swapped, int version) {
  if (a.IsNumber() && b.IsNumber()) {
    if (std::isnan(a.FNum) || std::isnan(b.FNum)) return TValue();
    return TValue(swapped ? b.FNum < a.FNum : a.FNum < b.FNum);
  }
  auto plainObject = [](const TValue& p) { return p.IsObject() && p.FObj->FClass != TObjClass::Clip; };
  TValue pa = ToPrimitive(a, false, version);
  if (plainObject(pa)) return TValue(false);
  TValue pb = ToPrimitive(b, false, version);
  if (plainObject(pb)) return TValue(false);
  if (pa.IsString() && pb.IsString()) {
    int c = CompareCodePoints(pa.FStr->Text(), pb.FStr->Text());
    return TValue(swapped ? c > 0 : c < 0);
  }
  double x = pa.IsObject() ? std::numeric_limits<double>::quiet_NaN() : ToNum(pa, version);
  double y = pb.IsObject() ? std::numeric_limits<double>::quiet_NaN() : ToNum(pb, version);
  if (std::isnan(x) || std::isnan(y)) return TValue();
  return TValue(swapped ? y < x : x < y);
}

TValue TVm::LessThan(const TValue& a, const TValue& b, int version) { return Compare(a, b, false, version); }

// Add2: each side's valueOf, left first; an object answer leaves the object itself.
// A string on either side concatenates (objects then by toString), else numbers add
// (an object is NaN there).
TValue TVm::Add(const TValue& a, const TValue& b, int version) {
  if (a.IsNumber() && b.IsNumber()) return TValue(a.FNum + b.FNum);
  TValue pa = ToPrimitive(a, false, version);
  if (pa.IsObject()) pa = a;
  TValue pb = ToPrimitive(b, false, version);
  if (pb.IsObject()) pb = b;
  if (pa.IsString() || pb.IsString()) {
    TStr* sa = ToStr(pa, version);
    return TValue(Concat(sa, ToStr(pb, version)));
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  double x = pa.IsObject() ? nan : ToNum(pa, version);
  double y = pb.IsObject() ? nan : ToNum(pb, version);
  return TValue(x + y);
}

// ---------------------------------------------------------------- objects

TObject* TVm::NewObject(TObject* proto) { return FHeap.New<TObject>(TObjClass::Object, proto ? proto : FObjectProto); }

TArray* TVm::NewArray() { return FHeap.New<TArray>(FArrayProto); }

TFunction* TVm::NewNative(TNativeFn fn, int magic) {
  TFunction* f = FHeap.New<TFunction>(FFunctionProto);
  f->FNative = fn;
  f->FMagic = magic;
  return f;
}

TObject* TVm::NewError(const char* message) {
  TObject* e = NewObject(FErrorProto);
  e->FClass = TObjClass::Error;
  e->AddProp(A.message, TValue(Str(message)));
  return e;
}

void TVm::DefineNative(TObject* on, const char* name, TNativeFn fn, int magic, uint16_t flags) {
  TFunction* f = NewNative(fn, magic);
  DefineValue(on, name, TValue(f), flags);
}

void TVm::DefineValue(TObject* on, const char* name, const TValue& v, uint16_t flags) {
  TStr* atom = Str(name);
  if (TProp* p = on->FindOwn(atom, false)) {
    p->FValue = v;
    p->FFlags = flags;
  } else {
    on->AddProp(atom, v, flags);
  }
}

TObject* TVm::ClipObject(IScriptClip* clip) {
  if (!clip) return nullptr;
  auto it = FClipObjects.find(clip);
  if (it != FClipObjects.end()) return it->second;
  // A placed video is a Video object, a text field a TextField, not a movie clip.
  TObject* proto = clip->Video() ? VideoPrototype(*this) : clip->Text() && FTextFieldProto ? FTextFieldProto : FClipProto;
  TClipObject* o = FHeap.New<TClipObject>(proto, clip);
  FClipObjects.emplace(clip, o);
  return o;
}

IScriptClip* TVm::ClipOf(const TValue& v) const {
  if (!v.IsObject() || v.FObj->FClass != TObjClass::Clip) return nullptr;
  return static_cast<TClipObject*>(v.FObj)->FClip;
}

IScriptClip* TVm::RootOf(IScriptClip* clip) {
  for (int guard = 0; clip && guard < 10000; ++guard) {
    if (clip->LocksRoot()) return clip;
    IScriptClip* p = clip->Parent();
    if (!p) return clip;
    clip = p;
  }
  return clip;
}

std::string TVm::DotPath(IScriptClip* clip) {
  std::vector<std::string> names;
  IScriptClip* c = clip;
  for (int guard = 0; c && c->PathParent() && guard < 10000; ++guard) {
    names.push_back(c->GetText(TClipProp::Name));
    c = c->PathParent();
  }
  std::string out = "_level" + std::to_string(c ? c->Level() : 0);
  for (auto it = names.rbegin(); it != names.rend(); ++it) out += "." + *it;
  return out;
}

bool TVm::InstanceOf(const TValue& v, TObject* ctor) {
  if (!v.IsObject() || !ctor) return false;
  TValue protoV;
  if (!TryGet(ctor, A.prototype, 7, protoV) || !protoV.IsObject()) return false;
  TObject* proto = protoV.FObj;
  int guard = 0;
  for (TObject* p = v.FObj->FProto; p && guard < 256; p = p->FProto, ++guard) {
    if (p == proto) return true;
    if (ImplementsInterface(p, ctor, 0)) return true;
  }
  return false;
}

// Interfaces a class declared with implements, and the ones those interfaces extend.
bool TVm::ImplementsInterface(TObject* proto, TObject* ctor, int depth) {
  if (depth > 32) return false;
  TProp* ip = proto->FindOwn(Str("__interfaces__"), false);
  if (!ip) return false;
  TObject* list = ip->FValue.AsObject();
  if (!list || list->FClass != TObjClass::Array) return false;
  for (auto& i : static_cast<TArray*>(list)->FElems) {
    TObject* iface = i.AsObject();
    if (!iface) continue;
    if (iface == ctor) return true;
    TValue pv;
    if (TryGet(iface, A.prototype, 7, pv) && pv.IsObject() && ImplementsInterface(pv.FObj, ctor, depth + 1)) return true;
  }
  return false;
}

// ---------------------------------------------------------------- properties

TStr* TVm::KeyAtom(const TValue& key, int version) {
  if (key.IsString()) return FHeap.Intern(key.FStr);
  if (key.IsNumber()) {
    double d = key.FNum;
    if (d >= 0 && d < 10 && d == std::trunc(d)) return NumStr(d);
    return FHeap.Intern(std::u16string_view(AsciiToUtf16(NumberToString(d))));
  }
  return FHeap.Intern(ToStr(key, version));
}

static constexpr int kMaxChain = 256;

TAccessorBusy::TAccessorBusy(TVm& vm, TObject* o, TStr* atom, bool ci, bool on)
    : FObj(on ? o : nullptr), FAtom(atom), FCi(ci) {
  (void)vm;
  if (FObj)
    if (TProp* p = FObj->FindOwn(FAtom, FCi)) p->FFlags |= pfAccessorBusy;
}

TAccessorBusy::~TAccessorBusy() {
  // Found again: the accessor may have added properties and moved the table.
  if (FObj)
    if (TProp* p = FObj->FindOwn(FAtom, FCi)) p->FFlags &= static_cast<uint16_t>(~pfAccessorBusy);
}

// A watched accessor property is plain while its watcher runs (up to SWF 6) or while
// its watcher runs at the deepest level watchers reach: its getter and setter rest.
static bool AccessorsRest(const TObject::TWatch* w, int version) {
  return w && w->FRunningDepth >= 0 && (version <= 6 || w->FRunningDepth >= TVm::kMaxAccessorDepth - 1);
}

TValue TVm::CallGetter(TObject* owner, TProp* p, const TValue& thisv, TObject* holder, TStr* atom, int version) {
  if (owner->FWatches && AccessorsRest(owner->FindWatch(p->FName, false), version)) return p->FValue;
  if (version <= 6) {
    if (p->FFlags & pfAccessorBusy) return p->FValue;
    TAccessorBusy busy(*this, owner, p->FName, false, true);
    return Call(TValue(p->FGetter), thisv, nullptr, 0, version, holder);
  }
  (void)atom;
  return Call(TValue(p->FGetter), thisv, nullptr, 0, version, holder);
}

bool TVm::TryGet(TObject* o, TStr* atom, int version, TValue& out, const TValue* thisv) {
  bool ci = version <= 6;
  if (atom == A.proto || (ci && atom->FFolded == A.proto)) {
    TObject* proto = o->FProto;
    // super stands for the prototype above its holder: its __proto__ is one further up.
    if (o->FClass == TObjClass::Super) {
      auto* s = static_cast<TSuperObject*>(o);
      TObject* holder = s->Holder();
      proto = holder && holder->FProto ? holder->FProto->FProto : nullptr;
    }
    out = TValue(proto);
    return proto != nullptr;
  }
  switch (o->FClass) {
    case TObjClass::Array: {
      auto* arr = static_cast<TArray*>(o);
      if (atom->FIndex >= 0) {
        const size_t i = static_cast<size_t>(atom->FIndex);
        if (i < arr->FElems.size() && !IsArrayHole(arr->FElems[i])) {
          out = arr->FElems[i];
          return true;
        }
      } else if (atom == A.length || (ci && atom->FFolded == A.length)) {
        out = TValue(static_cast<double>(ArrayLength(arr)));
        return true;
      }
      break;
    }
    case TObjClass::String:
      if (atom == A.length && o->FPrimitive.IsString()) {
        out = TValue(static_cast<double>(o->FPrimitive.FStr->Length()));
        return true;
      }
      break;
    case TObjClass::Clip: {
      auto* c = static_cast<TClipObject*>(o);
      if (!c->FClip) break;
      // Own variables first: display property names never become variables.
      if (atom->Empty() || atom->Text()[0] != '_') {
        if (TProp* p = o->FindOwn(atom, ci); p && PropVisible(p->FFlags, version) && !p->FGetter) {
          out = p->FValue;
          return true;
        }
      }
      auto it = FClipPropByName.find(atom->FFolded);
      if (it != FClipPropByName.end()) {
        // A child named like a property hides it from reads (not from writes).
        if (IScriptClip* child = c->FClip->Child(Utf16ToUtf8(atom->Text()), !ci)) {
          out = TValue(ClipObject(child));
          return true;
        }
        TClipProp p = static_cast<TClipProp>(it->second);
        // From SWF 6 each clip holds its own _focusrect, null until set.
        if (p == TClipProp::FocusRect && version >= 6) {
          TProp* own = o->FindOwn(atom, ci);
          out = own && !own->FGetter ? own->FValue : TValue::Null();
          return true;
        }
        if (IsTextProp(p)) out = TValue(NewStr(Utf8ToUtf16(c->FClip->GetText(p))));
        else if (p == TClipProp::Visible && version >= 5) out = TValue(c->FClip->GetNumber(p) != 0);
        else out = TValue(c->FClip->GetNumber(p));
        return true;
      }
      if (atom->FFolded == A.parent->FFolded) {
        if (TProp* p = o->FindOwn(atom, ci); p && !p->FGetter) {
          out = p->FValue;
          return true;
        }
        IScriptClip* parent = c->FClip->Parent();
        out = parent ? TValue(ClipObject(parent)) : TValue();
        return parent != nullptr;
      }
      if (atom->FFolded == A.root->FFolded) {
        out = TValue(ClipObject(RootOf(c->FClip)));
        return true;
      }
      // A level name: a variable of that name, else the level, never a child or the prototype.
      if (IsLevelName(atom->Text(), ci)) {
        TProp* p = o->FindOwn(atom, ci);
        TObject* level = p && !p->FGetter ? nullptr : FindLevel(atom->Text());
        out = p && !p->FGetter ? p->FValue : level ? TValue(level) : TValue();
        return true;
      }
      // A timeline answers "this" in any case with itself.
      if (ci && atom->FFolded == A.this_) {
        out = TValue(o);
        return true;
      }
      if (TProp* p = o->FindOwn(atom, ci)) {
        if (!PropVisible(p->FFlags, version)) break;
        if (p->FGetter) {
          out = CallGetter(o, p, thisv ? *thisv : TValue(o), o, atom, version);
          return true;
        }
        out = p->FValue;
        return true;
      }
      if (IScriptClip* child = c->FClip->Child(Utf16ToUtf8(atom->Text()), !ci)) {
        out = TValue(ClipObject(child));
        return true;
      }
      break;
    }
    case TObjClass::Super: {
      auto* s = static_cast<TSuperObject*>(o);
      TValue self(s->FThis);
      TObject* holder = s->Holder();
      return holder && holder->FProto ? TryGet(holder->FProto, atom, version, out, &self) : false;
    }
    default: break;
  }
  int depth = 0;
  for (TObject* cur = o; cur && depth < kMaxChain; cur = cur->FProto, ++depth) {
    if (cur != o && cur->FClass == TObjClass::Clip) {
      // An inherited clip answers its own specials through the general path.
      if (TryGet(cur, atom, version, out, thisv ? thisv : nullptr)) return true;
      continue;
    }
    if (cur != o && cur->FClass == TObjClass::Array && atom->FIndex >= 0) {
      auto* arr = static_cast<TArray*>(cur);
      const size_t i = static_cast<size_t>(atom->FIndex);
      if (i < arr->FElems.size() && !IsArrayHole(arr->FElems[i])) {
        out = arr->FElems[i];
        return true;
      }
    }
    TProp* p = cur->FindOwn(atom, ci);
    if (p && PropVisible(p->FFlags, version)) {
      if (p->FGetter || p->FSetter) {
        // An accessor runs like a method of the object holding it: super starts above that.
        out = p->FGetter ? CallGetter(cur, p, thisv ? *thisv : TValue(o), cur, atom, version) : TValue();
        return true;
      }
      out = p->FValue;
      return true;
    }
  }
  return false;
}

TValue TVm::GetMember(const TValue& obj, TStr* atom, int version) {
  TObject* o;
  switch (obj.FType) {
    case TType::Object: o = obj.FObj; break;
    case TType::String:
      if (atom == A.length) return TValue(static_cast<double>(obj.FStr->Length()));
      o = FStringProto;
      break;
    case TType::Number: o = FNumberProto; break;
    case TType::Boolean: o = FBooleanProto; break;
    default: return TValue();
  }
  TValue out;
  if (TryGet(o, atom, version, out, &obj)) return out;
  // __resolve answers names an object does not have.
  if (atom != A.resolve && obj.IsObject()) {
    TValue r;
    if (TryGet(o, A.resolve, version, r) && r.IsObject() && r.FObj->FClass == TObjClass::Function) {
      TValue arg(atom);
      return Call(r, obj, &arg, 1, version);
    }
  }
  return TValue();
}

TValue TVm::GetMemberKey(const TValue& obj, const TValue& key, int version) {
  if (key.IsNumber() && obj.IsObject() && obj.FObj->FClass == TObjClass::Array) {
    auto* arr = static_cast<TArray*>(obj.FObj);
    double d = key.FNum;
    if (d >= 0 && d < static_cast<double>(arr->FElems.size()) && d == std::trunc(d) &&
        !IsArrayHole(arr->FElems[static_cast<size_t>(d)]))
      return arr->FElems[static_cast<size_t>(d)];
  }
  return GetMember(obj, KeyAtom(key, version), version);
}

bool TVm::HasOwn(TObject* o, TStr* atom, int version) {
  if (o->FClass == TObjClass::Array) {
    auto* arr = static_cast<TArray*>(o);
    if (atom->FIndex >= 0 && !arr->FSparse) {
      const size_t i = static_cast<size_t>(atom->FIndex);
      return i < arr->FElems.size() && !IsArrayHole(arr->FElems[i]);
    }
    if (atom == A.length || (version <= 6 && atom->FFolded == A.length)) return true;
  }
  if (o->FClass == TObjClass::Clip && static_cast<TClipObject*>(o)->FClip) {
    auto* c = static_cast<TClipObject*>(o);
    if (FClipPropByName.count(atom->FFolded)) return true;
    if (c->FClip->Child(Utf16ToUtf8(atom->Text()), version >= 7)) return true;
  }
  TProp* p = o->FindOwn(atom, version <= 6);
  return p && PropVisible(p->FFlags, version);
}

void TVm::SetMember(TObject* o, TStr* atom, const TValue& value, int version) {
  bool ci = version <= 6;
  if (atom == A.proto || (ci && atom->FFolded == A.proto)) {
    if (value.IsObject() || value.IsNull()) {
      // A prototype loop would make every lookup walk forever.
      for (TObject* p = value.AsObject(); p; p = p->FProto)
        if (p == o) return;
      o->FProto = value.AsObject();
    }
    return;
  }
  switch (o->FClass) {
    case TObjClass::Array: {
      auto* arr = static_cast<TArray*>(o);
      if (atom == A.length || (ci && atom->FFolded == A.length)) {
        SetArrayLength(*this, arr, ToInt32(ToNum(value, version)));
        return;
      }
      if (atom->FIndex >= 0 && StoreDense(*this, arr, static_cast<size_t>(atom->FIndex), value)) return;
      int32_t index;
      if (ArrayIndexName(atom, index)) {
        GrowForIndex(*this, arr, index);
        if (atom->FIndex >= 0) MakeSparse(*this, arr);
      }
      break;
    }
    case TObjClass::Clip: {
      auto* c = static_cast<TClipObject*>(o);
      if (!c->FClip) break;
      auto it = FClipPropByName.find(atom->FFolded);
      if (it != FClipPropByName.end()) {
        TClipProp p = static_cast<TClipProp>(it->second);
        if (p == TClipProp::FocusRect && version >= 6) break;  // a plain property of the clip
        if (IsTextProp(p)) c->FClip->SetText(p, ToUtf8(value, version));
        else {
          // _visible too takes a number: a value that is none ("false", {}) leaves it.
          double d = ToNum(value, version);
          if (!std::isnan(d)) c->FClip->SetNumber(p, p == TClipProp::Visible ? (d != 0 ? 1 : 0) : d);
        }
        return;
      }
      break;
    }
    case TObjClass::Super: {
      auto* s = static_cast<TSuperObject*>(o);
      if (s->FThis) SetMember(s->FThis, atom, value, version);
      return;
    }
    default: break;
  }
  TValue v = value;
  TProp* p = o->FindOwn(atom, ci);
  if (p && !PropVisible(p->FFlags, version)) p = nullptr;
  // Without an own property, the nearest one up the chain: an accessor there takes the
  // assignment, and a watcher sees its stored value as the old one.
  TObject* holder = nullptr;
  TProp* q = nullptr;
  if (!p) {
    int depth = 0;
    for (TObject* cur = o->FProto; cur && depth < kMaxChain; cur = cur->FProto, ++depth) {
      TProp* found = cur->FindOwn(atom, ci);
      if (found && PropVisible(found->FFlags, version)) {
        holder = cur;
        q = found;
        break;
      }
    }
  }
  if (p && (p->FFlags & pfReadOnly)) return;
  // Deep in nested calls the player runs no more watchers or setters; a setter's store is dropped.
  const bool accessorRoom = FCallDepth < kMaxAccessorDepth;
  if (auto* w = o->FindWatch(atom, ci)) {
    if (w->FCallback && accessorRoom) {
      TObject* cb = w->FCallback;
      TValue args[4] = {TValue(atom), p ? p->FValue : q ? q->FValue : TValue(), v, w->FUserData};
      // Up to SWF 6 the watcher is off while it runs, so a watcher that assigns its own
      // property ends; later ones run again until the depth runs out.
      if (version <= 6) w->FCallback = nullptr;
      struct TRestore {
        TVm& vm; TObject* o; TStr* atom; TObject* cb; bool ci; int depth;
        ~TRestore() {
          if (auto* w2 = o->FindWatch(atom, ci)) {
            if (!w2->FCallback) w2->FCallback = cb;
            w2->FRunningDepth = depth;
          }
        }
      } restore{*this, o, atom, cb, ci, w->FRunningDepth};
      w->FRunningDepth = FCallDepth + 1;
      TPinScope pins(*this);
      pins.Pin(TValue(cb));
      try {
        // Up to SWF 6 the property's accessors rest while its watcher runs.
        TAccessorBusy busy(*this, o, atom, ci, version <= 6 && p && (p->FGetter || p->FSetter));
        v = Call(TValue(cb), TValue(o), args, 4, version);
      } catch (TScriptThrow&) {
        // A watcher that throws leaves a plain property undefined.
        TProp* own = o->FindOwn(atom, ci);
        if (!own) o->AddProp(atom, TValue());
        else if (!own->FGetter && !own->FSetter && !(own->FFlags & pfReadOnly)) own->FValue = TValue();
        throw;
      }
      p = o->FindOwn(atom, ci);
      if (p && !PropVisible(p->FFlags, version)) p = nullptr;
      if (p && (p->FFlags & pfReadOnly)) return;
      if (p) q = nullptr;
      else if (q && holder) {
        q = holder->FindOwn(atom, ci);
        if (q && !PropVisible(q->FFlags, version)) q = nullptr;
      }
    }
  }
  if (p && (p->FSetter || p->FGetter) && o->FWatches && AccessorsRest(o->FindWatch(atom, ci), version)) {
    p->FValue = v;  // resting accessors: the store is kept and no setter runs
    return;
  }
  if (p && (p->FSetter || p->FGetter)) {
    if (!p->FSetter || !accessorRoom) return;
    // Up to SWF 6 an accessor's own property is plain while one of its accessors runs:
    // the store is kept and a nested assignment to it is dropped.
    if (version <= 6) {
      if (p->FFlags & pfAccessorBusy) return;
      p->FValue = v;
    }
    TAccessorBusy busy(*this, o, atom, ci, version <= 6);
    Call(TValue(p->FSetter), TValue(o), &v, 1, version, o);
    return;
  }
  if (p) {
    p->FValue = v;
    return;
  }
  if (q && (q->FSetter || q->FGetter)) {
    if (q->FSetter && accessorRoom) Call(TValue(q->FSetter), TValue(o), &v, 1, version, holder);
    return;
  }
  o->AddProp(atom, v);
}

void TVm::SetMemberKey(TObject* o, const TValue& key, const TValue& v, int version) {
  if (key.IsNumber() && o->FClass == TObjClass::Array) {
    double d = key.FNum;
    if (d >= 0 && d < static_cast<double>(kMaxArrayLength) && d == std::trunc(d) &&
        StoreDense(*this, static_cast<TArray*>(o), static_cast<size_t>(d), v))
      return;
  }
  SetMember(o, KeyAtom(key, version), v, version);
}

bool TVm::DeleteMember(TObject* o, TStr* atom, int version) {
  bool ci = version <= 6;
  if (o->FClass == TObjClass::Array && atom->FIndex >= 0 && !static_cast<TArray*>(o)->FSparse)
    return DeleteDense(static_cast<TArray*>(o), static_cast<size_t>(atom->FIndex));
  TProp* p = o->FindOwn(atom, ci);
  if (!p || !PropVisible(p->FFlags, version) || (p->FFlags & pfDontDelete)) return false;
  return o->RemoveOwn(p->FName, false);
}

void TVm::EnumerateNames(TObject* o, int version, std::vector<TStr*>& out) {
  // The object first, then each prototype, every object's oldest property first: the
  // loop pops the deepest prototype's names first and ends with the object's own, the
  // newest of them before the older ones, as the player enumerates.
  std::vector<TObject*> chain;
  for (TObject* cur = o; cur && chain.size() < kMaxChain; cur = cur->FProto) chain.push_back(cur);
  std::vector<TStr*> seen;
  bool ci = version <= 6;
  auto shadowed = [&](TStr* name, size_t level) {
    for (size_t k = 0; k < level; ++k)
      if (TProp* p = chain[k]->FindOwn(name, ci)) { (void)p; return true; }
    return false;
  };
  for (size_t level = 0; level < chain.size(); ++level) {
    TObject* cur = chain[level];
    if (cur->FClass == TObjClass::Array) {
      auto* arr = static_cast<TArray*>(cur);
      for (size_t i = 0; i < arr->FElems.size() && level == 0; ++i) {
        Charge(1);
        if (!IsArrayHole(arr->FElems[i])) out.push_back(FHeap.Intern(NumStr(static_cast<double>(i))));
      }
    }
    if (cur->FClass == TObjClass::Clip && level == 0) {
      if (IScriptClip* clip = static_cast<TClipObject*>(cur)->FClip) {
        size_t n = clip->ChildCount();
        for (size_t i = 0; i < n; ++i)
          if (std::string name = clip->ChildName(i); !name.empty())
            out.push_back(FHeap.Intern(std::u16string_view(Utf8ToUtf16(name))));
      }
    }
    Charge(cur->FProps.size());
    for (auto& p : cur->FProps) {
      // Names hidden from the movie's version still enumerate.
      if (p.FFlags & pfDontEnum) continue;
      if (level > 0 && shadowed(p.FName, level)) continue;
      out.push_back(p.FName);
    }
  }
}

// ---------------------------------------------------------------- calls

TValue TVm::Call(const TValue& fn, const TValue& thisv, const TValue* args, int argc, int version,
                 TObject* superBase) {
  TGcInhibit hold(*this);
  return CallRooted(fn, thisv, args, argc, version, superBase);
}

TValue TVm::CallRooted(const TValue& fn, const TValue& thisv, const TValue* args, int argc, int version,
                       TObject* superBase) {
  TObject* fo = fn.AsObject();
  if (!fo) return TValue();
  if (fo->FClass == TObjClass::Super) {
    // super(...): the constructor above the holder, on the same `this`.
    auto* s = static_cast<TSuperObject*>(fo);
    TValue ctor;
    TObject* holder = s->Holder();
    if (!holder || !TryGet(holder, A.ctor2, version, ctor)) return TValue();
    TObject* base = nullptr;
    if (TObject* c = ctor.AsObject()) {
      TValue pv;
      if (TryGet(c, A.prototype, version, pv)) base = pv.AsObject();
      // A built-in class called through super() builds on the subclass's object.
      if (c->FClass == TObjClass::Function && static_cast<TFunction*>(c)->FNative && s->FThis) {
        TGcInhibit hold(*this);
        TCallInfo call{*this, TValue(s->FThis), args, argc, version, static_cast<TFunction*>(c), true};
        return static_cast<TFunction*>(c)->FNative(call);
      }
    }
    return CallRooted(ctor, TValue(s->FThis), args, argc, version, base);
  }
  if (fo->FClass != TObjClass::Function) return TValue();
  auto* f = static_cast<TFunction*>(fo);
  // A script function counts its own depth.
  if (!f->FNative) return RunFunction(f, thisv, args, argc, superBase, version);
  const TCallDepth depth(*this);
  TGcInhibit hold(*this);
  TCallInfo ci{*this, thisv, args, argc, version, f, false};
  return f->FNative(ci);
}

TValue TVm::Construct(TObject* ctor, const TValue* args, int argc, int version) {
  if (!ctor || ctor->FClass != TObjClass::Function) return TValue();
  auto* f = static_cast<TFunction*>(ctor);
  TValue protoV;
  TryGet(ctor, A.prototype, version, protoV);
  TObject* proto = protoV.IsObject() ? protoV.FObj : FObjectProto;
  // A script class that extends Array makes arrays, so that super() can fill them.
  TObject* obj = nullptr;
  if (!f->FNative) {
    int depth = 0;
    for (TObject* p = proto; p && !obj && depth < kMaxChain; p = p->FProto, ++depth)
      if (p == FArrayProto) {
        obj = NewArray();
        obj->FProto = proto;
      }
  }
  if (!obj) obj = NewObject(proto);
  obj->AddProp(A.ctor2, TValue(ctor), pfDontEnum);
  if (version <= 5) obj->AddProp(A.constructor, TValue(ctor), pfDontEnum);
  TPinScope pins(*this);
  pins.Pin(TValue(obj));
  if (f->FNative) {
    struct TDepth {
      TVm& vm;
      explicit TDepth(TVm& v) : vm(v) {
        if (++vm.FCallDepth > kMaxCallDepth) { --vm.FCallDepth; vm.Abort("256 levels of recursion were exceeded in one action list"); }
      }
      ~TDepth() { --vm.FCallDepth; }
    } depth(*this);
    TGcInhibit hold(*this);
    TCallInfo ci{*this, TValue(obj), args, argc, version, f, true};
    TValue r = f->FNative(ci);
    if (ci.FNoInstance && !r.IsObject()) return TValue();
    return r.IsObject() ? r : TValue(obj);
  }
  CallRooted(TValue(ctor), TValue(obj), args, argc, version, protoV.AsObject());
  return TValue(obj);
}

TValue TVm::CallMethod(const TValue& obj, TStr* name, const TValue* args, int argc, int version) {
  TValue fn = GetMember(obj, FHeap.Intern(name), version);
  return Call(fn, obj, args, argc, version);
}

}  // namespace script
