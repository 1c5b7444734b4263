#pragma once
// The window samples folded onto a square grid along a Hilbert curve, so that neighbouring byte
// ranges stay neighbours on the plane, and the blurred scalar fields read from it.
#include <cstdint>
#include <vector>

#include "analysis/types.hpp"

namespace morvale::art {

struct CellStats {
  double entropy = 0;
  double zero_ratio = 0;
  double printable_ratio = 0;
  double mean_byte = 0;
  std::uint64_t region = 0;  // most frequent region index of the cell's samples
  bool operator==(const CellStats&) const = default;
};

// side × side cells, row-major (index = row × side + column).
struct CellGrid {
  std::vector<CellStats> cells;
  std::uint64_t side = 0;
};

// side × side values with the same indexing as CellGrid.
using ScalarGrid = std::vector<double>;

struct GridCell {
  std::uint64_t x = 0, y = 0;
  bool operator==(const GridCell&) const = default;
};

// Column and row of Hilbert index i on a grid of the given side (a power of two).
GridCell hilbert_d2xy(std::uint64_t side, std::uint64_t i);

// 4^order cells of side 2^order; with fewer samples than cells, neighbours share a sample.
CellGrid hilbert_cell_grid(const analysis::Analysis& analysis, unsigned order);

// Separable Gaussian blur with clamped edges; sigma <= 0 copies.
ScalarGrid blur_grid(const ScalarGrid& values, std::uint64_t side, double sigma);

// Bilinear read with cell centres at (i + 0.5) / side; beyond the outer centres the value holds.
double sample_grid(const ScalarGrid& values, std::uint64_t side, double x, double y);

// The four cells and the weights of one bilinear read, the same for every grid of that side:
// sample_grid(values, side, x, y) == read_grid(values, grid_sample_at(side, x, y)).
struct GridSample {
  std::uint64_t top_left = 0, top_right = 0, bottom_left = 0, bottom_right = 0;
  double fx = 0, fy = 0;
};
GridSample grid_sample_at(std::uint64_t side, double x, double y);
double read_grid(const ScalarGrid& values, const GridSample& at);

// A side with its conversions done once, for many reads on grids of that side.
struct GridSide {
  // Up to this last index a clamped coordinate converts to an integer directly.
  static constexpr std::uint64_t DIRECT_LAST = std::uint64_t{1} << 31;
  std::uint64_t side = 0;
  double fside = 0, last = 0;  // side and side - 1 as doubles
  bool direct = false;         // side - 1 <= DIRECT_LAST
};
GridSide grid_side(std::uint64_t side);

// min(last, max(0, t)) with fmath's min and max, as plain comparisons: a NaN, either zero and
// everything at or below zero give +0.
inline double grid_held(double t, double last) {
  if (t < last) return t > 0.0 ? t : 0.0;
  return t >= last ? last : 0.0;
}

// The cells and weights at held coordinates (px, py): through fmath's floor, or for a direct
// side by truncation, which is the floor of coordinates at least zero.
GridSample grid_sample_floored(std::uint64_t side, double px, double py);
inline GridSample grid_sample_direct(std::uint64_t side, double px, double py) {
  const auto col = static_cast<std::uint64_t>(static_cast<std::int64_t>(px));
  const auto row = static_cast<std::uint64_t>(static_cast<std::int64_t>(py));
  const std::uint64_t col1 = col + 1 < side ? col + 1 : side - 1;
  const std::uint64_t row1 = row + 1 < side ? row + 1 : side - 1;
  return {row * side + col,
          row * side + col1,
          row1 * side + col,
          row1 * side + col1,
          px - static_cast<double>(static_cast<std::int64_t>(col)),
          py - static_cast<double>(static_cast<std::int64_t>(row))};
}

// grid_sample_at(grid.side, x, y), inline for the flow field's reads.
inline GridSample grid_sample_at(const GridSide& grid, double x, double y) {
  const double px = grid_held(grid.fside * x - 0.5, grid.last);
  const double py = grid_held(grid.fside * y - 0.5, grid.last);
  return grid.direct ? grid_sample_direct(grid.side, px, py)
                     : grid_sample_floored(grid.side, px, py);
}

}  // namespace morvale::art