/*
 * Paints the Mosaic style: the whole input is laid into tiles inside the inset art rectangle, each
 * tile is painted in byte order, and links are drawn over them. One generator, derived from the
 * context's with the Mosaic salt, is threaded through every tile, so texture randomness depends on
 * tile order. Progress reads 0.15 after layout and rises to 0.85 across the tiles, with a
 * cancellation check every 32 tiles. Links come last so they lie on top. link_pairs maps each
 * repeat's source and target offsets to tiles through tile_holding's binary search.
 */
#include "mosaic/mosaic.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "mosaic/textures.hpp"
#include "art/palette.hpp"
#include "fmath/fmath.hpp"
#include "render/fill.hpp"
#include "render/stroke.hpp"

namespace morvale::art {

namespace {

constexpr double ART_INSET = 0.022;
constexpr double TILE_INSET = 0.0021;
constexpr double MIN_TILE_EXTENT = 0.002;
constexpr std::uint64_t CANCEL_INTERVAL = 32;
// Only the first 400 repeats are tried, and at most 36 distinct links are drawn.
constexpr std::size_t LINKED_REPEATS = 400;
constexpr std::size_t MAX_LINKS = 36;

struct MosaicInks {
  TileInks tile;
  float wash_alpha = 0.13f;
  float outline_alpha = 0.38f;
};

// Dark palettes screen the textures and use a lighter row colour. Light palettes draw normally
// with a darker row colour, a lighter wash and stronger outlines.
MosaicInks mosaic_inks(const Palette& palette) {
  MosaicInks inks;
  const render::Rgb accent = palette.accents[5];
  inks.tile.mode = palette.dark ? render::BlendMode::Screen : render::BlendMode::Normal;
  inks.tile.row_colour =
      palette.dark ? shift_colour(accent, 0.05, 1.0) : shift_colour(accent, -0.14, 1.1);
  inks.tile.muted = palette.muted;
  inks.wash_alpha = palette.dark ? 0.16f : 0.13f;
  inks.outline_alpha = palette.dark ? 0.3f : 0.38f;
  return inks;
}

// A region index outside the list (only without regions) is coloured as plain binary data.
analysis::RegionKind tile_kind(const analysis::Analysis& analysis, std::uint64_t region) {
  if (region >= analysis.regions.size()) return analysis::RegionKind::BinaryData;
  return analysis.regions[region].kind;
}

void paint_tile(render::Canvas& canvas, const MosaicTile& tile, const PaintContext& ctx,
                const MosaicInks& inks, const TileSampler& sampler, seeds::ArtRng& rng) {
  // Insetting each side leaves a gap of twice TILE_INSET, 0.0042, between neighbouring tiles. A
  // tile too small after the inset is skipped without drawing and without taking draws from the
  // generator.
  const TileRect r{tile.x0 + TILE_INSET, tile.y0 + TILE_INSET, tile.x1 - TILE_INSET,
                   tile.y1 - TILE_INSET};
  const double w = r.x1 - r.x0;
  const double h = r.y1 - r.y0;
  if (w <= MIN_TILE_EXTENT || h <= MIN_TILE_EXTENT) return;
  TileSurface surface;
  surface.rect = r;
  surface.start = tile.start;
  surface.end = tile.end;
  surface.stats = sampler.stats(tile.start, tile.end);
  surface.kind = tile_kind(ctx.analysis, tile.region);
  surface.colour = region_colour(ctx.palette, surface.kind, tile.region);
  // A tile that is more than 80% zero bytes gets only a dotted muted border: no wash, texture or
  // outline.
  if (surface.stats.zero_ratio > 0.8) {
    draw_border_dots(canvas, r, inks.tile.muted);
    return;
  }
  fill_tile_rect(canvas, r, inks.tile.mode, surface.colour, inks.wash_alpha, 0.0f);
  // On light palettes the texture is a darker shift of the region colour, so it shows over its own
  // wash.
  surface.texture = ctx.palette.dark ? surface.colour : shift_colour(surface.colour, -0.13, 1.08);
  draw_tile_texture(canvas, surface, inks.tile, sampler, rng);
  const std::array<render::Point, 5> outline = {
      render::Point{r.x0, r.y0}, render::Point{r.x1, r.y0}, render::Point{r.x1, r.y1},
      render::Point{r.x0, r.y1}, render::Point{r.x0, r.y0}};
  // Stroke widths are given in pixels, hence the scale factor.
  render::stroke_polyline(
      canvas, outline, render::constant_width(0.00035 * canvas.scale),
      render::Paint{ctx.palette.ink, inks.outline_alpha, 0.0f, render::BlendMode::Normal});
}

render::Point tile_centre(const MosaicTile& t) {
  return {(t.x0 + t.x1) * 0.5, (t.y0 + t.y1) * 0.5};
}

void draw_link_end(render::Canvas& canvas, render::Point c, const Palette& palette) {
  // A background-filled dot under an ink ring, drawn after the link line, hides the line's end
  // inside a hollow circle.
  canvas.dot(c.x, c.y, 0.0042,
             render::Paint{palette.background, 1.0f, 0.0f, render::BlendMode::Normal});
  canvas.ring(c.x, c.y, 0.0026, 0.0042,
              render::Paint{palette.ink, 0.85f, 0.0f, render::BlendMode::Normal});
}

// Straight links between the tiles holding the two copies of a recurring sequence.
void draw_links(render::Canvas& canvas, std::span<const MosaicTile> tiles,
                const PaintContext& ctx) {
  for (const TilePair& pair : link_pairs(tiles, ctx.analysis.repeats)) {
    const render::Point cj = tile_centre(tiles[pair.first]);
    const render::Point ck = tile_centre(tiles[pair.second]);
    const std::array<render::Point, 2> link = {cj, ck};
    render::stroke_polyline(canvas, link, render::constant_width(0.0005 * canvas.scale),
                            render::Paint{ctx.palette.ink, 0.38f, 0.0f, render::BlendMode::Normal});
    draw_link_end(canvas, cj, ctx.palette);
    draw_link_end(canvas, ck, ctx.palette);
  }
}

}  // namespace

std::optional<std::uint64_t> tile_holding(std::span<const MosaicTile> tiles, std::uint64_t offset) {
  // Tiles are disjoint and in byte order: the last tile starting at or before offset is the
  // only candidate.
  const auto after =
      std::upper_bound(tiles.begin(), tiles.end(), offset,
                       [](std::uint64_t o, const MosaicTile& t) { return o < t.start; });
  // An offset before the first tile's start lies in no tile.
  if (after == tiles.begin()) return std::nullopt;
  const auto it = after - 1;
  // An offset at or past the candidate's end lies in no tile.
  if (offset >= it->end) return std::nullopt;
  return static_cast<std::uint64_t>(it - tiles.begin());
}

std::vector<TilePair> link_pairs(std::span<const MosaicTile> tiles,
                                 std::span<const analysis::Repeat> repeats) {
  std::vector<TilePair> pairs;
  pairs.reserve(MAX_LINKS);
  const std::size_t considered = std::min(repeats.size(), LINKED_REPEATS);
  for (std::size_t i = 0; i < considered; ++i) {
    const std::optional<std::uint64_t> j = tile_holding(tiles, repeats[i].source);
    const std::optional<std::uint64_t> k = tile_holding(tiles, repeats[i].target);
    // A repeat with either copy outside every tile, or with both copies in one tile, draws no
    // link.
    if (!j || !k || *j == *k) continue;
    const TilePair pair{*j, *k};
    // Duplicates are skipped before the count is checked. The reverse pair counts as a different
    // link.
    if (std::find(pairs.begin(), pairs.end(), pair) != pairs.end()) continue;
    if (pairs.size() == MAX_LINKS) break;
    pairs.push_back(pair);
  }
  return pairs;
}

void paint_mosaic(render::Canvas& canvas, const PaintContext& ctx) {
  const TileRect inner{ctx.x0 + ART_INSET, ctx.y0 + ART_INSET, ctx.x1 - ART_INSET,
                       ctx.y1 - ART_INSET};
  seeds::ArtRng rng = seeds::seed_rng(ctx.rng, seeds::MOSAIC_SALT);
  const TileSampler sampler(ctx.analysis);
  std::vector<MosaicTile> tiles;
  layout_tiles(sampler, 0, ctx.analysis.size, inner, 0, tiles);
  ctx.report(0.15f);
  const MosaicInks inks = mosaic_inks(ctx.palette);
  // n is at least 1, so an empty tiling does not divide by zero. Example: at tile 160 of 320,
  // progress reads 0.15 + 160 × 0.7 / 320 = 0.5.
  const float n = static_cast<float>(std::max<std::size_t>(tiles.size(), 1));
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    if (i % CANCEL_INTERVAL == 0) {
      // Cancelling returns before the links and the final progress report.
      if (ctx.cancelled()) return;
      ctx.report(static_cast<float>(i) * 0.7f / n + 0.15f);
    }
    paint_tile(canvas, tiles[i], ctx, inks, sampler, rng);
  }
  ctx.report(0.85f);
  draw_links(canvas, tiles, ctx);
}

}  // namespace morvale::art
