#pragma once
// One Strata ridge: its outline through the profile samples, the mask that hides everything
// behind it, the fading fill and the ridge line.
#include <span>
#include <vector>

#include "art/curves.hpp"
#include "strata/paints.hpp"
#include "strata/profile.hpp"
#include "render/canvas.hpp"
#include "render/fill.hpp"
#include "render/point.hpp"

namespace morvale::art {

// Points of one outline: left foot, three Catmull-Rom points per gap between the 256 samples,
// the last sample, right foot.
inline constexpr std::size_t RIDGE_OUTLINE_POINTS = 768;

// Where the ridges of one painting stand, shared by all of them.
struct RidgeFrame {
  double xl = 0, xr = 0;  // horizontal extent of the samples
  double amp = 0;         // height per profile unit
  double step = 0;        // baseline spacing; a ridge rises at most 14 steps
  double thickness = 0;   // mask depth below the baseline, and the line width
};

// Replaces `out` with the outline of a ridge on `baseline`.
void ridge_outline(const StrataProfile& profile, double baseline, const RidgeFrame& frame,
                   std::vector<render::Point>& out);

// The smallest y of an outline (its highest point); NaN ignored.
double ridge_top(std::span<const render::Point> outline);

// What one ridge is painted with.
struct RidgeInks {
  LinearGradientPaint mask;  // the art background, covering what lies behind the ridge
  FadeDownPaint fill;
  render::BlendMode fill_mode = render::BlendMode::Normal;
  render::Rgb line;
  double line_half_width = 0;  // pixels
};

// Fills the mask polygon (outline closed one thickness below the baseline) with the mask and
// then the fill source, and strokes the outline. The two corners of the mask are appended to
// `outline` for the fill and removed again, so the outline's storage serves both.
void paint_ridge(render::Canvas& canvas, std::vector<render::Point>& outline, double baseline,
                 double thickness, const RidgeInks& inks);

// Fills one polygon with two sources in turn, as two fill_polygons calls would (same coverage,
// same order of blends per pixel), but with one coverage pass and the rows spread over the pool.
void fill_polygon_twice(render::Canvas& canvas, std::span<const render::Point> polygon,
                        const LinearGradientPaint& first, float first_grain,
                        const FadeDownPaint& second, render::BlendMode second_mode,
                        float second_grain);

}  // namespace morvale::art
