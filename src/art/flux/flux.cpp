#include "flux/flux.hpp"

#include <optional>

#include "flux/flux_draw.hpp"
#include "flux/flux_plan.hpp"
#include "platform/pool.hpp"

namespace morvale::art {

void paint_flux(render::Canvas& canvas, const PaintContext& ctx) {
  // Speculative traces and row bands pay only where workers share them; alone, the plain order
  // does the same work without their bookkeeping. The picture is the same either way.
  const bool shared = platform::pool::workers() > 1;
  const std::optional<FluxPlan> plan =
      plan_flux(ctx, shared ? FluxTracing::Speculative : FluxTracing::Sequential);
  if (!plan) return;
  draw_flux_plan(canvas, ctx, *plan, shared ? FluxDrawing::Banded : FluxDrawing::Sequential);
}

}  // namespace morvale::art