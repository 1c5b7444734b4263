#include "art/paint.hpp"

#include "art/pipeline.hpp"
#include "flux/flux.hpp"
#include "mosaic/mosaic.hpp"
#include "orbit/orbit.hpp"
#include "render/fonts.hpp"
#include "strata/strata.hpp"

namespace morvale::art {

namespace {

constexpr float PROGRESS_PAINTED = 0.93f;

void run_painter(Style style, render::Canvas& canvas, const PaintContext& ctx) {
  switch (style) {
    case Style::Flux: return paint_flux(canvas, ctx);
    case Style::Orbit: return paint_orbit(canvas, ctx);
    case Style::Strata: return paint_strata(canvas, ctx);
    case Style::Mosaic: return paint_mosaic(canvas, ctx);
    case Style::Auto: break;  // resolve_style never returns it
  }
}

void report(const PaintProgress& progress, float fraction) {
  if (progress) progress(fraction);
}

}  // namespace

std::optional<render::Canvas> paint_artwork(const analysis::Analysis& analysis,
                                            ArtSettings settings, std::uint64_t long_side,
                                            const std::atomic<bool>& cancel,
                                            const PaintProgress& progress) {
  const ArtworkPlan plan = plan_artwork(analysis, settings, long_side);
  const render::Fonts fonts = render::load_fonts();
  render::Canvas canvas = prepared_canvas(plan, analysis);

  const ArtRect& r = plan.rect;
  const PaintContext ctx{analysis, plan.palette, fonts, cancel, progress,
                         r.x0,     r.y0,         r.x1,  r.y1,   plan.rng};
  run_painter(plan.style, canvas, ctx);

  // The pipeline's one cancellation point: a painter that stopped early ends here too.
  if (cancel.load(std::memory_order_relaxed)) return std::nullopt;
  report(progress, PROGRESS_PAINTED);
  finish_artwork(canvas, plan, fonts, analysis);
  report(progress, 1.0f);
  return canvas;
}

}  // namespace morvale::art
