// PNG encoding of a full-size export (4915 x 6144), with picture-like content: smooth gradients
// plus a few bits of hashed grain, so the filters and deflate see realistic work.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/hash.hpp"
#include "platform/pool.hpp"
#include "render/png_encode.hpp"

namespace {

constexpr std::uint32_t WIDTH = 4915;
constexpr std::uint32_t HEIGHT = 6144;

std::vector<std::uint8_t> painting_like_pixels() {
  // Three bytes per pixel: 4915 × 6144 × 3 = 90,593,280 bytes.
  std::vector<std::uint8_t> px(static_cast<std::size_t>(WIDTH) * HEIGHT * 3);
  std::size_t i = 0;
  for (std::uint32_t y = 0; y < HEIGHT; ++y) {
    for (std::uint32_t x = 0; x < WIDTH; ++x) {
      // x fills the high half of the hash input and y the low half, so every pixel gets its own
      // hash.
      const std::uint64_t h = morvale::platform::splitmix64((std::uint64_t{x} << 32) ^ y);
      // Each channel adds a grain of 0 to 7 taken from a different 3-bit field of the hash: bits
      // 0, 8 and 16.
      const std::uint32_t grain = static_cast<std::uint32_t>(h & 7);
      // Red steps once every 24 columns, green once every 32 rows and blue once every 40 along the
      // diagonal. The & 0xFF mask wraps each value into a byte.
      px[i++] = static_cast<std::uint8_t>((x / 24 + grain) & 0xFF);
      px[i++] = static_cast<std::uint8_t>((y / 32 + ((h >> 8) & 7)) & 0xFF);
      px[i++] = static_cast<std::uint8_t>(((x + y) / 40 + ((h >> 16) & 7)) & 0xFF);
    }
  }
  return px;
}

// These text entries are passed to every encode, so metadata is written along with the pixels.
const morvale::render::PngTexts TEXTS = {
    {"Title", "setup \xE2\x80\x94 morvale flux"},
    {"Software", "morvale 1.0.1"},
    {"Source", "setup.exe"},
    {"Source SHA-256", "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"},
    {"morvale settings", "style=flux palette=auto aspect=portrait frame=true variation=0"},
};

void BM_PngEncodeExport(benchmark::State& state) {
  const std::vector<std::uint8_t> px = painting_like_pixels();
  // Holds the size of the last file produced, which is reported afterwards in megabytes.
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto file = morvale::render::png_encode(px, WIDTH, HEIGHT, TEXTS);
    if (!file) {
      state.SkipWithError(file.error().c_str());
      // Stops the loop on the first failure, since later iterations would fail the same way.
      break;
    }
    bytes = file->size();
    benchmark::DoNotOptimize(file->data());
  }
  state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_PngEncodeExport)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same on one worker: the serial cost of filtering and deflating.
void BM_PngEncodeExportOneWorker(benchmark::State& state) {
  // Runs the same benchmark body inside with_workers(1, ...), so the encoder's pool has one
  // worker.
  morvale::platform::pool::with_workers(1, [&] { BM_PngEncodeExport(state); });
}
// Only one iteration is run, because the serial encode is the slowest case.
BENCHMARK(BM_PngEncodeExportOneWorker)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
