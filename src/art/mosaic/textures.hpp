#pragma once
// The marks inside one Mosaic tile: the texture its statistics choose, the dotted border of a
// nearly empty tile and the quarter arcs' geometry.
#include <array>
#include <cstdint>

#include "mosaic/layout.hpp"
#include "mosaic/tile_stats.hpp"
#include "render/canvas.hpp"
#include "render/point.hpp"
#include "seeds/seeds.hpp"

namespace morvale::art {

// The 49 points of a quarter circle of radius r around corner from angle start, in 48 steps.
std::array<render::Point, 49> corner_arc_points(render::Point corner, double radius, double start);

// What every tile of one painting shares.
struct TileInks {
  render::BlendMode mode = render::BlendMode::Normal;  // Screen on dark palettes
  render::Rgb row_colour;                              // the text rows
  render::Rgb muted;                                   // the border dots of empty tiles
};

// One tile to texture: its inset rectangle, its bytes and statistics, its region's colour
// (used by the solid block) and the texture colour derived from it.
struct TileSurface {
  TileRect rect;
  std::uint64_t start = 0, end = 0;
  TileStats stats;
  analysis::RegionKind kind = analysis::RegionKind::BinaryData;
  render::Rgb colour;
  render::Rgb texture;
};

// The tile's rectangle filled with one colour (the wash and the solid block); no allocation.
void fill_tile_rect(render::Canvas& canvas, const TileRect& r, render::BlendMode mode,
                    render::Rgb colour, float alpha, float grain);

// Dots every 0.0062 along the border, clockwise from the top-left corner.
void draw_border_dots(render::Canvas& canvas, const TileRect& r, render::Rgb muted);

// The first texture rule that applies; draws from rng only for the text rows, the speckle and
// the Code tiles' block-or-hatch choice.
void draw_tile_texture(render::Canvas& canvas, const TileSurface& tile, const TileInks& inks,
                       const TileSampler& sampler, seeds::ArtRng& rng);

// Concentric quarter circles opening into the tile from the corner its angle picks, more of
// them for higher entropy, every third one thick; a filled hub in the corner.
void draw_quarter_arcs(render::Canvas& canvas, const TileSurface& tile, render::BlendMode mode);

// Hatching lines at angle theta, spacing apart, clipped to the rectangle.
void draw_hatching(render::Canvas& canvas, const TileRect& r, double theta, double spacing,
                   render::Paint paint);

}  // namespace morvale::art