#include "strata/ridge.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "fmath/fmath.hpp"
#include "platform/pool.hpp"
#include "render/stroke.hpp"

namespace morvale::art {

namespace {

using Samples = std::array<render::Point, STRATA_PROFILE_LEN>;

Samples ridge_samples(const StrataProfile& profile, double baseline, const RidgeFrame& f) {
  Samples s;
  const double cap = 14.0 * f.step;
  for (std::size_t b = 0; b < STRATA_PROFILE_LEN; ++b) {
    const double x = ((static_cast<double>(b) + 0.5) * (f.xr - f.xl)) * (1.0 / 256.0) + f.xl;
    // fmin drops a NaN product, so such a sample stands at the cap.
    s[b] = {x, baseline - fmath::min(profile[b] * f.amp, cap)};
  }
  return s;
}

// Uniform Catmull-Rom between p1 and p2: the coefficients of one segment, computed once for its
// three points, each term in the written order of operations.
struct CatmullRom {
  double c1, c2, c3, p1;

  CatmullRom(double p0, double p1_, double p2, double p3)
      : c1(p2 - p0),
        c2((4.0 * p2 + (-5.0 * p1_ + 2.0 * p0)) - p3),
        c3(((3.0 * p1_ - p0) - 3.0 * p2) + p3),
        p1(p1_) {}

  // t, t² = t · t and t³ = t · t², as at() multiplies them in.
  struct Powers {
    double t, t2, t3;
  };
  static constexpr Powers powers(double t) { return {t, t * t, t * (t * t)}; }

  double at(const Powers& p) const {
    return ((p.t3 * c3) + ((p.t2 * c2) + ((p.t * c1) + 2.0 * p1))) * 0.5;
  }
};

// The three points of a segment at t = 0, 1/3, 2/3 (k / 3.0), folded by the compiler with the
// same rounding as the run-time operations.
constexpr std::array<CatmullRom::Powers, 3> SEGMENT_POINTS{
    CatmullRom::powers(0.0 / 3.0), CatmullRom::powers(1.0 / 3.0), CatmullRom::powers(2.0 / 3.0)};

template <render::BlendMode M1, render::BlendMode M2>
void blend_two_rows(render::Canvas& canvas, std::span<const float> acc,
                    const render::detail::FillBox& box, const LinearGradientPaint& first,
                    float first_grain, const FadeDownPaint& second, float second_grain) {
  const std::uint64_t width = canvas.width;
  const std::int64_t stride = box.stride();
  // Each row writes only its own pixels and the sources are pure, so any split over the pool
  // gives the same pixels as the serial loop.
  const auto blend_row = [&](std::size_t r) {
    const float* row = acc.data() + static_cast<std::int64_t>(r) * stride;
    const auto y = static_cast<std::uint64_t>(box.y0 + static_cast<std::int64_t>(r));
    const double py = static_cast<double>(y) + 0.5;
    const std::uint64_t row_start = y * width;
    float sum = 0.0f;
    for (std::int64_t k = 0; k < box.bw; ++k) {
      sum = sum + row[k];
      const float coverage = render::detail::unit_coverage(sum);
      if (!(coverage > render::detail::COVERAGE_THRESHOLD)) continue;
      const auto x = static_cast<std::uint64_t>(box.x0 + k);
      const double px = static_cast<double>(x) + 0.5;
      const render::PaintSample a = first(px, py);
      render::blend_pixel_as<M1>(canvas, row_start + x, x, y,
                                 render::Paint{a.colour, a.alpha, first_grain, M1}, coverage);
      const render::PaintSample b = second(px, py);
      render::blend_pixel_as<M2>(canvas, row_start + x, x, y,
                                 render::Paint{b.colour, b.alpha, second_grain, M2}, coverage);
    }
  };
  platform::pool::parallel_rows(static_cast<std::size_t>(box.bh), blend_row);
}

}  // namespace

void ridge_outline(const StrataProfile& profile, double baseline, const RidgeFrame& frame,
                   std::vector<render::Point>& out) {
  const Samples s = ridge_samples(profile, baseline, frame);
  const double d = (frame.xr - frame.xl) * 0.04;
  out.clear();
  out.push_back({frame.xl - d, baseline});
  for (std::size_t j = 0; j + 1 < STRATA_PROFILE_LEN; ++j) {
    const render::Point& p0 = s[j == 0 ? 0 : j - 1];
    const render::Point& p1 = s[j];
    const render::Point& p2 = s[j + 1];
    const render::Point& p3 = s[std::min<std::size_t>(j + 2, STRATA_PROFILE_LEN - 1)];
    const CatmullRom x(p0.x, p1.x, p2.x, p3.x);
    const CatmullRom y(p0.y, p1.y, p2.y, p3.y);
    for (const CatmullRom::Powers& t : SEGMENT_POINTS) out.push_back({x.at(t), y.at(t)});
  }
  out.push_back(s[STRATA_PROFILE_LEN - 1]);
  out.push_back({d + frame.xr, baseline});
}

double ridge_top(std::span<const render::Point> outline) {
  double top = std::numeric_limits<double>::max();
  for (const render::Point& p : outline) {
    // fmath::min, taken only where it can change the answer: a smaller y, or an equal one (two
    // zeros of either sign); a NaN or larger y leaves it.
    if (p.y < top) {
      top = p.y;
    } else if (p.y == top) {
      top = fmath::min(top, p.y);
    }
  }
  return top;
}

void fill_polygon_twice(render::Canvas& canvas, std::span<const render::Point> polygon,
                        const LinearGradientPaint& first, float first_grain,
                        const FadeDownPaint& second, render::BlendMode second_mode,
                        float second_grain) {
  render::detail::with_coverage(canvas, polygon, [&](const auto& acc, const auto& box) {
    render::with_blend_mode(second_mode, [&](auto m) {
      blend_two_rows<render::BlendMode::Normal, decltype(m)::value>(
          canvas, acc, box, first, first_grain, second, second_grain);
    });
  });
}

void paint_ridge(render::Canvas& canvas, std::vector<render::Point>& outline, double baseline,
                 double thickness, const RidgeInks& inks) {
  if (outline.empty()) return;
  const std::size_t n = outline.size();
  // The mask closes the outline one thickness below the baseline; its two corners go on the end
  // of the outline for the fill and come off again for the line.
  const double foot_x = outline.front().x;
  outline.push_back({outline.back().x, thickness + baseline});
  outline.push_back({foot_x, thickness + baseline});
  fill_polygon_twice(canvas, outline, inks.mask, 0.0f, inks.fill, inks.fill_mode, 0.08f);
  outline.resize(n);
  render::stroke_polyline(canvas, outline, render::constant_width(inks.line_half_width),
                          render::Paint{inks.line, 0.95f, 0.0f, render::BlendMode::Normal});
}

}  // namespace morvale::art
