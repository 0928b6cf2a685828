#include "script/Vm.h"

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

TVm::~TVm() { FHeap.FRootTracer = nullptr; }

void TVm::InstallBuiltins() {
  FObjectProto = NewObject(nullptr);
  FFunctionProto = NewObject(FObjectProto);
  FGlobal = NewObject(FObjectProto);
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
  InstallSharedObjectBuiltins(*this);
  InstallTextBuiltins(*this);
  InstallTextSnapshotBuiltins(*this);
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
      TValue p = ToPrimitive(v, true, version);
      if (p.IsObject()) return o->FClass == TObjClass::Function ? Str("[type Function]") : A.objectObject;
      return ToStr(p, version);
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
      if (v.FObj->FClass == TObjClass::Clip) return std::numeric_limits<double>::quiet_NaN();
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

TValue TVm::ToPrimitive(const TValue& v, bool hintString, int version) {
  if (!v.IsObject()) return v;
  TObject* o = v.FObj;
  if (o->FClass == TObjClass::Clip) return TValue(ToStr(v, version));
  if (o->FClass == TObjClass::Date) hintString = true;
  TStr* first = hintString ? A.toString : A.valueOf;
  TStr* second = hintString ? A.valueOf : A.toString;
  for (TStr* name : {first, second}) {
    TValue fn;
    if (TryGet(o, name, version, fn) && fn.IsObject() && fn.FObj->FClass == TObjClass::Function) {
      TValue r = Call(fn, v, nullptr, 0, version);
      if (!r.IsObject()) return r;
    }
  }
  return v;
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
        return clip && (clip->IsButton() || clip->Text()) ? A.object : A.movieclip;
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
    case TType::Number: return a.FNum == b.FNum;
    case TType::String: return a.FStr == b.FStr || a.FStr->Text() == b.FStr->Text();
    case TType::Object: return a.FObj == b.FObj;
  }
  return false;
}

// The abstract equality of ECMA-262 3rd edition: null and undefined equal each other
// only; a boolean compares as a number; number against string converts the string;
// an object against a primitive is made primitive first.
bool TVm::LooseEquals(const TValue& a, const TValue& b, int version) {
  if (a.FType == b.FType) {
    if (a.IsObject()) {
      // Two clip objects of the same clip are the same clip.
      return a.FObj == b.FObj;
    }
    return StrictEquals(a, b);
  }
  if (a.IsNullish() && b.IsNullish()) return true;
  if (a.IsNullish() || b.IsNullish()) return false;
  if (a.IsNumber() && b.IsString()) return a.FNum == ToNum(b, version);
  if (a.IsString() && b.IsNumber()) return ToNum(a, version) == b.FNum;
  if (a.IsBoolean()) return LooseEquals(TValue(a.FBool ? 1.0 : 0.0), b, version);
  if (b.IsBoolean()) return LooseEquals(a, TValue(b.FBool ? 1.0 : 0.0), version);
  if (a.IsObject() && !b.IsObject()) {
    TValue p = ToPrimitive(a, false, version);
    return p.IsObject() ? false : LooseEquals(p, b, version);
  }
  if (b.IsObject() && !a.IsObject()) {
    TValue p = ToPrimitive(b, false, version);
    return p.IsObject() ? false : LooseEquals(a, p, version);
  }
  return false;
}

TValue TVm::LessThan(const TValue& a, const TValue& b, int version) {
  if (a.IsNumber() && b.IsNumber()) {
    if (std::isnan(a.FNum) || std::isnan(b.FNum)) return TValue();
    return TValue(a.FNum < b.FNum);
  }
  TValue pa = ToPrimitive(a, false, version), pb = ToPrimitive(b, false, version);
  if (pa.IsString() && pb.IsString()) return TValue(pa.FStr->Text() < pb.FStr->Text());
  double x = ToNum(pa, version), y = ToNum(pb, version);
  if (std::isnan(x) || std::isnan(y)) return TValue();
  return TValue(x < y);
}

