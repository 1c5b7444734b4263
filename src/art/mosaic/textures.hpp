#pragma once
// The marks inside one Mosaic tile: the texture its statistics choose, the dotted border of a
// nearly empty tile and the quarter arcs' geometry.
#include <array>
#include <cstdint>

#include "art/mosaic/layout.hpp"
#include "art/mosaic/tile_stats.hpp"
#include "render/canvas.hpp"
#include "render/point.hpp"
#include "seeds/seeds.hpp"

namespace morvale {

// The 49 points of a quarter circle of radius r around corner from angle start, in 48 steps.
std::array<Point, 49> corner_arc_points(Point corner, double radius, double start);

// What every tile of one painting shares.
struct TileInks {
  BlendMode mode = BlendMode::Normal;  // Screen on dark palettes
  Rgb row_colour;                      // the text rows
  Rgb muted;                           // the border dots of empty tiles
};

// One tile to texture: its inset rectangle, its bytes and statistics, its region's colour
// (used by the solid block) and the texture colour derived from it.
struct TileSurface {
  TileRect rect;
  std::uint64_t start = 0, end = 0;
  TileStats stats;
  RegionKind kind = RegionKind::BinaryData;
  Rgb colour;
  Rgb texture;
};

// The tile's rectangle filled with one colour (the wash and the solid block); no allocation.
void fill_tile_rect(Canvas& canvas, const TileRect& r, BlendMode mode, Rgb colour, float alpha,
                    float grain);

// Dots every 0.0062 along the border, clockwise from the top-left corner.
void draw_border_dots(Canvas& canvas, const TileRect& r, Rgb muted);

// The first texture rule that applies; draws from rng only for the text rows, the speckle and
// the Code tiles' block-or-hatch choice.
void draw_tile_texture(Canvas& canvas, const TileSurface& tile, const TileInks& inks,
                       const TileSampler& sampler, ArtRng& rng);

// Concentric quarter circles opening into the tile from the corner its angle picks, more of
// them for higher entropy, every third one thick; a filled hub in the corner.
void draw_quarter_arcs(Canvas& canvas, const TileSurface& tile, BlendMode mode);

// Hatching lines at angle theta, spacing apart, clipped to the rectangle.
void draw_hatching(Canvas& canvas, const TileRect& r, double theta, double spacing, Paint paint);

}  // namespace morvale
