#include "flux/flux_seeds.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>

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

// A seed's order bits above its index, moved as one 16-byte integer: the sanitizer builds copy a
// two-member struct through a checked memcpy call, and a sort moves its elements many times.
__extension__ typedef unsigned __int128 OrderKey;

OrderKey order_key(double order, std::uint64_t index) {
  return (static_cast<OrderKey>(std::bit_cast<std::uint64_t>(order)) << 64) | index;
}
double order_of(OrderKey k) { return std::bit_cast<double>(static_cast<std::uint64_t>(k >> 64)); }
std::uint64_t index_of(OrderKey k) { return static_cast<std::uint64_t>(k); }

// Field by field: the sanitizer builds copy a whole seed through a checked memcpy call.
void copy_fields(FluxSeed& to, const FluxSeed& from) {
  to.x = from.x;
  to.y = from.y;
  to.width = from.width;
  to.order = from.order;
}
void copy_fields(FineSeed& to, const FineSeed& from) {
  to.x = from.x;
  to.y = from.y;
  to.order = from.order;
}

// Stable-sorts seeds by `before` on their order. The sort moves small keys and the seeds are
// gathered once: the sort's moves and comparisons follow from the outcomes of the comparisons
// alone, which on the keys' orders are those on the seeds' orders, so the permutation is the one
// sorting the seeds themselves gives, also for equal orders.
template <class Seed, class Before>
void stable_sort_by_order(std::vector<Seed>& seeds, Before before) {
  std::vector<OrderKey> keys(seeds.size());
  for (std::uint64_t i = 0; i < seeds.size(); ++i) keys[i] = order_key(seeds[i].order, i);
  std::stable_sort(keys.begin(), keys.end(),
                   [before](OrderKey a, OrderKey b) { return before(order_of(a), order_of(b)); });
  std::vector<Seed> sorted;
  sorted.reserve(seeds.size());
  for (const OrderKey k : keys) copy_fields(sorted.emplace_back(), seeds[index_of(k)]);
  seeds.swap(sorted);
}

}  // namespace

void sort_widest_first(std::vector<FluxSeed>& seeds) {
  stable_sort_by_order(seeds, [](double a, double b) { return a > b; });
}

void sort_by_fine_order(std::vector<FineSeed>& seeds) {
  stable_sort_by_order(seeds, [](double a, double b) { return a < b; });
}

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
      FluxSeed& seed = seeds.emplace_back();  // field by field, as in copy_fields
      seed.x = x;
      seed.y = y;
      seed.width = width;
      seed.order = width * factor;
    }
  }
  // Wide strokes are traced first and claim their space.
  sort_widest_first(seeds);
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
      FineSeed& seed = seeds.emplace_back();
      seed.x = ((0.8 * u1 + 0.1) + static_cast<double>(column)) * pitch + rect.x0;
      seed.y = ((0.8 * u2 + 0.1) + static_cast<double>(row)) * pitch + rect.y0;
      seed.order = u3;
    }
  }
  sort_by_fine_order(seeds);
  return seeds;
}

}  // namespace morvale::art