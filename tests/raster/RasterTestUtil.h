// Small helpers for rasterizer tests: exact pixel/rectangle overlap, path builders.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "raster/Raster.h"

namespace raster::test {

// Area of pixel (px, py) inside the axis-aligned rectangle [x0, x1) x [y0, y1).
inline double PixelOverlap(int px, int py, double x0, double y0, double x1, double y1) {
  const double w = std::max(0.0, std::min<double>(px + 1, x1) - std::max<double>(px, x0));
  const double h = std::max(0.0, std::min<double>(py + 1, y1) - std::max<double>(py, y0));
  return w * h;
}

inline TPath Rect(float x0, float y0, float x1, float y1, bool clockwise = true) {
  TPath p;
  p.MoveTo(x0, y0);
  if (clockwise) {
    p.LineTo(x1, y0);
    p.LineTo(x1, y1);
    p.LineTo(x0, y1);
  } else {
    p.LineTo(x0, y1);
    p.LineTo(x1, y1);
    p.LineTo(x1, y0);
  }
  p.Close();
  return p;
}

// A circle of eight quadratic arcs (control points on the circumscribed octagon).
inline void AddCircle(TPath& p, float cx, float cy, float r) {
  constexpr double kPi = 3.14159265358979323846;
  const double step = kPi / 4, rc = r / std::cos(step / 2);
  p.MoveTo(cx + r, cy);
  for (int i = 0; i < 8; ++i) {
    const double a1 = (i + 1) * step, am = (i + 0.5) * step;
    p.QuadTo(static_cast<float>(cx + rc * std::cos(am)), static_cast<float>(cy + rc * std::sin(am)),
             static_cast<float>(cx + r * std::cos(a1)), static_cast<float>(cy + r * std::sin(a1)));
  }
  p.Close();
}

inline TPaint Solid(TRGBA c) {
  TPaint p;
  p.color = c;
  return p;
}

inline uint32_t Alpha(uint32_t p) { return p >> 24; }

// Outline corners in whole fractions of a pixel (1/256 in the tests that use them).
struct TCorner {
  int64_t x, y;
};
using TContour = std::vector<TCorner>;

// Winding at a point: each edge counts for the points at or right of where it crosses
// the point's row, over the rows from its top (included) to its bottom (excluded).
inline int Winding(const std::vector<TContour>& shape, int64_t px, int64_t py) {
  int w = 0;
  for (const TContour& c : shape)
    for (size_t i = 0; i < c.size(); ++i) {
      TCorner a = c[i], b = c[(i + 1) % c.size()];
      int dir = 1;
      if (a.y > b.y) {
        std::swap(a, b);
        dir = -1;
      }
      if (py < a.y || py >= b.y) continue;
      if ((px - a.x) * (b.y - a.y) >= (py - a.y) * (b.x - a.x)) w += dir;
    }
  return w;
}

}  // namespace raster::test
