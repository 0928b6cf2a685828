// MovieClip's drawing API (lineGradientStyle from SWF 8): the arguments as scripts give them, read into one call of the
// clip's drawing face.
#include "script/Vm.h"

#include <cmath>
#include <numbers>

namespace script {

namespace {

double Num(TCallInfo& c, int i) { return c.FVm.ToNum(c.Arg(i), c.FVersion); }

uint32_t Rgb(TCallInfo& c, const TValue& v) { return static_cast<uint32_t>(ToInt32(c.FVm.ToNum(v, c.FVersion))) & 0xFFFFFF; }

std::string Text(TCallInfo& c, int i) { return c.Arg(i).IsUndefined() ? std::string() : c.FVm.ToUtf8(c.Arg(i), c.FVersion); }

double Member(TCallInfo& c, TObject* o, const char* name, double otherwise) {
  TValue v;
  if (!c.FVm.TryGet(o, c.FVm.Str(name), c.FVersion, v) || v.IsUndefined()) return otherwise;
  return c.FVm.ToNum(v, c.FVersion);
}

// An array argument's elements.
std::vector<TValue> Elements(TCallInfo& c, const TValue& v) {
  std::vector<TValue> out;
  TObject* o = v.AsObject();
  if (!o) return out;
  const double n = Member(c, o, "length", 0);
  for (int i = 0; i < n && i < 256; ++i) out.push_back(c.FVm.GetMember(v, c.FVm.KeyAtom(TValue(double(i)), c.FVersion), c.FVersion));
  return out;
}

// The gradient matrix: {a, b, c, d, tx, ty}, or {matrixType: "box", x, y, w, h, r}.
bool GradientMatrix(TCallInfo& c, const TValue& v, double m[6]) {
  TObject* o = v.AsObject();
  if (!o) return false;
  TValue type;
  if (c.FVm.TryGet(o, c.FVm.Str("matrixType"), c.FVersion, type) && c.FVm.ToUtf8(type, c.FVersion) == "box") {
    const double x = Member(c, o, "x", 0), y = Member(c, o, "y", 0), w = Member(c, o, "w", 0),
                 h = Member(c, o, "h", 0), r = Member(c, o, "r", 0);
    const double cs = std::cos(r), sn = std::sin(r);
    m[0] = cs * w / 1638.4, m[1] = sn * h / 1638.4, m[2] = -sn * w / 1638.4, m[3] = cs * h / 1638.4;
    m[4] = x + w / 2, m[5] = y + h / 2;
    return true;
  }
  const char* names[6] = {"a", "b", "c", "d", "tx", "ty"};
  for (int i = 0; i < 6; ++i) m[i] = Member(c, o, names[i], i == 0 || i == 3 ? 1 : 0);
  return true;
}

enum { dClear, dMoveTo, dLineTo, dCurveTo, dBeginFill, dBeginGradientFill, dLineStyle, dLineGradientStyle, dEndFill };

TValue Draw(TCallInfo& c) {
  IScriptClip* clip = c.FVm.ClipOf(c.FThis);
  if (!clip) return TValue();
  TDrawCall call;
  switch (c.FCallee->FMagic) {
    case dClear: call.op = TDrawOp::Clear; break;
    case dEndFill: call.op = TDrawOp::EndFill; break;
    case dMoveTo:
    case dLineTo:
      if (c.FArgc < 2) return TValue();
      call.op = c.FCallee->FMagic == dMoveTo ? TDrawOp::MoveTo : TDrawOp::LineTo;
      call.p[0] = Num(c, 0), call.p[1] = Num(c, 1);
      if (std::isnan(call.p[0]) || std::isnan(call.p[1])) return TValue();
      break;
    case dCurveTo:
      if (c.FArgc < 4) return TValue();
      call.op = TDrawOp::CurveTo;
      for (int i = 0; i < 4; ++i) {
        call.p[i] = Num(c, i);
        if (std::isnan(call.p[i])) return TValue();
      }
      break;
    case dBeginFill:
      // Without a colour there is no fill: what was open ends.
      if (c.Arg(0).IsUndefined()) {
        call.op = TDrawOp::EndFill;
        break;
      }
      call.op = TDrawOp::BeginFill;
      call.rgb = Rgb(c, c.Arg(0));
      call.alpha = c.FArgc > 1 ? Num(c, 1) : 100;
      break;
    case dBeginGradientFill:
    case dLineGradientStyle: {
      const bool line = c.FCallee->FMagic == dLineGradientStyle;
      const std::string type = Text(c, 0);
      TDrawGradient& g = call.gradient;
      if ((type != "linear" && type != "radial") || !GradientMatrix(c, c.Arg(4), g.matrix)) {
        if (line) return TValue();
        call.op = TDrawOp::EndFill;
        break;
      }
      call.op = line ? TDrawOp::LineGradientStyle : TDrawOp::BeginGradientFill;
      g.radial = type == "radial";
      for (const TValue& v : Elements(c, c.Arg(1))) g.colors.push_back(Rgb(c, v));
      for (const TValue& v : Elements(c, c.Arg(2))) g.alphas.push_back(c.FVm.ToNum(v, c.FVersion));
      bool ratiosInRange = true;
      for (const TValue& v : Elements(c, c.Arg(3))) {
        g.ratios.push_back(c.FVm.ToNum(v, c.FVersion));
        ratiosInRange = ratiosInRange && !(g.ratios.back() <= -1 || g.ratios.back() >= 256);
      }
      // A gradient line with more arguments than it takes or a ratio off the ramp is refused.
      const bool refusedLine = line && (c.FArgc > 8 || !ratiosInRange);
      if (refusedLine || g.colors.empty() || g.colors.size() != g.alphas.size() || g.colors.size() != g.ratios.size()) {
        if (line) return TValue();
        call.op = TDrawOp::EndFill;
        break;
      }
      const std::string spread = Text(c, 5);
      g.spread = spread == "reflect" ? 1 : spread == "repeat" ? 2 : 0;
      g.linearRgb = Text(c, 6) == "linearRGB";
      g.focalPoint = c.FArgc > 7 ? Num(c, 7) : 0;
      if (std::isnan(g.focalPoint)) g.focalPoint = 0;
      break;
    }
    case dLineStyle: {
      call.op = TDrawOp::LineStyle;
      TDrawLine& l = call.line;
      l.thickness = Num(c, 0);
      l.none = c.Arg(0).IsUndefined() || std::isnan(l.thickness);
      l.rgb = c.FArgc > 1 ? Rgb(c, c.Arg(1)) : 0;
      l.alpha = c.FArgc > 2 ? Num(c, 2) : 100;
      l.pixelHinting = c.FVm.ToBool(c.Arg(3), c.FVersion);
      // "vertical": the width ignores vertical scaling, so only the horizontal scales it.
      const std::string scale = Text(c, 4);
      l.scaling = scale == "vertical" ? 1 : scale == "horizontal" ? 2 : scale == "none" ? 3 : 0;
      const std::string caps = Text(c, 5), joints = Text(c, 6);
      l.caps = caps == "none" ? 1 : caps == "square" ? 2 : 0;
      l.joints = joints == "bevel" ? 1 : joints == "miter" ? 2 : 0;
      l.miterLimit = c.FArgc > 7 && !std::isnan(Num(c, 7)) ? Num(c, 7) : 3;
      break;
    }
  }
  clip->Draw(call);
  return TValue();
}

}  // namespace

void InstallDrawBuiltins(TVm& vm) {
  TObject* p = vm.FClipProto;
  vm.DefineNative(p, "clear", Draw, dClear, pfDontEnum | pfOnlySwf6Up);
  vm.DefineNative(p, "moveTo", Draw, dMoveTo, pfDontEnum | pfOnlySwf6Up);
  vm.DefineNative(p, "lineTo", Draw, dLineTo, pfDontEnum | pfOnlySwf6Up);
  vm.DefineNative(p, "curveTo", Draw, dCurveTo, pfDontEnum | pfOnlySwf6Up);
  vm.DefineNative(p, "beginFill", Draw, dBeginFill, pfDontEnum | pfOnlySwf6Up);
  vm.DefineNative(p, "beginGradientFill", Draw, dBeginGradientFill, pfDontEnum | pfOnlySwf6Up);
  vm.DefineNative(p, "lineStyle", Draw, dLineStyle, pfDontEnum | pfOnlySwf6Up);
  vm.DefineNative(p, "endFill", Draw, dEndFill, pfDontEnum | pfOnlySwf6Up);
  vm.DefineNative(p, "lineGradientStyle", Draw, dLineGradientStyle, pfDontEnum | pfOnlySwf8Up);
}

}  // namespace script
