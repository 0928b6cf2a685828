// Sound objects. A Sound names its owner clip by path and looks it up on every call, so
// one whose clip left (or was renamed) answers undefined until a clip of that path is
// back. Volume, pan and transform belong to the owner: two Sounds of one clip share them.
// Without an owner a Sound speaks for the whole movie.
#include "script/Vm.h"

#include <cmath>

namespace script {

namespace {

// Hidden slots: the Sound's owner path, the owner's sound settings. Names a script
// cannot write by accident, never enumerated.
constexpr const char* kOwnerSlot = "\x01soundOwner";
constexpr const char* kSettingsSlot = "\x01soundSettings";

// The object that holds the settings: the owner clip's object, the global object for a
// Sound without owner, null when the owner is not on the stage now.
TObject* SettingsHolder(TCallInfo& c) {
  TVm& vm = c.FVm;
  TObject* self = c.ThisObject();
  if (!self) return nullptr;
  TProp* owner = self->FindOwn(vm.Str(kOwnerSlot), false);
  if (!owner) return nullptr;  // not made by the Sound constructor
  if (!owner->FValue.IsString()) return vm.FGlobal;
  if (vm.FFrames.empty()) return nullptr;
  TObject* clip = vm.ResolveTarget(*vm.FFrames.back(), owner->FValue.FStr->Text());
  return clip && vm.ClipOf(TValue(clip)) ? clip : nullptr;
}

// ll, lr, rl, rr (percent) as setTransform names them.
struct TSettings {
  double FVolume = 100;
  double FMix[4] = {100, 0, 0, 100};
};
const char* const kMixNames[4] = {"ll", "lr", "rl", "rr"};

TArray* SettingsOf(TVm& vm, TObject* holder) {
  TStr* slot = vm.Str(kSettingsSlot);
  if (TProp* p = holder->FindOwn(slot, false))
    if (TObject* a = p->FValue.AsObject(); a && a->FClass == TObjClass::Array) return static_cast<TArray*>(a);
  TArray* a = vm.NewArray();
  TSettings s;
  a->FElems = {TValue(s.FVolume), TValue(s.FMix[0]), TValue(s.FMix[1]), TValue(s.FMix[2]), TValue(s.FMix[3])};
  if (TProp* p = holder->FindOwn(slot, false)) p->FValue = TValue(a);
  else holder->AddProp(slot, TValue(a), pfDontEnum | pfDontDelete);
  return a;
}

TValue SoundCtor(TCallInfo& c) {
  TVm& vm = c.FVm;
  TObject* self = c.ThisObject();
  if (!self || !c.FConstruct) return TValue();
  TValue owner;
  if (c.FArgc >= 1 && !c.Arg(0).IsUndefined()) {
    if (IScriptClip* clip = vm.ClipOf(c.Arg(0))) owner = TValue(vm.NewStr(Utf8ToUtf16(vm.DotPath(clip))));
    else owner = TValue(vm.ToStr(c.Arg(0), c.FVersion));  // objects answer by their text, as paths do
  }
  self->AddProp(vm.Str(kOwnerSlot), owner, pfDontEnum | pfDontDelete);
  return TValue();
}

enum { sGetVolume, sSetVolume, sGetPan, sSetPan, sGetTransform, sSetTransform };

// Pan from the mix: -100 (left only) .. 100 (right only).
double PanOf(const TArray& a) {
  const double ll = a.FElems[1].FNum, rr = a.FElems[4].FNum;
  if (ll == rr) return 0;
  return ll > rr ? -(100 - rr) : 100 - ll;
}

TValue Settings(TCallInfo& c) {
  TVm& vm = c.FVm;
  TObject* holder = SettingsHolder(c);
  if (!holder) return TValue();
  TArray* a = SettingsOf(vm, holder);
  switch (c.FCallee->FMagic) {
    case sGetVolume: return a->FElems[0];
    case sSetVolume: {
      const double v = vm.ToNum(c.Arg(0), c.FVersion);
      if (!std::isnan(v)) a->FElems[0] = TValue(std::trunc(v));
      return TValue();
    }
    case sGetPan: return TValue(PanOf(*a));
    case sSetPan: {
      const double p = vm.ToNum(c.Arg(0), c.FVersion);
      if (std::isnan(p)) return TValue();
      const double pan = std::trunc(p);
      a->FElems[1] = TValue(pan > 0 ? 100 - pan : 100.0);
      a->FElems[2] = TValue(0.0);
      a->FElems[3] = TValue(0.0);
      a->FElems[4] = TValue(pan < 0 ? 100 + pan : 100.0);
      return TValue();
    }
    case sGetTransform: {
      TObject* o = vm.NewObject();
      for (int i = 0; i < 4; ++i) vm.SetMember(o, vm.Str(kMixNames[i]), a->FElems[size_t(i) + 1], c.FVersion);
      return TValue(o);
    }
    case sSetTransform: {
      TObject* from = c.Arg(0).AsObject();
      if (!from) return TValue();
      for (int i = 0; i < 4; ++i) {
        TValue v;
        if (!vm.TryGet(from, vm.Str(kMixNames[i]), c.FVersion, v)) continue;
        const double d = vm.ToNum(v, c.FVersion);
        if (!std::isnan(d)) a->FElems[size_t(i) + 1] = TValue(std::trunc(d));
      }
      return TValue();
    }
  }
  return TValue();
}

// Playback, loading and timing: this player starts no sound from script, so these
// answer as a Sound with nothing attached does.
TValue Nothing(TCallInfo&) { return TValue(); }

}  // namespace

void InstallSoundBuiltins(TVm& vm) {
  TObject* p = vm.NewObject();
  MakeClass(vm, "Sound", SoundCtor, p);
  vm.DefineNative(p, "getPan", Settings, sGetPan, pfDontEnum | pfDontDelete);
  vm.DefineNative(p, "getTransform", Settings, sGetTransform, pfDontEnum | pfDontDelete);
  vm.DefineNative(p, "getVolume", Settings, sGetVolume, pfDontEnum | pfDontDelete);
  vm.DefineNative(p, "setPan", Settings, sSetPan, pfDontEnum | pfDontDelete);
  vm.DefineNative(p, "setTransform", Settings, sSetTransform, pfDontEnum | pfDontDelete);
  vm.DefineNative(p, "setVolume", Settings, sSetVolume, pfDontEnum | pfDontDelete);
  for (const char* name : {"stop", "attachSound", "start", "getDuration", "setDuration", "getPosition",
                           "setPosition", "loadSound", "getBytesLoaded", "getBytesTotal"})
    vm.DefineNative(p, name, Nothing, 0, pfDontEnum | pfDontDelete);
}

}  // namespace script
