// The action loop: one call of Execute runs a range of one block's bytes in a frame.
// with and try bodies run as nested ranges so that leaving them (falling off the end,
// a branch out, a return, a throw) always restores the scope.
#include "script/Vm.h"

#include <algorithm>
#include <cmath>
#include <limits>

// The action loop's small helpers must fold into it: as calls they cost more than the
// actions they serve. Not under AddressSanitizer, where every inlined copy of their
// locals gets its own guarded slot and deep recursion would outgrow the stack.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SCRIPT_NO_FORCED_INLINE
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define SCRIPT_NO_FORCED_INLINE
#endif
#if defined(__GNUC__) && !defined(SCRIPT_NO_FORCED_INLINE)
#define SCRIPT_INLINE __attribute__((always_inline))
#else
#define SCRIPT_INLINE
#endif

namespace script {

namespace {

struct TFrameGuard {
  TVm& FVm;
  size_t FSp;
  size_t FRegs;
  TFrameGuard(TVm& vm, TFrame* f) : FVm(vm), FSp(vm.FSp), FRegs(vm.FRegs.size()) { vm.FFrames.push_back(f); }
  ~TFrameGuard() {
    FVm.FFrames.pop_back();
    FVm.FRegs.Truncate(FRegs);
    if (FVm.FSp > FSp) FVm.FSp = FSp;
  }
};

struct TBlockDepth {
  TVm& FVm;
  explicit TBlockDepth(TVm& vm) : FVm(vm) {
    if (++vm.FBlockDepth > TVm::kMaxBlockDepth) {
      --vm.FBlockDepth;
      vm.Abort("with and try blocks nest too deeply");
    }
  }
  ~TBlockDepth() { --FVm.FBlockDepth; }
};


bool HasNamed(TVm& vm, TObject* o, TStr* atom, int version) {
  int depth = 0;
  for (TObject* cur = o; cur && depth < 256; cur = cur->FProto, ++depth)
    if (vm.HasOwn(cur, atom, version)) return true;
  return false;
}

// The innermost scope object when a plain name resolves nowhere before it.
inline TObject* InnermostScope(const TFrame& fr) {
  if (!fr.FWith.empty() || fr.FActivation || !fr.FScope || fr.FScope->empty()) return nullptr;
  TObject* o = fr.FScope->back();
  return o == fr.FOrigTarget && fr.FTarget ? fr.FTarget : o;
}

// A name the scope chain answers from plain own properties: not a path, no leading '_'
// (display properties, _root, _global, _levelN) and none of the frame's own names.
bool CacheableName(const TVm& vm, TStr* name) {
  if (name->FIsPath || name->Empty() || name->Text()[0] == '_') return false;
  TStr* f = name->FFolded;
  return f != vm.A.this_ && f != vm.A.arguments && f != vm.A.super_;
}

}  // namespace

// GetVariable with the lookup remembered on the action: a loop that calls or reads the
// same timeline variable finds its slot again without walking the scope chain.
TValue TVm::GetVariableCached(TFrame& fr, TStr* name, const TInstr& in) {
  TObject* o = InnermostScope(fr);
  if (o && o == in.FCacheObj && in.FCacheSlot < o->FProps.size()) {
    const TProp& p = o->FProps[in.FCacheSlot];
    if (p.FName == name && !p.FGetter && !p.FSetter && PropVisible(p.FFlags, fr.FVersion)) return p.FValue;
  }
  TValue v = GetVariable(fr, name);
  if (o && CacheableName(*this, name)) {
    TProp* p = o->FindOwn(name, fr.FCi);
    if (p && p->FName == name && !p->FGetter && !p->FSetter) {
      in.FCacheObj = o;
      in.FCacheSlot = static_cast<uint32_t>(p - o->FProps.data());
    }
  }
  return v;
}

// "_levelN" and its old spelling "_flashN": the digits are read as far as they go (none
// is level 0) and wrap at 32 bits, as the original reads them.
bool IsLevelName(std::u16string_view t, bool ci) {
  if (t.size() < 6) return false;
  static const char16_t kLevel[] = u"_level";
  static const char16_t kFlash[] = u"_flash";
  bool level = true, flash = true;
  for (size_t i = 0; i < 6; ++i) {
    char16_t c = ci ? FoldChar(t[i]) : t[i];
    level = level && c == kLevel[i];
    flash = flash && c == kFlash[i];
  }
  return level || flash;
}

TObject* TVm::FindLevel(std::u16string_view name) {
  if (name.size() > 6 && name[6] == '-') return nullptr;
  uint32_t n = 0;
  for (size_t i = 6; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i) n = n * 10u + (name[i] - '0');
  if (n > 0x7fffffffu) return nullptr;
  return ClipObject(FStage.Level(static_cast<int>(n)));
}

// The timeline code acts on: the tellTarget target, else the code's own clip. One that
// left the stage falls back to the code's own clip, and that to the main timeline.
static TObject* TimelineOfSlow(TVm& vm, TFrame& fr);
static inline TObject* TimelineOf(TVm& vm, TFrame& fr) {
  TObject* t = fr.FTarget ? fr.FTarget : fr.FOrigTarget;
  // The usual answer inline: a target that is set and still on the stage.
  if (!fr.FBadTarget && t && (t->FClass != TObjClass::Clip || static_cast<TClipObject*>(t)->FClip)) return t;
  return TimelineOfSlow(vm, fr);
}

// A call from the action loop: a script function goes straight to its frame.
static inline TValue CallFromLoop(TVm& vm, const TValue& fn, const TValue& thisv, const TValue* args, int argc,
                                  int version, TObject* superBase = nullptr) {
  if (fn.IsObject() && fn.FObj->FClass == TObjClass::Function && !static_cast<TFunction*>(fn.FObj)->FNative)
    return vm.RunFunction(static_cast<TFunction*>(fn.FObj), thisv, args, argc, superBase, version);
  return vm.CallRooted(fn, thisv, args, argc, version, superBase);
}

static TObject* TimelineOfSlow(TVm& vm, TFrame& fr) {
  auto gone = [](TObject* o) { return o && o->FClass == TObjClass::Clip && !static_cast<TClipObject*>(o)->FClip; };
  if (fr.FBadTarget) return nullptr;
  TObject* t = fr.FTarget ? fr.FTarget : fr.FOrigTarget;
  if (!gone(t)) return t;
  if (t == fr.FTarget && fr.FOrigTarget && !gone(fr.FOrigTarget)) return fr.FOrigTarget;
  // A function whose defining clip left acts on the clip it is called on.
  TObject* self = fr.FIsFunction ? fr.FThis.AsObject() : nullptr;
  if (self && self->FClass == TObjClass::Clip && !gone(self)) return self;
  TObject* root = vm.ClipObject(vm.FStage.Level(0));
  return root ? root : t;
}

// SWF 4 paths: names of clips between slashes, ".." for the parent, and "_levelN" only
// at the start, where what follows its digits up to a slash is ignored. Colons, dots,
// _root and this mean nothing there.
static TObject* ResolveSwf4Target(TVm& vm, TFrame& fr, std::u16string_view path) {
  TObject* cur = TimelineOf(vm, fr);
  size_t i = 0;
  if (!path.empty() && path[0] == '/') {
    IScriptClip* c = vm.ClipOf(TValue(cur));
    cur = c ? vm.ClipObject(vm.RootOf(c)) : nullptr;
    i = 1;
  } else if (IsLevelName(path, true)) {
    const size_t slash = path.find(u'/');
    cur = vm.FindLevel(path.substr(0, std::min(slash, path.size())));
    i = slash == std::u16string_view::npos ? path.size() : slash + 1;
  }
  while (cur && i < path.size()) {
    size_t j = path.find(u'/', i);
    if (j == std::u16string_view::npos) j = path.size();
    std::u16string_view seg = path.substr(i, j - i);
    IScriptClip* c = vm.ClipOf(TValue(cur));
    if (seg.empty() || !c) return nullptr;  // "a//b": a name left out names nothing
    IScriptClip* next = seg == u".." ? c->Parent() : c->Child(Utf16ToUtf8(seg), false);
    cur = next ? vm.ClipObject(next) : nullptr;
    i = j + 1;
  }
  return cur;
}

TObject* TVm::ResolveTarget(TFrame& fr, std::u16string_view path, TValue* leaf, bool knowsThis) {
  if (fr.FVersion <= 4) return ResolveSwf4Target(*this, fr, path);
  TObject* base = TimelineOf(*this, fr);
  if (path.empty()) return base;
  bool slash = path.find(u'/') != std::u16string_view::npos;
  size_t i = 0;
  TObject* cur = nullptr;
  bool first = true;
  bool sawSlash = path[0] == '/';
  if (path[0] == '/') {
    IScriptClip* c = ClipOf(TValue(base));
    cur = c ? ClipObject(RootOf(c)) : nullptr;
    if (!cur) return nullptr;
    i = 1;
    first = false;
  }
  while (i < path.size()) {
    size_t j = i;
    // ".." climbs when it ends the path or a slash follows; "..:" names nothing.
    if (path.compare(i, 2, u"..") == 0 && (i + 2 == path.size() || path[i + 2] == '/')) {
      j = i + 2;
      TObject* from = first ? base : cur;
      IScriptClip* c = ClipOf(TValue(from));
      IScriptClip* p = c ? c->Parent() : nullptr;
      cur = p ? ClipObject(p) : nullptr;
      if (!cur) return nullptr;
      first = false;
      if (j < path.size() && path[j] == '/') sawSlash = true;
      i = j < path.size() ? j + 1 : j;
      continue;
    }
    // Colons opening a segment separate nothing more ("::a", "a/:b", "a:::b"); a path that
    // ends in them names nothing.
    if (path[i] == ':' && (i == 0 || path[i - 1] == '/' || path[i - 1] == ':' || path[i - 1] == '.')) {
      while (i < path.size() && path[i] == ':') ++i;
      if (i == path.size()) return nullptr;
      continue;
    }
    // Dots separate names until the first slash; after it they are part of a name.
    while (j < path.size() && path[j] != '/' && path[j] != ':' && (sawSlash || path[j] != '.')) ++j;
    std::u16string_view seg = path.substr(i, j - i);
    if (j < path.size() && path[j] == '/') sawSlash = true;
    i = j < path.size() ? j + 1 : j;
    if (seg.empty()) return nullptr;  // "a::b", "//": a name left out names nothing
    TStr* atom = FHeap.Intern(seg);
    TValue next;
    // A path names clips: a child clip comes before a variable of the same name.
    IScriptClip* from = ClipOf(TValue(first ? base : cur));
    IScriptClip* child = from && seg[0] != '_' ? from->Child(Utf16ToUtf8(seg), !fr.FCi) : nullptr;
    if (child) {
      next = TValue(ClipObject(child));
      first = false;
    } else if (first) {
      TStr* key = fr.FCi ? atom->FFolded : atom;
      if (key == A.root) {
        IScriptClip* c = ClipOf(TValue(base));
        next = c ? TValue(ClipObject(RootOf(c))) : TValue();
      } else if (key == A.this_) {
        if (!knowsThis) return nullptr;
        next = fr.FThis.IsObject() ? fr.FThis : TValue(base);
      } else if (key == A.global) {
        next = TValue(FGlobal);
      } else if (IsLevelName(atom->Text(), fr.FCi)) {
        next = TValue(FindLevel(atom->Text()));
      } else if (slash) {
        next = base ? GetMember(TValue(base), atom, fr.FVersion) : TValue();
      } else {
        next = GetVariable(fr, atom);
      }
      first = false;
    } else {
      next = GetMember(TValue(cur), atom, fr.FVersion);
    }
    if (leaf) *leaf = next;
    cur = next.AsObject();
    if (!cur) return nullptr;
  }
  return cur;
}

// Splits "target:var", "a.b.var" or "/a/b:var" at the last colon or dot (a slash only
// when there is neither: "a/b.c/d" is the variable "c/d" of a/b); false for a plain name.
static bool SplitPath(std::u16string_view t, std::u16string_view& target, std::u16string_view& var) {
  size_t colon = t.rfind(u':');
  size_t dot = t.rfind(u'.');
  size_t at = colon == std::u16string_view::npos ? dot
              : dot == std::u16string_view::npos ? colon
                                                  : std::max(colon, dot);
  if (at != std::u16string_view::npos) {
    target = t.substr(0, at);
    var = t.substr(at + 1);
    return true;
  }
  size_t slash = t.rfind(u'/');
  if (slash != std::u16string_view::npos) {
    target = t.substr(0, slash);
    var = t.substr(slash + 1);
    if (target.empty()) target = u"/";
    return true;
  }
  return false;
}

static bool IsSlashOnlyPath(std::u16string_view t) {
  return t.find(u'/') != std::u16string_view::npos && t.find(u':') == std::u16string_view::npos &&
         t.find(u'.') == std::u16string_view::npos;
}

// SWF 4 splits a variable from its clip at the last colon only; other names, dots and
// all, are plain names.
static bool SplitSwf4Path(std::u16string_view t, std::u16string_view& target, std::u16string_view& var) {
  const size_t colon = t.rfind(u':');
  if (colon == std::u16string_view::npos) return false;
  target = t.substr(0, colon);
  var = t.substr(colon + 1);
  return true;
}

TValue TVm::GetVariable(TFrame& fr, TStr* name) {
  const int ver = fr.FVersion;
  if (name->FIsPath && ver <= 4) {
    std::u16string_view target, var;
    if (SplitSwf4Path(name->Text(), target, var)) {
      TObject* o = target.empty() ? nullptr : ResolveTarget(fr, target);
      return o ? GetMember(TValue(o), FHeap.Intern(var), ver) : TValue();
    }
    if (name->Text().find(u'/') != std::u16string_view::npos) {
      TObject* o = ResolveTarget(fr, name->Text());
      return o ? TValue(o) : TValue();
    }
  } else if (name->FIsPath) {
    std::u16string_view target, var;
    if (SplitPath(name->Text(), target, var)) {
      // A slash path alone names a clip: "/a/b", unless a variable of that very name
      // was made (an assignment to such a path makes one).
      if (IsSlashOnlyPath(name->Text())) {
        for (size_t i = fr.FWith.size(); i-- > 0;)
          if (HasNamed(*this, fr.FWith[i], name, ver)) return GetMember(TValue(fr.FWith[i]), name, ver);
        if (fr.FActivation)
          if (TProp* p = fr.FActivation->FindOwn(name, fr.FCi)) return p->FValue;
        if (fr.FScope)
          for (size_t i = fr.FScope->size(); i-- > 0;) {
            TObject* s = (*fr.FScope)[i];
            if (s == fr.FOrigTarget) s = TimelineOf(*this, fr);
            if (s && HasNamed(*this, s, name, ver)) return GetMember(TValue(s), name, ver);
          }
        TObject* o = ResolveTarget(fr, name->Text());
        return o ? TValue(o) : TValue();
      }
      TObject* o = target == u"/" ? ResolveTarget(fr, u"/") : ResolveTarget(fr, target);
      if (!o) return TValue();
      // A frame that matches names without case reads the path's last name so too.
      return GetMember(TValue(o), FHeap.Intern(var), fr.FCi ? std::min(ver, 6) : ver);
    }
  }
  TStr* key = fr.FCi ? name->FFolded : name;
  // Only "this" spelt so is the frame's; other spellings are looked up like any name.
  if (name == A.this_) return fr.FThis;
  if (key == A.global || key == A.root) {
    // A variable of that name, once assigned, hides the built-in one.
    for (size_t i = fr.FWith.size(); i-- > 0;)
      if (TProp* p = fr.FWith[i]->FindOwn(name, fr.FCi)) return p->FValue;
    if (fr.FActivation)
      if (TProp* p = fr.FActivation->FindOwn(name, fr.FCi)) return p->FValue;
    if (fr.FScope)
      for (size_t i = fr.FScope->size(); i-- > 0;) {
        TObject* o = (*fr.FScope)[i];
        if (o == fr.FOrigTarget && fr.FTarget) o = fr.FTarget;
        if (TProp* p = o ? o->FindOwn(name, fr.FCi) : nullptr) return p->FValue;
      }
  }
  if (key == A.global) return TValue(FGlobal);
  if (key == A.root) {
    IScriptClip* c = ClipOf(TValue(TimelineOf(*this, fr)));
    return c ? TValue(ClipObject(RootOf(c))) : TValue();
  }
  if (fr.FIsFunction) {
    if (key == A.arguments && !fr.FArgumentsSuppressed &&
        !(fr.FActivation && fr.FActivation->FindOwn(name, fr.FCi))) {
      if (!fr.FArguments) {
        TArray* a = NewArray();
        a->FElems.assign(fr.FArgs, fr.FArgs + fr.FArgc);
        a->AddProp(A.callee, TValue(fr.FCallee), pfDontEnum);
        a->AddProp(A.caller, fr.FCaller, pfDontEnum);
        fr.FArguments = a;
      }
      return TValue(fr.FArguments);
    }
    if (key == A.super_ && fr.FSuperBase) {
      return TValue(FHeap.New<TSuperObject>(fr.FThis.AsObject(), fr.FSuperBase));
    }
  }
  TValue out;
  for (size_t i = fr.FWith.size(); i-- > 0;)
    if (TryGet(fr.FWith[i], name, ver, out)) return out;
  if (fr.FActivation) {
    if (TProp* p = fr.FActivation->FindOwn(name, fr.FCi)) return p->FValue;
  }
  if (fr.FScope) {
    const auto& scope = *fr.FScope;
    for (size_t i = scope.size(); i-- > 0;) {
      TObject* o = scope[i];
      if (o == fr.FOrigTarget) o = TimelineOf(*this, fr);
      if (!o) continue;
      // SWF 4 code sees no globals: NaN or Infinity there are undefined variables.
      if (ver <= 4 && o == FGlobal) continue;
      if (TryGet(o, name, ver, out)) return out;
    }
  }
  // Timelines answer level names themselves; code with none still reaches the levels.
  if (name->Length() >= 6 && name->Text()[0] == '_' && IsLevelName(name->Text(), fr.FCi)) {
    TObject* l = FindLevel(name->Text());
    return l ? TValue(l) : TValue();
  }
  return TValue();
}

void TVm::SetVariable(TFrame& fr, TStr* name, const TValue& v) {
  const int ver = fr.FVersion;
  // An assignment to `this` changes what the rest of the frame sees as this.
  if (name == A.this_) {
    fr.FThis = v;
    return;
  }
  // A path of slashes alone names a clip, not a variable: assigning to it makes a
  // variable of that very name.
  if (name->FIsPath && ver <= 4) {
    std::u16string_view target, var;
    if (SplitSwf4Path(name->Text(), target, var)) {
      TObject* o = target.empty() ? nullptr : ResolveTarget(fr, target);
      if (o && !var.empty()) SetMember(o, FHeap.Intern(var), v, ver);
      return;
    }
  } else if (name->FIsPath && !IsSlashOnlyPath(name->Text())) {
    std::u16string_view target, var;
    if (SplitPath(name->Text(), target, var)) {
      TObject* o = ResolveTarget(fr, target);
      if (o && !var.empty()) SetMember(o, FHeap.Intern(var), v, fr.FCi ? std::min(ver, 6) : ver);
      return;
    }
  }
  for (size_t i = fr.FWith.size(); i-- > 0;)
    if (HasNamed(*this, fr.FWith[i], name, ver)) {
      SetMember(fr.FWith[i], name, v, ver);
      return;
    }
  if (fr.FActivation) {
    if (TProp* p = fr.FActivation->FindOwn(name, fr.FCi)) {
      p->FValue = v;
      return;
    }
  }
  if (fr.FScope) {
    const auto& scope = *fr.FScope;
    for (size_t i = scope.size(); i-- > 0;) {
      TObject* o = scope[i];
      if (o == fr.FOrigTarget) o = TimelineOf(*this, fr);
      // _global is only written through its name: a plain assignment makes a timeline variable.
      if (!o || o == FGlobal) continue;
      if (HasNamed(*this, o, name, ver)) {
        SetMember(o, name, v, ver);
        return;
      }
    }
  }
  // Not found anywhere: a new variable of the timeline.
  if (TObject* t = TimelineOf(*this, fr)) SetMember(t, name, v, ver);
  else SetMember(FGlobal, name, v, ver);
}

static TObject* Activation(TVm& vm, TFrame& fr) {
  if (!fr.FActivation) fr.FActivation = vm.FHeap.New<TObject>(TObjClass::Activation, nullptr);
  return fr.FActivation;
}

static TFunction* MakeFunction(TVm& vm, TFrame& fr, const TFunctionInfo& info) {
  TFunction* f = vm.FHeap.New<TFunction>(vm.FFunctionProto);
  f->FCode = fr.FCode->shared_from_this();
  f->FStart = info.FBodyStart;
  f->FEnd = info.FBodyEnd;
  f->FName = info.FName;
  for (auto& p : info.FParams) f->FParams.push_back(TParam{p.first, p.second});
  f->FIsV2 = info.FIsV2;
  f->FFlags = info.FFlags;
  f->FRegisterCount = info.FRegisterCount;
  f->FVersion = fr.FVersion;
  f->FPool = fr.FPool;
  f->FTarget = TimelineOf(vm, fr);
  if (fr.FVersion <= 5) {
    f->FScope = {vm.FGlobal};
    if (f->FTarget) f->FScope.push_back(f->FTarget);
  } else {
    if (fr.FScope)
      for (TObject* o : *fr.FScope) f->FScope.push_back(o == fr.FOrigTarget && fr.FTarget ? fr.FTarget : o);
    if (fr.FIsFunction) f->FScope.push_back(Activation(vm, fr));
    for (TObject* w : fr.FWith) f->FScope.push_back(w);
  }
  TObject* proto = vm.NewObject();
  proto->AddProp(vm.A.constructor, TValue(f), pfDontEnum);
  f->AddProp(vm.A.prototype, TValue(proto), pfDontEnum);
  return f;
}

TValue TVm::RunFunction(TFunction* f, const TValue& thisv, const TValue* args, int argc, TObject* superBase,
                        int callerVersion) {
  // Counted here rather than by every caller, so that calls from the action loop come
  // straight in.
  const TCallDepth depth(*this);
  TFrame fr;
  fr.FCode = f->FCode.get();
  fr.FVersion = f->FVersion;
  fr.FCi = f->FVersion <= 6;
  fr.FScope = &f->FScope;
  fr.FTarget = fr.FOrigTarget = f->FTarget;
  // A function called without an object runs with its timeline as `this`.
  fr.FThis = thisv.IsObject() ? thisv : (thisv.IsNullish() ? TValue(f->FTarget) : TValue(ToObject(thisv)));
  fr.FCallee = f;
  fr.FSuperBase = superBase;
  fr.FArgs = args;
  fr.FArgc = argc;
  fr.FIsFunction = true;
  fr.FPool = f->FPool;
  fr.FStackBase = FSp;
  if (!FFrames.empty()) {
    fr.FCaller = TValue(FFrames.back()->FCallee);
    fr.FBlockRegBase = FFrames.back()->FBlockRegBase;
  }
  // SWF 5 functions capture no scope: they see _global and the timeline they run on,
  // which is `this` when that is a clip.
  if (f->FVersion <= 5 && fr.FThis.IsObject() && fr.FThis.FObj->FClass == TObjClass::Clip) {
    fr.FOwnScope = {FGlobal, fr.FThis.FObj};
    fr.FScope = &fr.FOwnScope;
    fr.FTarget = fr.FOrigTarget = fr.FThis.FObj;
  }
  TFrameGuard guard(*this, &fr);
  (void)callerVersion;
  if (f->FIsV2) {
    const uint16_t fl = f->FFlags;
    fr.FRegBase = FRegs.size();
    fr.FRegCount = f->FRegisterCount;
    FRegs.resize(fr.FRegBase + fr.FRegCount);
    fr.FArgumentsSuppressed = (fl & 0x0800) != 0;
    uint32_t r = 1;
    auto preload = [&](const TValue& v) {
      if (r < fr.FRegCount) FRegs[fr.FRegBase + r] = v;
      ++r;
    };
    // Flags as read: high byte PreloadParent..PreloadThis, low bit PreloadGlobal.
    // Most compiled functions preload nothing: one test skips the six.
    if (fl & 0xD501) [[unlikely]] {
      if (fl & 0x0100) preload(fr.FThis);
      if (fl & 0x0400) {
        TArray* a = NewArray();
        a->FElems.assign(args, args + argc);
        a->AddProp(A.callee, TValue(f), pfDontEnum);
        a->AddProp(A.caller, fr.FCaller, pfDontEnum);
        fr.FArguments = a;
        preload(TValue(a));
      }
      // super is an object even where there is nothing above the method's holder.
      if (fl & 0x1000) preload(TValue(FHeap.New<TSuperObject>(fr.FThis.AsObject(), superBase)));
      if (fl & 0x4000) {
        IScriptClip* c = ClipOf(TValue(TimelineOf(*this, fr)));
        preload(c ? TValue(ClipObject(RootOf(c))) : TValue());
      }
      // A timeline without a parent takes no register: _global moves up into its place.
      if (fl & 0x8000) {
        IScriptClip* c = ClipOf(TValue(TimelineOf(*this, fr)));
        if (IScriptClip* p = c ? c->Parent() : nullptr) preload(TValue(ClipObject(p)));
      }
      if (fl & 0x0001) preload(TValue(FGlobal));
    }
    if (fl & 0x2000) fr.FSuperBase = nullptr;  // super suppressed
    const size_t nParams = f->FParams.size();
    const TParam* params = f->FParams.data();
    TValue* regs = FRegs.begin() + fr.FRegBase;  // nothing below grows the register file
    const uint32_t regCount = fr.FRegCount;
    const size_t given = argc > 0 ? static_cast<size_t>(argc) : 0;
    // Arguments straight into their registers first; the rest of the parameters below.
    size_t i = 0;
    for (const size_t direct = std::min(nParams, given); i < direct; ++i) {
      const uint32_t reg = params[i].FRegister;
      if (reg == 0) [[unlikely]] break;  // a named parameter: the general loop takes it
      if (reg < regCount) regs[reg] = args[i];
    }
    for (; i < nParams; ++i) {
      uint8_t reg = params[i].FRegister;
      if (reg != 0) [[likely]] {
        if (reg < regCount) {
          if (i < given) regs[reg] = args[i];
          else regs[reg] = TValue();
        }
      } else {
        TValue v = static_cast<int>(i) < argc ? args[i] : TValue();
        TObject* act = Activation(*this, fr);
        if (TProp* p = act->FindOwn(f->FParams[i].FName, fr.FCi)) p->FValue = v;
        else act->AddProp(f->FParams[i].FName, v);
      }
    }
  } else {
    fr.FRegBase = FRegs.size();
    fr.FRegCount = 4;
    FRegs.resize(fr.FRegBase + 4);
    if (!f->FParams.empty()) {
      TObject* act = Activation(*this, fr);
      for (size_t i = 0; i < f->FParams.size(); ++i) {
        TValue v = static_cast<int>(i) < argc ? args[i] : TValue();
        if (TProp* p = act->FindOwn(f->FParams[i].FName, fr.FCi)) p->FValue = v;
        else act->AddProp(f->FParams[i].FName, v);
      }
    }
  }
  uint32_t jump = 0;
  TCompletion c = Execute(fr, f->FStart, f->FEnd, jump, &f->FEntry);
  return c == TCompletion::Return ? fr.FReturn : TValue();
}

void TVm::RunBlock(const std::shared_ptr<TActionCode>& code, IScriptClip* clip) {
  TFrame fr;
  fr.FCode = code.get();
  fr.FVersion = code->Version();
  fr.FCi = fr.FVersion <= 6;
  TObject* target = ClipObject(clip);
  fr.FOwnScope = {FGlobal};
  if (target) fr.FOwnScope.push_back(target);
  fr.FScope = &fr.FOwnScope;
  fr.FTarget = fr.FOrigTarget = target;
  fr.FThis = TValue(target);
  fr.FStackBase = FSp;
  TFrameGuard guard(*this, &fr);
  fr.FRegBase = FRegs.size();
  fr.FRegCount = 4;
  fr.FBlockRegBase = fr.FRegBase;
  FRegs.resize(fr.FRegBase + 4);
  uint32_t jump = 0;
  Execute(fr, 0, code->Size(), jump);
}

static void DoGetURL(TVm& vm, const std::string& url, const std::string& target, TUrlKind kind, TUrlMethod method) {
  if (url.size() >= 10) {
    std::string prefix = url.substr(0, 10);
    for (auto& c : prefix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (prefix == "fscommand:") {
      vm.FStage.FSCommand(std::string_view(url).substr(10), target);
      return;
    }
  }
  vm.FStage.GetURL(url, target, kind, method);
}

static IScriptClip* ClipTarget(TVm& vm, TFrame& fr) { return vm.ClipOf(TValue(TimelineOf(vm, fr))); }

static void GotoValue(TVm& vm, TFrame& fr, const TValue& frame, bool play, uint32_t bias) {
  IScriptClip* clip = ClipTarget(vm, fr);
  if (frame.IsString()) {
    std::u16string_view t = frame.FStr->Text();
    size_t colon = t.rfind(u':');
    std::u16string_view frameText = t;
    if (colon != std::u16string_view::npos) {
      clip = vm.ClipOf(TValue(vm.ResolveTarget(fr, t.substr(0, colon))));
      frameText = t.substr(colon + 1);
    }
    if (!clip) return;
    double n = StringToNumber(frameText, 5);
    if (!std::isnan(n)) {
      if (n >= 1) clip->GotoFrame(static_cast<uint32_t>(n) - 1 + bias, play);
      return;
    }
    clip->GotoLabel(Utf16ToUtf8(frameText), play);
    return;
  }
  if (!clip) return;
  double n = vm.ToNum(frame, fr.FVersion);
  if (std::isnan(n) || n < 1) n = 1;
  if (n > 16000000) n = 16000000;
  clip->GotoFrame(static_cast<uint32_t>(n) - 1 + bias, play);
}

// A try action: its blocks run as nested ranges; next gets where the loop goes on.
// Kept out of Execute so that the frames of deep recursion through try stay small.
TCompletion TVm::RunTry(TFrame& fr, const TTryInfo& tryInfo, uint32_t& next) {
  const TTryInfo t = tryInfo;
  const bool ci = fr.FCi;
  TBlockDepth depth(*this);
  size_t sp = FSp;
  size_t withSize = fr.FWith.size();
  uint32_t jump = 0;
  TCompletion c = TCompletion::Normal;
  bool thrown = false;
  TPinScope pins(*this);
  try {
    c = Execute(fr, t.FTryStart, t.FCatchStart, jump);
  } catch (TScriptThrow&) {
    thrown = true;
    fr.FWith.resize(withSize);
    FSp = sp;
  }
  if (thrown && (t.FFlags & 1)) {
    TValue e = FThrown;
    FThrown = TValue();
    thrown = false;
    if (t.FFlags & 4) {
      if (t.FRegister < fr.FRegCount) FRegs[fr.FRegBase + t.FRegister] = e;
    } else if (t.FName) {
      if (fr.FIsFunction) {
        TObject* act = Activation(*this, fr);
        if (TProp* p = act->FindOwn(t.FName, ci)) p->FValue = e;
        else act->AddProp(t.FName, e);
      } else {
        SetVariable(fr, t.FName, e);
      }
    }
    try {
      c = Execute(fr, t.FCatchStart, t.FFinallyStart, jump);
    } catch (TScriptThrow&) {
      thrown = true;
      fr.FWith.resize(withSize);
      FSp = sp;
    }
  }
  if (t.FFlags & 2) {
    TValue pending = FThrown;
    pins.Pin(pending);
    TValue pendingReturn = fr.FReturn;
    pins.Pin(pendingReturn);
    uint32_t jump2 = 0;
    TCompletion c2 = Execute(fr, t.FFinallyStart, t.FEnd, jump2);
    if (c2 != TCompletion::Normal) {
      // Leaving the finally block by return or branch drops what was pending.
      thrown = false;
      c = c2;
      jump = jump2;
    } else {
      FThrown = pending;
      fr.FReturn = pendingReturn;
    }
  }
  if (thrown) throw TScriptThrow{};
  next = c == TCompletion::JumpOut ? jump : t.FEnd;
  return c;
}

TCompletion TVm::Execute(TFrame& fr, uint32_t begin, uint32_t end, uint32_t& jumpTo, const TInstr** entry) {
  TActionCode& code = *fr.FCode;
  const int ver = fr.FVersion;
  const bool ci = fr.FCi;
  const size_t base = fr.FStackBase;
  TValue* const stack = FStack.get();
  auto pop = [&]() SCRIPT_INLINE -> TValue { return FSp > base ? stack[--FSp] : TValue(); };
  auto top = [&]() SCRIPT_INLINE -> TValue& {
    if (FSp <= base) Push(TValue());
    return stack[FSp - 1];
  };
  auto reg = [&](uint32_t r) SCRIPT_INLINE -> TValue* {
    if (r < fr.FRegCount) [[likely]] return &FRegs[fr.FRegBase + r];
    return r < 4 && fr.FBlockRegBase != SIZE_MAX ? &FRegs[fr.FBlockRegBase + r] : nullptr;
  };
  // Booleans even in SWF 4 code; that version prints them as 1 and 0.
  auto boolResult = [&](bool b) SCRIPT_INLINE { Push(TValue(b)); };
  // The SWF 4 numeric operators convert the left operand first.
  auto popNumbers = [&](double& a, double& b) SCRIPT_INLINE {
    TValue vb = pop(), va = pop();
    a = ToNum(va, ver);
    b = ToNum(vb, ver);
  };
  auto popArgs = [&](int& argc) SCRIPT_INLINE -> size_t {
    double n = ToNum(pop(), ver);
    size_t avail = FSp - base;
    // NaN, negative and fractions below one count as none; the count is clipped to the stack.
    size_t count = 0;
    if (n >= 1) count = n < static_cast<double>(avail) ? static_cast<size_t>(n) : avail;
    size_t first = FSp - count;
    std::reverse(stack + first, stack + FSp);
    argc = static_cast<int>(count);
    return first;
  };

  // A variable lookup's remembered slot when it still holds (see GetVariableCached).
  auto cachedVariable = [&](const TInstr& i, TStr* name) SCRIPT_INLINE -> const TValue* {
    if (i.FCacheObj == nullptr || !fr.FWith.empty() || fr.FActivation || !fr.FScope || fr.FScope->empty())
      return nullptr;
    TObject* o = fr.FScope->back();
    if (o == fr.FOrigTarget && fr.FTarget) o = fr.FTarget;
    if (o != i.FCacheObj || i.FCacheSlot >= o->FProps.size()) return nullptr;
    const TProp& p = o->FProps[i.FCacheSlot];
    return p.FName == name && !p.FGetter && !p.FSetter && PropVisible(p.FFlags, ver) ? &p.FValue : nullptr;
  };

  uint32_t pc = begin;
  // Successors are cached on the actions, so a loop decodes and looks up nothing.
  // The slot holding the next action once decoded: the predecessor's link, or a scratch
  // slot where nothing keeps one. Read afresh each round, it needs no copy in a local.
  const TInstr* scratch = nullptr;
  const TInstr* const* link = entry ? entry : &scratch;
  // Runs the action after `cur` as part of it when that action is `op` and already
  // linked: the range and budget checks are the loop's own; the caller does the work.
  // Only actions that allocate nothing are joined, so no collection falls due between.
  auto fuse = [&](const TInstr& cur, uint8_t op) SCRIPT_INLINE -> const TInstr* {
    const TInstr* nx = cur.FNextInstr;
    if (!nx || nx->FDispatch != op || nx->FOffset >= end) return nullptr;
    if (++FExecuted > FBudget) Abort("a script ran too long and was ended");
    pc = nx->FNext;
    link = &nx->FNextInstr;
    return nx;
  };
  auto branchTarget = [&](const TInstr& i) SCRIPT_INLINE -> uint32_t {
    return i.FTarget >= 0 && i.FTarget <= static_cast<int64_t>(code.Size()) ? static_cast<uint32_t>(i.FTarget) : UINT32_MAX;
  };
  // `storeregister` then `pop`: the usual end of an assignment to a register.
  auto storeRegister = [&](const TInstr& i) SCRIPT_INLINE {
    TValue& v = top();
    if (i.FArg < fr.FRegCount) [[likely]] FRegs[fr.FRegBase + i.FArg] = v;
    else if (TValue* r = reg(i.FArg)) *r = v;
    if (fuse(i, aPop)) --FSp;  // top() left at least one value above the base
  };
  // A comparison of two numbers followed by `not` and `if`: a loop's condition.
  auto compareAndBranch = [&](const TInstr& i, bool result) SCRIPT_INLINE -> bool {
    const TInstr* n = i.FNextInstr;
    if (!n || n->FDispatch != aNot || !n->FNextInstr || n->FNextInstr->FDispatch != aIf ||
        n->FNextInstr->FOffset >= end)
      return false;
    fuse(i, aNot);
    const TInstr* b = fuse(*n, aIf);
    FSp -= 2;
    if (!result) {
      pc = branchTarget(*b);
      link = &b->FTargetInstr;
    }
    return true;
  };
  for (;;) {
    if (pc - begin >= end - begin) [[unlikely]] {  // outside [begin, end), in one compare
      if (pc == end) return TCompletion::Normal;
      jumpTo = pc;
      return TCompletion::JumpOut;
    }
    if (++FExecuted > FCheckAt) [[unlikely]] CheckAction();
    const TInstr* cur = *link;
    if (!cur) [[unlikely]] {
      cur = &code.At(pc);
      *const_cast<const TInstr**>(link) = cur;
    }
    const TInstr& in = *cur;
    pc = in.FNext;
    link = &in.FNextInstr;
    switch (in.FDispatch) {
      case aEnd:
        return TCompletion::Normal;

      // ---- SWF 3
      case aNextFrame: if (auto* c = ClipTarget(*this, fr)) c->NextFrame(); break;
      case aPrevFrame: if (auto* c = ClipTarget(*this, fr)) c->PrevFrame(); break;
      case aPlay: if (auto* c = ClipTarget(*this, fr)) c->Play(); break;
      case aStop: if (auto* c = ClipTarget(*this, fr)) c->Stop(); break;
      case aToggleQuality: FStage.ToggleQuality(); break;
      case aStopSounds: FStage.StopSounds(); break;
      case aGotoFrame: if (auto* c = ClipTarget(*this, fr)) c->GotoFrame(in.FArg, false); break;
      case aGetURL:
        DoGetURL(*this, Utf16ToUtf8(in.FStr->Text()), Utf16ToUtf8(in.FStr2->Text()), TUrlKind::Browser, TUrlMethod::None);
        break;
      case aWaitForFrame:
      case aWaitForFrame2: {
        uint32_t skip = in.FOp == aWaitForFrame ? in.FArg2 : in.FArg;
        bool loaded = true;
        IScriptClip* c = ClipTarget(*this, fr);
        // Once a timeline has all its frames, any frame up to 16000 counts as there.
        auto frameLoaded = [&](double frame) {
          const double have = c->GetNumber(TClipProp::FramesLoaded);
          return have >= frame + 1 || (have >= c->GetNumber(TClipProp::TotalFrames) && frame <= 16000);
        };
        if (in.FOp == aWaitForFrame) {
          if (c) loaded = frameLoaded(in.FArg);
        } else {
          TValue f = pop();
          if (c && !f.IsString()) loaded = frameLoaded(ToNum(f, ver) - 1);
        }
        if (!loaded) {
          for (uint32_t k = 0; k < skip && pc >= begin && pc < end; ++k) pc = code.At(pc).FNext;
          scratch = nullptr;
          link = &scratch;
        }
        break;
      }
      case aSetTarget:
      case aSetTarget2: {
        TValue t = in.FOp == aSetTarget ? TValue(in.FStr) : pop();
        fr.FBadTarget = false;
        if (t.IsObject() && t.FObj->FClass == TObjClass::Clip) {
          fr.FTarget = t.FObj;
        } else {
          TStr* s = ToStr(t, ver);
          // A target path counts from the code's own timeline, not from the target now set.
          fr.FTarget = fr.FOrigTarget;
          fr.FTarget = s->Empty() ? fr.FOrigTarget : ResolveTarget(fr, s->Text(), nullptr, false);
          fr.FBadTarget = !fr.FTarget;
        }
        break;
      }
      case aGoToLabel: if (auto* c = ClipTarget(*this, fr)) c->GotoLabel(Utf16ToUtf8(in.FStr->Text()), false); break;

      // ---- SWF 4 arithmetic and logic
      case aAdd: { double a, b; popNumbers(a, b); Push(TValue(a + b)); break; }
      case aSubtract:
        if (FSp - base >= 2 && stack[FSp - 2].IsNumber() && stack[FSp - 1].IsNumber()) {
          stack[FSp - 2].FNum -= stack[FSp - 1].FNum;
          --FSp;
          break;
        }
        { double a, b; popNumbers(a, b); Push(TValue(a - b)); }
        break;
      case aMultiply:
        if (FSp - base >= 2 && stack[FSp - 2].IsNumber() && stack[FSp - 1].IsNumber()) {
          stack[FSp - 2].FNum *= stack[FSp - 1].FNum;
          --FSp;
          break;
        }
        { double a, b; popNumbers(a, b); Push(TValue(a * b)); }
        break;
      case aDivide: {
        double a, b;
        popNumbers(a, b);
        if (b == 0 && ver < 5) Push(TValue(Str("#ERROR#")));
        else Push(TValue(a / b));
        break;
      }
      // Unlike the other SWF 4 operators, Equals converts its right operand first.
      case aEquals: { double b = ToNum(pop(), ver), a = ToNum(pop(), ver); boolResult(a == b); break; }
      case aLess: { double a, b; popNumbers(a, b); boolResult(a < b); break; }
      case aAnd: { bool b = ToBool(pop(), ver), a = ToBool(pop(), ver); boolResult(a && b); break; }
      case aOr: { bool b = ToBool(pop(), ver), a = ToBool(pop(), ver); boolResult(a || b); break; }
      case aNot:
        if (ver >= 5 && FSp > base && stack[FSp - 1].IsBoolean()) stack[FSp - 1].FBool = !stack[FSp - 1].FBool;
        else boolResult(!ToBool(pop(), ver));
        break;
      case aStringEquals: {
        TStr* b = ToStr(pop(), ver);
        TStr* a = ToStr(pop(), ver);
        boolResult(a->Text() == b->Text());
        break;
      }
      case aStringLess: {
        TStr* b = ToStr(pop(), ver);
        TStr* a = ToStr(pop(), ver);
        boolResult(CompareCodePoints(a->Text(), b->Text()) < 0);
        break;
      }
      case aStringGreater: {
        TStr* b = ToStr(pop(), ver);
        TStr* a = ToStr(pop(), ver);
        Push(TValue(CompareCodePoints(a->Text(), b->Text()) > 0));
        break;
      }
      case aStringLength:
      case aMBStringLength: Push(TValue(static_cast<double>(ToStr(pop(), ver)->Length()))); break;
      case aStringExtract:
      case aMBStringExtract: {
        double count = ToNum(pop(), ver), index = ToNum(pop(), ver);
        TStr* s = ToStr(pop(), ver);
        std::u16string_view t = s->Text();
        double start = std::isnan(index) ? 0 : std::trunc(index) - 1;
        if (start < 0) start = 0;
        if (start >= static_cast<double>(t.size())) { Push(TValue(A.empty)); break; }
        double n = std::isnan(count) ? 0 : std::trunc(count);
        size_t len = n < 0 ? t.size() : static_cast<size_t>(std::min<double>(n, static_cast<double>(t.size())));
        Push(TValue(NewStr(std::u16string(t.substr(static_cast<size_t>(start), len)))));
        break;
      }
      case aStringAdd: {
        TStr* b = ToStr(pop(), ver);
        TStr* a = ToStr(pop(), ver);
        Push(TValue(Concat(a, b)));
        break;
      }
      case aPop: pop(); break;
      case aToInteger: Push(TValue(ToInteger(ToNum(pop(), ver)))); break;
      case aCharToAscii:
      case aMBCharToAscii: {
        TStr* s = ToStr(pop(), ver);
        Push(s->Empty() ? TValue(0.0) : TValue(static_cast<double>(s->Text()[0])));
        break;
      }
      case aAsciiToChar:
      case aMBAsciiToChar: {
        double d = ToNum(pop(), ver);
        uint32_t cp = static_cast<uint32_t>(ToInt32(d)) & 0xFFFF;
        Push(TValue(cp == 0 ? A.empty : NewStr(std::u16string(1, static_cast<char16_t>(cp)))));
        break;
      }
      case aRandomNumber: {
        double max = ToInteger(ToNum(pop(), ver));
        Push(TValue(max <= 0 ? 0.0 : std::floor(RandomUnit() * max)));
        break;
      }
      case aGetTime: Push(TValue(std::floor(FStage.TimeMs()))); break;
      case aTrace: {
        TValue v = pop();
        FStage.Trace(v.IsUndefined() ? std::string("undefined") : ToUtf8(v, ver));
        break;
      }

      // ---- SWF 4 stack, variables, control
      case aPush: {
        // The stack pointer stays in a local for the whole list: nothing here reenters.
        if (FSp + in.FArg > kStackSize) [[unlikely]] StackOverflow();
        size_t sp = FSp;
        const TPushItem* item = code.FPush.data() + in.FData;
        for (uint32_t k = 0; k < in.FArg; ++k, ++item) {
          switch (item->FKind) {
            case TPushItem::Literal: stack[sp++] = item->FValue; break;
            case TPushItem::Register: {
              // A register of the frame's own, the usual case, needs no further test.
              if (item->FIndex < fr.FRegCount) [[likely]] {
                stack[sp++] = FRegs[fr.FRegBase + item->FIndex];
                break;
              }
              const TValue* r = reg(item->FIndex);
              stack[sp++] = r ? *r : TValue();
              break;
            }
            case TPushItem::Constant:
              stack[sp++] = fr.FPool && item->FIndex < fr.FPool->size() ? TValue((*fr.FPool)[item->FIndex]) : TValue();
              break;
          }
        }
        FSp = sp;
        break;
      }
      case aJump:
        pc = in.FTarget >= 0 && in.FTarget <= static_cast<int64_t>(code.Size()) ? static_cast<uint32_t>(in.FTarget) : UINT32_MAX;
        link = &in.FTargetInstr;
        break;
      case aIf: {
        TValue c = pop();
        bool taken = c.IsBoolean() ? c.FBool : ToBool(c, ver);
        if (taken) {
          pc = in.FTarget >= 0 && in.FTarget <= static_cast<int64_t>(code.Size()) ? static_cast<uint32_t>(in.FTarget) : UINT32_MAX;
          link = &in.FTargetInstr;
        }
        break;
      }
      case aCall: {
        TValue f = pop();
        // A frame number wraps to 32 bits; "target:frame" calls a frame of another clip.
        std::string frame = f.IsNumber() ? std::to_string(ToUint32(f.FNum)) : ToUtf8(f, ver);
        // Under a tellTarget that found nothing, the code's own clip is called.
        IScriptClip* callee = fr.FBadTarget ? ClipOf(TValue(fr.FOrigTarget)) : ClipTarget(*this, fr);
        if (size_t colon = frame.rfind(':'); colon != std::string::npos) {
          TObject* o = ResolveTarget(fr, Utf8ToUtf16(frame.substr(0, colon)));
          callee = o ? ClipOf(TValue(o)) : nullptr;
          frame.erase(0, colon + 1);
        }
        if (callee) callee->CallFrame(frame);
        // Code whose own clip left the stage ends once a call it made comes back.
        if (fr.FOrigTarget && fr.FOrigTarget->FClass == TObjClass::Clip &&
            !static_cast<TClipObject*>(fr.FOrigTarget)->FClip && !fr.FIsFunction)
          return TCompletion::Normal;
        break;
      }
      case aGetVariable: {
        TValue n = pop();
        TStr* name = n.IsString() ? FHeap.Intern(n.FStr) : FHeap.Intern(ToStr(n, ver));
        const TValue* hit = cachedVariable(in, name);
        TValue v = hit ? *hit : GetVariableCached(fr, name, in);
        // SWF 4 has no object values: a path to a clip reads as nothing.
        if (ver <= 4 && v.IsObject() && v.FObj->FClass == TObjClass::Clip) v = TValue();
        Push(v);
        break;
      }
      case aSetVariable: {
        TValue v = pop();
        TValue n = pop();
        SetVariable(fr, FHeap.Intern(ToStr(n, ver)), v);
        break;
      }
      case aGetURL2: {
        TValue target = pop(), url = pop();
        uint32_t flags = in.FArg;
        TUrlMethod method = (flags & 3) == 1 ? TUrlMethod::Get : (flags & 3) == 2 ? TUrlMethod::Post : TUrlMethod::None;
        std::string t = ToUtf8(target, ver);
        TUrlKind kind = (flags & 0x80) ? TUrlKind::LoadVariables
                        : ((flags & 0x40) || IsLevelName(AsciiToUtf16(t), true)) ? TUrlKind::LoadMovie
                                                                                       : TUrlKind::Browser;
        if ((flags & 0x40) || kind == TUrlKind::LoadVariables) {
          // A clip target travels as its full path.
          if (IScriptClip* c = target.IsObject() ? ClipOf(target) : ClipOf(TValue(ResolveTarget(fr, AsciiToUtf16(t)))))
            t = DotPath(c);
        }
        DoGetURL(*this, ToUtf8(url, ver), t, kind, method);
        break;
      }
      case aGotoFrame2: {
        TValue f = pop();
        GotoValue(*this, fr, f, (in.FArg & 1) != 0, (in.FArg & 2) ? in.FArg2 : 0);
        break;
      }
      case aGetProperty: {
        double index = ToNum(pop(), ver);
        TValue target = pop();
        TObject* o = target.IsObject() ? target.FObj : ResolveTarget(fr, ToStr(target, ver)->Text());
        IScriptClip* c = ClipOf(TValue(o));
        int i = std::isnan(index) ? -1 : static_cast<int>(index);
        if (!c || i < 0 || i >= static_cast<int>(TClipProp::Count)) { Push(TValue()); break; }
        TClipProp p = static_cast<TClipProp>(i);
        if (IsTextProp(p)) Push(TValue(NewStr(Utf8ToUtf16(c->GetText(p)))));
        else if (p == TClipProp::Visible && ver >= 5) Push(TValue(c->GetNumber(p) != 0));
        else Push(TValue(c->GetNumber(p)));
        break;
      }
      case aSetProperty: {
        TValue v = pop();
        double index = ToNum(pop(), ver);
        TValue target = pop();
        TObject* o = target.IsObject() ? target.FObj : ResolveTarget(fr, ToStr(target, ver)->Text());
        IScriptClip* c = ClipOf(TValue(o));
        int i = std::isnan(index) ? -1 : static_cast<int>(index);
        if (!c || i < 0 || i >= static_cast<int>(TClipProp::Count)) break;
        TClipProp p = static_cast<TClipProp>(i);
        if (IsTextProp(p)) c->SetText(p, ToUtf8(v, ver));
        else {
          double d = p == TClipProp::Visible ? (ToBool(v, ver) ? 1 : 0) : ToNum(v, ver);
          if (!std::isnan(d)) c->SetNumber(p, d);
        }
        break;
      }
      case aCloneSprite: {
        double depth = ToNum(pop(), ver);
        TValue name = pop(), source = pop();
        TObject* o = source.IsObject() ? source.FObj : ResolveTarget(fr, ToStr(source, ver)->Text());
        if (IScriptClip* c = ClipOf(TValue(o)))
          // The action's depth counts from the timeline's lowest (-16384) up.
          c->Duplicate(ToUtf8(name, ver), std::isnan(depth) ? -16384 : ToInt32(depth) - 16384);
        break;
      }
      case aRemoveSprite: {
        TValue t = pop();
        TObject* o = t.IsObject() ? t.FObj : ResolveTarget(fr, ToStr(t, ver)->Text());
        if (IScriptClip* c = ClipOf(TValue(o))) c->Remove();
        break;
      }
      case aStartDrag: {
        TValue t = pop();
        bool lock = ToBool(pop(), ver);
        bool constrain = ToBool(pop(), ver);
        double rect[4] = {0, 0, 0, 0};
        if (constrain) {
          rect[3] = ToNum(pop(), ver);
          rect[2] = ToNum(pop(), ver);
          rect[1] = ToNum(pop(), ver);
          rect[0] = ToNum(pop(), ver);
        }
        TObject* o = t.IsObject() ? t.FObj : ResolveTarget(fr, ToStr(t, ver)->Text());
        if (IScriptClip* c = ClipOf(TValue(o))) FStage.StartDrag(*c, lock, constrain ? rect : nullptr);
        break;
      }
      case aEndDrag: FStage.StopDrag(); break;

      // ---- SWF 5
      case aConstantPool: fr.FPool = &code.FPools[in.FData]; break;
      case aStoreRegister: storeRegister(in); break;
      case aPushDuplicate: { TValue v = top(); Push(v); break; }
      case aStackSwap: {
        TValue a = pop(), b = pop();
        Push(a);
        Push(b);
        break;
      }
      case aAdd2: {
        if (FSp - base >= 2) {
          TValue& a = stack[FSp - 2];
          const TValue& b = stack[FSp - 1];
          if (a.IsNumber() && b.IsNumber()) {
            a.FNum += b.FNum;
            --FSp;
            break;
          }
          if (a.IsString() && b.IsString()) {
            a = TValue(Concat(a.FStr, b.FStr));
            --FSp;
            break;
          }
        }
        TValue b = pop(), a = pop();
        Push(Add(a, b, ver));
        break;
      }
      case aLess2: {
        if (FSp - base >= 2) {
          TValue& a = stack[FSp - 2];
          const TValue& b = stack[FSp - 1];
          if (a.IsNumber() && b.IsNumber()) {
            if (std::isnan(a.FNum) || std::isnan(b.FNum)) a = TValue();
            else if (compareAndBranch(in, a.FNum < b.FNum)) break;
            else a = TValue(a.FNum < b.FNum);
            --FSp;
            break;
          }
        }
        TValue b = pop(), a = pop();
        Push(LessThan(a, b, ver));
        break;
      }
      case aGreater: {
        if (FSp - base >= 2) {
          TValue& a = stack[FSp - 2];
          const TValue& b = stack[FSp - 1];
          if (a.IsNumber() && b.IsNumber()) {
            if (std::isnan(a.FNum) || std::isnan(b.FNum)) a = TValue();
            else if (compareAndBranch(in, b.FNum < a.FNum)) break;
            else a = TValue(b.FNum < a.FNum);
            --FSp;
            break;
          }
        }
        TValue b = pop(), a = pop();
        Push(Compare(a, b, true, ver));
        break;
      }
      case aEquals2: {
        TValue b = pop(), a = pop();
        Push(TValue(LooseEquals(a, b, ver)));
        break;
      }
      case aStrictEquals: {
        TValue b = pop(), a = pop();
        Push(TValue(StrictEquals(a, b)));
        break;
      }
      case aModulo: {
        double b = ToNum(pop(), ver), a = ToNum(pop(), ver);
        // Small whole numbers, the common case, divide in 32 bits.
        if (a >= 0 && a <= 2147483647.0 && b > 0 && b <= 2147483647.0) {
          int32_t ia = static_cast<int32_t>(a), ib = static_cast<int32_t>(b);
          if (ia == a && ib == b) {
            Push(TValue(static_cast<double>(ia % ib)));
            break;
          }
        }
        if (a >= 0 && a < 9e15 && b > 0 && b < 9e15 && a == std::trunc(a) && b == std::trunc(b))
          Push(TValue(static_cast<double>(static_cast<int64_t>(a) % static_cast<int64_t>(b))));
        else
          Push(TValue(std::fmod(a, b)));
        break;
      }
      case aBitAnd: { int32_t b = ToInt32(ToNum(pop(), ver)), a = ToInt32(ToNum(pop(), ver)); Push(TValue(static_cast<double>(a & b))); break; }
      case aBitOr: { int32_t b = ToInt32(ToNum(pop(), ver)), a = ToInt32(ToNum(pop(), ver)); Push(TValue(static_cast<double>(a | b))); break; }
      case aBitXor: { int32_t b = ToInt32(ToNum(pop(), ver)), a = ToInt32(ToNum(pop(), ver)); Push(TValue(static_cast<double>(a ^ b))); break; }
      case aBitLShift: {
        uint32_t b = ToUint32(ToNum(pop(), ver)) & 31;
        int32_t a = ToInt32(ToNum(pop(), ver));
        Push(TValue(static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(a) << b))));
        break;
      }
      case aBitRShift: {
        uint32_t b = ToUint32(ToNum(pop(), ver)) & 31;
        int32_t a = ToInt32(ToNum(pop(), ver));
        Push(TValue(static_cast<double>(a >> b)));
        break;
      }
      case aBitURShift: {
        uint32_t b = ToUint32(ToNum(pop(), ver)) & 31;
        uint32_t a = ToUint32(ToNum(pop(), ver));
        // The player keeps the result as a signed 32-bit value: x >>> 0 of -1 stays -1.
        Push(TValue(static_cast<double>(static_cast<int32_t>(a >> b))));
        break;
      }
      case aIncrement:
      case aDecrement:
        if (FSp > base && stack[FSp - 1].IsNumber()) {
          stack[FSp - 1].FNum += in.FOp == aIncrement ? 1 : -1;
          // i++ on a register: increment, storeregister, pop.
          if (const TInstr* st = fuse(in, aStoreRegister)) storeRegister(*st);
        } else {
          Push(TValue(ToNum(pop(), ver) + (in.FOp == aIncrement ? 1 : -1)));
        }
        break;
      case aToNumber: Push(TValue(ToNum(pop(), ver))); break;
      case aToString: Push(TValue(ToStr(pop(), ver))); break;
      case aTypeOf: Push(TValue(TypeOf(pop()))); break;
      case aTargetPath: {
        TValue v = pop();
        IScriptClip* c = ClipOf(v);
        Push(c ? TValue(NewStr(Utf8ToUtf16(DotPath(c)))) : TValue());
        break;
      }
      case aDefineLocal: {
        TValue v = pop();
        TStr* name = FHeap.Intern(ToStr(pop(), ver));
        if (fr.FIsFunction) {
          TObject* act = Activation(*this, fr);
          if (TProp* p = act->FindOwn(name, ci)) p->FValue = v;
          else act->AddProp(name, v);
        } else if (TObject* t = TimelineOf(*this, fr)) {
          SetMember(t, name, v, ver);
        }
        break;
      }
      case aDefineLocal2: {
        TStr* name = FHeap.Intern(ToStr(pop(), ver));
        if (fr.FIsFunction) {
          TObject* act = Activation(*this, fr);
          if (!act->FindOwn(name, ci)) act->AddProp(name, TValue());
        } else if (TObject* t = TimelineOf(*this, fr)) {
          if (!HasOwn(t, name, ver)) SetMember(t, name, TValue(), ver);
        }
        break;
      }
      case aDelete: {
        TStr* name = FHeap.Intern(ToStr(pop(), ver));
        TValue o = pop();
        Push(TValue(o.IsObject() ? DeleteMember(o.FObj, name, ver) : false));
        break;
      }
      case aDelete2: {
        TStr* name = FHeap.Intern(ToStr(pop(), ver));
        // A path names the variable of the object it leads to.
        std::u16string_view target, var;
        if (name->FIsPath && SplitPath(name->Text(), target, var)) {
          TValue leaf;
          TObject* o = ResolveTarget(fr, target, &leaf);
          // The player names the refusal when the path ends at a string, number or boolean.
          if (!o && (leaf.IsString() || leaf.IsNumber() || leaf.IsBoolean()))
            FStage.Trace("Parameters of primitive types are no longer coerced into the required type - Object.");
          Push(TValue(o && !var.empty() ? DeleteMember(o, FHeap.Intern(var), ver) : false));
          break;
        }
        bool done = false;
        for (size_t i = fr.FWith.size(); i-- > 0 && !done;)
          if (HasOwn(fr.FWith[i], name, ver)) { done = true; Push(TValue(DeleteMember(fr.FWith[i], name, ver))); }
        if (!done && fr.FActivation && fr.FActivation->FindOwn(name, ci)) {
          done = true;
          Push(TValue(DeleteMember(fr.FActivation, name, ver)));
        }
        if (!done && fr.FScope)
          for (size_t i = fr.FScope->size(); i-- > 0 && !done;) {
            TObject* o = (*fr.FScope)[i];
            if (o == fr.FOrigTarget) o = TimelineOf(*this, fr);
            if (o && HasOwn(o, name, ver)) { done = true; Push(TValue(DeleteMember(o, name, ver))); }
          }
        if (!done) Push(TValue(false));
        break;
      }
      case aGetMember: {
        TValue name = pop();
        TValue obj = pop();
        if (obj.IsString() && name.IsString() && name.FStr->FAtom == A.length) {
          Push(TValue(static_cast<double>(obj.FStr->Length())));
          break;
        }
        // A plain object's own data property by an interned name: what GetMember finds
        // first, without its special cases.
        if (obj.IsObject() && name.IsString() && name.FStr->FAtom && obj.FObj->FClass == TObjClass::Object) {
          TStr* atom = name.FStr->FAtom;
          if (atom != A.proto && (!ci || atom->FFolded != A.proto)) {
            TProp* p = obj.FObj->FindOwn(atom, ci);
            if (p && !p->FGetter && !p->FSetter && PropVisible(p->FFlags, ver)) {
              Push(p->FValue);
              break;
            }
          }
        }
        Push(GetMemberKey(obj, name, ver));
        break;
      }
      case aSetMember: {
        TValue v = pop();
        TValue name = pop();
        TValue obj = pop();
        if (!obj.IsObject()) break;
        // Assignment to an existing plain data property with nothing watching it.
        if (name.IsString() && name.FStr->FAtom && obj.FObj->FClass == TObjClass::Object && !obj.FObj->FWatches) {
          TStr* atom = name.FStr->FAtom;
          if (atom != A.proto && (!ci || atom->FFolded != A.proto)) {
            TProp* p = obj.FObj->FindOwn(atom, ci);
            if (p && !p->FGetter && !p->FSetter && !(p->FFlags & pfReadOnly) && PropVisible(p->FFlags, ver)) {
              p->FValue = v;
              break;
            }
          }
        }
        SetMemberKey(obj.FObj, name, v, ver);
        break;
      }
      case aInitArray: {
        double n = ToNum(pop(), ver);
        size_t count = n > 0 && !std::isnan(n) ? static_cast<size_t>(std::min<double>(n, static_cast<double>(kMaxArrayLength))) : 0;
        TArray* a = NewArray();
        a->FElems.reserve(std::min(count, FSp - base));
        for (size_t k = 0; k < count; ++k) a->FElems.push_back(pop());
        Push(TValue(a));
        break;
      }
      case aInitObject: {
        double n = ToNum(pop(), ver);
        size_t count = n > 0 && !std::isnan(n) ? static_cast<size_t>(std::min<double>(n, 1e7)) : 0;
        // More pairs than the stack holds: nothing is taken and no object made.
        if (count > (FSp - base) / 2) {
          Push(TValue());
          break;
        }
        TObject* o = NewObject();
        TPinScope pins(*this);
        pins.Pin(TValue(o));
        for (size_t k = 0; k < count && FSp > base; ++k) {
          TValue v = pop();
          TValue name = pop();
          SetMember(o, FHeap.Intern(ToStr(name, ver)), v, ver);
        }
        Push(TValue(o));
        break;
      }
      case aEnumerate:
      case aEnumerate2: {
        TValue v = pop();
        TObject* o = in.FOp == aEnumerate ? GetVariable(fr, FHeap.Intern(ToStr(v, ver))).AsObject() : v.AsObject();
        Push(TValue::Null());
        if (o) {
          std::vector<TStr*> names;
          EnumerateNames(o, ver, names);
          for (TStr* s : names) Push(TValue(s));
        }
        break;
      }
      case aDefineFunction:
      case aDefineFunction2: {
        const TFunctionInfo& info = code.FFunctions[in.FData];
        uint32_t bodyEnd = info.FBodyEnd;
        TFunction* f = MakeFunction(*this, fr, info);
        if (info.FName) {
          if (fr.FIsFunction) {
            TObject* act = Activation(*this, fr);
            if (TProp* p = act->FindOwn(info.FName, ci)) p->FValue = TValue(f);
            else act->AddProp(info.FName, TValue(f));
          } else if (TObject* t = TimelineOf(*this, fr)) {
            SetMember(t, info.FName, TValue(f), ver);
          }
        } else {
          Push(TValue(f));
        }
        pc = bodyEnd;
        scratch = nullptr;
        link = &scratch;
        break;
      }
      case aReturn:
        // Straight from the stack slot: a popped temporary would be one more copy.
        if (FSp > base) fr.FReturn = stack[--FSp];
        else fr.FReturn = TValue();
        return TCompletion::Return;
      case aCallFunction: {
        TStr* name = FSp > base && stack[FSp - 1].IsString() ? FHeap.Intern(stack[--FSp].FStr)
                                                              : FHeap.Intern(ToStr(pop(), ver));
        int argc = 0;
        size_t first = popArgs(argc);
        const TValue* hit = cachedVariable(in, name);
        TValue fn = hit ? *hit : GetVariableCached(fr, name, in);
        // A function found on a with object or among a function's locals runs on that
        // object; one found anywhere else runs on the timeline.
        TObject* self = nullptr;
        if (!hit && (!fr.FWith.empty() || fr.FActivation) && !name->FIsPath) {
          for (size_t i = fr.FWith.size(); i-- > 0 && !self;)
            if (HasNamed(*this, fr.FWith[i], name, ver)) self = fr.FWith[i];
          if (!self && fr.FActivation && fr.FActivation->FindOwn(name, fr.FCi)) self = fr.FActivation;
        }
        TValue thisv = TValue(self ? self : TimelineOf(*this, fr));
        TValue r = CallFromLoop(*this, fn, thisv, stack + first, argc, ver);
        FSp = first;
        Push(r);
        break;
      }
      case aCallMethod: {
        TValue nameV = pop();
        TValue obj = pop();
        int argc = 0;
        size_t first = popArgs(argc);
        TValue r;
        // A name that is not a string counts by its text: an empty one calls the object.
        if (!nameV.IsUndefined() && !nameV.IsString() && !nameV.IsNumber()) nameV = TValue(ToStr(nameV, ver));
        if (nameV.IsUndefined() || (nameV.IsString() && nameV.FStr->Empty())) {
          r = CallRooted(obj, TValue(), stack + first, argc, ver);
        } else {
          TStr* name = KeyAtom(nameV, ver);
          TValue self = obj;
          TObject* start = nullptr;
          if (obj.IsObject() && obj.FObj->FClass == TObjClass::Super) {
            auto* s = static_cast<TSuperObject*>(obj.FObj);
            self = TValue(s->FThis);
            TObject* holder = s->Holder();
            start = holder ? holder->FProto : nullptr;
          }
          TValue fn;
          // The name is an atom already: the member is looked up by it directly.
          if (start) TryGet(start, name, ver, fn, &self);
          else fn = GetMember(obj, name, ver);
          // The holder of the method is where `super` starts inside it.
          TObject* holder = nullptr;
          TObject* from = start ? start : (obj.IsObject() ? obj.FObj : obj.IsString() ? FStringProto : obj.IsNumber() ? FNumberProto : obj.IsBoolean() ? FBooleanProto : nullptr);
          int depth = 0;
          for (TObject* h = from; h && depth < 256; h = h->FProto, ++depth)
            if (h->FindOwn(name, ci)) { holder = h; break; }
          // A method of the object itself has super start above the object's prototype,
          // as for one its prototype holds.
          if (holder && !start && obj.IsObject() && holder == obj.FObj) holder = holder->FProto;
          if (fn.IsObject()) {
            Push(fn);  // keeps the function reachable while it runs
            r = CallFromLoop(*this, fn, self, stack + first, argc, ver, holder);
          }
        }
        FSp = first;
        Push(r);
        break;
      }
      case aNewObject: {
        TStr* name = FHeap.Intern(ToStr(pop(), ver));
        int argc = 0;
        size_t first = popArgs(argc);
        TValue ctor = GetVariable(fr, name);
        Push(ctor);
        TValue r = Construct(ctor.AsObject(), stack + first, argc, ver);
        FSp = first;
        Push(r);
        break;
      }
      case aNewMethod: {
        TValue nameV = pop();
        TValue obj = pop();
        int argc = 0;
        size_t first = popArgs(argc);
        TValue ctor = (nameV.IsUndefined() || (nameV.IsString() && nameV.FStr->Empty())) ? obj : GetMemberKey(obj, nameV, ver);
        Push(ctor);
        TValue r = Construct(ctor.AsObject(), stack + first, argc, ver);
        FSp = first;
        Push(r);
        break;
      }
      case aWith: {
        TValue v = pop();
        TObject* o = v.IsObject() ? v.FObj : ToObject(v);
        uint32_t bodyEnd = std::min<uint32_t>(pc + in.FArg, end);
        TBlockDepth depth(*this);
        size_t withSize = fr.FWith.size();
        if (o) fr.FWith.push_back(o);
        uint32_t jump = 0;
        TCompletion c;
        try {
          c = Execute(fr, pc, bodyEnd, jump);
        } catch (...) {
          fr.FWith.resize(withSize);
          throw;
        }
        fr.FWith.resize(withSize);
        if (c == TCompletion::Return) return c;
        pc = c == TCompletion::JumpOut ? jump : bodyEnd;
        scratch = nullptr;
        link = &scratch;
        break;
      }

      // ---- SWF 6 and 7
      case aInstanceOf: {
        TValue ctor = pop(), obj = pop();
        Push(TValue(InstanceOf(obj, ctor.AsObject())));
        break;
      }
      case aCastOp: {
        TValue obj = pop(), ctor = pop();
        Push(InstanceOf(obj, ctor.AsObject()) ? obj : TValue::Null());
        break;
      }
      case aImplementsOp: {
        TValue ctor = pop();
        double n = ToNum(pop(), ver);
        size_t count = n > 0 && !std::isnan(n) ? static_cast<size_t>(std::min<double>(n, static_cast<double>(FSp - base))) : 0;
        TArray* list = NewArray();
        for (size_t k = 0; k < count; ++k) list->FElems.push_back(pop());
        if (TObject* c = ctor.AsObject()) {
          TValue pv;
          if (TryGet(c, A.prototype, ver, pv) && pv.IsObject()) {
            TStr* key = Str("__interfaces__");
            if (TProp* p = pv.FObj->FindOwn(key, false)) p->FValue = TValue(list);
            else pv.FObj->AddProp(key, TValue(list), pfDontEnum);
          }
        }
        break;
      }
      case aExtends: {
        TValue superclass = pop(), subclass = pop();
        TObject* sub = subclass.AsObject();
        TObject* sup = superclass.AsObject();
        if (!sub || !sup) break;
        TValue superProto;
        TryGet(sup, A.prototype, ver, superProto);
        TObject* proto = NewObject(superProto.AsObject());
        if (!superProto.IsObject()) proto->FProto = FObjectProto;
        proto->AddProp(A.ctor2, TValue(sup), pfDontEnum);
        SetMember(sub, A.prototype, TValue(proto), ver);
        break;
      }
      case aThrow: ThrowValue(pop());
      case aTry: {
        uint32_t next = 0;
        if (RunTry(fr, code.FTries[in.FData], next) == TCompletion::Return) return TCompletion::Return;
        pc = next;
        scratch = nullptr;
        link = &scratch;
        break;
      }
      default:
        // Unknown actions are skipped by their length.
        break;
    }
  }
}

}  // namespace script
