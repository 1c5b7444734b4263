/*
 * Paints the Strata style in a fixed order. Slice counts are shared among the regions, then the
 * slices are cut, given baselines and each given one byte profile. The sun is painted first, so
 * every ridge painted after it lies over it. The ridges follow in slice order, then the labels.
 * Progress reads 0.2 after the sun and rises toward 0.9 across the ridges; a cancel during the
 * ridges skips the labels.
 */
#include "strata/strata.hpp"

#include <vector>

#include "strata/labels.hpp"
#include "strata/profile.hpp"
#include "strata/ridge.hpp"
#include "strata/slices.hpp"
#include "strata/sun.hpp"
#include "fmath/fmath.hpp"

namespace morvale::art {

namespace {

// Polling only on every 16th slice keeps the cancel check and progress report off most iterations.
constexpr std::size_t CANCEL_EVERY = 16;

void paint_sun_over(render::Canvas& canvas, const PaintContext& ctx, const StrataSlice& slice,
                    double step) {
  const analysis::Analysis& a = ctx.analysis;
  const double wa = ctx.x1 - ctx.x0;
  const double ha = ctx.y1 - ctx.y0;
  // The radius grows with size_score: 0.13 of the shorter side at 0, and 0.19 at 1.
  const double r = (a.size_score * 0.06 + 0.13) * fmath::min(wa, ha);
  const double cx = (ctx.x0 + ctx.x1) * 0.5;
  // Five steps above its slice, but never higher than 0.6 R below the top of the art.
  const double cy = fmath::max(step * (-5.0) + slice.baseline, 0.6 * r + ctx.y0);
  paint_sun(canvas, ctx.palette, cx, cy, r);
}

RidgeInks ridge_inks(const render::Canvas& canvas, const PaintContext& ctx,
                     const StrataSlice& slice, double top, double half) {
  const Palette& palette = ctx.palette;
  const analysis::Region& region = ctx.analysis.regions[slice.region];
  const render::Rgb colour = region_colour(palette, region.kind, slice.region);
  // The floor keeps the fade's height positive when a ridge's top sits on its own baseline.
  const double height = fmath::max(slice.baseline - top, 1e-6);
  // Dark palettes use a stronger start alpha with Screen blending; light palettes use Normal
  // blending.
  const float alpha0 = palette.dark ? 0.42f : 0.3f;
  return RidgeInks{
      linear_gradient_paint(canvas.scale, ctx.y0, ctx.y1, palette.background,
                            palette.background_end),
      fade_down_paint(canvas.scale, top, height, colour, alpha0),
      palette.dark ? render::BlendMode::Screen : render::BlendMode::Normal,
      palette.dark ? shift_colour(colour, 0.08, 1.0) : shift_colour(colour, -0.16, 1.1),
      half * canvas.scale,
  };
}

// False when the cancel flag stopped the ridges.
bool paint_ridges(render::Canvas& canvas, const PaintContext& ctx,
                  std::span<const StrataSlice> slices, std::span<const StrataProfile> profiles,
                  const RidgeFrame& frame) {
  const std::size_t m = slices.size();
  const double half = 0.5 * frame.thickness;
  std::vector<render::Point> outline;
  // One buffer serves every slice, so its capacity is set once.
  outline.reserve(RIDGE_OUTLINE_POINTS + 2);  // room for the mask's two corners
  for (std::size_t k = 0; k < m; ++k) {
    if (k % CANCEL_EVERY == 0) {
      if (ctx.cancelled()) return false;
      // The ridges take progress from 0.2 toward 0.9: with m = 80, slice 16 reports 16 · 0.7 / 80
      // + 0.2 = 0.34.
      ctx.report(static_cast<float>(k) * 0.7f / static_cast<float>(m) + 0.2f);
    }
    const StrataSlice& slice = slices[k];
    ridge_outline(profiles[k], slice.baseline, frame, outline);
    const double top = ridge_top(outline);
    paint_ridge(canvas, outline, slice.baseline, frame.thickness,
                ridge_inks(canvas, ctx, slice, top, half));
  }
  return true;
}

}  // namespace

void paint_strata(render::Canvas& canvas, const PaintContext& ctx) {
  const analysis::Analysis& a = ctx.analysis;
  const std::vector<std::uint64_t> counts =
      apportion_slices(a.regions, strata_slice_count(a.size_score));
  std::vector<StrataSlice> slices = cut_slices(a.regions, counts);
  // With no slices there is nothing to paint, and sun_slice needs at least one.
  if (slices.empty()) return;

  const double wa = ctx.x1 - ctx.x0;
  const double ha = ctx.y1 - ctx.y0;
  // Baselines run from 24% of the height below the top down to 4.5% of the height above the bottom
  // edge.
  const double step = set_baselines(slices, 0.24 * ha + ctx.y0, -0.045 * ha + ctx.y1);

  std::vector<StrataProfile> profiles;
  profiles.reserve(slices.size());
  for (const StrataSlice& s : slices) profiles.push_back(strata_profile(a, s.start, s.end));

  RidgeFrame frame;
  frame.amp = strata_amplitude(a.entropy_spread, profiles, step);
  frame.xl = ctx.x0 + 0.13 * wa;
  frame.xr = ctx.x1 - 0.13 * wa;
  frame.step = step;
  // Thickness follows the step, clamped to [0.0009, 0.0024]: a step of 0.01 gives 0.0011.
  frame.thickness = fmath::min(0.0024, fmath::max(0.0009, step * 0.11));

  const std::size_t f = sun_slice(slices, a.entry_offset, a.samples, a.window_size);
  paint_sun_over(canvas, ctx, slices[f], step);
  ctx.report(0.2f);

  // A cancel leaves the ridges partly painted and the labels unpainted.
  if (!paint_ridges(canvas, ctx, slices, profiles, frame)) return;
  paint_labels(canvas, ctx, slices, step);
}

}  // namespace morvale::art
