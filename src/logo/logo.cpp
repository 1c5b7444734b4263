/*
 * Paints the logo into a canvas and flattens it to RGBA bytes. Every shape is a superellipse
 * outline built in a unit square and mapped to canvas units by to_canvas. paint_logo_mark fills
 * the large tile with a vertical gradient, then walks an 8 × 11 grid of cells: cells chosen by
 * is_tile become small rounded squares coloured from the six-stop ramp, and the others may become
 * faint dots. paint_logo paints the mark once and takes its alpha from a separate mask filled with
 * the same tile outline.
 */
#include "logo/logo.hpp"

#include <array>

#include "art/palette.hpp"
#include "fmath/fmath.hpp"
#include "render/disc.hpp"
#include "render/fill.hpp"

namespace morvale::logo {

namespace {

constexpr double CELL = 0.084;
constexpr double GRID_X = 0.254;
constexpr double GRID_Y = 0.122;
constexpr double TILE_RADIUS = 0.47;  // the rounded square spans 0.03 .. 0.97
constexpr double TILE_EXPONENT = 5;
constexpr std::uint64_t TILE_POINTS = 256;
constexpr float DOT_ALPHA = 0.16f;

const std::array<render::Rgb, 6>& logo_ramp() {
  static const std::array<render::Rgb, 6> ramp = {
      art::oklch(0.86, 0.15, 88), art::oklch(0.76, 0.16, 55),  art::oklch(0.68, 0.19, 15),
      art::oklch(0.6, 0.2, 305),  art::oklch(0.62, 0.17, 262), art::oklch(0.82, 0.12, 215),
  };
  return ramp;
}

// Uses the sign bit, so -0.0 gives -1.
double sign_of(double v) { return __builtin_signbit(v) ? -1.0 : 1.0; }

// The top-to-bottom gradient of the tile; x is ignored.
struct LogoGradientPaint {
  // Held by reference, so the paint must not outlive the canvas it was built from. The sampled y
  // is divided by it before being compared with y0 and s.
  const double& scale;
  double y0;
  double s;
  render::Rgb top;
  render::Rgb bottom;
  render::PaintSample operator()(double, double y) const {
    // t runs from 0 at the tile's top edge y0 to 1 at y0 + s, and is clamped outside that span.
    const auto t = static_cast<float>(fmath::clamp(((y / scale) - y0) / s, 0.0, 1.0));
    return {render::Rgb{top.r + t * (bottom.r - top.r), top.g + t * (bottom.g - top.g),
                        top.b + t * (bottom.b - top.b)},
            1.0f};
  }
};

// Selects 21 cells: column 0 rows 0–8 (9), rows 3 and 8 columns 1–4 (8), and column 5 rows 4–7
// (4).
bool is_tile(int c, int r) {
  return (c == 0 && r >= 0 && r <= 8) || ((r == 3 || r == 8) && c >= 1 && c <= 4) ||
         (c == 5 && r >= 4 && r <= 7);
}

render::Rgb ramp_colour(int c, int r) {
  // Colour advances diagonally. For example, c = 5, r = 7 gives m = 8 / 8.75 ≈ 0.914 and t ≈ 4.57,
  // so k = 4 and f ≈ 0.57 between the last two stops.
  const double m = (c * 0.55 + r * 0.75) / 8.75;
  const double t = fmath::min(fmath::max(m, 0.0), 1.0) * 5.0;
  std::uint64_t k = fmath::sat<std::uint64_t>(fmath::floor(t));
  // Keeps k + 1 inside the six-entry ramp when t reaches exactly 5.
  if (k > 4) k = 4;
  const auto f = static_cast<float>(t - static_cast<double>(k));
  const render::Rgb& a = logo_ramp()[k];
  const render::Rgb& b = logo_ramp()[k + 1];
  return render::Rgb{a.r + f * (b.r - a.r), a.g + f * (b.g - a.g), a.b + f * (b.b - a.b)};
}

std::vector<render::Point> to_canvas(std::vector<render::Point> points, double x0, double y0,
                                     double s) {
  for (render::Point& p : points) p = render::Point{x0 + s * p.x, y0 + s * p.y};
  return points;
}

std::vector<render::Edge> closed_edges(const std::vector<render::Point>& points) {
  std::vector<render::Edge> edges;
  edges.reserve(points.size());
  for (std::size_t i = 0; i < points.size(); ++i)
    edges.push_back(render::Edge{points[i], points[(i + 1) % points.size()]});
  return edges;
}

void draw_dot(render::Canvas& canvas, double x, double y, double x0, double y0, double s) {
  const double px = (x * s + x0) * canvas.scale;
  const double py = (y * s + y0) * canvas.scale;
  const double radius = ((s * CELL) * 0.065) * canvas.scale;
  render::Paint ink{art::oklch(0.97, 0.012, 85), DOT_ALPHA, 0.0f, render::BlendMode::Normal};
  // A disc under half a pixel in radius becomes one splat whose alpha is scaled by the area πr².
  // For example, r = 0.4 gives alpha ≈ 0.16 × 0.503 ≈ 0.080.
  if (radius < 0.5) {
    ink.alpha = static_cast<float>(radius * fmath::PI * radius) * DOT_ALPHA;
    render::splat_point(canvas, px, py, ink);
  } else {
    render::draw_disc(canvas, px, py, 0.0, radius, ink);
  }
}

std::uint8_t to_byte(float v) {
  // Adding 0.5 before truncating rounds to the nearest byte: 0.5 becomes 128.
  return static_cast<std::uint8_t>(fmath::trunc(fmath::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f));
}

}  // namespace

std::vector<render::Point> superellipse_points(render::Point centre, double r, double n,
                                               std::uint64_t count) {
  std::vector<render::Point> points;
  points.reserve(count);
  const double e = 2.0 / n;
  for (std::uint64_t i = 0; i < count; ++i) {
    const double theta = (static_cast<double>(i) * 6.283185307179586) / static_cast<double>(count);
    const double co = fmath::cos(theta);
    const double si = fmath::sin(theta);
    // With n = 5 the exponent is 0.4, so at 45° each coordinate is about 0.871 r rather than a
    // circle's 0.707 r, which squares off the corners.
    points.push_back(render::Point{centre.x + fmath::pow(fmath::abs(co), e) * (r * sign_of(co)),
                                   centre.y + fmath::pow(fmath::abs(si), e) * (r * sign_of(si))});
  }
  return points;
}

void paint_logo_mark(render::Canvas& canvas, double x0, double y0, double s, bool background,
                     bool detail) {
  if (background) {
    const std::vector<std::vector<render::Point>> outline = {to_canvas(
        superellipse_points({0.5, 0.5}, TILE_RADIUS, TILE_EXPONENT, TILE_POINTS), x0, y0, s)};
    render::fill_polygons(canvas, outline, render::BlendMode::Normal,
                          LogoGradientPaint{canvas.scale, y0, s, art::oklch(0.25, 0.04, 275),
                                            art::oklch(0.14, 0.03, 265)},
                          0.0f);
  }
  for (int r = -1; r <= 9; ++r) {
    for (int c = -1; c <= 6; ++c) {
      const double x = (c + 0.5) * CELL + GRID_X;
      const double y = (r + 0.5) * CELL + GRID_Y;
      if (is_tile(c, r)) {
        // Radius 0.4 of a cell leaves a gap of 0.2 × CELL between neighbouring tiles.
        const auto points = to_canvas(superellipse_points({x, y}, CELL * 0.4, 4, 64), x0, y0, s);
        render::fill_edges(canvas, closed_edges(points), render::BlendMode::Normal,
                           render::solid_paint(ramp_colour(c, r), 1.0f), 0.0f);
      } else if (detail && x >= 0.1 && x < 0.9 && y >= 0.1 && y < 0.9) {
        draw_dot(canvas, x, y, x0, y0, s);
      }
    }
  }
}

std::vector<std::uint8_t> paint_logo(std::uint32_t n) {
  render::Canvas canvas(n, n, art::oklch(0.2, 0.035, 270));
  // At x0 = 0 and s = 1, to_canvas leaves the unit-square points unchanged, matching the
  // untransformed mask outline below.
  paint_logo_mark(canvas, 0, 0, 1, true, n >= 96);
  render::Canvas mask(n, n, render::Rgb{0, 0, 0});
  const std::vector<std::vector<render::Point>> outline = {
      superellipse_points({0.5, 0.5}, TILE_RADIUS, TILE_EXPONENT, TILE_POINTS)};
  render::fill_polygons(mask, outline, render::BlendMode::Normal,
                        render::solid_paint(render::Rgb{1, 1, 1}, 1.0f), 0.0f);
  std::vector<std::uint8_t> rgba;
  rgba.reserve(static_cast<std::size_t>(n) * n * 4);
  for (std::size_t i = 0; i < canvas.colour.size(); ++i) {
    const render::Rgb& p = canvas.colour[i];
    rgba.push_back(to_byte(p.r));
    rgba.push_back(to_byte(p.g));
    rgba.push_back(to_byte(p.b));
    // The mask's red channel, white inside the tile and black outside, becomes the alpha byte.
    rgba.push_back(to_byte(mask.colour[i].r));
  }
  return rgba;
}

}  // namespace morvale::logo
