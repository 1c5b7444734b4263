// Constant-width strokes as the painters draw them: the thin many-point lines of a small painting
// (Strata's ridges, Flux's flow lines at a long side of 64 pixels) and the wider ones of an export.
#include "render/stroke.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "fmath/fmath.hpp"
#include "render/canvas.hpp"
#include "seeds/seeds.hpp"

namespace {

using namespace morvale;

struct Line {
  std::vector<render::Point> points;
  double half_width = 0;
};

// Wandering lines of `count` points `step` pixels apart on a width × height canvas.
std::vector<Line> lines(std::uint64_t seed, int n, int count, double step, double width,
                        double height, double half_lo, double half_hi) {
  seeds::ArtRng rng = seeds::ArtRng::from_seed(seed);
  const double scale = width < height ? width : height;
  std::vector<Line> out;
  for (int i = 0; i < n; ++i) {
    Line l;
    double x = rng.range(0.0, width), y = rng.range(0.0, height), a = rng.range(0.0, fmath::TAU);
    for (int k = 0; k < count; ++k) {
      l.points.push_back({x / scale, y / scale});
      a += rng.range(-0.2, 0.2);
      x += fmath::cos(a) * step;
      y += fmath::sin(a) * step;
    }
    l.half_width = rng.range(half_lo, half_hi);
    out.push_back(std::move(l));
  }
  return out;
}

void stroke_each(benchmark::State& state, std::uint64_t width, std::uint64_t height,
                 const std::vector<Line>& strokes) {
  render::Canvas canvas(width, height, render::Rgb{0.1f, 0.1f, 0.12f});
  const render::Paint ink{render::Rgb{0.9f, 0.7f, 0.4f}, 0.8f, 0.2f, render::BlendMode::Normal};
  std::int64_t segments = 0;
  for (const Line& l : strokes) segments += static_cast<std::int64_t>(l.points.size()) - 1;
  for (auto _ : state) {
    for (const Line& l : strokes)
      render::stroke_polyline(canvas, l.points, render::constant_width(l.half_width), ink);
    benchmark::DoNotOptimize(canvas.colour.data());
  }
  state.SetItemsProcessed(state.iterations() * segments);
}

// 64 ridges of 768 points across a 64 × 48 canvas: steps of a tenth of a pixel.
void BM_ThinRidges(benchmark::State& state) {
  static const auto strokes = lines(1, 64, 768, 0.085, 64.0, 48.0, 0.02, 0.03);
  stroke_each(state, 64, 48, strokes);
}
BENCHMARK(BM_ThinRidges)->Unit(benchmark::kMillisecond);

// A thousand flow lines of 130 points, an eighth of a pixel apart, on a 64 × 48 canvas.
void BM_ThinFlowLines(benchmark::State& state) {
  static const auto strokes = lines(2, 1000, 130, 0.12, 64.0, 48.0, 0.02, 0.27);
  stroke_each(state, 64, 48, strokes);
}
BENCHMARK(BM_ThinFlowLines)->Unit(benchmark::kMillisecond);

// Two hundred such lines at an export's size: steps of about three pixels, half-widths of 1 to 6.
void BM_WideFlowLines(benchmark::State& state) {
  static const auto strokes = lines(3, 200, 130, 2.8, 1500.0, 1125.0, 1.0, 6.0);
  stroke_each(state, 1500, 1125, strokes);
}
BENCHMARK(BM_WideFlowLines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
