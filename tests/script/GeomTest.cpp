// flash.geom: Point, Rectangle, Matrix and ColorTransform, with expected values worked
// out here from the defining formulas.
#include "ScriptApi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace scripttest;

namespace {

const double kHalfPi = std::acos(0.0);

struct TGeomRig : TApiRig {
  TValue P(double x, double y) { return New("flash.geom.Point", {TValue(x), TValue(y)}); }
  TValue M(double a, double b, double c, double d, double tx, double ty) {
    return New("flash.geom.Matrix", {TValue(a), TValue(b), TValue(c), TValue(d), TValue(tx), TValue(ty)});
  }
  std::vector<double> Fields(const TValue& o, std::vector<const char*> names) {
    std::vector<double> out;
    for (auto* n : names) out.push_back(vm.ToNum(Get(o, n), 8));
    return out;
  }
  std::vector<double> Mat(const TValue& m) { return Fields(m, {"a", "b", "c", "d", "tx", "ty"}); }
};

void ExpectNear(const std::vector<double>& got, const std::vector<double>& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << what << " field " << i;
}

}  // namespace

TEST(GeomBuiltins, OnlyForSwf8AndLater) {
  TGeomRig r;
  r.version = 7;
  EXPECT_TRUE(r.Global("flash.geom").IsUndefined());
  r.version = 8;
  EXPECT_TRUE(r.Global("flash.geom.Matrix").IsObject());
  EXPECT_TRUE(r.Global("flash.external.ExternalInterface").IsObject());
}

TEST(GeomBuiltins, MatrixArithmetic) {
  TGeomRig r;
  const double q = 0.7, cq = std::cos(q), sq = std::sin(q);
  struct TCase {
    const char* what;
    std::function<TValue()> run;
    std::vector<double> want;
  };
  std::vector<TCase> cases = {
      {"default is identity", [&] { return r.New("flash.geom.Matrix"); }, {1, 0, 0, 1, 0, 0}},
      {"translate", [&] { TValue m = r.M(2, 0, 0, 3, 1, 1); r.Call(m, "translate", {TValue(5), TValue(-2)}); return m; },
       {2, 0, 0, 3, 6, -1}},
      {"scale scales translation too", [&] { TValue m = r.M(1, 2, 3, 4, 5, 6); r.Call(m, "scale", {TValue(2), TValue(10)}); return m; },
       {2, 20, 6, 40, 10, 60}},
      {"rotate", [&] { TValue m = r.M(1, 0, 0, 1, 10, 0); r.Call(m, "rotate", {TValue(q)}); return m; },
       {cq, sq, -sq, cq, 10 * cq, 10 * sq}},
      {"concat applies the argument after", [&] {
         TValue m = r.M(1, 2, 3, 4, 5, 6);
         r.Call(m, "concat", {r.M(7, 8, 9, 10, 11, 12)});
         return m;
       },
       {1 * 7 + 2 * 9, 1 * 8 + 2 * 10, 3 * 7 + 4 * 9, 3 * 8 + 4 * 10, 5 * 7 + 6 * 9 + 11, 5 * 8 + 6 * 10 + 12}},
      {"invert", [&] { TValue m = r.M(2, 1, 1, 1, 3, 4); r.Call(m, "invert"); return m; },
       // det 1: (d, -b, -c, a, c ty - d tx, b tx - a ty)
       {1, -1, -1, 2, 1 * 4 - 1 * 3, 1 * 3 - 2 * 4}},
      {"identity", [&] { TValue m = r.M(9, 9, 9, 9, 9, 9); r.Call(m, "identity"); return m; }, {1, 0, 0, 1, 0, 0}},
      {"createBox", [&] {
         TValue m = r.New("flash.geom.Matrix");
         r.Call(m, "createBox", {TValue(2), TValue(3), TValue(q), TValue(10), TValue(20)});
         return m;
       },
       {2 * cq, 3 * sq, -2 * sq, 3 * cq, 10, 20}},
      {"createGradientBox", [&] {
         TValue m = r.New("flash.geom.Matrix");
         r.Call(m, "createGradientBox", {TValue(200), TValue(100), TValue(0), TValue(10), TValue(20)});
         return m;
       },
       {200 / 1638.4, 0, 0, 100 / 1638.4, 10 + 100, 20 + 50}},
      {"clone is a copy", [&] { TValue m = r.M(1, 2, 3, 4, 5, 6); TValue k = r.Call(m, "clone"); r.Call(m, "identity"); return k; },
       {1, 2, 3, 4, 5, 6}},
  };
  for (auto& c : cases) ExpectNear(r.Mat(c.run()), c.want, c.what);

  TValue m = r.M(1, 2, 3, 4, 5, 6);
  ExpectNear(r.Fields(r.Call(m, "transformPoint", {r.P(10, 100)}), {"x", "y"}), {1 * 10 + 3 * 100 + 5, 2 * 10 + 4 * 100 + 6},
             "transformPoint");
  ExpectNear(r.Fields(r.Call(m, "deltaTransformPoint", {r.P(10, 100)}), {"x", "y"}), {1 * 10 + 3 * 100, 2 * 10 + 4 * 100},
             "deltaTransformPoint");
  // An inverse undoes the matrix.
  TValue inv = r.Call(m, "clone");
  r.Call(inv, "invert");
  TValue back = r.Call(inv, "transformPoint", {r.Call(m, "transformPoint", {r.P(7, -3)})});
  ExpectNear(r.Fields(back, {"x", "y"}), {7, -3}, "round trip");
  EXPECT_EQ(r.CallText(r.M(1, 0.5, 0, 1, -2, 3), "toString"), "(a=1, b=0.5, c=0, d=1, tx=-2, ty=3)");
}

