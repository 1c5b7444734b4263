#pragma once
// Plain 2-D points shared by the shape builders, the filler and the strokes.

namespace morvale::render {

// Canvas units unless a routine says it takes pixels.
struct Point {
  double x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

}  // namespace morvale::render