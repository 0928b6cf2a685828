#include "movie/Drawing.h"

#include <algorithm>
#include <cmath>

namespace movie {

namespace {

struct TBox {
  float xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  bool have = false;
  void Add(float x, float y, float grow = 0) {
    if (!have) {
      xmin = x - grow, xmax = x + grow, ymin = y - grow, ymax = y + grow;
      have = true;
      return;
    }
    xmin = std::min(xmin, x - grow), xmax = std::max(xmax, x + grow);
    ymin = std::min(ymin, y - grow), ymax = std::max(ymax, y + grow);
  }
};

// The curve's own extremes, not its control point: bounds hug what is drawn.
float QuadAt(float a, float c, float b, float t) { return (1 - t) * (1 - t) * a + 2 * (1 - t) * t * c + t * t * b; }

void AddPath(TBox& box, const TPath& path, float grow) {
  const auto& pts = path.Points();
  size_t i = 0;
  TPointF last;
  for (TPath::TVerb v : path.Verbs()) {
    switch (v) {
      case TPath::TVerb::Move:
      case TPath::TVerb::Line:
        last = pts[i++];
        box.Add(last.x, last.y, grow);
        break;
      case TPath::TVerb::Quad: {
        const TPointF c = pts[i], e = pts[i + 1];
        i += 2;
        for (int axis = 0; axis < 2; ++axis) {
          const float a = axis ? last.y : last.x, cc = axis ? c.y : c.x, b = axis ? e.y : e.x;
          const float den = a - 2 * cc + b;
          if (den == 0)
            continue;
          const float t = (a - cc) / den;
          if (t > 0 && t < 1)
            box.Add(QuadAt(last.x, c.x, e.x, t), QuadAt(last.y, c.y, e.y, t), grow);
        }
        box.Add(e.x, e.y, grow);
        last = e;
        break;
      }
      case TPath::TVerb::Close:
        break;
    }
  }
}

}  // namespace

void TDrawing::Clear() { *this = TDrawing(); }

void TDrawing::FlushStroke() {
  if (FLine && FStroke.Verbs().size() > 1) {
    // Lines of an open fill's layer open it when they come first.
    if (FGeometry.layers.empty() || (FFilling && FFillLayer == FGeometry.layers.size()))
      FGeometry.layers.emplace_back();
    FGeometry.layers.back().strokes.push_back({FStroke, *FLine});
  }
  FStroke.Clear();
  if (FLine)
    FStroke.MoveTo(FPen.x, FPen.y);
}

void TDrawing::BeginFill(const TPaint& paint) {
  EndFill();
  FlushStroke();
  FFilling = true;
  FFill = {};
  FFill.paint = paint;
  FFillStart = FPen;
  FFill.path.MoveTo(FPen.x, FPen.y);
  // A fill begun after lines lies above them: it opens a new layer.
  auto& layers = FGeometry.layers;
  FFillLayer = layers.empty() || !layers.back().strokes.empty() ? layers.size() : layers.size() - 1;
}

void TDrawing::EndFill() {
  if (!FFilling)
    return;
  // The open contour closes back to where the fill began, drawn or not.
  if (FPen.x != FFillStart.x || FPen.y != FFillStart.y)
    LineTo(FFillStart.x, FFillStart.y);
  FlushStroke();
  FFilling = false;
  if (FFill.path.Verbs().size() > 1) {
    if (FFillLayer >= FGeometry.layers.size())
      FGeometry.layers.emplace_back();
    FGeometry.layers[FFillLayer].fills.push_back(std::move(FFill));
  }
  FFill = {};
}

void TDrawing::LineStyle(const std::optional<TLineStyle>& style) {
  FlushStroke();
  FLine = style;
  FStroke.Clear();
  if (FLine)
    FStroke.MoveTo(FPen.x, FPen.y);
}

void TDrawing::LinePaint(const TPaint& paint) {
  if (!FLine)
    return;
  std::optional<TLineStyle> style = FLine;
  style->paint = paint;
  LineStyle(style);
}

void TDrawing::MoveTo(float x, float y) {
  FlushStroke();
  FPen = {x, y};
  FStroke.Clear();
  if (FLine)
    FStroke.MoveTo(x, y);
  if (FFilling) {
    FFill.path.MoveTo(x, y);
    FFillStart = FPen;
  }
}

void TDrawing::LineTo(float x, float y) {
  FPen = {x, y};
  if (FLine)
    FStroke.LineTo(x, y);
  if (FFilling)
    FFill.path.LineTo(x, y);
}

void TDrawing::CurveTo(float cx, float cy, float x, float y) {
  FPen = {x, y};
  if (FLine)
    FStroke.QuadTo(cx, cy, x, y);
  if (FFilling)
    FFill.path.QuadTo(cx, cy, x, y);
}

bool TDrawing::Empty() const {
  return FGeometry.layers.empty() && !(FFilling && FFill.path.Verbs().size() > 1) &&
         !(FLine && FStroke.Verbs().size() > 1);
}

std::shared_ptr<const TShapeCharacter> TDrawing::Shape() const {
  if (Empty())
    return nullptr;
  // A copy closes what is still open, as the player shows a fill before its endFill.
  TDrawing open = *this;
  open.EndFill();
  open.FlushStroke();
  auto shape = std::make_shared<TShapeCharacter>(0);
  shape->geometry = std::move(open.FGeometry);
  TBox box;
  for (const TShapeLayer& layer : shape->geometry.layers) {
    for (const TFillPath& f : layer.fills)
      AddPath(box, f.path, 0);
    for (const TStrokePath& s : layer.strokes)
      AddPath(box, s.path, s.style.stroke.width / 2);
  }
  if (!box.have)
    return nullptr;
  shape->bounds = {int32_t(std::floor(box.xmin)), int32_t(std::ceil(box.xmax)), int32_t(std::floor(box.ymin)),
                   int32_t(std::ceil(box.ymax))};
  return shape;
}

}  // namespace movie