TEST(GeomBuiltins, PointMembers) {
  TGeomRig r;
  TValue p = r.P(3, 4);
  EXPECT_EQ(r.Text(r.Get(p, "length")), "5");
  EXPECT_EQ(r.CallText(r.Call(p, "add", {r.P(1, 1)}), "toString"), "(x=4, y=5)");
  EXPECT_EQ(r.CallText(r.Call(p, "subtract", {r.P(1, 1)}), "toString"), "(x=2, y=3)");
  EXPECT_EQ(r.Text(r.Call(p, "equals", {r.P(3, 4)})), "true");
  EXPECT_EQ(r.Text(r.Call(r.Global("flash.geom.Point"), "distance", {r.P(0, 0), r.P(6, 8)})), "10");
  EXPECT_EQ(r.CallText(r.Call(r.Global("flash.geom.Point"), "interpolate", {r.P(10, 0), r.P(0, 10), TValue(0.25)}), "toString"),
            "(x=2.5, y=7.5)");
  TValue polar = r.Call(r.Global("flash.geom.Point"), "polar", {TValue(2), TValue(kHalfPi)});
  ExpectNear(r.Fields(polar, {"x", "y"}), {2 * std::cos(kHalfPi), 2}, "polar");
  r.Call(p, "normalize", {TValue(10)});
  EXPECT_EQ(r.CallText(p, "toString"), "(x=6, y=8)");
  r.Call(p, "offset", {TValue(-6), TValue(2)});
  EXPECT_EQ(r.CallText(p, "toString"), "(x=0, y=10)");
}

TEST(GeomBuiltins, RectangleMembers) {
  TGeomRig r;
  auto R = [&](double x, double y, double w, double h) {
    return r.New("flash.geom.Rectangle", {TValue(x), TValue(y), TValue(w), TValue(h)});
  };
  TValue a = R(0, 0, 10, 10), b = R(5, 5, 10, 10), far = R(50, 50, 1, 1);
  EXPECT_EQ(r.CallText(a, "toString"), "(x=0, y=0, w=10, h=10)");
  EXPECT_EQ(r.CallText(r.Call(a, "intersection", {b}), "toString"), "(x=5, y=5, w=5, h=5)");
  EXPECT_EQ(r.CallText(r.Call(a, "intersection", {far}), "toString"), "(x=0, y=0, w=0, h=0)");
  EXPECT_EQ(r.CallText(r.Call(a, "union", {b}), "toString"), "(x=0, y=0, w=15, h=15)");
  EXPECT_EQ(r.Text(r.Call(a, "intersects", {b})), "true");
  EXPECT_EQ(r.Text(r.Call(a, "intersects", {far})), "false");
  const struct { double x, y; bool in; } points[] = {{0, 0, true}, {9.99, 9.99, true}, {10, 5, false}, {-0.01, 5, false}};
  for (auto& p : points)
    EXPECT_EQ(r.Text(r.Call(a, "contains", {TValue(p.x), TValue(p.y)})), p.in ? "true" : "false") << p.x << "," << p.y;
  EXPECT_EQ(r.Text(r.Call(a, "containsRectangle", {R(2, 2, 8, 8)})), "true");
  EXPECT_EQ(r.Text(r.Call(a, "containsRectangle", {b})), "false");
  EXPECT_EQ(r.Text(r.Get(b, "right")), "15");
  EXPECT_EQ(r.Text(r.Get(b, "bottom")), "15");
  r.Set(b, "left", TValue(0));
  EXPECT_EQ(r.CallText(b, "toString"), "(x=0, y=5, w=15, h=10)");
  r.Set(b, "bottomRight", r.P(20, 20));
  EXPECT_EQ(r.CallText(b, "toString"), "(x=0, y=5, w=20, h=15)");
  EXPECT_EQ(r.CallText(r.Get(b, "size"), "toString"), "(x=20, y=15)");
  r.Call(b, "inflate", {TValue(1), TValue(2)});
  EXPECT_EQ(r.CallText(b, "toString"), "(x=-1, y=3, w=22, h=19)");
  r.Call(b, "offsetPoint", {r.P(1, -3)});
  EXPECT_EQ(r.CallText(b, "toString"), "(x=0, y=0, w=22, h=19)");
  r.Call(b, "setEmpty");
  EXPECT_EQ(r.Text(r.Call(b, "isEmpty")), "true");
}

