// Drawing-primitive throughput on an export-sized canvas.
#include "render/canvas.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "seeds/seeds.hpp"
#include "fmath/fmath.hpp"
#include "render/disc.hpp"
#include "render/fill.hpp"
#include "render/stroke.hpp"

namespace {

using namespace morvale;

// The canvas is 1200 by 1500 pixels, and shape coordinates are in canvas units where the width is
// 1.0, so y runs to 1.25 (1500 / 1200).
constexpr std::uint64_t WIDTH = 1200;
constexpr std::uint64_t HEIGHT = 1500;

// A star-ish polygon of `sides` points around (cx, cy) with radii in [r * 0.6, r], canvas units.
std::vector<render::Point> blob(seeds::ArtRng& rng, double r_px, int sides) {
  // Radii arrive in pixels and are divided by the canvas width: r_px 15 becomes 15 / 1200 = 0.0125
  // canvas units.
  const double scale = static_cast<double>(WIDTH);
  const double cx = rng.range(0.0, 1.0);
  const double cy = rng.range(0.0, 1.25);
  std::vector<render::Point> p;
  for (int k = 0; k < sides; ++k) {
    // Vertices go round the centre in increasing angle, 2π / sides apart, with only the radius
    // varied, so the outline is star-shaped and never crosses itself.
    const double a = fmath::TAU * k / sides;
    const double r = r_px * rng.range(0.6, 1.0) / scale;
    p.push_back({cx + fmath::cos(a) * r, cy + fmath::sin(a) * r});
  }
  return p;
}

std::vector<std::vector<render::Point>> blobs(std::uint64_t seed, int count, double r_lo,
                                              double r_hi) {
  seeds::ArtRng rng = seeds::ArtRng::from_seed(seed);
  std::vector<std::vector<render::Point>> out;
  // The radius is drawn before blob's own draws, and the side count cycles through 5 to 12. The
  // fixed seed gives the same shapes on every run.
  for (int i = 0; i < count; ++i) out.push_back(blob(rng, rng.range(r_lo, r_hi), 5 + i % 8));
  return out;
}

// One canvas serves every iteration, so fills pile up on it, but each iteration fills the same
// polygons with the same paint and does the same work.
void fill_each(benchmark::State& state, const std::vector<std::vector<render::Point>>& shapes,
               float grain) {
  render::Canvas canvas(WIDTH, HEIGHT, render::Rgb{0.1f, 0.1f, 0.12f});
  const render::SolidPaint ink = render::solid_paint(render::Rgb{0.8f, 0.5f, 0.3f}, 0.35f);
  for (auto _ : state) {
    for (const auto& s : shapes)
      render::fill_polygon(canvas, s, render::BlendMode::Normal, ink, grain);
    // Keeps the canvas writes from being treated as dead.
    benchmark::DoNotOptimize(canvas.colour.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(shapes.size()));
}

void BM_FillSmallPolygons(benchmark::State& state) {
  // Built once, on the first call and before the timed loop: 10,000 polygons of radius 3 to 15
  // pixels.
  static const auto shapes = blobs(1, 10000, 3.0, 15.0);
  // Arg 0 and Arg 5 give grain 0.0 and 0.5.
  fill_each(state, shapes, static_cast<float>(state.range(0)) / 10.0f);
}
BENCHMARK(BM_FillSmallPolygons)->Arg(0)->Arg(5)->Unit(benchmark::kMillisecond);

void BM_FillLargePolygons(benchmark::State& state) {
  // 1,000 polygons of radius 100 to 400 pixels.
  static const auto shapes = blobs(2, 1000, 100.0, 400.0);
  fill_each(state, shapes, static_cast<float>(state.range(0)) / 10.0f);
}
BENCHMARK(BM_FillLargePolygons)->Arg(0)->Arg(5)->Unit(benchmark::kMillisecond);

void BM_StrokePolylines(benchmark::State& state) {
  seeds::ArtRng rng = seeds::ArtRng::from_seed(3);
  std::vector<std::vector<render::Point>> lines;
  for (int i = 0; i < 5000; ++i) {
    std::vector<render::Point> line;
    // Each line is a random walk of 100 points. Steps are 0.003 canvas units (3.6 pixels), and the
    // heading turns by up to ±0.3 radians per step.
    double x = rng.range(0.0, 1.0), y = rng.range(0.0, 1.25), a = rng.range(0.0, fmath::TAU);
    for (int k = 0; k < 100; ++k) {
      line.push_back({x, y});
      a += rng.range(-0.3, 0.3);
      x += fmath::cos(a) * 0.003;
      y += fmath::sin(a) * 0.003;
    }
    lines.push_back(std::move(line));
  }
  render::Canvas canvas(WIDTH, HEIGHT, render::Rgb{0.1f, 0.1f, 0.12f});
  const render::Paint ink{render::Rgb{0.9f, 0.7f, 0.4f}, 0.5f, 0.3f, render::BlendMode::Normal};
  for (auto _ : state) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // The base width runs from 0.4 to 3.4 over seven lines. Along a line it grows by 0.02 per
      // point and resets every 50 points: for i = 3 and k = 60, the width is 1.9 + 0.2 = 2.1.
      const double base = 0.4 + static_cast<double>(i % 7) * 0.5;
      auto width = [base](std::uint64_t k) { return base + 0.02 * static_cast<double>(k % 50); };
      render::stroke_polyline(canvas, lines[i], width, ink);
    }
    benchmark::DoNotOptimize(canvas.colour.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
}
BENCHMARK(BM_StrokePolylines)->Unit(benchmark::kMillisecond);

void BM_Dots(benchmark::State& state) {
  seeds::ArtRng rng = seeds::ArtRng::from_seed(4);
  struct Dot {
    double x, y, r;
  };
  std::vector<Dot> dots;
  // Mostly sub-pixel dots (splats), a quarter of them a few pixels wide.
  for (int i = 0; i < 100000; ++i) {
    // Every fourth dot has a radius of 0.5 to 4 pixels, and the rest 0.05 to 0.5. All radii are
    // converted to canvas units.
    const double r_px = i % 4 == 0 ? rng.range(0.5, 4.0) : rng.range(0.05, 0.5);
    dots.push_back({rng.range(0.0, 1.0), rng.range(0.0, 1.25), r_px / static_cast<double>(WIDTH)});
  }
  render::Canvas canvas(WIDTH, HEIGHT, render::Rgb{0.1f, 0.1f, 0.12f});
  const render::Paint ink{render::Rgb{0.9f, 0.9f, 0.8f}, 0.8f, 0.2f, render::BlendMode::Screen};
  for (auto _ : state) {
    for (const Dot& d : dots) canvas.dot(d.x, d.y, d.r, ink);
    benchmark::DoNotOptimize(canvas.colour.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(dots.size()));
}
BENCHMARK(BM_Dots)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
