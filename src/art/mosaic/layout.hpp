#pragma once
// The area-true Mosaic layout: a byte range and a rectangle cut together, first along region
// boundaries, then inside one region where the two halves differ most.
#include <cstdint>
#include <vector>

#include "analysis/types.hpp"
#include "mosaic/tile_stats.hpp"

namespace morvale::art {

struct TileRect {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool operator==(const TileRect&) const = default;
};

// One tile: its rectangle in canvas units, its bytes [start, end) and the region holding start.
struct MosaicTile {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::uint64_t region = 0;
  bool operator==(const MosaicTile&) const = default;
};

// Region splits stop after this depth, content splits after the second.
inline constexpr std::uint32_t MOSAIC_REGION_DEPTH = 39;
inline constexpr std::uint32_t MOSAIC_CONTENT_DEPTH = 17;

// Appends the tiles of [a, b) laid into rect, in byte order; depth is 0 at the top call.
void layout_tiles(const TileSampler& sampler, std::uint64_t a, std::uint64_t b, TileRect rect,
                  std::uint32_t depth, std::vector<MosaicTile>& tiles);
std::vector<MosaicTile> layout_tiles(const analysis::Analysis& analysis, std::uint64_t a,
                                     std::uint64_t b, TileRect rect);

}  // namespace morvale::art