/*
 * Computes the Strata circle outline: n points evenly spaced by angle, from (cx + r, cy) in
 * increasing angle; n = 0 gives none.
 */
#include "strata/paints.hpp"

namespace morvale::art {

std::vector<render::Point> circle_points(std::uint64_t n, double cx, double cy, double r) {
  std::vector<render::Point> out;
  out.reserve(n);
  const double nd = static_cast<double>(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    const double theta = (static_cast<double>(i) * fmath::TAU) / nd;
    out.push_back({cx + r * fmath::cos(theta), cy + r * fmath::sin(theta)});
  }
  return out;
}

}  // namespace morvale::art
