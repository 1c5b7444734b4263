#include "art/flux/flux.hpp"

#include <optional>

#include "art/flux/flux_draw.hpp"
#include "art/flux/flux_plan.hpp"

namespace morvale {

void paint_flux(Canvas& canvas, const PaintContext& ctx) {
  const std::optional<FluxPlan> plan = plan_flux(ctx);
  if (!plan) return;
  draw_flux_plan(canvas, ctx, *plan);
}

}  // namespace morvale
