// The export's encoding of a real painting: the 8-bit conversion and the PNG, as export_png runs
// them (rows made band by band), beside the two steps run one after the other on the whole image;
// and the preview's 8-bit conversion.
//   MORVALE_BENCH_INPUT=PATH bench_encoding   paints PATH (default: this executable).
// The canvas is painted once per size, outside the timed loops.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>

#include "analysis/analysis.hpp"
#include "art/export.hpp"
#include "art/paint.hpp"
#include "art/settings.hpp"
#include "platform/pool.hpp"
#include "render/png_encode.hpp"
#include "render/rgb8.hpp"

namespace morvale {
namespace {

const analysis::Analysis& input_analysis() {
  static const analysis::Analysis analysis = [] {
    const char* path = std::getenv("MORVALE_BENCH_INPUT");
    auto result =
        analysis::analyse_path(path != nullptr && *path != '\0' ? path : "/proc/self/exe");
    if (!result) {
      std::fprintf(stderr, "bench_encoding: %s\n", result.error().c_str());
      std::exit(1);
    }
    return std::move(*result);
  }();
  return analysis;
}

// The default settings (Auto style, portrait, mat on) painted at `long_side`, kept for the run.
const render::Canvas& painted(std::uint64_t long_side) {
  static std::map<std::uint64_t, render::Canvas> canvases;
  auto found = canvases.find(long_side);
  if (found == canvases.end()) {
    const std::atomic<bool> cancel{false};
    auto canvas = art::paint_artwork(input_analysis(), art::ArtSettings{}, long_side, cancel, {});
    found = canvases.emplace(long_side, std::move(*canvas)).first;
  }
  return found->second;
}

std::uint64_t grain_seed() { return input_analysis().data_seed ^ render::OUTPUT_GRAIN_SALT; }

// export_png on a 4915 x 6144 painting: what the export shows as "encoding PNG".
void BM_ExportEncoding(benchmark::State& state) {
  const render::Canvas& canvas = painted(art::PRINT_LONG_SIDE);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const auto png = art::export_png(canvas, input_analysis(), art::ArtSettings{});
    bytes = png->size();
    benchmark::DoNotOptimize(png->data());
  }
  state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_ExportEncoding)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The same two steps one after the other: the whole 8-bit image first, then the PNG of it.
void BM_ExportEncodingWholeImage(benchmark::State& state) {
  const render::Canvas& canvas = painted(art::PRINT_LONG_SIDE);
  const render::PngTexts texts = art::export_texts(input_analysis(), art::ArtSettings{});
  for (auto _ : state) {
    const render::Rgb8Image image = render::to_rgb8(canvas, render::OUTPUT_GRAIN, grain_seed());
    const auto png = render::png_encode(image, texts);
    benchmark::DoNotOptimize(png->data());
  }
}
BENCHMARK(BM_ExportEncodingWholeImage)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The export's encoding on one worker: its whole CPU cost.
void BM_ExportEncodingOneWorker(benchmark::State& state) {
  platform::pool::with_workers(1, [&] { BM_ExportEncoding(state); });
}
BENCHMARK(BM_ExportEncodingOneWorker)->Unit(benchmark::kMillisecond)->Iterations(2);

// The preview's 8-bit conversion of a 1200 x 1500 painting, on all workers and on one.
void BM_PreviewToRgb8(benchmark::State& state) {
  const render::Canvas& canvas = painted(art::PREVIEW_LONG_SIDE);
  const auto convert = [&] {
    for (auto _ : state) {
      const render::Rgb8Image image = render::to_rgb8(canvas, render::OUTPUT_GRAIN, grain_seed());
      benchmark::DoNotOptimize(image.bytes.data());
    }
  };
  if (state.range(0) == 1) {
    platform::pool::with_workers(1, convert);
  } else {
    convert();
  }
}
BENCHMARK(BM_PreviewToRgb8)
    ->ArgName("one_worker")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace morvale

BENCHMARK_MAIN();
