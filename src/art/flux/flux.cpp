#include "flux/flux.hpp"

#include <optional>

#include "flux/flux_draw.hpp"
#include "flux/flux_plan.hpp"

namespace morvale::art {

void paint_flux(render::Canvas& canvas, const PaintContext& ctx) {
  const std::optional<FluxPlan> plan = plan_flux(ctx);
  if (!plan) return;
  draw_flux_plan(canvas, ctx, *plan);
}

}  // namespace morvale::art