/*
 * Paints the sun in two layers over the same centre. First comes a halo of 24 faint concentric
 * discs in accent 3. Then a 160-point disc is filled over it, with a band gradient from a lighter
 * top colour to a darker bottom one. The colour shifts and the halo alpha depend on whether the
 * palette is dark.
 */
#include "strata/sun.hpp"

#include <array>
#include <cstdint>
#include <vector>

#include "strata/paints.hpp"
#include "strata/row_discs.hpp"
#include "render/fill.hpp"

namespace morvale::art {

namespace {

constexpr int HALO_DISCS = 24;
constexpr std::uint64_t SUN_POINTS = 160;

void paint_halo(render::Canvas& canvas, const Palette& palette, double cx, double cy, double r) {
  const render::Rgb base = palette.accents[3];
  const render::Rgb colour =
      palette.dark ? shift_colour(base, 0.05, 1.0) : shift_colour(base, 0.10, 0.8);
  const float alpha = palette.dark ? 0.016f : 0.012f;
  const render::Paint paint{colour, alpha, 0.0f, render::BlendMode::Normal};
  // Smallest first: the faint discs pile up toward the centre.
  std::array<double, HALO_DISCS> radii{};
  bool splats = false;
  for (int i = 0; i < HALO_DISCS; ++i) {
    // Radii step from r at i = 0 to 1.8625 r at i = 23, each 0.0375 r apart.
    radii[static_cast<std::size_t>(i)] = ((static_cast<double>(i) / 24.0) * 0.9 + 1.0) * r;
    // If any disc radius is under half a pixel, or NaN, every disc goes through canvas.dot instead
    // of the row painter.
    splats = splats || !(radii[static_cast<std::size_t>(i)] * canvas.scale >= 0.5);
  }
  if (splats) {
    for (double radius : radii) canvas.dot(cx, cy, radius, paint);
    return;
  }
  std::array<double, HALO_DISCS> pixels{};
  for (std::size_t i = 0; i < radii.size(); ++i) pixels[i] = radii[i] * canvas.scale;
  // The row painter works in pixels, so the centre and the radii are scaled by canvas.scale.
  draw_discs_by_rows(canvas, cx * canvas.scale, cy * canvas.scale, pixels, paint);
}

}  // namespace

void paint_sun(render::Canvas& canvas, const Palette& palette, double cx, double cy, double r) {
  paint_halo(canvas, palette, cx, cy, r);
  const render::Rgb base = palette.accents[3];
  const render::Rgb top = shift_colour(base, palette.dark ? 0.06 : 0.08, 1.0);
  const render::Rgb bottom = shift_colour(base, palette.dark ? -0.08 : -0.06, 1.05);
  const std::vector<render::Point> disc = circle_points(SUN_POINTS, cx, cy, r);
  render::fill_polygon(canvas, disc, render::BlendMode::Normal,
                       band_gradient_paint(canvas.scale, cy, r, top, bottom), 0.1f);
}

}  // namespace morvale::art
