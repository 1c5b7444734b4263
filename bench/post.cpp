// Whole-canvas passes and the 8-bit conversion at export size (4915 x 6144).
#include <benchmark/benchmark.h>

#include "render/post.hpp"
#include "render/rgb8.hpp"

namespace morvale {
namespace {

constexpr std::uint64_t EXPORT_WIDTH = 4915;
constexpr std::uint64_t EXPORT_HEIGHT = 6144;

render::Canvas& export_canvas() {
  // A single static canvas is shared by every benchmark here, and each pass changes it in place.
  // Each benchmark therefore starts from whatever the passes run before it left.
  static render::Canvas canvas = [] {
    render::Canvas c(EXPORT_WIDTH, EXPORT_HEIGHT, render::Rgb{0.1f, 0.1f, 0.12f});
    // Every 97th pixel is set bright so that bloom and the other passes have highlights to spread.
    for (std::uint64_t i = 0; i < c.pixel_count(); i += 97) c.colour[i] = {0.9f, 0.8f, 0.7f};
    return c;
  }();
  return canvas;
}

void BM_PaperTexture(benchmark::State& state) {
  render::Canvas& c = export_canvas();
  for (auto _ : state) {
    render::paper_texture(c, 0.05f, 0x1234);
    benchmark::DoNotOptimize(c.colour.data());
  }
}

void BM_Bloom(benchmark::State& state) {
  render::Canvas& c = export_canvas();
  for (auto _ : state) {
    render::bloom(c, 0.012, 0.55f, 0.45f);  // the painting's dark-palette bloom
    benchmark::DoNotOptimize(c.colour.data());
  }
}

void BM_Vignette(benchmark::State& state) {
  render::Canvas& c = export_canvas();
  for (auto _ : state) {
    // 1.25 is the height-to-width ratio of 6144 / 4915, so the art rectangle ends 0.155 above the
    // bottom.
    render::vignette(c, render::CanvasRect{0.068, 0.068, 1.0 - 0.068, 1.25 - 0.155}, 0.18f);
    benchmark::DoNotOptimize(c.colour.data());
  }
}

// The painting's finish on a framed canvas: paper texture and vignette in one visit per pixel.
void BM_PaperAndVignette(benchmark::State& state) {
  render::Canvas& c = export_canvas();
  const render::CanvasRect art{0.068, 0.068, 1.0 - 0.068, 1.25 - 0.155};
  for (auto _ : state) {
    // The same rectangle is passed in both rectangle positions.
    render::paper_and_vignette(c, 0.05f, 0x1234, art, 0.18f, art);
    benchmark::DoNotOptimize(c.colour.data());
  }
}

void BM_ToRgb8(benchmark::State& state) {
  // A const reference is enough, because the conversion only reads the canvas.
  const render::Canvas& c = export_canvas();
  for (auto _ : state) {
    // A fixed seed keeps the grain identical from one iteration to the next.
    render::Rgb8Image img = render::to_rgb8(c, render::OUTPUT_GRAIN, 0x6A41);
    benchmark::DoNotOptimize(img.bytes.data());
  }
}

BENCHMARK(BM_PaperTexture)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Bloom)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Vignette)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PaperAndVignette)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ToRgb8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace morvale

BENCHMARK_MAIN();
