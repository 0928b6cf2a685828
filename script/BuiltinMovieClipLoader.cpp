// MovieClipLoader and System.IME: two more broadcasters of the player.
#include "script/Vm.h"

#include <cmath>
#include <string>

namespace script {

namespace {

// A clip, a target path, or a level number.
std::string TargetPath(TCallInfo& c, const TValue& t) {
  TVm& vm = c.FVm;
  if (t.IsNumber()) {
    double n = t.FNum;
    if (!std::isfinite(n) || n < 0 || n > 100000) return "";
    return "_level" + std::to_string(static_cast<int>(n));
  }
  if (IScriptClip* clip = t.IsObject() ? vm.ClipOf(t) : nullptr) return vm.DotPath(clip);
  if (t.IsString()) {
    TObject* o = vm.FFrames.empty() ? nullptr : vm.ResolveTarget(*vm.FFrames.back(), t.FStr->Text());
    IScriptClip* clip = o ? vm.ClipOf(TValue(o)) : nullptr;
    return clip ? vm.DotPath(clip) : "";
  }
  return "";
}

// The loader hears its own events: it starts as its first listener.
TValue LoaderCtor(TCallInfo& c) {
  TVm& vm = c.FVm;
  TObject* self = c.ThisObject();
  if (!self) return TValue();
  TArray* listeners = vm.NewArray();
  TValue me(self);
  vm.SetMember(listeners, vm.Str("0"), me, c.FVersion);
  vm.DefineValue(self, "_listeners", TValue(listeners));
  return TValue();
}

// magic: 0 loadClip, 1 unloadClip.
TValue LoadClip(TCallInfo& c) {
  TVm& vm = c.FVm;
  const bool unload = c.FCallee->FMagic == 1;
  std::string target = TargetPath(c, c.Arg(unload ? 0 : 1));
  if (target.empty() || (!unload && c.FArgc < 2)) return TValue(false);
  vm.FStage.GetURL(unload ? "" : vm.ToUtf8(c.Arg(0), c.FVersion), target, TUrlKind::LoadMovie, TUrlMethod::None);
  return TValue(true);
}

TValue GetProgress(TCallInfo& c) {
  TVm& vm = c.FVm;
  IScriptClip* clip = c.Arg(0).IsObject() ? vm.ClipOf(c.Arg(0)) : nullptr;
  if (!clip) return TValue();
  double loaded = 0, total = 0;
  if (!clip->ByteCounts(loaded, total)) {
    loaded = clip->GetNumber(TClipProp::FramesLoaded);
    total = clip->GetNumber(TClipProp::TotalFrames);
  }
  TObject* o = vm.NewObject();
  vm.SetMember(o, vm.Str("bytesLoaded"), TValue(loaded), c.FVersion);
  vm.SetMember(o, vm.Str("bytesTotal"), TValue(total), c.FVersion);
  return TValue(o);
}

// No input method editor here: it is off and stays off.
TValue ImeAnswer(TCallInfo& c) {
  switch (c.FCallee->FMagic) {
    case 0: return TValue(false);
    case 1: return TValue(c.FVm.Str("UNKNOWN"));
    default: return TValue(false);
  }
}

}  // namespace

void InstallMovieClipLoaderBuiltins(TVm& vm) {
  TObject* p = vm.NewObject();
  MakeClass(vm, "MovieClipLoader", LoaderCtor, p);
  MakeBroadcaster(vm, p);
  vm.DefineNative(p, "loadClip", LoadClip, 0);
  vm.DefineNative(p, "unloadClip", LoadClip, 1);
  vm.DefineNative(p, "getProgress", GetProgress);

  TValue system;
  if (!vm.TryGet(vm.FGlobal, vm.Str("System"), 7, system) || !system.IsObject()) return;
  TObject* ime = vm.NewObject();
  vm.DefineValue(system.FObj, "IME", TValue(ime));
  MakeBroadcaster(vm, ime);
  vm.DefineNative(ime, "getEnabled", ImeAnswer, 0);
  vm.DefineNative(ime, "getConversionMode", ImeAnswer, 1);
  for (const char* name : {"setEnabled", "setConversionMode", "setCompositionString", "doConversion"})
    vm.DefineNative(ime, name, ImeAnswer, 2);
  static const char* const kModes[] = {"ALPHANUMERIC_FULL", "ALPHANUMERIC_HALF", "CHINESE", "JAPANESE_HIRAGANA",
                                       "JAPANESE_KATAKANA_FULL", "JAPANESE_KATAKANA_HALF", "KOREAN", "UNKNOWN"};
  for (const char* m : kModes) vm.DefineValue(ime, m, TValue(vm.Str(m)), pfDontEnum | pfReadOnly);
}

}  // namespace script