TEST(GeomBuiltins, ColorTransformMembers) {
  TGeomRig r;
  TValue ct = r.New("flash.geom.ColorTransform");
  EXPECT_EQ(r.CallText(ct, "toString"),
            "(redMultiplier=1, greenMultiplier=1, blueMultiplier=1, alphaMultiplier=1, redOffset=0, greenOffset=0, "
            "blueOffset=0, alphaOffset=0)");
  r.Set(ct, "rgb", TValue(0x336699));
  EXPECT_EQ(r.Text(r.Get(ct, "redOffset")), "51");
  EXPECT_EQ(r.Text(r.Get(ct, "blueMultiplier")), "0");
  EXPECT_EQ(r.Text(r.Get(ct, "rgb")), std::to_string(0x336699));
  auto CT = [&](std::vector<double> f) {
    std::vector<TValue> args(f.begin(), f.end());
    return r.New("flash.geom.ColorTransform", args);
  };
  TValue first = CT({0.5, 2, 1, 0.5, 10, 20, 30, 40});
  TValue second = CT({2, 0.25, 3, 1, 1, 2, 3, 4});
  r.Call(first, "concat", {second});
  // Colour through second, then first: m1 (m2 x + o2) + o1.
  ExpectNear(r.Fields(first, {"redMultiplier", "greenMultiplier", "blueMultiplier", "alphaMultiplier", "redOffset",
                              "greenOffset", "blueOffset", "alphaOffset"}),
             {0.5 * 2, 2 * 0.25, 1 * 3, 0.5 * 1, 10 + 0.5 * 1, 20 + 2 * 2, 30 + 1 * 3, 40 + 0.5 * 4}, "concat");
}

TEST(GeomBuiltins, TransformReadsAndWritesItsClip) {
  TGeomRig r;
  TFakeClip& ball = r.FStage.FRoot.Add("ball");
  ball.SetNumber(TClipProp::X, 10);
  ball.SetNumber(TClipProp::Y, 20);
  ball.SetNumber(TClipProp::XScale, 200);
  ball.SetNumber(TClipProp::Rotation, 90);
  TValue clip(static_cast<TObject*>(r.vm.ClipObject(&ball)));
  TValue t = r.Get(clip, "transform");
  ExpectNear(r.Mat(r.Get(t, "matrix")), {0, 2, -1, 0, 10, 20}, "matrix from position, scale and rotation");

  r.Set(t, "matrix", r.M(3, 0, 0, -2, 5, 6));
  EXPECT_NEAR(ball.GetNumber(TClipProp::XScale), 300, 1e-9);
  EXPECT_NEAR(ball.GetNumber(TClipProp::YScale), -200, 1e-9) << "a mirrored matrix keeps its sign in y";
  EXPECT_NEAR(ball.GetNumber(TClipProp::Rotation), 0, 1e-9);
  EXPECT_NEAR(ball.GetNumber(TClipProp::X), 5, 1e-9);

  r.Set(t, "colorTransform",
        r.New("flash.geom.ColorTransform", {TValue(0.5), TValue(1), TValue(1), TValue(1), TValue(10), TValue(0), TValue(0), TValue(0)}));
  EXPECT_EQ(ball.FColor.FMul[0], 0.5);
  EXPECT_EQ(ball.FColor.FAdd[0], 10);
  EXPECT_EQ(r.Text(r.Get(r.Get(t, "colorTransform"), "redOffset")), "10");
}
