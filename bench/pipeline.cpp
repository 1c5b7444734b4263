// The painting pipeline around the style painters: its own cost at the preview size, and a
// whole export (paint_artwork + export_png) at the largest export size, per style.
//   MORVALE_BENCH_INPUT=PATH bench_pipeline   paints PATH (default: this executable).
// Peak memory of a whole export is measured on the tool instead:
//   /usr/bin/time -v build/tools/morvale-render PATH --long-side 6144 -o /tmp/x.png
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "analysis/analysis.hpp"
#include "art/export.hpp"
#include "art/paint.hpp"
#include "art/pipeline.hpp"
#include "art/settings.hpp"
#include "render/fonts.hpp"
#include "render/post.hpp"
#include "render/rgb8.hpp"

namespace morvale {
namespace {

const analysis::Analysis& input_analysis() {
  static const analysis::Analysis analysis = [] {
    const char* path = std::getenv("MORVALE_BENCH_INPUT");
    auto result =
        analysis::analyse_path(path != nullptr && *path != '\0' ? path : "/proc/self/exe");
    if (!result) {
      std::fprintf(stderr, "bench_pipeline: %s\n", result.error().c_str());
      std::exit(1);
    }
    return std::move(*result);
  }();
  return analysis;
}

// Everything paint_artwork does except the style painter, plus the preview's 8-bit conversion:
// fonts, canvas and background, bloom (dark palettes), mat and caption, paper, vignette.
void BM_PipelineOwnCost(benchmark::State& state) {
  const analysis::Analysis& a = input_analysis();
  art::ArtSettings settings;
  settings.palette = static_cast<art::PaletteChoice>(state.range(0));
  settings.frame = state.range(1) != 0;
  for (auto _ : state) {
    const art::ArtworkPlan plan = art::plan_artwork(a, settings, art::PREVIEW_LONG_SIDE);
    const render::Fonts fonts = render::load_fonts();
    render::Canvas canvas = art::prepared_canvas(plan, a);
    art::finish_artwork(canvas, plan, fonts, a);
    const render::Rgb8Image image =
        render::to_rgb8(canvas, render::OUTPUT_GRAIN, a.data_seed ^ render::OUTPUT_GRAIN_SALT);
    benchmark::DoNotOptimize(image.bytes.data());
  }
}
BENCHMARK(BM_PipelineOwnCost)
    ->ArgNames({"palette", "frame"})
    ->Args({static_cast<int>(art::PaletteChoice::Paper), 1})
    ->Args({static_cast<int>(art::PaletteChoice::Nocturne), 1})
    ->Args({static_cast<int>(art::PaletteChoice::Nocturne), 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A full-resolution export, 4915 × 6144 portrait, as the export thread runs it.
void BM_Export6144(benchmark::State& state) {
  const analysis::Analysis& a = input_analysis();
  art::ArtSettings settings;
  settings.style = static_cast<art::Style>(state.range(0));
  const std::atomic<bool> cancel{false};
  for (auto _ : state) {
    const auto canvas = art::paint_artwork(a, settings, art::PRINT_LONG_SIDE, cancel, {});
    const auto png = art::export_png(*canvas, a, settings);
    benchmark::DoNotOptimize(png->data());
  }
}
BENCHMARK(BM_Export6144)
    ->ArgName("style")
    ->DenseRange(1, 4)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace morvale

BENCHMARK_MAIN();
