#pragma once
// The circle every Orbit layer is placed on: one arc per region in file order, the angle of a
// byte offset, the centre, the radius and the fixed radii of the rings.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "analysis/types.hpp"
#include "art/paint_context.hpp"
#include "art/palette.hpp"
#include "render/canvas.hpp"
#include "render/fill.hpp"
#include "render/point.hpp"

namespace morvale::art {

// Angles in radians, clockwise on the picture; −π/2 is the top.
struct OrbitArc {
  double start = 0;
  double end = 0;
  bool operator==(const OrbitArc&) const = default;
};

// One arc per region, in region order: sized by size^0.85, each at least about 1.1 degrees,
// separated by equal gaps, the first starting half a gap after the top.
std::vector<OrbitArc> orbit_arcs(std::span<const analysis::Region> regions);

// The angle of a byte offset; offsets outside every region are clamped onto the nearest arc.
double offset_angle(const analysis::Analysis& analysis, std::span<const OrbitArc> arcs,
                    std::uint64_t offset);

// The first arc with start <= angle < end; nothing when the angle lies in a gap.
std::optional<std::size_t> arc_containing(std::span<const OrbitArc> arcs, double angle);

// The lists the layers refill shape after shape, so that drawing allocates only while they grow.
struct OrbitScratch {
  std::vector<render::Point> points;
  std::vector<render::Edge> edges;
};

// Everything the layers share for one painting. Canvas units, 64-bit floats.
struct OrbitGeometry {
  double cx = 0, cy = 0;
  double r = 0;  // the outer guide ring
  double chord_r = 0, band_in = 0, band_out = 0, ring_base = 0, ring_depth = 0, tick_r = 0,
         label_r = 0;
  render::BlendMode stroke_mode =
      render::BlendMode::Multiply;  // guide rings, ticks, spokes, chords, ties
  render::BlendMode fill_mode =
      render::BlendMode::Normal;  // band, entropy ring, core bits, centre dot
  std::vector<OrbitArc> arcs;
  std::vector<render::Rgb> region_colours;  // region_colour of each region, worked out once
  mutable OrbitScratch scratch;             // reused storage only: no state passes through it

  // The point at `angle` and `radius` around the centre (the product first, then the sum).
  render::Point at(double angle, double radius) const;
  double angle_of(const analysis::Analysis& analysis, std::uint64_t offset) const {
    return offset_angle(analysis, arcs, offset);
  }
  // The colour of region i (the first region's for an index outside the list).
  render::Rgb region_colour_of(std::size_t i) const;
};

OrbitGeometry orbit_geometry(const PaintContext& ctx);

}  // namespace morvale::art