// flash.geom.Transform and MovieClip.transform: a clip's matrix and colour transform as
// geometry objects. The matrix is made from (and put back as) the clip's position,
// scale and rotation, the colour transform is the Color object's face.
#include "script/BuiltinSupport.h"
#include "script/NativeData.h"

#include <cmath>

namespace script {

namespace {

// Degrees in one radian: multiply to get degrees, divide to get radians.
constexpr double kDegrees = 180 / 3.14159265358979323846;

// The native data behind a script Transform. It keeps the clip as a script value and not as an
// IScriptClip pointer, so ClipOf resolves it afresh at each use.
class TTransformObject final : public TObject {
public:
  TTransformObject() : TObject(TObjClass::Object, nullptr) {}
  TValue FClip;  // the clip's script object
  void Trace(TMarker& m) override {
    TObject::Trace(m);
    // FClip is a field of this class and no script property, so the base Trace does not know of
    // it; unmarked, the collector could free the clip object while a Transform still refers to it.
    m.Mark(FClip);
  }
};

// The class is found by name through flash.geom on each call, so a replacement made by script is
// used. Version 8 rules apply whatever the version of the calling script.
TValue GeomNew(TVm& vm, const char* cls, std::initializer_list<double> fields) {
  TValue flash = vm.GetMember(TValue(vm.FGlobal), vm.Str("flash"), 8);
  TValue ctor = vm.GetMember(vm.GetMember(flash, vm.Str("geom"), 8), vm.Str(cls), 8);
  std::vector<TValue> args(fields.begin(), fields.end());
  return vm.Construct(ctor.AsObject(), args.data(), static_cast<int>(args.size()), 8);
}
double Field(TVm& vm, const TValue& o, const char* name) { return vm.ToNum(vm.GetMember(o, vm.Str(name), 8), 8); }

// Maps a point as x' = a*x + c*y + tx and y' = b*x + d*y + ty. The defaults are the identity.
struct TMat {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
};
TMat OwnMatrix(IScriptClip& clip) {
  double own[6];
  // A matrix that the clip can give itself is preferred; the properties are the fallback when
  // GetMatrix answers false.
  if (clip.GetMatrix(own)) return {own[0], own[1], own[2], own[3], own[4], own[5]};
  double sx = clip.GetNumber(TClipProp::XScale) / 100, sy = clip.GetNumber(TClipProp::YScale) / 100;
  double r = clip.GetNumber(TClipProp::Rotation) / kDegrees;
  // Scales are percentages and the angle is in degrees. XScale 200, YScale 100 and Rotation 90
  // give sx 2, sy 1 and, apart from rounding, a 0, b 2, c -1, d 0.
  return {sx * std::cos(r), sx * std::sin(r), -sy * std::sin(r), sy * std::cos(r), clip.GetNumber(TClipProp::X),
          clip.GetNumber(TClipProp::Y)};
}
// inner first, then outer.
TMat Then(const TMat& inner, const TMat& outer) {
  // The order matters: an inner tx of 10 under an outer a of 2 and tx of 5 gives 10 * 2 + 5 = 25,
  // while the other way round it would be 5 + 10 = 15.
  return {inner.a * outer.a + inner.b * outer.c,
          inner.a * outer.b + inner.b * outer.d,
          inner.c * outer.a + inner.d * outer.c,
          inner.c * outer.b + inner.d * outer.d,
          inner.tx * outer.a + inner.ty * outer.c + outer.tx,
          inner.tx * outer.b + inner.ty * outer.d + outer.ty};
}
TValue MatrixValue(TVm& vm, const TMat& m) { return GeomNew(vm, "Matrix", {m.a, m.b, m.c, m.d, m.tx, m.ty}); }
TValue ColorValue(TVm& vm, const TClipColor& k) {
  // The four multipliers come first and then the four offsets, each in red, green, blue, alpha
  // order, the same order as kFields in PutColor.
  return GeomNew(vm, "ColorTransform",
                 {k.FMul[0], k.FMul[1], k.FMul[2], k.FMul[3], k.FAdd[0], k.FAdd[1], k.FAdd[2], k.FAdd[3]});
}

// Null when `this` carries no Transform data, which includes a Transform constructed without a
// clip, or when the stored value no longer resolves to a clip.
IScriptClip* ClipOfTransform(TCallInfo& c) {
  auto* t = NativeDataOf<TTransformObject>(c.FVm, c.FThis);
  return t ? c.FVm.ClipOf(t->FClip) : nullptr;
}

void PutMatrix(IScriptClip& clip, TVm& vm, const TValue& m) {
  double a = Field(vm, m, "a"), b = Field(vm, m, "b"), cc = Field(vm, m, "c"), d = Field(vm, m, "d");
  const double whole[6] = {a, b, cc, d, Field(vm, m, "tx"), Field(vm, m, "ty")};
  // A clip that accepts the whole matrix is done here. Otherwise the matrix is broken down into
  // rotation, scales and position, which cannot express a shear: the angle comes from a and b
  // alone.
  if (clip.SetMatrix(whole)) return;
  double sx = std::hypot(a, b), sy = std::hypot(cc, d);
  // A negative determinant means the matrix mirrors. The angle and a positive sx already cover the
  // x axis, so the flip goes into sy. For a -1 and d 1 the result is rotation 180, sx 1, sy -1,
  // from which OwnMatrix gets back a -1 and d 1.
  if (a * d - b * cc < 0) sy = -sy;
  clip.SetNumber(TClipProp::Rotation, std::atan2(b, a) * kDegrees);
  clip.SetNumber(TClipProp::XScale, sx * 100);
  clip.SetNumber(TClipProp::YScale, sy * 100);
  clip.SetNumber(TClipProp::X, Field(vm, m, "tx"));
  clip.SetNumber(TClipProp::Y, Field(vm, m, "ty"));
}
void PutColor(IScriptClip& clip, TVm& vm, const TValue& ct) {
  static const char* const kFields[8] = {"redMultiplier", "greenMultiplier", "blueMultiplier", "alphaMultiplier",
                                         "redOffset",     "greenOffset",     "blueOffset",     "alphaOffset"};
  TClipColor k;
  // kFields pairs each multiplier with the offset four places on. The clip is changed once, after
  // the eight fields have been read.
  for (int i = 0; i < 4; ++i) {
    k.FMul[i] = Field(vm, ct, kFields[i]);
    k.FAdd[i] = Field(vm, ct, kFields[i + 4]);
  }
  clip.SetColor(k);
}

TValue TransformCtor(TCallInfo& c) {
  TVm& vm = c.FVm;
  TObject* self = c.ThisObject();
  // Without a clip nothing is attached, and the properties of the new object then read as
  // undefined.
  if (!self || !vm.ClipOf(c.Arg(0))) return TValue();
  // Running the constructor again on the same object reuses its data and just points it at the new
  // clip.
  auto* t = NativeDataOf<TTransformObject>(vm, c.FThis);
  if (!t) {
    t = vm.FHeap.New<TTransformObject>();
    AttachNativeData(vm, self, t);
  }
  t->FClip = c.Arg(0);
  return TValue();
}

// magic: 0 matrix, 1 colorTransform, 2 concatenatedMatrix, 3 concatenatedColorTransform, 4 pixelBounds.
TValue TransformGet(TCallInfo& c) {
  TVm& vm = c.FVm;
  IScriptClip* clip = ClipOfTransform(c);
  if (!clip) return TValue();
  switch (c.FCallee->FMagic) {
    case 0: return MatrixValue(vm, OwnMatrix(*clip));
    case 1: return ColorValue(vm, clip->GetColor());
    case 2: {
      TMat m = OwnMatrix(*clip);
      // Walks outwards, applying each parent after what has been gathered so far, up to and
      // including the clip that has no parent.
      for (IScriptClip* p = clip->Parent(); p; p = p->Parent()) m = Then(m, OwnMatrix(*p));
      return MatrixValue(vm, m);
    }
    case 3: {
      TClipColor k = clip->GetColor();
      for (IScriptClip* p = clip->Parent(); p; p = p->Parent()) {
        TClipColor o = p->GetColor();
        for (int i = 0; i < 4; ++i) {
          // The parent's transform works on the child's result. A child of multiplier 0.5 and
          // offset 10 in a parent of 0.5 and 20 gives offset 10 * 0.5 + 20 = 25 and multiplier
          // 0.25.
          k.FAdd[i] = k.FAdd[i] * o.FMul[i] + o.FAdd[i];
          k.FMul[i] *= o.FMul[i];
        }
      }
      return ColorValue(vm, k);
    }
    default: {
      TClipRect r;
      // Bounds are taken relative to the root and turned from edges into position and size: edges
      // 10 and 30 become x 10, width 20. If Bounds answers false, the rectangle is all zeros.
      IScriptClip* root = TVm::RootOf(clip);
      if (!clip->Bounds(root, r)) return GeomNew(vm, "Rectangle", {0, 0, 0, 0});
      return GeomNew(vm, "Rectangle", {r.FXMin, r.FYMin, r.FXMax - r.FXMin, r.FYMax - r.FYMin});
    }
  }
}
TValue TransformSet(TCallInfo& c) {
  IScriptClip* clip = ClipOfTransform(c);
  // The value need not be a real Matrix or ColorTransform: its fields are read by name from
  // whatever object is given. Other values are ignored.
  if (!clip || !c.Arg(0).IsObject()) return TValue();
  if (c.FCallee->FMagic == 0) PutMatrix(*clip, c.FVm, c.Arg(0));
  else PutColor(*clip, c.FVm, c.Arg(0));
  return TValue();
}

TValue TransformCtorOf(TVm& vm) {
  TValue flash = vm.GetMember(TValue(vm.FGlobal), vm.Str("flash"), 8);
  return vm.GetMember(vm.GetMember(flash, vm.Str("geom"), 8), vm.Str("Transform"), 8);
}
// Each read constructs a Transform anew from the clip; nothing is cached here.
TValue ClipTransformGet(TCallInfo& c) {
  TVm& vm = c.FVm;
  if (!vm.ClipOf(c.FThis)) return TValue();
  TValue arg = c.FThis;
  return vm.Construct(TransformCtorOf(vm).AsObject(), &arg, 1, 8);
}
// Assigning a Transform takes over its clip's matrix and colour transform.
TValue ClipTransformSet(TCallInfo& c) {
  TVm& vm = c.FVm;
  IScriptClip* clip = vm.ClipOf(c.FThis);
  auto* t = NativeDataOf<TTransformObject>(vm, c.Arg(0));
  IScriptClip* from = t ? vm.ClipOf(t->FClip) : nullptr;
  if (!clip || !from) return TValue();
  // The values are copied through a temporary Matrix, the form PutMatrix reads. The assigned
  // Transform stays tied to its own clip, so later changes there do not reach this one.
  PutMatrix(*clip, vm, MatrixValue(vm, OwnMatrix(*from)));
  clip->SetColor(from->GetColor());
  return TValue();
}

}  // namespace

void InstallTransformBuiltins(TVm& vm) {
  TValue flash = vm.GetMember(TValue(vm.FGlobal), vm.Str("flash"), 8);
  TObject* geom = vm.GetMember(flash, vm.Str("geom"), 8).AsObject();
  // flash.geom has to be installed beforehand; without it neither the class nor the clip's
  // transform property is defined.
  if (!geom) return;
  TObject* proto = vm.NewObject();
  TFunction* ctor = vm.NewNative(TransformCtor);
  ctor->AddProp(vm.A.prototype, TValue(proto), pfDontEnum | pfDontDelete);
  proto->AddProp(vm.A.constructor, TValue(ctor), pfDontEnum);
  vm.DefineValue(geom, "Transform", TValue(ctor));
  static const char* const kProps[] = {"matrix", "colorTransform", "concatenatedMatrix", "concatenatedColorTransform",
                                       "pixelBounds"};
  // The index becomes the magic number that TransformGet switches on, so the order of kProps must
  // match its cases. The first two can also be written, and TransformSet tells them apart by the
  // same number.
  for (int i = 0; i < 5; ++i) {
    TProp& p = proto->AddProp(vm.Str(kProps[i]), TValue(), pfDontDelete);
    p.FGetter = vm.NewNative(TransformGet, i);
    if (i < 2) p.FSetter = vm.NewNative(TransformSet, i);
  }
  if (vm.FClipProto)
    DefineAccessor(vm, vm.FClipProto, "transform", ClipTransformGet, ClipTransformSet,
                   pfDontEnum | pfDontDelete | pfOnlySwf8Up);
}

}  // namespace script
