#include "flux/flux_seeds.hpp"

#include <algorithm>

#include "fmath/fmath.hpp"

namespace morvale::art {

namespace {

std::uint64_t cell_index(double offset, double extent, std::uint64_t side) {
  const std::int64_t v =
      fmath::sat_i64(fmath::floor((offset / extent) * static_cast<double>(side)));
  if (v < 0) return 0;
  const auto u = static_cast<std::uint64_t>(v);
  return u > side - 1 ? side - 1 : u;
}

// Grid cells that fit along an extent (none for a negative one).
std::uint64_t grid_count(double extent, double pitch) { return fmath::sat_u64(extent / pitch); }

}  // namespace

const CellStats& cell_at(const CellGrid& grid, const FlowRect& rect, double x, double y) {
  const std::uint64_t column = cell_index(x - rect.x0, rect.x1 - rect.x0, grid.side);
  const std::uint64_t row = cell_index(y - rect.y0, rect.y1 - rect.y0, grid.side);
  return grid.cells[row * grid.side + column];
}

std::vector<FluxSeed> main_seeds(const CellGrid& grid, const FlowRect& rect, double g,
                                 seeds::ArtRng& rng) {
  const double pitch = 0.0095 * g;
  const std::uint64_t columns = grid_count(rect.x1 - rect.x0, pitch);
  const std::uint64_t rows = grid_count(rect.y1 - rect.y0, pitch);
  std::vector<FluxSeed> seeds;
  seeds.reserve(columns * rows);
  for (std::uint64_t row = 0; row < rows; ++row) {
    for (std::uint64_t column = 0; column < columns; ++column) {
      const double u1 = rng.next_f64();
      const double u2 = rng.next_f64();
      const double x = ((0.7 * u1 + 0.15) + static_cast<double>(column)) * pitch + rect.x0;
      const double y = ((0.7 * u2 + 0.15) + static_cast<double>(row)) * pitch + rect.y0;
      const CellStats& c = cell_at(grid, rect, x, y);
      // Mostly-zero areas keep one seed in ten.
      if (c.zero_ratio > 0.82 && rng.next_f64() < 0.9) continue;
      const double sparse = fmath::min(fmath::max(1.0 - c.entropy, 0.0), 1.0);
      double width = ((fmath::pow(sparse, 1.6) * 0.0125 + 0.0026) + c.zero_ratio * 0.003) * g;
      if (rng.next_f64() < 0.045) width *= 1.9;  // an occasional bold stroke
      const double factor = rng.range(0.55, 1.45);
      seeds.push_back({x, y, width, width * factor});
    }
  }
  // Wide strokes are traced first and claim their space.
  std::stable_sort(seeds.begin(), seeds.end(),
                   [](const FluxSeed& a, const FluxSeed& b) { return a.order > b.order; });
  return seeds;
}

std::vector<FineSeed> fine_seeds(const FlowRect& rect, double g, double mean_entropy,
                                 seeds::ArtRng& rng) {
  const double pitch = 0.0058 * g;
  const std::uint64_t columns = grid_count(rect.x1 - rect.x0, pitch);
  const std::uint64_t rows = grid_count(rect.y1 - rect.y0, pitch);
  const double keep = fmath::min(1.0, fmath::max(0.12, (mean_entropy - 0.4) * 2.2));
  std::vector<FineSeed> seeds;
  for (std::uint64_t row = 0; row < rows; ++row) {
    for (std::uint64_t column = 0; column < columns; ++column) {
      const double u0 = rng.next_f64();
      if (!(keep > u0)) continue;
      const double u1 = rng.next_f64();
      const double u2 = rng.next_f64();
      const double u3 = rng.next_f64();
      seeds.push_back({((0.8 * u1 + 0.1) + static_cast<double>(column)) * pitch + rect.x0,
                       ((0.8 * u2 + 0.1) + static_cast<double>(row)) * pitch + rect.y0, u3});
    }
  }
  std::stable_sort(seeds.begin(), seeds.end(),
                   [](const FineSeed& a, const FineSeed& b) { return a.order < b.order; });
  return seeds;
}

}  // namespace morvale::art