/*
 * Draws concentric discs in one pass over their combined rows. A first loop computes one clamped
 * pixel box per radius and the union of the rows they cover. A second loop computes the union of
 * their columns. Each row, taken in parallel, measures each pixel's distance to the centre once
 * and blends every disc whose box holds the pixel, in radius order.
 */
#include "strata/row_discs.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "fmath/fmath.hpp"
#include "platform/pool.hpp"

namespace morvale::art {

void draw_discs_by_rows(render::Canvas& canvas, double cx, double cy, std::span<const double> radii,
                        const render::Paint& paint) {
  // A NaN centre leaves every box undefined, so nothing is drawn.
  if (fmath::is_nan(cx) || fmath::is_nan(cy)) return;
  struct Box {
    double r = 0;
    // The defaults describe an empty box, so a NaN radius left at them is skipped by every y0 > y1
    // test.
    std::int64_t x0 = 0, x1 = -1, y0 = 0, y1 = -1;
  };
  std::vector<Box> boxes(radii.size());
  const double last_x = static_cast<double>(canvas.width - 1);
  const double last_y = static_cast<double>(canvas.height - 1);
  std::int64_t top = INT64_MAX, bottom = -1;
  for (std::size_t i = 0; i < radii.size(); ++i) {
    const double r = radii[i];
    Box& b = boxes[i];
    if (fmath::is_nan(r)) continue;  // draw_disc draws nothing for it
    b.r = r;
    // One pixel of margin beyond the radius, clamped to the canvas: cx 10.2, r 3 gives columns 6
    // to 15.
    b.x0 = fmath::sat_i64(fmath::max(fmath::floor((cx - r) - 1.0), 0.0));
    b.x1 = fmath::sat_i64(fmath::min(fmath::ceil((cx + r) + 1.0), last_x));
    b.y0 = fmath::sat_i64(fmath::max(fmath::floor((cy - r) - 1.0), 0.0));
    b.y1 = fmath::sat_i64(fmath::min(fmath::ceil((cy + r) + 1.0), last_y));
    // A disc wholly off the canvas, or with a negative radius, ends with x0 > x1 or y0 > y1 and is
    // marked empty.
    if (b.y0 > b.y1 || b.x0 > b.x1) {
      b.y1 = b.y0 - 1;  // empty
      continue;
    }
    top = std::min(top, b.y0);
    bottom = std::max(bottom, b.y1);
  }
  // No disc touches the canvas.
  if (top > bottom) return;
  const std::uint64_t width = canvas.width;
  const std::size_t n = radii.size();
  std::int64_t left = INT64_MAX, right = -1;
  // Each row scans one span, from the leftmost box to the rightmost, and the per-disc box test
  // skips the rest.
  for (const Box& b : boxes) {
    if (b.y0 > b.y1) continue;
    left = std::min(left, b.x0);
    right = std::max(right, b.x1);
  }
  // The distance of a pixel to the centre is the same for every disc: it is taken once and
  // each disc's blend follows in order.
  render::with_blend_mode(paint.mode, [&](auto mode) {
    platform::pool::parallel_rows(static_cast<std::size_t>(bottom - top + 1), [&](std::size_t row) {
      const std::int64_t y = top + static_cast<std::int64_t>(row);
      const auto uy = static_cast<std::uint64_t>(y);
      const double dy = (static_cast<double>(y) + 0.5) - cy;
      for (std::int64_t x = left; x <= right; ++x) {
        const auto ux = static_cast<std::uint64_t>(x);
        const double dx = (static_cast<double>(x) + 0.5) - cx;
        const double d = fmath::sqrt(dx * dx + dy * dy);
        for (std::size_t i = 0; i < n; ++i) {
          const Box& b = boxes[i];
          if (y < b.y0 || y > b.y1 || x < b.x0 || x > b.x1) continue;
          // Coverage ramps over one pixel at the rim: r 3 and d 3.2 give 0.3, d 2.5 or less gives
          // 1.
          const double coverage = fmath::clamp((b.r + 0.5) - d, 0.0, 1.0);
          if (coverage > 0.0) {
            render::blend_pixel_as<decltype(mode)::value>(canvas, uy * width + ux, ux, uy, paint,
                                                          static_cast<float>(coverage));
          }
        }
      }
    });
  });
}

}  // namespace morvale::art
