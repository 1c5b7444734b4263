#pragma once
// The Mosaic style: the input as an area-true tiling of the art rectangle, each tile washed in
// its region's colour and textured by the statistics of its bytes, with recurring sequences
// drawn as links between the tiles that hold their two copies.
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "mosaic/layout.hpp"
#include "art/paint_context.hpp"
#include "render/canvas.hpp"

namespace morvale::art {

void paint_mosaic(render::Canvas& canvas, const PaintContext& ctx);

// The index of the tile holding byte offset, when one does (tiles in byte order).
std::optional<std::uint64_t> tile_holding(std::span<const MosaicTile> tiles, std::uint64_t offset);

using TilePair = std::pair<std::uint64_t, std::uint64_t>;
// The tile pairs linked for the first 400 repeats: source tile, target tile; each ordered pair
// once, none within one tile, at most 36.
std::vector<TilePair> link_pairs(std::span<const MosaicTile> tiles,
                                 std::span<const analysis::Repeat> repeats);

}  // namespace morvale::art