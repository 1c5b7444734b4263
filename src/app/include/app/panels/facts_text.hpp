#pragma once
// The texts and shapes of the facts card: the grid rows and the byte map's entropy line and
// region bar, as plain values the card then draws.
#include <string>
#include <vector>

#include "analysis/types.hpp"
#include "art/palette.hpp"

namespace morvale::app {

struct FactRow {
  std::string key;
  std::string value;
  bool operator==(const FactRow&) const = default;
};

// size, regions, imports, strings, version (only when present), sha256.
std::vector<FactRow> fact_rows(const analysis::Analysis& analysis);

// "{kind}" or "{kind} · {arch}".
std::string kind_line(const analysis::Analysis& analysis);

struct MapPoint {
  float x = 0, y = 0;
  bool operator==(const MapPoint&) const = default;
};

// The entropy polyline of a byte map of width w whose top-left corner is (x0, y0): one point per
// whole point of width, each the mean entropy of its share of the samples, framed by the two
// base points.
std::vector<MapPoint> entropy_line(const analysis::Analysis& analysis, float x0, float y0, float w);

// Drops every point that lies inside a horizontal stretch of the line (its neighbours on both
// sides at the same height): the same line with fewer segments, so fewer triangles to draw. A
// file with fewer samples than columns repeats each mean over several columns.
void drop_flat_interior_points(std::vector<MapPoint>& points);

struct RegionMark {
  float left = 0, right = 0;
  render::Rgb colour;
};

// One mark per region in list order over a bar of width w starting at x0; every mark is at least
// one point wide.
std::vector<RegionMark> region_marks(const analysis::Analysis& analysis,
                                     const art::Palette& palette, float x0, float w);

}  // namespace morvale::app