#include "art/flux/flux.hpp"

#include <optional>

#include "art/flux/flux_plan.hpp"
#include "art/flux/flux_strokes.hpp"

namespace morvale {

void paint_flux(Canvas& canvas, const PaintContext& ctx) {
  const std::optional<FluxPlan> plan = plan_flux(ctx);
  if (!plan) return;
  const OutlineSetting outline = outline_setting(ctx.palette, plan->outline);
  const std::uint64_t n = plan->strokes.size();
  for (std::uint64_t k = 0; k < n; ++k) {
    if (k % 128 == 0) {
      if (ctx.cancelled()) return;
      ctx.report(loop_progress(k, n, 0.28f, 0.65f));
    }
    draw_flux_stroke(canvas, plan->strokes[k], k < plan->main_count, outline);
  }
}

}  // namespace morvale
