// The Mosaic style on a large real input: the tile layout alone, and the whole painter at the
// preview size and at the largest export size. The input is MORVALE_BENCH_INPUT when set,
// else the largest of a few big libraries of this machine, else mixed synthetic bytes.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "analysis/analysis.hpp"
#include "mosaic/layout.hpp"
#include "mosaic/mosaic.hpp"
#include "mosaic/tile_stats.hpp"
#include "art/paint_context.hpp"
#include "art/palette.hpp"
#include "art/settings.hpp"
#include "render/fonts.hpp"
#include "seeds/seeds.hpp"

namespace {

using namespace morvale;

// Builds a 32 MiB input from 256 KiB stretches in a repeating cycle of three: a repeated ASCII
// phrase, splitmix64 output, then bytes left at zero from the vector's initialisation. For
// example, i = 600000 gives i >> 18 = 2, so that byte stays zero.
analysis::Analysis synthetic_analysis() {
  std::vector<std::uint8_t> bytes(32u << 20);
  std::uint64_t x = 0x5EED;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if ((i >> 18) % 3 == 0) {
      // The phrase is 22 characters long, so i % 22 walks it from start to end and never reaches
      // its terminating null.
      bytes[i] = static_cast<std::uint8_t>("mosaic tiles of bytes "[i % 22]);
    } else if ((i >> 18) % 3 == 1) {
      // x is updated in place, so each random byte is the low 8 bits of the next value in one
      // chained sequence.
      x = platform::splitmix64(x);
      bytes[i] = static_cast<std::uint8_t>(x);
    }
  }
  return *analysis::analyse_bytes("synthetic.bin", bytes, std::nullopt);
}

const analysis::Analysis& bench_analysis() {
  // This function-local static is analysed once, on the first call, and every benchmark in the
  // process then shares it. Callers reach it before their timed loops, so the analysis cost is
  // never timed.
  static const analysis::Analysis analysis = [] {
    std::vector<std::filesystem::path> candidates;
    // The environment variable, when set, becomes the first candidate and so takes priority over
    // the fixed library paths.
    if (const char* path = std::getenv("MORVALE_BENCH_INPUT")) candidates.emplace_back(path);
    for (const char* p : {"/usr/lib/x86_64-linux-gnu/libLLVM-16.so.1",
                          "/usr/lib/x86_64-linux-gnu/libclang-16.so.16.0.6",
                          "/usr/lib/x86_64-linux-gnu/libQt6Widgets.so.6"}) {
      candidates.emplace_back(p);
    }
    // The first candidate that analyse_path returns a result for is used; paths it returns nothing
    // for are passed over.
    for (const auto& path : candidates) {
      if (auto a = analysis::analyse_path(path)) return std::move(*a);
    }
    // This is reached only when no candidate could be analysed.
    return synthetic_analysis();
  }();
  return analysis;
}

void BM_LayoutTiles(benchmark::State& state) {
  const analysis::Analysis& a = bench_analysis();
  const art::TileSampler sampler(a);
  std::vector<art::MosaicTile> tiles;
  for (auto _ : state) {
    // clear keeps the vector's capacity, so after the first iteration the layout refills storage
    // that is already allocated.
    tiles.clear();
    art::layout_tiles(sampler, 0, a.size, art::TileRect{0.09, 0.09, 0.91, 1.073}, 0, tiles);
    benchmark::DoNotOptimize(tiles.data());
  }
  // Both counters are read after the loop, so they describe the last iteration's layout.
  state.counters["tiles"] = static_cast<double>(tiles.size());
  state.counters["samples"] = static_cast<double>(a.samples.size());
}
BENCHMARK(BM_LayoutTiles)->Unit(benchmark::kMillisecond);

void BM_TileStatsWholeInput(benchmark::State& state) {
  const analysis::Analysis& a = bench_analysis();
  const art::TileSampler sampler(a);
  // Queries the whole byte range at once, which is the widest single statistics request.
  for (auto _ : state) benchmark::DoNotOptimize(sampler.stats(0, a.size));
}
BENCHMARK(BM_TileStatsWholeInput)->Unit(benchmark::kMicrosecond);

// Portrait at the given long side with the mat on, as the pipeline would call the painter.
void BM_PaintMosaic(benchmark::State& state) {
  const analysis::Analysis& a = bench_analysis();
  // range(0) is the long side in pixels, and range(1) chooses between the Paper palette (0) and
  // Nocturne (nonzero).
  const std::uint64_t long_side = static_cast<std::uint64_t>(state.range(0));
  const bool dark = state.range(1) != 0;
  const art::Palette palette =
      art::build_palette(a, dark ? art::PaletteChoice::Nocturne : art::PaletteChoice::Paper, 0);
  const render::Fonts fonts = render::load_fonts();
  const std::atomic<bool> cancel{false};
  const art::PaintProgress progress;
  // Portrait width is four fifths of the long side in integer arithmetic; 1500 gives 1200.
  const std::uint64_t width = long_side * 4 / 5;
  // h is the canvas height in units of its width; 1500 / 1200 gives 1.25, so the art area below
  // ends at 1.25 - 0.155 = 1.095.
  const double h = static_cast<double>(long_side) / static_cast<double>(width);
  const art::PaintContext ctx{
      a,     palette, fonts,       cancel,    progress,
      0.068, 0.068,   1.0 - 0.068, h - 0.155, seeds::ArtRng::from_seed(a.data_seed)};
  for (auto _ : state) {
    // Building the canvas is left out of the timing, and each iteration starts from a fresh
    // background.
    state.PauseTiming();
    render::Canvas canvas(width, long_side, palette.background);
    state.ResumeTiming();
    art::paint_mosaic(canvas, ctx);
    benchmark::DoNotOptimize(canvas.colour.data());
  }
}
// UseRealTime makes the library report wall-clock time instead of the main thread's CPU time.
BENCHMARK(BM_PaintMosaic)
    ->Args({art::PREVIEW_LONG_SIDE, 0})
    ->Args({art::PREVIEW_LONG_SIDE, 1})
    ->Args({art::PRINT_LONG_SIDE, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
