// Layer 8: the imported libraries as satellites outside the circle, tied to a hub at the angle
// of the import table.
#include <algorithm>
#include <limits>
#include <unordered_map>
#include <vector>

#include "analysis/text.hpp"
#include "art/curves.hpp"
#include "orbit/layers.hpp"
#include "fmath/fmath.hpp"
#include "platform/unicode.hpp"
#include "render/stroke.hpp"
#include "render/text.hpp"

namespace morvale::art {

namespace {

// group_libraries keeps at most this many groups, the ones with the largest counts (ties broken by
// name), so no more satellites are ever drawn.
constexpr std::size_t MAX_SATELLITES = 48;
// With fewer groups than this, every satellite gets a label; from this many on, only those whose
// count is at least a quarter of the largest.
constexpr std::size_t ALL_LABELLED_BELOW = 29;
constexpr std::uint64_t TIE_STEPS = 32;

// Windows' API sets merge into one satellite each; other names keep their case.
std::string group_key(const std::string& name) {
  // The prefix test runs on a lower-cased copy, so "API-MS-WIN-Core-..." merges as well. Every
  // other name comes back unchanged, so "KERNEL32.dll" and "kernel32.dll" form separate groups.
  const std::string lower = platform::unicode::to_lower(name);
  if (lower.starts_with("api-ms-win-")) return "api-ms-win-*";
  if (lower.starts_with("ext-ms-win-")) return "ext-ms-win-*";
  return name;
}

// Clamps at the 32-bit maximum instead of wrapping: a = max − 1 and b = 5 gives max.
std::uint32_t saturating_add(std::uint32_t a, std::uint32_t b) {
  return a > std::numeric_limits<std::uint32_t>::max() - b
             ? std::numeric_limits<std::uint32_t>::max()
             : a + b;
}

// Removes the suffix as often as it repeats ("a.dll.dll" gives "a"). The match is case-exact, so
// each spelling has to be stripped in its own call.
std::string_view strip_suffixes(std::string_view s, std::string_view suffix) {
  while (s.ends_with(suffix)) s.remove_suffix(suffix.size());
  return s;
}

}  // namespace

// index_of maps each group key to its slot in groups, so merged libraries keep the position where
// their key first appeared.
std::vector<LibraryGroup> group_libraries(std::span<const analysis::Library> libraries) {
  std::vector<LibraryGroup> groups;
  std::unordered_map<std::string, std::size_t> index_of;
  for (const analysis::Library& lib : libraries) {
    std::string key = group_key(lib.name);
    // A library with count 0 still adds 1 to its group.
    const std::uint32_t c = std::max<std::uint32_t>(lib.count, 1);
    const auto [it, inserted] = index_of.try_emplace(key, groups.size());
    if (inserted) {
      groups.push_back({std::move(key), c});
    } else {
      groups[it->second].count = saturating_add(groups[it->second].count, c);
    }
  }
  // The first sort ranks by count, descending, then by name, so the truncation below drops the
  // smallest groups.
  std::stable_sort(groups.begin(), groups.end(), [](const LibraryGroup& a, const LibraryGroup& b) {
    if (a.count != b.count) return a.count > b.count;
    return a.name < b.name;
  });
  if (groups.size() > MAX_SATELLITES) groups.resize(MAX_SATELLITES);
  std::vector<std::pair<std::string, LibraryGroup>> keyed;
  keyed.reserve(groups.size());
  for (LibraryGroup& g : groups)
    keyed.emplace_back(platform::unicode::to_lower(g.name), std::move(g));
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // groups still holds keyed.size() moved-from elements, and they are overwritten in sorted order.
  for (std::size_t i = 0; i < keyed.size(); ++i) groups[i] = std::move(keyed[i].second);
  return groups;
}

std::string satellite_label(std::string_view name) {
  // Runs of ".dll" are removed first, then runs of ".DLL", before lower-casing and truncating to
  // 22 characters: "KERNEL32.DLL" gives "kernel32".
  const std::string_view stem = strip_suffixes(strip_suffixes(name, ".dll"), ".DLL");
  return analysis::truncate_chars(platform::unicode::to_lower(stem), 22);
}

void draw_orbit_libraries(render::Canvas& canvas, const PaintContext& ctx, const OrbitGeometry& g) {
  const analysis::Analysis& an = ctx.analysis;
  const Palette& palette = ctx.palette;
  const std::vector<LibraryGroup> groups = group_libraries(an.libraries);
  if (groups.empty()) return;
  // Without an import table offset, the satellites fan out from the file's middle offset.
  const std::uint64_t anchor_offset = an.import_table_offset.value_or(an.size / 2);
  const double anchor = g.angle_of(an, anchor_offset);
  const render::Point hub = g.at(anchor, 0.93 * g.r);
  // Starting at 1 keeps max_count at 1 or more, so the ratios count / max_count below are finite.
  std::uint32_t largest = 1;
  for (const LibraryGroup& group : groups) largest = std::max(largest, group.count);
  const double max_count = static_cast<double>(largest);
  const double n = static_cast<double>(groups.size());
  // The step is the smaller of the two. With at most 48 groups, 5.6548667764616276 / 48 ≈ 0.118,
  // so the step is 0.0907… radians.
  const double step = fmath::min(5.6548667764616276 / n, 0.090757121103705138);
  // Centres the fan on the anchor: with n = 4, mid = 1.5, and the angles are anchor ± 0.5·step and
  // anchor ± 1.5·step.
  const double mid = (n - 1.0) * 0.5;
  const double label_threshold = 0.25 * max_count;
  const double label_size = 0.0068 * (g.r / 0.4);
  const double tie_half_width = 0.00035 * canvas.scale;
  std::vector<render::Point>& tie = g.scratch.points;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const double count = static_cast<double>(std::max<std::uint32_t>(groups[i].count, 1));
    const double angle = (static_cast<double>(i) - mid) * step + anchor;
    // The disc radius grows with the square root of the count's share, from 0.0035 up to 0.014 for
    // the largest group. A quarter share gives 0.5·0.0105 + 0.0035 = 0.00875.
    const double rd = fmath::sqrt(count / max_count) * 0.0105 + 0.0035;
    // Walks the accents in steps of 7 from index 2, wrapping at the accent count.
    const render::Rgb colour = palette.accents[(7 * i + 2) % palette.accents.size()];
    // Even and odd satellites alternate between two radii, 1.075·r and 1.13·r.
    const double rs = (i % 2 == 0 ? 1.075 : 1.13) * g.r;
    const render::Point s = g.at(angle, rs);
    // Both inner control points sit at the mid angle between anchor and satellite, just outside
    // the outer ring, so each tie bows outward before it reaches the hub.
    const render::Point m = g.at((anchor + angle) * 0.5, 1.02 * g.r);
    tie.clear();
    // The tie is built in the shared scratch list, which is cleared for each satellite.
    cubic_points(s, m, m, hub, TIE_STEPS, tie);
    render::stroke_polyline(canvas, tie, render::constant_width(tie_half_width),
                            render::Paint{palette.ink, 0.28f, 0.0f, g.stroke_mode});
    // Drawn after the tie, this slightly larger background disc covers the tie's end, leaving a
    // gap of background around the coloured dot.
    canvas.dot(s.x, s.y, rd + 0.0022,
               render::Paint{palette.background, 1.0f, 0.0f, render::BlendMode::Normal});
    canvas.dot(s.x, s.y, rd, render::Paint{colour, 0.95f, 0.0f, render::BlendMode::Normal});
    canvas.ring(s.x, s.y, rd + 0.0012, rd + 0.0019,
                render::Paint{palette.ink, 0.35f, 0.0f, g.stroke_mode});
    if (groups.size() < ALL_LABELLED_BELOW || count >= label_threshold) {
      const std::string label = satellite_label(groups[i].name);
      // The label starts 0.012 beyond the disc's outer edge, centred on the satellite's angle.
      render::draw_text_on_arc(canvas, ctx.fonts.mono, label, g.cx, g.cy, (rs + rd) + 0.012, angle,
                               label_size, 0.0,
                               render::Paint{palette.ink, 0.6f, 0.0f, render::BlendMode::Normal});
    }
  }
  // Drawn last, the hub dot sits on top of every tie's end.
  canvas.dot(hub.x, hub.y, 0.0032,
             render::Paint{palette.ink, 0.7f, 0.0f, render::BlendMode::Normal});
}

}  // namespace morvale::art