TValue TVm::Add(const TValue& a, const TValue& b, int version) {
  if (a.IsNumber() && b.IsNumber()) return TValue(a.FNum + b.FNum);
  TValue pa = ToPrimitive(a, false, version), pb = ToPrimitive(b, false, version);
  if (pa.IsString() || pb.IsString()) {
    TStr* sa = ToStr(pa, version);
    return TValue(Concat(sa, ToStr(pb, version)));
  }
  return TValue(ToNum(pa, version) + ToNum(pb, version));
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
  TClipObject* o = FHeap.New<TClipObject>(clip->Text() && FTextFieldProto ? FTextFieldProto : FClipProto, clip);
  FClipObjects.emplace(clip, o);
  return o;
}

IScriptClip* TVm::ClipOf(const TValue& v) const {
  if (!v.IsObject() || v.FObj->FClass != TObjClass::Clip) return nullptr;
  return static_cast<TClipObject*>(v.FObj)->FClip;
}

IScriptClip* TVm::RootOf(IScriptClip* clip) {
  for (int guard = 0; clip && guard < 10000; ++guard) {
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
    // Interfaces a class declared with implements.
    if (TProp* ip = p->FindOwn(Str("__interfaces__"), false))
      if (TObject* list = ip->FValue.AsObject(); list && list->FClass == TObjClass::Array)
        for (auto& i : static_cast<TArray*>(list)->FElems)
          if (i.AsObject() == ctor) return true;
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

bool TVm::TryGet(TObject* o, TStr* atom, int version, TValue& out, const TValue* thisv) {
  bool ci = version <= 6;
  if (atom == A.proto || (ci && atom->FFolded == A.proto)) {
    out = TValue(o->FProto);
    return o->FProto != nullptr;
  }
  switch (o->FClass) {
    case TObjClass::Array: {
      auto* arr = static_cast<TArray*>(o);
      if (atom->FIndex >= 0) {
        if (static_cast<size_t>(atom->FIndex) < arr->FElems.size()) {
          out = arr->FElems[static_cast<size_t>(atom->FIndex)];
          return true;
        }
      } else if (atom == A.length) {
        out = TValue(static_cast<double>(arr->FElems.size()));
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
        TClipProp p = static_cast<TClipProp>(it->second);
        if (IsTextProp(p)) out = TValue(NewStr(Utf8ToUtf16(c->FClip->GetText(p))));
        else if (p == TClipProp::Visible && version >= 5) out = TValue(c->FClip->GetNumber(p) != 0);
        else out = TValue(c->FClip->GetNumber(p));
        return true;
      }
      if (atom->FFolded == A.parent->FFolded) {
        IScriptClip* parent = c->FClip->Parent();
        out = parent ? TValue(ClipObject(parent)) : TValue();
        return parent != nullptr;
      }
      if (atom->FFolded == A.root->FFolded) {
        out = TValue(ClipObject(RootOf(c->FClip)));
        return true;
      }
      if (TProp* p = o->FindOwn(atom, ci)) {
        if (!PropVisible(p->FFlags, version)) break;
        if (p->FGetter) {
          out = Call(TValue(p->FGetter), thisv ? *thisv : TValue(o), nullptr, 0, version);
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
      return s->FBase && s->FBase->FProto ? TryGet(s->FBase->FProto, atom, version, out, &self) : false;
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
    TProp* p = cur->FindOwn(atom, ci);
    if (p && PropVisible(p->FFlags, version)) {
      if (p->FGetter || p->FSetter) {
        out = p->FGetter ? Call(TValue(p->FGetter), thisv ? *thisv : TValue(o), nullptr, 0, version) : TValue();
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
    if (d >= 0 && d < static_cast<double>(arr->FElems.size()) && d == std::trunc(d))
      return arr->FElems[static_cast<size_t>(d)];
  }
  return GetMember(obj, KeyAtom(key, version), version);
}

bool TVm::HasOwn(TObject* o, TStr* atom, int version) {
  if (o->FClass == TObjClass::Array) {
    auto* arr = static_cast<TArray*>(o);
    if (atom->FIndex >= 0) return static_cast<size_t>(atom->FIndex) < arr->FElems.size();
    if (atom == A.length) return true;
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
      if (atom->FIndex >= 0 && !arr->FWatches) {
        size_t i = static_cast<size_t>(atom->FIndex);
        if (i >= kMaxArrayLength) Abort("an array grew past the interpreter's limit");
        if (i >= arr->FElems.size()) {
          Charge((i + 1 - arr->FElems.size()) / 16);
          arr->FElems.resize(i + 1);
        }
        arr->FElems[i] = value;
        return;
      }
      if (atom == A.length) {
        double n = ToNum(value, version);
        if (n >= 0 && n == std::trunc(n)) {
          if (n > kMaxArrayLength) Abort("an array grew past the interpreter's limit");
          Charge(static_cast<uint64_t>(n) / 16);
          arr->FElems.resize(static_cast<size_t>(n));
        }
        return;
      }
      break;
    }
    case TObjClass::Clip: {
      auto* c = static_cast<TClipObject*>(o);
      if (!c->FClip) break;
      auto it = FClipPropByName.find(atom->FFolded);
      if (it != FClipPropByName.end()) {
        TClipProp p = static_cast<TClipProp>(it->second);
        if (IsTextProp(p)) c->FClip->SetText(p, ToUtf8(value, version));
        else if (p == TClipProp::Visible) c->FClip->SetNumber(p, ToBool(value, version) ? 1 : 0);
        else {
          double d = ToNum(value, version);
          if (!std::isnan(d)) c->FClip->SetNumber(p, d);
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
  if (!p || !PropVisible(p->FFlags, version)) {
    // A setter defined up the prototype chain takes the assignment.
    int depth = 0;
    for (TObject* cur = o->FProto; cur && depth < kMaxChain; cur = cur->FProto, ++depth) {
      TProp* q = cur->FindOwn(atom, ci);
      if (q && PropVisible(q->FFlags, version)) {
        if (q->FSetter || q->FGetter) {
          if (q->FSetter) {
            TObject* setter = q->FSetter;
            Call(TValue(setter), TValue(o), &v, 1, version);
          }
          return;
        }
        break;
      }
    }
    p = nullptr;
  }
  if (p && (p->FFlags & pfReadOnly)) return;
  if (auto* w = o->FindWatch(atom, ci)) {
    if (w->FCallback) {
      TObject* cb = w->FCallback;
      TValue args[4] = {TValue(atom), p ? p->FValue : TValue(), v, w->FUserData};
      // The watcher is off while it runs, so a watcher that assigns its own property ends.
      w->FCallback = nullptr;
      struct TRestore {
        TVm& vm; TObject* o; TStr* atom; TObject* cb; bool ci;
        ~TRestore() { if (auto* w2 = o->FindWatch(atom, ci)) if (!w2->FCallback) w2->FCallback = cb; }
      } restore{*this, o, atom, cb, ci};
      TPinScope pins(*this);
      pins.Pin(TValue(cb));
      v = Call(TValue(cb), TValue(o), args, 4, version);
      p = o->FindOwn(atom, ci);
      if (p && (p->FFlags & pfReadOnly)) return;
    }
  }
  if (p) {
    if (p->FSetter) {
      TObject* setter = p->FSetter;
      Call(TValue(setter), TValue(o), &v, 1, version);
      return;
    }
    if (p->FGetter) return;
    p->FValue = v;
    return;
  }
  o->AddProp(atom, v);
}

void TVm::SetMemberKey(TObject* o, const TValue& key, const TValue& v, int version) {
  if (key.IsNumber() && o->FClass == TObjClass::Array && !o->FWatches) {
    auto* arr = static_cast<TArray*>(o);
    double d = key.FNum;
    if (d >= 0 && d < static_cast<double>(kMaxArrayLength) && d == std::trunc(d)) {
      size_t i = static_cast<size_t>(d);
      if (i >= arr->FElems.size()) {
        Charge((i + 1 - arr->FElems.size()) / 16);
        arr->FElems.resize(i + 1);
      }
      arr->FElems[i] = v;
      return;
    }
  }
  SetMember(o, KeyAtom(key, version), v, version);
}

bool TVm::DeleteMember(TObject* o, TStr* atom, int version) {
  bool ci = version <= 6;
  if (o->FClass == TObjClass::Array && atom->FIndex >= 0) {
    auto* arr = static_cast<TArray*>(o);
    size_t i = static_cast<size_t>(atom->FIndex);
    if (i < arr->FElems.size()) {
      arr->FElems[i] = TValue();
      return true;
    }
    return false;
  }
  TProp* p = o->FindOwn(atom, ci);
  if (!p || !PropVisible(p->FFlags, version) || (p->FFlags & pfDontDelete)) return false;
  return o->RemoveOwn(p->FName, false);
}

void TVm::EnumerateNames(TObject* o, int version, std::vector<TStr*>& out) {
  // Deepest prototype first, each object's oldest property first: the loop pops the
  // newest own property first, as the player enumerates.
  std::vector<TObject*> chain;
  for (TObject* cur = o; cur && chain.size() < kMaxChain; cur = cur->FProto) chain.push_back(cur);
  std::vector<TStr*> seen;
  bool ci = version <= 6;
  auto shadowed = [&](TStr* name, size_t level) {
    for (size_t k = 0; k < level; ++k)
      if (TProp* p = chain[k]->FindOwn(name, ci)) { (void)p; return true; }
    return false;
  };
  for (size_t level = chain.size(); level-- > 0;) {
    TObject* cur = chain[level];
    if (cur->FClass == TObjClass::Array) {
      auto* arr = static_cast<TArray*>(cur);
      for (size_t i = 0; i < arr->FElems.size() && level == 0; ++i) {
        Charge(1);
        out.push_back(FHeap.Intern(NumStr(static_cast<double>(i))));
      }
    }
    if (cur->FClass == TObjClass::Clip && level == 0) {
      if (IScriptClip* clip = static_cast<TClipObject*>(cur)->FClip) {
        size_t n = clip->ChildCount();
        for (size_t i = 0; i < n; ++i)
          if (IScriptClip* child = clip->ChildAt(i))
            out.push_back(FHeap.Intern(std::u16string_view(Utf8ToUtf16(child->GetText(TClipProp::Name)))));
      }
    }
    Charge(cur->FProps.size());
    for (auto& p : cur->FProps) {
      if ((p.FFlags & pfDontEnum) || !PropVisible(p.FFlags, version)) continue;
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
    if (!s->FBase || !TryGet(s->FBase, A.ctor2, version, ctor)) return TValue();
    TObject* base = nullptr;
    if (TObject* c = ctor.AsObject()) {
      TValue pv;
      if (TryGet(c, A.prototype, version, pv)) base = pv.AsObject();
    }
    return CallRooted(ctor, TValue(s->FThis), args, argc, version, base);
  }
  if (fo->FClass != TObjClass::Function) return TValue();
  auto* f = static_cast<TFunction*>(fo);
  struct TDepth {
    TVm& vm;
    explicit TDepth(TVm& v) : vm(v) {
      if (++vm.FCallDepth > kMaxCallDepth) {
        --vm.FCallDepth;
        vm.Abort("256 levels of recursion were exceeded in one action list");
      }
    }
    ~TDepth() { --vm.FCallDepth; }
  } depth(*this);
  if (f->FNative) {
    TGcInhibit hold(*this);
    TCallInfo ci{*this, thisv, args, argc, version, f, false};
    return f->FNative(ci);
  }
  return RunFunction(f, thisv, args, argc, superBase, version);
}

TValue TVm::Construct(TObject* ctor, const TValue* args, int argc, int version) {
  if (!ctor || ctor->FClass != TObjClass::Function) return TValue();
  auto* f = static_cast<TFunction*>(ctor);
  TValue protoV;
  TryGet(ctor, A.prototype, version, protoV);
  TObject* obj = NewObject(protoV.IsObject() ? protoV.FObj : FObjectProto);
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
