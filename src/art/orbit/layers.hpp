#pragma once
// The ten Orbit layers, in drawing order, and the pieces of them worth checking on their own.
// Each layer takes the canvas, the painting's context and its geometry.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "art/curves.hpp"
#include "orbit/geometry.hpp"
#include "art/paint_context.hpp"
#include "render/canvas.hpp"
#include "render/point.hpp"

namespace morvale::art {

// Fills the ring segment of arc_points(centre, r_in, r_out, a0, a1, n) with grain 0, the same
// as fill_polygon over that outline, building it in the geometry's scratch lists.
template <render::PaintFn Source>
void fill_ring_segment(render::Canvas& canvas, const OrbitGeometry& g, double r_in, double r_out,
                       double a0, double a1, std::uint64_t n, render::BlendMode mode,
                       Source&& source) {
  std::vector<render::Point>& p = g.scratch.points;
  std::vector<render::Edge>& edges = g.scratch.edges;
  p.clear();
  append_arc_points(g.cx, g.cy, r_in, r_out, a0, a1, n, p);
  edges.clear();
  for (std::size_t j = 0; j + 1 < p.size(); ++j) edges.push_back({p[j], p[j + 1]});
  edges.push_back({p.back(), p.front()});  // the outline has at least four points
  render::fill_edges(canvas, edges, mode, source, 0.0f);
}

// Layers 1 to 3: guide rings, a tick every hundredth of the file, the byte-value spectrum.
void draw_orbit_guides(render::Canvas& canvas, const PaintContext& ctx, const OrbitGeometry& g);
void draw_orbit_ticks(render::Canvas& canvas, const PaintContext& ctx, const OrbitGeometry& g);
void draw_orbit_spectrum(render::Canvas& canvas, const PaintContext& ctx, const OrbitGeometry& g);

// Layer 4. False when it stopped at a cancel check (every 64 chords).
bool draw_orbit_chords(render::Canvas& canvas, const PaintContext& ctx, const OrbitGeometry& g);

// The cubic of one chord between the angles a and b on the chord circle; nothing when the two
// places are closer than 0.012 radians.
struct ChordShape {
  double distance = 0;  // angular distance, 0 .. π
  double pull = 0;      // how far the inner control points move toward the centre
  render::Point a, c1, c2, b;
};
std::optional<ChordShape> chord_shape(const OrbitGeometry& g, double a, double b);

// Layers 5 and 6. The ring returns false when it stopped at a cancel check (every 128 sectors).
void draw_orbit_band(render::Canvas& canvas, const PaintContext& ctx, const OrbitGeometry& g);
bool draw_orbit_entropy(render::Canvas& canvas, const PaintContext& ctx, const OrbitGeometry& g);

// The windows [lo, hi) an entropy sector at `angle` averages, on arc `arc` of `region`.
struct WindowRange {
  std::uint64_t lo = 0, hi = 0;
  bool operator==(const WindowRange&) const = default;
};
WindowRange sector_windows(double angle, const OrbitArc& arc, const analysis::Region& region,
                           std::uint64_t window_count, double window_size);

// Layer 7: a tick for every string, a label wherever it fits.
void draw_orbit_strings(render::Canvas& canvas, const PaintContext& ctx, const OrbitGeometry& g);

// Decides, string by string, whether a label spanning [lo, hi] radians fits beside the labels
// already drawn, including the first one after a full turn.
class StringLabelPlacer {
 public:
  bool try_place(double lo, double hi);

 private:
  double last_hi_ = -1.7976931348623157e308;
  double first_lo_ = 0;
  bool placed_ = false;
};

// Layer 8 and its satellites.
struct LibraryGroup {
  std::string name;
  std::uint32_t count = 0;
  bool operator==(const LibraryGroup&) const = default;
};
// At most 48 groups (api-ms-win-* and ext-ms-win-* sets merged), in label order.
std::vector<LibraryGroup> group_libraries(std::span<const analysis::Library> libraries);
// The name without its trailing ".dll"s, in lower case, at most 22 characters.
std::string satellite_label(std::string_view name);
void draw_orbit_libraries(render::Canvas& canvas, const PaintContext& ctx, const OrbitGeometry& g);

// Layers 9 and 10: the entry marker and the bit rings of the core.
void draw_orbit_entry(render::Canvas& canvas, const PaintContext& ctx, const OrbitGeometry& g);
// The digest, then up to 24 entry bytes (or head bytes from 64 on): 32 to 56 bytes.
std::vector<std::uint8_t> core_bytes(const analysis::Analysis& analysis);
void draw_orbit_core(render::Canvas& canvas, const PaintContext& ctx, const OrbitGeometry& g);

}  // namespace morvale::art