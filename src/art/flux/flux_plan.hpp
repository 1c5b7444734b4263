#pragma once
// The lines of a Flux painting before anything is drawn: the flow field, the main and fine
// seeds, the traced streamlines and their colours, in the order they are drawn.
#include <cstdint>
#include <optional>
#include <vector>

#include "flux/flux_strokes.hpp"
#include "art/paint_context.hpp"

namespace morvale::art {

struct FluxPlan {
  std::vector<FluxStroke> strokes;  // main strokes first, each list in order of acceptance
  std::uint64_t main_count = 0;
  bool outline = false;  // outlines around the main strokes
};

// Speculative traces runs of seeds on the worker pool; the plan is the same either way.
enum class FluxTracing : std::uint8_t { Sequential, Speculative };

// Nothing when the cancel flag was seen set; reports progress 0.05 .. 0.65.
std::optional<FluxPlan> plan_flux(const PaintContext& ctx,
                                  FluxTracing tracing = FluxTracing::Speculative);

// (k × span) / max(count, 1) + start in 32-bit floats: the progress of item k of a loop.
float loop_progress(std::uint64_t k, std::uint64_t count, float span, float start);

}  // namespace morvale::art