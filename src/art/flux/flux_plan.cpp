/*
 * Turns the analysis into an ordered list of Flux strokes without drawing anything. plan_flux
 * builds one FluxState (salted random generator, inset flow rectangle, Hilbert cell grid, flow
 * field and sampler, occupancy grid, tracer) and runs the main pass before the fine pass. Each
 * pass traces its seeds in runs of TRACE_RUN through trace_seeds and appends accepted lines to the
 * plan. The passes share the generator, so the order of every draw, including the colour draws
 * made while accepting, fixes the result.
 */
#include "flux/flux_plan.hpp"

#include "flux/cell_grid.hpp"
#include "flux/flow_field.hpp"
#include "flux/flux_seeds.hpp"
#include "flux/occupancy.hpp"
#include "flux/speculative_tracer.hpp"
#include "flux/streamline.hpp"
#include "fmath/fmath.hpp"

namespace morvale::art {

// A count of zero is taken as one. For example, k = 128, count = 512, span 0.4 and start 0.05 give
// 128 × 0.4 / 512 + 0.05 = 0.15.
float loop_progress(std::uint64_t k, std::uint64_t count, float span, float start) {
  const float n = static_cast<float>(count > 1 ? count : 1);
  return (static_cast<float>(k) * span) / n + start;
}

namespace {

constexpr unsigned GRID_ORDER = 6;
constexpr double FLOW_INSET = 0.012;

// The angle grid blends printable ratio and entropy and is blurred more widely than the ridge
// grid, which uses entropy alone. The single rng draw for the phase happens before any seed is
// drawn.
FlowField build_flow_field(const analysis::Analysis& analysis, const CellGrid& grid,
                           const FlowRect& rect, seeds::ArtRng& rng) {
  const std::uint64_t n = grid.cells.size();
  ScalarGrid landscape(n), entropy(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    landscape[i] = grid.cells[i].printable_ratio * 0.45 + grid.cells[i].entropy;
    entropy[i] = grid.cells[i].entropy;
  }
  FlowField field;
  field.rect = rect;
  field.side = grid.side;
  field.angle_grid = blur_grid(landscape, grid.side, 2.6);
  field.ridge_grid = blur_grid(entropy, grid.side, 1.2);
  field.swirl = (1.0 - analysis.entropy_spread) * 1.1 + 0.85;
  field.phase = rng.next_f64() * fmath::TAU;
  field.wander = analysis.high_ratio * 0.3 + 0.2;
  field.noise_seed = analysis.data_seed;
  return field;
}

// Dark palettes always get outlines. Otherwise the top 53 bits of identity_seed give a uniform u
// in [0, 1), so the choice takes nothing from the generator.
bool outlines_on(const analysis::Analysis& analysis, const Palette& palette) {
  if (palette.dark) return true;
  const double u = static_cast<double>(analysis.identity_seed >> 11) * 0x1.0p-53;
  return u < 0.42 && analysis.printable_ratio < 0.5;
}

// Seeds traced per run of speculative tracing; a divisor of both cancel cadences.
constexpr std::uint64_t TRACE_RUN = 64;

// Everything one Flux painting builds and owns; released when the painter returns.
struct FluxState {
  explicit FluxState(const PaintContext& context) : ctx(context) {}
  const PaintContext& ctx;
  FlowRect rect;
  CellGrid grid;
  FlowField field;
  std::optional<FlowSampler> flow;
  OccupancyGrid occupancy;
  std::optional<SpeculativeTracer> tracer;
  std::vector<TraceRequest> requests;
  FluxPlan plan;
  seeds::ArtRng rng;
  double g = 1.0;
};

// Runs `accept(k, line)` for every seed k with a line, in seed order, polling the cancel flag
// and reporting progress every `cadence` seeds. `request(k)` says what to trace for seed k.
// Returns false when cancelled.
template <typename Request, typename Accept>
bool trace_seeds(FluxState& s, std::uint64_t count, std::uint64_t cadence, float span, float start,
                 Request&& request, Accept&& accept) {
  // The last run may be short: a count of 150 gives runs 0–63, 64–127 and 128–149.
  for (std::uint64_t run = 0; run < count; run += TRACE_RUN) {
    const std::uint64_t end = run + TRACE_RUN < count ? run + TRACE_RUN : count;
    // Run starts are multiples of 64, so a cadence of 256 polls and reports every fourth run.
    if (run % cadence == 0) {
      if (s.ctx.cancelled()) return false;
      s.ctx.report(loop_progress(run, count, span, start));
    }
    s.requests.clear();
    for (std::uint64_t k = run; k < end; ++k) s.requests.push_back(request(k));
    // The whole run is handed over at once, but lines are resolved one seed at a time, and seed k
    // is accepted before seed k + 1 is resolved.
    s.tracer->begin(s.requests);
    for (std::uint64_t k = run; k < end; ++k) {
      std::optional<Streamline> line = s.tracer->resolve(k - run);
      if (line) accept(k, std::move(*line));
    }
  }
  return true;
}

// Main seeds arrive widest first. Each accepted line is registered with half its seed width, then
// coloured from the cell under its seed.
bool main_pass(FluxState& s) {
  const std::vector<FluxSeed> seeds = main_seeds(s.grid, s.rect, s.g, s.rng);
  const auto request = [&](std::uint64_t k) {
    return TraceRequest{seeds[k].x, seeds[k].y, seeds[k].width, 0.0022, 0.7, false};
  };
  const auto accept = [&](std::uint64_t k, Streamline&& line) {
    const FluxSeed& seed = seeds[k];
    s.tracer->accept(line, seed.width * 0.5);
    const CellStats& c = cell_at(s.grid, s.rect, seed.x, seed.y);
    const render::Rgb colour =
        flux_stroke_colour(s.ctx.analysis.regions, s.ctx.palette, c.region, c, s.rng);
    s.plan.strokes.push_back({std::move(line), seed.width, colour});
  };
  // Covers progress 0.05 to 0.45.
  if (!trace_seeds(s, seeds.size(), 256, 0.4f, 0.05f, request, accept)) return false;
  // Every stroke before this index is a main stroke, and fine strokes follow it.
  s.plan.main_count = s.plan.strokes.size();
  return true;
}

// Entropy 0 gives 0.0027 × g and entropy 1 gives 0.0015 × g, so low-entropy cells get wider fine
// strokes.
double fine_width(const CellStats& c, double g) {
  return ((1.0 - c.entropy) * 0.0012 + 0.0015) * g;
}

bool fine_pass(FluxState& s) {
  const std::vector<FineSeed> seeds = fine_seeds(s.rect, s.g, s.ctx.analysis.mean_entropy, s.rng);
  // Fine strokes are lightened on light palettes and darkened on dark ones.
  const double dl = s.ctx.palette.dark ? -0.08 : 0.06;
  const auto request = [&](std::uint64_t k) {
    const CellStats& c = cell_at(s.grid, s.rect, seeds[k].x, seeds[k].y);
    return TraceRequest{seeds[k].x, seeds[k].y, fine_width(c, s.g),
                        0.0014,     0.45,       c.zero_ratio > 0.82};
  };
  const auto accept = [&](std::uint64_t k, Streamline&& line) {
    // Recomputes the same width the request used, so the registered half-width matches the traced
    // one.
    const CellStats& c = cell_at(s.grid, s.rect, seeds[k].x, seeds[k].y);
    const double w2 = fine_width(c, s.g);
    s.tracer->accept(line, w2 * 0.5);
    const render::Rgb colour = shift_colour(
        flux_stroke_colour(s.ctx.analysis.regions, s.ctx.palette, c.region, c, s.rng), dl, 0.9);
    s.plan.strokes.push_back({std::move(line), w2, colour});
  };
  // Covers progress 0.45 to 0.65, polling half as often as the main pass.
  return trace_seeds(s, seeds.size(), 512, 0.2f, 0.45f, request, accept);
}

}  // namespace

std::optional<FluxPlan> plan_flux(const PaintContext& ctx, FluxTracing tracing) {
  FluxState s(ctx);
  // Must come first: the flow field's phase draw and both seed passes consume this generator in
  // turn.
  s.rng = seeds::seed_rng(ctx.rng, seeds::FLUX_SALT);
  s.rect = {ctx.x0 + FLOW_INSET, ctx.y0 + FLOW_INSET, ctx.x1 - FLOW_INSET, ctx.y1 - FLOW_INSET};
  s.grid = hilbert_cell_grid(ctx.analysis, GRID_ORDER);
  s.field = build_flow_field(ctx.analysis, s.grid, s.rect, s.rng);
  s.flow.emplace(s.field);
  // size_score 0 gives g = 1.15 and size_score 1 gives g = 0.75. A smaller g shrinks seed pitch
  // and widths alike.
  s.g = ctx.analysis.size_score * (-0.4) + 1.15;
  // The occupancy grid covers exactly the inset rectangle the seeds are placed in.
  s.occupancy = make_occupancy(s.rect.x0, s.rect.y0, s.rect.x1 - s.rect.x0, s.rect.y1 - s.rect.y0);
  s.tracer.emplace(*s.flow, s.occupancy, tracing == FluxTracing::Speculative);
  if (!main_pass(s)) return std::nullopt;
  s.plan.outline = outlines_on(ctx.analysis, ctx.palette);
  if (!fine_pass(s)) return std::nullopt;
  // The state dies here, so the plan is moved out.
  return std::move(s.plan);
}

}  // namespace morvale::art
