#include "art/strata/sun.hpp"

#include "art/strata/paints.hpp"
#include "render/fill.hpp"

namespace morvale {

namespace {

constexpr int HALO_DISCS = 24;
constexpr std::uint64_t SUN_POINTS = 160;

void paint_halo(Canvas& canvas, const Palette& palette, double cx, double cy, double r) {
  const Rgb base = palette.accents[3];
  const Rgb colour = palette.dark ? shift_colour(base, 0.05, 1.0) : shift_colour(base, 0.10, 0.8);
  const float alpha = palette.dark ? 0.016f : 0.012f;
  const Paint paint{colour, alpha, 0.0f, BlendMode::Normal};
  // Smallest first: the faint discs pile up toward the centre.
  for (int i = 0; i < HALO_DISCS; ++i) {
    const double radius = ((static_cast<double>(i) / 24.0) * 0.9 + 1.0) * r;
    canvas.dot(cx, cy, radius, paint);
  }
}

}  // namespace

void paint_sun(Canvas& canvas, const Palette& palette, double cx, double cy, double r) {
  paint_halo(canvas, palette, cx, cy, r);
  const Rgb base = palette.accents[3];
  const Rgb top = shift_colour(base, palette.dark ? 0.06 : 0.08, 1.0);
  const Rgb bottom = shift_colour(base, palette.dark ? -0.08 : -0.06, 1.05);
  const std::vector<Point> disc = circle_points(SUN_POINTS, cx, cy, r);
  fill_polygon(canvas, disc, BlendMode::Normal, band_gradient_paint(canvas.scale, cy, r, top, bottom),
               0.1f);
}

}  // namespace morvale
