// The Flux painter on a large real input: planning (field, seeds, tracing) and the whole
// painting at the preview size and at the largest export size.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "analysis/analysis.hpp"
#include "flux/flow_field.hpp"
#include "flux/flux.hpp"
#include "flux/flux_plan.hpp"
#include "art/palette.hpp"
#include "art/settings.hpp"
#include "render/fonts.hpp"

namespace {

using namespace morvale;

// MORVALE_BENCH_INPUT names the input; the default is a large shared library of this machine.
const analysis::Analysis& input() {
  // Analysed once per process, on the first call. Each benchmark's first call comes from its
  // setup, outside the timed loop.
  static const analysis::Analysis analysis = [] {
    const char* env = std::getenv("MORVALE_BENCH_INPUT");
    const char* path = env ? env : "/usr/lib/x86_64-linux-gnu/libclang-16.so.16.0.6";
    auto result = analysis::analyse_path(path);
    if (!result) {
      std::fprintf(stderr, "cannot analyse %s: %s\n", path, result.error().c_str());
      // Every benchmark here depends on this analysis, so the run stops rather than measuring
      // nothing.
      std::abort();
    }
    return *std::move(result);
  }();
  return analysis;
}

// Holds everything a PaintContext refers to, so the context can be rebuilt per call. The fonts are
// loaded once per Painting.
struct Painting {
  art::Palette palette;
  render::Fonts fonts = render::load_fonts();
  std::atomic<bool> cancel{false};
  art::PaintProgress progress;
  // The width is four fifths of the long side, in integer arithmetic: a long side of 1500 gives 4
  // * 1500 / 5 = 1200.
  std::uint64_t width, height;
  art::ArtRect rect;

  explicit Painting(std::uint64_t long_side)
      : palette(art::build_palette(input(), art::PaletteChoice::Paper, 0)),
        width(4 * long_side / 5),
        height(long_side) {
    const art::AspectExtents e = art::aspect_extents(art::Aspect::Portrait);
    rect = art::art_rect(e.w, e.h, true);
  }
  art::PaintContext context() const {
    // A fresh generator seeded from the input's data_seed, so every call starts the same random
    // sequence and each iteration repeats the same work.
    return art::PaintContext{
        input(), palette, fonts,   cancel,  progress,
        rect.x0, rect.y0, rect.x1, rect.y1, seeds::ArtRng::from_seed(input().data_seed)};
  }
};

void BM_PlanFlux(benchmark::State& state) {
  const Painting painting(art::PREVIEW_LONG_SIDE);
  for (auto _ : state) {
    std::optional<art::FluxPlan> plan = art::plan_flux(painting.context());
    benchmark::DoNotOptimize(plan);
  }
}
BENCHMARK(BM_PlanFlux)->Unit(benchmark::kMillisecond);

void BM_PaintFlux(benchmark::State& state) {
  const Painting painting(static_cast<std::uint64_t>(state.range(0)));
  for (auto _ : state) {
    // The canvas allocation is left out of the timing. A new canvas each iteration means every
    // painting starts on a bare background.
    state.PauseTiming();
    render::Canvas canvas(painting.width, painting.height, painting.palette.background);
    state.ResumeTiming();
    art::paint_flux(canvas, painting.context());
    benchmark::DoNotOptimize(canvas.colour.data());
  }
}
BENCHMARK(BM_PaintFlux)
    ->Arg(art::PREVIEW_LONG_SIDE)
    ->Arg(art::PRINT_LONG_SIDE)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Arg 0 times flow_angle on the field, and Arg 1 times a FlowSampler built from it. Both run on a
// uniform 64 by 64 grid, and the random point drawn each iteration is timed too.
void BM_FlowAngle(benchmark::State& state) {
  art::FlowField field;
  field.rect = {0.08, 0.08, 0.92, 1.08};
  field.side = 64;
  field.angle_grid.assign(64 * 64, 0.4);
  field.ridge_grid.assign(64 * 64, 0.9);
  field.swirl = 1.2;
  field.wander = 0.3;
  field.noise_seed = 0x1234;
  const art::FlowSampler sampler(field);
  seeds::ArtRng rng = seeds::ArtRng::from_seed(7);
  double sum = 0;
  for (auto _ : state) {
    const double x = rng.range(0.08, 0.92), y = rng.range(0.08, 1.08);
    // Summing the angles keeps each call from being dropped.
    sum += state.range(0) ? sampler.angle(x, y) : art::flow_angle(field, x, y);
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_FlowAngle)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
