// The Orbit painter alone, at the preview size (1500 px portrait) and the largest export
// (6144 px), on real inputs of this machine and on a record with every list at its limit.
#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "analysis/analysis.hpp"
#include "orbit/orbit.hpp"
#include "art/palette.hpp"
#include "art/settings.hpp"
#include "render/fonts.hpp"

namespace {

using namespace morvale;

// 56 regions, 16,384 windows, 1400+ repeats, thousands of strings, 200 libraries.
analysis::Analysis full_record() {
  // Builds a synthetic record directly, without reading any file, with each list sized as the
  // comment above states.
  analysis::Analysis a;
  const std::uint64_t size = 64ull << 20;
  std::uint64_t at = 0;
  for (int i = 0; i < 56; ++i) {
    analysis::Region r;
    r.name = "region";
    r.offset = at;
    // Every region except the last takes 1, 2 or 3 eightieths of the total size in turn, following
    // i % 3.
    r.size = i + 1 == 56 ? size - at : (size / 80) * (1 + i % 3);
    // Kinds cycle through the enumerator values 0 to 12 by casting i % 13.
    r.kind = static_cast<analysis::RegionKind>(i % 13);
    a.regions.push_back(r);
    at += r.size;
  }
  a.size = size;
  // The window size is the total size divided by the 16384 samples, so 64 MiB / 16384 = 4096 bytes
  // per window.
  a.window_size = static_cast<double>(size) / 16384;
  for (int w = 0; w < 16384; ++w) {
    analysis::WindowSample s;
    // Entropy advances by 0.37 per window and wraps at 1; for example, w = 3 gives 111 % 100 = 11,
    // which is 0.11.
    s.entropy = static_cast<float>((w * 37) % 100) / 100.0f;
    // Every 50th window is marked mostly zeros, and every 17th is marked mostly printable.
    s.zero_ratio = w % 50 == 0 ? 0.9f : 0.05f;
    s.printable_ratio = w % 17 == 0 ? 0.8f : 0.1f;
    a.samples.push_back(s);
  }
  for (std::uint64_t k = 0; k < 2000; ++k) {
    // Both offsets come from multiplying k and reducing modulo size, so they stay inside the
    // input. The length runs from 8 to 8 + 3999 = 4007.
    a.repeats.push_back({(k * 2654435761u) % size, (k * 40503u * 977u) % size,
                         static_cast<std::uint32_t>(8 + (k * 131) % 4000)});
  }
  for (std::uint64_t k = 0; k < 3000; ++k) {
    // The 3000 strings are spaced evenly, size / 3000 bytes apart.
    a.strings.push_back({"string number " + std::to_string(k), k * (size / 3000)});
  }
  for (int i = 0; i < 200; ++i) {
    // The first 60 names get the api-ms-win-core- prefix and the other 140 get "library". The
    // second field is i * 7 % 90.
    a.libraries.push_back({(i < 60 ? "api-ms-win-core-" : "library") + std::to_string(i) + ".dll",
                           static_cast<std::uint32_t>(i * 7 % 90)});
  }
  a.import_table_offset = size / 3;
  a.entry_offset = size / 5;
  a.entry_bytes.assign(32, 0x5A);
  // The histogram rises quadratically, from 1000 at v = 0 to 1000 + 650250 = 651250 at v = 255.
  for (int v = 0; v < 256; ++v) a.histogram[v] = 1000 + v * v * 10;
  return a;
}

const analysis::Analysis* real_input(const std::string& path) {
  // Holding each analysis through a unique_ptr keeps its address fixed when the vector grows, so
  // pointers handed out earlier stay valid.
  static std::vector<std::pair<std::string, std::unique_ptr<analysis::Analysis>>> cache;
  for (const auto& [p, a] : cache) {
    if (p == path) return a.get();
  }
  // A missing file returns nullptr without attempting an analysis.
  if (!std::filesystem::exists(path)) return nullptr;
  auto a = analysis::analyse_path(path);
  if (!a) return nullptr;
  // Only successful analyses are cached, so a path that failed is analysed again on every call.
  cache.emplace_back(path, std::make_unique<analysis::Analysis>(std::move(*a)));
  return cache.back().second.get();
}

void paint(benchmark::State& state, const analysis::Analysis& analysis, art::PaletteChoice choice) {
  const auto long_side = static_cast<std::uint64_t>(state.range(0));
  const art::Palette palette = art::build_palette(analysis, choice, 0);
  const render::Fonts fonts = render::load_fonts();
  const std::atomic<bool> cancel{false};
  const art::PaintProgress progress;
  render::Canvas canvas(long_side * 4 / 5, long_side, palette.background);
  const double h = static_cast<double>(long_side) / canvas.scale;
  // The art rectangle spans the whole canvas from 0 to 1 across and 0 to h down, with no mat, and
  // the fixed seed 1 keeps runs repeatable.
  const art::PaintContext ctx{analysis, palette, fonts, cancel, progress,
                              0.0,      0.0,     1.0,   h,      seeds::ArtRng::from_seed(1)};
  // The canvas is created once, so each iteration paints over the previous iteration's result.
  for (auto _ : state) {
    art::paint_orbit(canvas, ctx);
    benchmark::DoNotOptimize(canvas.colour.data());
  }
}

void BM_OrbitFullRecord(benchmark::State& state) {
  // Built on the first call and shared by every argument set of this benchmark.
  static const analysis::Analysis a = full_record();
  paint(state, a, state.range(1) ? art::PaletteChoice::Nocturne : art::PaletteChoice::Paper);
}
BENCHMARK(BM_OrbitFullRecord)
    ->Args({art::PREVIEW_LONG_SIDE, 0})
    ->Args({art::PREVIEW_LONG_SIDE, 1})
    ->Args({art::PRINT_LONG_SIDE, 0})
    ->Unit(benchmark::kMillisecond);

void real(benchmark::State& state, const char* path) {
  const analysis::Analysis* a = real_input(path);
  if (!a) {
    // Marks the run as errored instead of timing anything when the file is absent or cannot be
    // analysed.
    state.SkipWithError("input not on this machine");
    return;
  }
  paint(state, *a, art::PaletteChoice::Paper);
}

void BM_OrbitLargePe(benchmark::State& state) {
  real(state,
       "/root/.pyenv/versions/3.8.18/lib/python3.8/distutils/command/wininst-14.0-amd64.exe");
}
// Only range(0) is given here; paint never reads range(1), and real always passes the Paper
// palette.
BENCHMARK(BM_OrbitLargePe)
    ->Arg(art::PREVIEW_LONG_SIDE)
    ->Arg(art::PRINT_LONG_SIDE)
    ->Unit(benchmark::kMillisecond);

void BM_OrbitLargeElf(benchmark::State& state) {
  real(state, "/usr/lib/x86_64-linux-gnu/libLLVM-16.so.1");
}
BENCHMARK(BM_OrbitLargeElf)
    ->Arg(art::PREVIEW_LONG_SIDE)
    ->Arg(art::PRINT_LONG_SIDE)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
