/*
 * Folds the analysis's window samples onto a square grid along a Hilbert curve and provides the
 * blur and bilinear reads that turn such grids into smooth fields. hilbert_cell_grid splits the
 * samples into 4^order consecutive runs, one per Hilbert index, averages each run and stores the
 * result at that index's cell. blur_grid smooths a scalar grid of the same layout. grid_sample_at
 * finds the four cells and weights for a point in unit coordinates, and read_grid blends them.
 */
#include "flux/cell_grid.hpp"

#include <utility>

#include "fmath/fmath.hpp"

namespace morvale::art {

// Each pass takes two bits of i, starting at the low end. It reflects and/or transposes the
// sub-square built so far, then shifts it into quadrant (rx, ry). For side 2, indices 0 to 3 give
// (0,0), (0,1), (1,1) and (1,0), each a neighbour of the previous one.
GridCell hilbert_d2xy(std::uint64_t side, std::uint64_t i) {
  std::uint64_t x = 0, y = 0, t = i;
  for (std::uint64_t s = 1; s < side; s *= 2) {
    const std::uint64_t rx = (t >> 1) & 1;
    const std::uint64_t ry = (t ^ rx) & 1;
    if (ry == 0) {
      if (rx == 1) {
        x = s - 1 - x;
        y = s - 1 - y;
      }
      std::swap(x, y);
    }
    x += s * rx;
    y += s * ry;
    t >>= 2;
  }
  return {x, y};
}

namespace {

struct RegionTally {
  std::uint64_t value = 0;
  std::uint64_t count = 0;
};

// Most frequent value; on equal counts the one that first appeared later wins. `tally` is
// scratch, kept in order of first appearance.
std::uint64_t most_frequent_region(const std::vector<analysis::WindowSample>& samples,
                                   std::uint64_t first, std::uint64_t end,
                                   std::vector<RegionTally>& tally) {
  tally.clear();
  for (std::uint64_t s = first; s < end; ++s) {
    const std::uint64_t value = samples[s].region;
    bool found = false;
    for (RegionTally& t : tally) {
      if (t.value == value) {
        ++t.count;
        found = true;
        break;
      }
    }
    if (!found) tally.push_back({value, 1});
  }
  std::uint64_t best = 0, best_count = 0;
  for (const RegionTally& t : tally) {
    // Using `>=` lets a later tally entry take equal counts; the tally is in order of first
    // appearance. An empty range returns 0.
    if (t.count >= best_count) {
      best = t.value;
      best_count = t.count;
    }
  }
  return best;
}

}  // namespace

CellGrid hilbert_cell_grid(const analysis::Analysis& analysis, unsigned order) {
  const unsigned k2 = 2 * order;
  const std::uint64_t n = std::uint64_t{1} << k2;
  const std::uint64_t side = std::uint64_t{1} << order;
  const std::vector<analysis::WindowSample>& samples = analysis.samples;
  const std::uint64_t c = samples.size();
  CellGrid grid;
  grid.side = side;
  grid.cells.resize(n);
  std::vector<RegionTally> tally;
  for (std::uint64_t i = 0; i < n; ++i) {
    // The cell's run is floor(c·i/n) up to floor(c·(i+1)/n). For c = 10 and n = 4, the runs are
    // 0–2, 2–5, 5–7 and 7–10.
    const std::uint64_t first = (c * i) >> k2;
    std::uint64_t end = (c * (i + 1)) >> k2;
    // Each cell is forced to take at least one sample. With c = 2 and n = 4 the runs become 0–1,
    // 0–1, 1–2 and 1–2. With no samples at all, end is clamped back to 0 and the cell keeps its
    // zero defaults.
    if (end < first + 1) end = first + 1;
    if (end > c) end = c;
    CellStats cell;
    if (end > first) {
      const double m = static_cast<double>(end - first);
      for (std::uint64_t s = first; s < end; ++s) {
        const analysis::WindowSample& w = samples[s];
        // Each term is divided by m before it is added, so the sum is the mean.
        cell.entropy += static_cast<double>(w.entropy) / m;
        cell.zero_ratio += static_cast<double>(w.zero_ratio) / m;
        cell.printable_ratio += static_cast<double>(w.printable_ratio) / m;
        cell.mean_byte += static_cast<double>(w.mean_byte) / m;
      }
      cell.region = most_frequent_region(samples, first, end, tally);
    }
    const GridCell at = hilbert_d2xy(side, i);
    // Hilbert index i is stored row-major at its (x, y) cell.
    grid.cells[at.y * side + at.x] = cell;
  }
  return grid;
}

namespace {

// Negative indices map to 0 and indices past the edge map to side − 1. The caller has already
// returned when side is 0.
std::uint64_t clamped_index(std::int64_t v, std::uint64_t side) {
  if (v < 0) return 0;
  const auto u = static_cast<std::uint64_t>(v);
  return u > side - 1 ? side - 1 : u;
}

}  // namespace

ScalarGrid blur_grid(const ScalarGrid& values, std::uint64_t side, double sigma) {
  // The negated test also sends a NaN sigma to the plain copy.
  if (!(sigma > 0.0) || side == 0) return values;
  // The radius is 3σ rounded up; for example, σ = 1.2 gives r = 4 and nine taps. Dividing by total
  // makes the weights sum to 1, so a flat grid stays flat.
  const std::int64_t r = fmath::sat_i64(fmath::ceil(3.0 * sigma));
  std::vector<double> weights;
  double total = 0.0;
  for (std::int64_t i = -r; i <= r; ++i) {
    const double w = fmath::exp(-static_cast<double>(i * i) / ((sigma + sigma) * sigma));
    weights.push_back(w);
    total += w;
  }
  // Each row, then each column, is copied once with r copies of its end values either side, so
  // that the taps read it straight: the same values in the same order as the clamped reads.
  const auto r_u = static_cast<std::uint64_t>(r);
  std::vector<double> line(side + 2 * r_u);
  const auto blur_line = [&](double* out, std::uint64_t stride) {
    for (std::uint64_t x = 0; x < side; ++x) {
      double acc = 0.0;
      // Tap i reads line[x + i], which holds the source at index x + i − r, clamped to the edge.
      for (std::uint64_t i = 0; i < weights.size(); ++i) acc += line[x + i] * weights[i];
      out[x * stride] = acc / total;
    }
  };
  ScalarGrid across(side * side);
  // The horizontal pass writes into across, and the vertical pass then reads across and writes
  // into out. Each pass reuses the same padded line buffer.
  for (std::uint64_t row = 0; row < side; ++row) {
    for (std::uint64_t k = 0; k < line.size(); ++k) {
      line[k] = values[row * side + clamped_index(static_cast<std::int64_t>(k) - r, side)];
    }
    blur_line(across.data() + row * side, 1);
  }
  ScalarGrid out(side * side);
  for (std::uint64_t col = 0; col < side; ++col) {
    for (std::uint64_t k = 0; k < line.size(); ++k) {
      line[k] = across[clamped_index(static_cast<std::int64_t>(k) - r, side) * side + col];
    }
    // A stride of side steps down a column of out.
    blur_line(out.data() + col, side);
  }
  return out;
}

GridSide grid_side(std::uint64_t side) {
  // direct is true when side − 1 is at most DIRECT_LAST. In that case a held coordinate fits a
  // signed 64-bit truncation, which grid_sample_direct uses instead of floor.
  return {side, static_cast<double>(side), static_cast<double>(side - 1),
          side - 1 <= GridSide::DIRECT_LAST};
}

GridSample grid_sample_floored(std::uint64_t side, double px, double py) {
  const double fcol = fmath::floor(px);
  const double frow = fmath::floor(py);
  const std::uint64_t col = fmath::sat_u64(fcol);
  const std::uint64_t row = fmath::sat_u64(frow);
  // At the last column or row, the second tap clamps to the same cell, so the value holds beyond
  // the outer centres.
  const std::uint64_t col1 = col + 1 < side ? col + 1 : side - 1;
  const std::uint64_t row1 = row + 1 < side ? row + 1 : side - 1;
  return {row * side + col,   row * side + col1, row1 * side + col,
          row1 * side + col1, px - fcol,         py - frow};
}

GridSample grid_sample_at(std::uint64_t side, double x, double y) {
  // Builds the GridSide on every call; callers that read many times keep a GridSide themselves.
  return grid_sample_at(grid_side(side), x, y);
}

double read_grid(const ScalarGrid& values, const GridSample& at) {
  const double fx = at.fx, fy = at.fy;
  // With fx = 0.25, the result is three quarters of the left cell and one quarter of the right.
  const double top = values[at.top_left] * (1.0 - fx) + values[at.top_right] * fx;
  const double bottom = values[at.bottom_left] * (1.0 - fx) + values[at.bottom_right] * fx;
  return (1.0 - fy) * top + fy * bottom;
}

double sample_grid(const ScalarGrid& values, std::uint64_t side, double x, double y) {
  return read_grid(values, grid_sample_at(side, x, y));
}

}  // namespace morvale::art
