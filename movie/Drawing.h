// What a script draws into a clip with the drawing API (moveTo, lineTo, curveTo,
// beginFill, beginGradientFill, lineStyle, endFill, clear), kept as the commands' result
// and turned into a shape the clip shows beneath its children. Coordinates are twips of
// the clip's own space.
#pragma once

#include "movie/Shape.h"

#include <memory>
#include <optional>

namespace movie {

class TDrawing {
 public:
  void Clear();
  // A fill open before is ended first; the new one starts at the pen.
  void BeginFill(const TPaint& paint);
  void EndFill();
  // No style: later segments draw no line.
  void LineStyle(const std::optional<TLineStyle>& style);
  // lineGradientStyle: the line style in use paints with `paint` from here on.
  void LinePaint(const TPaint& paint);
  void MoveTo(float x, float y);
  void LineTo(float x, float y);
  void CurveTo(float cx, float cy, float x, float y);
  bool Empty() const;
  // The shape of everything drawn so far, an open fill closed; null when nothing is.
  std::shared_ptr<const TShapeCharacter> Shape() const;

 private:
  void FlushStroke();

  TShapeGeometry FGeometry;  // what was committed
  bool FFilling = false;
  TFillPath FFill;
  TPointF FFillStart;
  // The layer the open fill goes into: lines drawn while it is open lie above it.
  size_t FFillLayer = 0;
  std::optional<TLineStyle> FLine;
  TPath FStroke;  // the open stroke path of FLine
  TPointF FPen;
};

}  // namespace movie
