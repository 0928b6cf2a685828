// MovieClip's display-object properties of SWF 8 (scrollRect, cacheAsBitmap,
// opaqueBackground) and setMask, handed to the clip's face.
#include "script/BuiltinSupport.h"

#include <string>

namespace script {

namespace {

double Member(TVm& vm, TObject* o, const char* name, int version) {
  TValue v;
  if (!vm.TryGet(o, vm.Str(name), version, v)) return 0;
  return vm.ToNum(v, version);
}

TValue ScrollRectGet(TCallInfo& c) {
  IScriptClip* clip = c.FVm.ClipOf(c.FThis);
  TClipRect r;
  if (!clip || !clip->ScrollRect(r)) return TValue();
  TVm& vm = c.FVm;
  TValue flash = vm.GetMember(TValue(vm.FGlobal), vm.Str("flash"), 8);
  TValue ctor = vm.GetMember(vm.GetMember(flash, vm.Str("geom"), 8), vm.Str("Rectangle"), 8);
  if (!ctor.AsObject()) return TValue();
  TValue args[] = {TValue(r.FXMin), TValue(r.FYMin), TValue(r.FXMax - r.FXMin), TValue(r.FYMax - r.FYMin)};
  return vm.Construct(ctor.AsObject(), args, 4, 8);
}

// Any object with x, y, width and height will do; anything else takes the rectangle away.
TValue ScrollRectSet(TCallInfo& c) {
  IScriptClip* clip = c.FVm.ClipOf(c.FThis);
  if (!clip) return TValue();
  TObject* o = c.Arg(0).AsObject();
  if (!o) {
    clip->SetScrollRect(nullptr);
    return TValue();
  }
  const double x = Member(c.FVm, o, "x", c.FVersion), y = Member(c.FVm, o, "y", c.FVersion);
  const double w = Member(c.FVm, o, "width", c.FVersion), h = Member(c.FVm, o, "height", c.FVersion);
  const TClipRect r{x, x + w, y, y + h};
  clip->SetScrollRect(&r);
  return TValue();
}

TValue CacheGet(TCallInfo& c) {
  IScriptClip* clip = c.FVm.ClipOf(c.FThis);
  return TValue(clip && clip->CacheAsBitmap());
}

TValue CacheSet(TCallInfo& c) {
  if (IScriptClip* clip = c.FVm.ClipOf(c.FThis)) clip->SetCacheAsBitmap(c.FVm.ToBool(c.Arg(0), c.FVersion));
  return TValue();
}

// Blend modes by their SWF number; 0 reads as normal too.
constexpr const char* kBlendNames[] = {"normal",     "normal", "layer",    "multiply", "screen",
                                       "lighten",    "darken", "difference", "add",    "subtract",
                                       "invert",     "alpha",  "erase",    "overlay",  "hardlight"};
constexpr int kBlendCount = int(sizeof kBlendNames / sizeof *kBlendNames);

TValue BlendGet(TCallInfo& c) {
  IScriptClip* clip = c.FVm.ClipOf(c.FThis);
  if (!clip) return TValue();
  const int mode = clip->BlendMode();
  return TValue(c.FVm.Str(kBlendNames[mode > 0 && mode < kBlendCount ? mode : 0]));
}

// A mode's number or its name; anything else leaves the mode as it is.
TValue BlendSet(TCallInfo& c) {
  IScriptClip* clip = c.FVm.ClipOf(c.FThis);
  if (!clip) return TValue();
  const TValue& v = c.Arg(0);
  if (v.IsNumber()) {
    const double d = v.FNum;
    if (d >= 1 && d < kBlendCount) clip->SetBlendMode(int(d));
    return TValue();
  }
  if (!v.IsString()) return TValue();
  const std::string name = c.FVm.ToUtf8(v, c.FVersion);
  for (int i = 1; i < kBlendCount; ++i)
    if (name == kBlendNames[i]) {
      clip->SetBlendMode(i);
      break;
    }
  return TValue();
}

TValue BackgroundGet(TCallInfo& c) {
  IScriptClip* clip = c.FVm.ClipOf(c.FThis);
  uint32_t rgb = 0;
  if (!clip || !clip->OpaqueBackground(rgb)) return TValue();
  return TValue(double(rgb));
}

TValue BackgroundSet(TCallInfo& c) {
  IScriptClip* clip = c.FVm.ClipOf(c.FThis);
  if (!clip) return TValue();
  if (c.Arg(0).IsNullish()) {
    clip->SetOpaqueBackground(nullptr);
    return TValue();
  }
  const uint32_t rgb = static_cast<uint32_t>(ToInt32(c.FVm.ToNum(c.Arg(0), c.FVersion))) & 0xFFFFFF;
  clip->SetOpaqueBackground(&rgb);
  return TValue();
}

TValue SetMask(TCallInfo& c) {
  IScriptClip* clip = c.FVm.ClipOf(c.FThis);
  if (!clip) return TValue();
  TVm& vm = c.FVm;
  const TValue& a = c.Arg(0);
  IScriptClip* mask = nullptr;
  if (a.IsNull()) {
    clip->SetMask(nullptr);
    return TValue(true);
  }
  if (a.IsObject()) mask = vm.ClipOf(a);
  if (!mask && !a.IsUndefined() && !vm.FFrames.empty()) {
    // Anything else is a target path, from the timeline of the code that calls.
    mask = vm.ClipOf(TValue(vm.ResolveTarget(*vm.FFrames.back(), vm.ToStr(a, c.FVersion)->Text())));
  }
  // Only null takes a mask away; a name that finds no clip leaves the mask as it was.
  if (mask) clip->SetMask(mask);
  return TValue(true);
}

}  // namespace

void InstallDisplayBuiltins(TVm& vm) {
  TObject* p = vm.FClipProto;
  if (!p) return;
  constexpr uint16_t kSwf8 = pfDontEnum | pfDontDelete | pfOnlySwf8Up;
  DefineAccessor(vm, p, "scrollRect", ScrollRectGet, ScrollRectSet, kSwf8);
  DefineAccessor(vm, p, "cacheAsBitmap", CacheGet, CacheSet, kSwf8);
  DefineAccessor(vm, p, "blendMode", BlendGet, BlendSet, kSwf8);
  DefineAccessor(vm, p, "opaqueBackground", BackgroundGet, BackgroundSet, kSwf8);
  vm.DefineNative(p, "setMask", SetMask);
}

}  // namespace script
