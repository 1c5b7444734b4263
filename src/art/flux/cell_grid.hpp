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

}  // namespace morvale::art