#pragma once
// Colouring and drawing the accepted Flux lines: an outline around main strokes, the body, and
// thin lighter and darker fibres along wide strokes.
#include <cstdint>
#include <span>
#include <vector>

#include "flux/cell_grid.hpp"
#include "flux/streamline.hpp"
#include "art/palette.hpp"
#include "render/canvas.hpp"
#include "seeds/seeds.hpp"

namespace morvale::art {

struct FluxStroke {
  Streamline points;
  double width = 0;  // canvas units
  render::Rgb colour;
};

struct OutlineSetting {
  bool on = false;
  render::Rgb colour;
  float alpha = 0;
  render::BlendMode body_mode = render::BlendMode::Normal;
};

// The colour of a stroke seeded in `cell` of region `index`; one draw of rng.
render::Rgb flux_stroke_colour(const std::vector<analysis::Region>& regions, const Palette& palette,
                               std::uint64_t index, const CellStats& cell, seeds::ArtRng& rng);

// Each point moved sideways along the local normal by offset.
std::vector<render::Point> offset_polyline(std::span<const render::Point> points, double offset);

// The outline colour, alpha and body blend of the palette; `on` as given.
OutlineSetting outline_setting(const Palette& palette, bool on);

// One stroke_polyline call of a stroke: its points, half-width in pixels and paint.
struct StrokeLayer {
  std::span<const render::Point> points;
  double half_width = 0;
  render::Paint paint;
};

// Appends the layers of one stroke in drawing order: outline (main strokes only, when on),
// body, fibres. The fibres' offset lines go to `fibres`, which must not reallocate while the
// layers are in use (reserve three per stroke).
void append_stroke_layers(const FluxStroke& stroke, bool main_stroke, const OutlineSetting& outline,
                          double scale, std::vector<StrokeLayer>& layers,
                          std::vector<std::vector<render::Point>>& fibres);

}  // namespace morvale::art