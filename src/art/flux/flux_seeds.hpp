#pragma once
// Where the Flux lines start: a jittered grid of wide main seeds whose widths follow the local
// entropy, then a finer jittered grid that fills the gaps.
#include <vector>

#include "flux/cell_grid.hpp"
#include "flux/flow_field.hpp"
#include "seeds/seeds.hpp"

namespace morvale::art {

struct FluxSeed {
  double x = 0, y = 0, width = 0, order = 0;
};

struct FineSeed {
  double x = 0, y = 0, order = 0;
};

// The cell of the grid under (x, y); points outside the flow rectangle take the edge cell.
const CellStats& cell_at(const CellGrid& grid, const FlowRect& rect, double x, double y);

// Stable sorts: main seeds by descending order, fine seeds by ascending order.
void sort_widest_first(std::vector<FluxSeed>& seeds);
void sort_by_fine_order(std::vector<FineSeed>& seeds);

// Main seeds sorted widest-order first; g is the size factor (finer texture for large files).
std::vector<FluxSeed> main_seeds(const CellGrid& grid, const FlowRect& rect, double g,
                                 seeds::ArtRng& rng);

// Fine seeds in random order; more of them are kept the higher the mean entropy.
std::vector<FineSeed> fine_seeds(const FlowRect& rect, double g, double mean_entropy,
                                 seeds::ArtRng& rng);

}  // namespace morvale::art