// The Strata painter on a large real input at the preview size and the largest export size:
// up to 96 ridges of 768 points, each two polygon fills and one stroke, dominate.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "analysis/analysis.hpp"
#include "art/curves.hpp"
#include "art/palette.hpp"
#include "art/settings.hpp"
#include "strata/strata.hpp"
#include "render/fill.hpp"
#include "render/fonts.hpp"

namespace {

using namespace morvale;

// The largest library usually found on this machine; a mixed synthetic input otherwise.
const analysis::Analysis& large_input() {
  // Built once on the first call; the painting benchmarks then share it.
  static const analysis::Analysis analysis = [] {
    for (const char* path : {"/usr/lib/x86_64-linux-gnu/libLLVM-16.so.1",
                             "/usr/lib/x86_64-linux-gnu/libLLVM-15.so.1"}) {
      // Missing paths are skipped before analysis; the first path that analyses successfully is
      // used.
      if (!std::filesystem::exists(path)) continue;
      if (auto a = analysis::analyse_path(path)) return std::move(*a);
    }
    std::vector<std::uint8_t> bytes(64u << 20);
    std::uint64_t x = 0x5EED;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      // 64-bit LCG step that wraps modulo 2^64. The top byte is used because the low bits of such
      // a generator have short periods.
      x = x * 6364136223846793005ull + 1442695040888963407ull;
      // Every third 64 KiB stretch is zero, so the input mixes empty and random regions.
      bytes[i] = (i >> 16) % 3 == 0 ? 0 : static_cast<std::uint8_t>(x >> 56);
    }
    auto a = analysis::analyse_bytes("synthetic.bin", bytes, std::nullopt);
    if (!a) std::fprintf(stderr, "analysis failed: %s\n", a.error().c_str());
    // When analysis fails, the message goes to stderr and an empty Analysis is used, so the
    // benchmarks still run.
    return a ? std::move(*a) : analysis::Analysis{};
  }();
  return analysis;
}

void paint_at(benchmark::State& state, art::PaletteChoice choice) {
  const analysis::Analysis& a = large_input();
  const auto long_side = static_cast<std::uint64_t>(state.range(0));
  const std::uint64_t width = (4 * long_side) / 5;  // portrait, the default aspect
  const art::Palette palette = art::build_palette(a, choice, 0);
  const render::Fonts fonts = render::load_fonts();
  const std::atomic<bool> cancel{false};
  const art::PaintProgress progress;
  render::Canvas canvas(width, long_side, palette.background);
  const art::AspectExtents e = art::aspect_extents(art::Aspect::Portrait);
  const art::ArtRect r = art::art_rect(e.w, e.h, true);
  const art::PaintContext ctx{a,    palette, fonts, cancel, progress,
                              r.x0, r.y0,    r.x1,  r.y1,   seeds::ArtRng::from_seed(1)};
  // The four corners of the art rectangle, used to clear that area before each paint.
  const std::vector<render::Point> rect{{r.x0, r.y0}, {r.x1, r.y0}, {r.x1, r.y1}, {r.x0, r.y1}};
  for (auto _ : state) {
    // Refilling the art area with the background gradient resets it between paints, and the refill
    // is left out of the timing.
    state.PauseTiming();
    render::fill_polygon(canvas, rect, render::BlendMode::Normal,
                         art::linear_gradient_paint(canvas.scale, r.y0, r.y1, palette.background,
                                                    palette.background_end),
                         0.0f);
    state.ResumeTiming();
    art::paint_strata(canvas, ctx);
    benchmark::DoNotOptimize(canvas.colour.data());
  }
  // Reports the region count, which bounds how much the painter has to draw.
  state.counters["regions"] = static_cast<double>(a.regions.size());
}

void BM_strata_light(benchmark::State& state) { paint_at(state, art::PaletteChoice::Paper); }
void BM_strata_dark(benchmark::State& state) { paint_at(state, art::PaletteChoice::Nocturne); }

BENCHMARK(BM_strata_light)
    ->Arg(art::PREVIEW_LONG_SIDE)
    ->Arg(art::PRINT_LONG_SIDE)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_strata_dark)
    ->Arg(art::PREVIEW_LONG_SIDE)
    ->Arg(art::PRINT_LONG_SIDE)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
