// The busy movie's shapes, one drawing for the engine benchmark and the player
// benchmark: 20 kinds of octagon, 10 to 29 pixels in radius around their origin, half
// of them outlined, as characters 1 to 20; each placed one circles its own centre.
#pragma once

#include "tests/movie/SwfMovieWriter.h"

#include <cmath>
#include <cstdint>

namespace benchshapes {

inline constexpr int kOctagonKinds = 20;

inline void DefineOctagons(movietest::Movie& m) {
  using namespace movietest;
  for (int k = 0; k < kOctagonKinds; ++k) {
    const int r = (10 + k) * 20;
    ShapeWriter s;
    s.Fills({Fill::Solid({uint8_t(40 + 10 * k), uint8_t(200 - 7 * k), uint8_t(90 + 5 * k), 255})});
    if (k % 2)
      s.Lines({Line{40, {20, 20, 20, 255}}});
    s.MoveTo(r, 0, 0, 1, k % 2 ? 1 : 0);
    for (int i = 1; i <= 8; ++i) {
      const double a = i * 3.14159265358979 / 4;
      s.LineTo(int32_t(std::lround(r * std::cos(a))), int32_t(std::lround(r * std::sin(a))));
    }
    m.Tag(kDefineShape3, DefineShape(uint16_t(1 + k), s, -r - 40, r + 40, -r - 40, r + 40));
  }
}

// Shape i at a frame of a loop of loopFrames on a w x h stage, a phase apart from its
// neighbour.
inline movie::TMatrix CirclingPlace(int i, int frame, int w, int h, int loopFrames) {
  const double cx = (37 * i) % (w - 40) + 20, cy = (53 * i) % (h - 40) + 20;
  const double a = 2 * 3.14159265358979 * (frame + i) / loopFrames;
  movie::TMatrix t;
  t.tx = float((cx + 25 * std::cos(a)) * 20);
  t.ty = float((cy + 25 * std::sin(a)) * 20);
  return t;
}

// One frame's placements of shapes 1 to `shapes` at depths 1 up: placed on the loop's
// first frame, moved on every later one.
inline void PlaceCirclingShapes(movietest::Movie& m, int shapes, int frame, int w, int h, int loopFrames) {
  using namespace movietest;
  for (int i = 0; i < shapes; ++i) {
    const movie::TMatrix t = CirclingPlace(i, frame, w, h, loopFrames);
    Place p;
    p.depth = uint16_t(1 + i);
    p.matrix = &t;
    if (frame == 0)
      p.character = 1 + i % kOctagonKinds;
    else
      p.move = true;
    m.Tag(kPlaceObject2, PlaceObject2(p));
  }
}

}  // namespace benchshapes
