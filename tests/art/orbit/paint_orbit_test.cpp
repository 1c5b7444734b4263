// The whole Orbit painter: where it reports progress and stops when cancelled, what its layers
// leave on the canvas, and that every record, however odd, paints without NaN.
#include "orbit/orbit.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "analysis/analysis.hpp"
#include "orbit/layers.hpp"
#include "art/orbit/orbit_fixture.hpp"
#include "fmath/fmath.hpp"

namespace morvale::art {
namespace {

using testing::all_finite;
using testing::orbit_record;
using testing::OrbitHarness;

// Turns sector and spoke positions into the radian angles that OrbitGeometry::at takes.
constexpr double PI = 3.14159265358979323846;

// Two regions with chords, strings, a library and an entry point.
analysis::Analysis busy_record() {
  // A 60000-byte record of two regions, 40000 and 20000 bytes long; the chords, strings, library
  // and entry point below are laid inside it.
  analysis::Analysis a = orbit_record({40000, 20000});
  // Ten chords of length 64 whose ends step from 0 by 3000 and from 30000 by 2500. The last, k =
  // 9, joins 27000 to 52500, so every end stays inside the 60000 bytes.
  for (std::uint64_t k = 0; k < 10; ++k) a.repeats.push_back({k * 3000, 30000 + k * 2500, 64});
  // One string in each region: 100 lies in the first, and 41000 lies just past the 40000-byte
  // boundary in the second.
  a.strings = {{"GetProcAddress", 100}, {"kernel32", 41000}};
  a.libraries = {{"KERNEL32.dll", 12}};
  a.entry_offset = 1200;
  a.entry_bytes = {0x48, 0x83, 0xEC, 0x28, 0xE8, 0x00, 0x00, 0x00, 0x00, 0x90};
  return a;
}

// Compares colours bit for bit. The size check comes first, so memcmp only runs over two buffers
// of the same length.
bool same_pixels(const render::Canvas& a, const render::Canvas& b) {
  return a.colour.size() == b.colour.size() &&
         std::memcmp(a.colour.data(), b.colour.data(), a.colour.size() * sizeof(render::Rgb)) == 0;
}

class PaintOrbit : public testing::WithOrbitFonts {};

// One row per point at which the cancel flag is raised, with what the painter must have reported
// and drawn by then.
struct StopCase {
  const char* what;
  float cancel_at;  // progress value at which the flag is set; < 0: before the call; 2: never
  bool libraries;
  std::vector<float> reported;
  // Whether the centre pixel changes, the test's sign that the core was drawn.
  bool core_drawn;
};

TEST_F(PaintOrbit, ReportsProgressAndStopsAtItsCancelChecks) {
  // The full sequence that a run to the end reports; 0.9 is its last value.
  const std::vector<float> all = {0.1f, 0.18f, 0.45f, 0.65f, 0.75f, 0.9f};
  // Read across the rows: a flag raised at 0.1 still lets 0.18 through, and one raised at 0.65
  // still lets 0.75 through, so no check sits between those pairs. Raised at 0.18, 0.45 or 0.75,
  // the painter stops at once, with or without libraries. Only the uncancelled run reaches the
  // core.
  const StopCase cases[] = {
      {"never cancelled", 2.0f, true, all, true},
      {"cancelled before the call", -1.0f, true, {}, false},
      {"after the ticks", 0.1f, true, {0.1f, 0.18f}, false},
      {"after the spectrum", 0.18f, true, {0.1f, 0.18f}, false},
      {"after the chords", 0.45f, true, {0.1f, 0.18f, 0.45f}, false},
      {"after the ring", 0.65f, true, {0.1f, 0.18f, 0.45f, 0.65f, 0.75f}, false},
      {"after the strings", 0.75f, true, {0.1f, 0.18f, 0.45f, 0.65f, 0.75f}, false},
      {"after the strings, no libraries", 0.75f, false, {0.1f, 0.18f, 0.45f, 0.65f, 0.75f}, false},
  };
  for (const StopCase& c : cases) {
    analysis::Analysis a = busy_record();
    if (!c.libraries) a.libraries.clear();
    OrbitHarness h(a, fonts(), PaletteChoice::Paper);
    std::vector<float> seen;
    // The values compared are the same float literals the painter reports, so exact equality
    // matches; 2.0 and −1.0 never match any report.
    h.progress = [&](float f) {
      seen.push_back(f);
      if (f == c.cancel_at) h.cancel = true;
    };
    // A negative cancel_at raises the flag before paint_orbit starts, so it must report nothing.
    h.cancel = c.cancel_at < 0.0f;
    // Taken before painting, so that any change at the centre shows the core was drawn.
    const render::Rgb before = h.pixel_at({0.5, 0.5});
    paint_orbit(h.canvas(), h.ctx());
    EXPECT_EQ(seen, c.reported) << c.what;
    // The centre dot of the core is the last thing drawn at the very centre.
    EXPECT_EQ(h.pixel_at({0.5, 0.5}) != before, c.core_drawn) << c.what;
  }
}

// Chords spread over one region, all of one length so that each looks the same whatever
// else is in the list.
analysis::Analysis chord_record(std::uint64_t count) {
  analysis::Analysis a = orbit_record({1000000});
  // The ends sit at k × 397 and 500000 + k × 211. For 1500 chords the last, k = 1499, joins 595103
  // to 816289, so every end stays inside the region.
  for (std::uint64_t k = 0; k < count; ++k) a.repeats.push_back({k * 397, 500000 + k * 211, 100});
  return a;
}

// Copies a, keeping only the chords with indices from `from` to `to` − 1; both bounds must lie
// within a.repeats.
analysis::Analysis with_repeats(const analysis::Analysis& a, std::size_t from, std::size_t to) {
  analysis::Analysis b = a;
  b.repeats.assign(a.repeats.begin() + static_cast<std::ptrdiff_t>(from),
                   a.repeats.begin() + static_cast<std::ptrdiff_t>(to));
  return b;
}

TEST_F(PaintOrbit, ChordsRunLastToFirstCheckingCancelEverySixtyFour) {
  struct Case {
    std::size_t count;
    std::size_t drawn_from, drawn_to;  // the chords a cancelled layer has drawn
  };
  // Cancelled from the start, the layer draws down to the first multiple of 64 and stops.
  for (const Case c : {Case{130, 129, 130}, Case{128, 65, 128}, Case{64, 1, 64}}) {
    // For 128 chords the layer draws indices 127 down to 65 and the check at 64 stops it, so the
    // reference holds exactly those; for 64 chords it draws 63 down to 1.
    const analysis::Analysis all = chord_record(c.count);
    OrbitHarness cancelled(all, fonts(), PaletteChoice::Paper);
    cancelled.cancel = true;
    // A cancelled layer returns false.
    EXPECT_FALSE(draw_orbit_chords(cancelled.canvas(), cancelled.ctx(), cancelled.geometry()));

    const analysis::Analysis part = with_repeats(all, c.drawn_from, c.drawn_to);
    OrbitHarness reference(part, fonts(), PaletteChoice::Paper);
    EXPECT_TRUE(draw_orbit_chords(reference.canvas(), reference.ctx(), reference.geometry()));
    // The reference also draws its chords last to first, so overlapping strokes blend in the same
    // order and the pixels must match exactly.
    EXPECT_TRUE(same_pixels(cancelled.canvas(), reference.canvas())) << c.count;
  }
}

TEST_F(PaintOrbit, TakesOnlyTheFirst1400Chords) {
  const analysis::Analysis all = chord_record(1500);
  const analysis::Analysis first = with_repeats(all, 0, 1400);
  OrbitHarness h(all, fonts(), PaletteChoice::Ember);
  OrbitHarness reference(first, fonts(), PaletteChoice::Ember);
  // Chords 1400 to 1499 must leave no mark, so the two canvases match.
  draw_orbit_chords(h.canvas(), h.ctx(), h.geometry());
  draw_orbit_chords(reference.canvas(), reference.ctx(), reference.geometry());
  EXPECT_TRUE(same_pixels(h.canvas(), reference.canvas()));
  // A harness canvas is 400 × 400 unless given a size, and starts as the palette background.
  const render::Canvas blank(400, 400, h.palette().background);
  // Without this check, two canvases left blank would also pass the comparison.
  EXPECT_FALSE(same_pixels(h.canvas(), blank));
}

TEST_F(PaintOrbit, CancelledEntropyRingDrawsNothing) {
  const analysis::Analysis a = orbit_record({100000});
  OrbitHarness h(a, fonts(), PaletteChoice::Paper);
  h.cancel = true;
  EXPECT_FALSE(draw_orbit_entropy(h.canvas(), h.ctx(), h.geometry()));
  // Cancelled from the start, the ring leaves the canvas exactly as the harness created it.
  EXPECT_TRUE(same_pixels(h.canvas(), render::Canvas(400, 400, h.palette().background)));
}

TEST_F(PaintOrbit, GapsShowAsNotchesInTheBandAndTheRing) {
  // One region: half a degree free at the top. On a 1600-pixel canvas the sectors either side
  // of the top would reach within a pixel of it; the first sector drawn starts 3.7 pixels away.
  const analysis::Analysis a = orbit_record({100000});
  OrbitHarness h(a, fonts(), PaletteChoice::Paper, 1600, 1600);
  const OrbitGeometry g = h.geometry();
  draw_orbit_band(h.canvas(), h.ctx(), g);
  ASSERT_TRUE(draw_orbit_entropy(h.canvas(), h.ctx(), g));
  const render::Rgb bg = h.palette().background;
  // One pixel in canvas units on the 1600-pixel canvas.
  const double px = 1.0 / 1600;
  // Two radii, 0.609R and 0.65R, given as fractions of the orbit radius.
  for (double r : {0.609 * g.r, 0.65 * g.r}) {
    // Half a pixel either side of straight up must be background: the gap at the top.
    EXPECT_EQ(h.pixel_at({g.cx + 0.5 * px, g.cy - r}), bg) << r / g.r;
    EXPECT_EQ(h.pixel_at({g.cx - 0.5 * px, g.cy - r}), bg) << r / g.r;
    // Straight down at the same radius is painted, so the background above is a notch and not an
    // undrawn layer.
    EXPECT_NE(h.pixel_at({g.cx, g.cy + r}), bg) << r / g.r;
  }
}

TEST_F(PaintOrbit, SectorColourAndHeightFollowTheWindowsBeneath) {
  struct Case {
    const char* what;
    float entropy, zero, printable;
    double top;  // outer radius over R: 0.645 + (0.04 + 0.96 e^1.6) × 0.255
    int target;  // 0 region colour, 1 mixed toward the text accent, 2 muted
  };
  // With e = 0.5, e^1.6 ≈ 0.3299, and 0.04 + 0.96 × 0.3299 ≈ 0.3567, which times 0.255 is ≈
  // 0.0910, so top ≈ 0.73596. e = 1 gives 0.645 + 0.255 = 0.9, and e = 0 gives 0.645 + 0.0102 =
  // 0.6552.
  const Case cases[] = {
      {"plain", 0.5f, 0.1f, 0.1f, 0.73596, 0},
      {"text", 1.0f, 0.0f, 0.9f, 0.9, 1},
      {"zeros win over text", 0.0f, 0.9f, 0.9f, 0.6552, 2},
  };
  for (const Case& c : cases) {
    // Every window sample carries the case's entropy; the loop below sets its zero and printable
    // ratios.
    analysis::Analysis a = orbit_record({100000}, 1000, c.entropy);
    for (analysis::WindowSample& w : a.samples) {
      w.zero_ratio = c.zero;
      w.printable_ratio = c.printable;
    }
    // Large enough for a sector to cover whole pixels.
    OrbitHarness h(a, fonts(), PaletteChoice::Paper, 2000, 2000);
    const OrbitGeometry g = h.geometry();
    ASSERT_TRUE(draw_orbit_entropy(h.canvas(), h.ctx(), g));
    const Palette& p = h.palette();
    const render::Rgb region = g.region_colours[0];
    const render::Rgb text = p.accents[5];
    // Mixed means 65 % of the way from the region colour to accents[5]. The last row expects muted
    // even though printable is 0.9, so zeros win.
    const render::Rgb target = c.target == 2   ? p.muted
                               : c.target == 1 ? render::Rgb{region.r + (text.r - region.r) * 0.65f,
                                                             region.g + (text.g - region.g) * 0.65f,
                                                             region.b + (text.b - region.b) * 0.65f}
                                               : region;
    const double angle = PI / 2 + PI / 900;  // the middle of sector 450
    // Half-way between 0.645R, where the height formula starts, and the sector top; for the plain
    // case, 0.645 + 0.0910 × 0.5 ≈ 0.6905.
    const double r = 0.645 + (c.top - 0.645) * 0.5;
    // 0.9 × (1 − 0.275) = 0.6525.
    const float alpha = 0.9f * (1.0f - 0.55f * 0.5f);  // half-way up the sector
    const render::Rgb bg = p.background;
    const render::Rgb seen = h.pixel_at(g.at(angle, r * g.r));
    // The pixel is the background blended toward the target by alpha, within 0.01 per channel.
    EXPECT_NEAR(seen.r, bg.r + (target.r - bg.r) * alpha, 0.01f) << c.what;
    EXPECT_NEAR(seen.g, bg.g + (target.g - bg.g) * alpha, 0.01f) << c.what;
    EXPECT_NEAR(seen.b, bg.b + (target.b - bg.b) * alpha, 0.01f) << c.what;
    // 0.006R above the expected top is background and 0.004R below it is painted, which pins the
    // sector's height to within 0.01R.
    EXPECT_EQ(h.pixel_at(g.at(angle, (c.top + 0.006) * g.r)), bg) << c.what;
    EXPECT_NE(h.pixel_at(g.at(angle, (c.top - 0.004) * g.r)), bg) << c.what;
  }
}

TEST_F(PaintOrbit, SpectrumDrawsOnlyTheValuesThatOccur) {
  analysis::Analysis a = orbit_record({1000});  // every byte is 0x41
  OrbitHarness h(a, fonts(), PaletteChoice::Paper, 1000, 1000);
  const OrbitGeometry g = h.geometry();
  draw_orbit_spectrum(h.canvas(), h.ctx(), g);
  const render::Rgb bg = h.palette().background;
  // 0x41 is value 65; its spoke is centred at (65 + 0.5) / 256 of a full turn, less π/2.
  const double at = (65.5 * 2 * PI) / 256 - PI / 2;
  // The only value is the largest: its spoke reaches 0.2R + 0.34R.
  EXPECT_NE(h.pixel_at(g.at(at, 0.3 * g.r)), bg);
  // The spoke is present at 0.54R and gone by 0.56R, matching its end at 0.54R.
  EXPECT_NE(h.pixel_at(g.at(at, 0.54 * g.r)), bg);
  EXPECT_EQ(h.pixel_at(g.at(at, 0.56 * g.r)), bg);
  // Value 200 never occurs, so its place at the same radius stays background.
  EXPECT_EQ(h.pixel_at(g.at((200.5 * 2 * PI) / 256 - PI / 2, 0.3 * g.r)), bg);
}

TEST_F(PaintOrbit, EntryMarkerOnlyWithAnEntryPoint) {
  analysis::Analysis a = orbit_record({4000, 4000});
  OrbitHarness without(a, fonts(), PaletteChoice::Terra);
  draw_orbit_entry(without.canvas(), without.ctx(), without.geometry());
  // Without an entry point the layer draws nothing at all.
  EXPECT_TRUE(
      same_pixels(without.canvas(), render::Canvas(400, 400, without.palette().background)));

  a.entry_offset = 6000;  // three quarters through
  OrbitHarness h(a, fonts(), PaletteChoice::Terra);
  const OrbitGeometry g = h.geometry();
  draw_orbit_entry(h.canvas(), h.ctx(), g);
  const double angle = offset_angle(a, g.arcs, 6000);
  // 6000 is the middle of the second region (4000 to 8000), and its angle is the middle of that
  // region's arc.
  EXPECT_NEAR(angle, (g.arcs[1].start + g.arcs[1].end) / 2, 1e-12);
  // The marker's dot, in the first accent on a light palette.
  const render::Rgb dot = h.pixel_at(g.at(angle, 0.578 * g.r));
  // An exact match: the dot is drawn opaque on this light palette.
  EXPECT_EQ(dot, h.palette().accents[0]);
}

TEST_F(PaintOrbit, ASingleLibrarySitsAtTheImportTablesAngle) {
  analysis::Analysis a = orbit_record({4000, 4000});
  a.libraries = {{"KERNEL32.dll", 0}};
  // 5000 lies in the second region; the single library is anchored at this offset's angle.
  a.import_table_offset = 5000;
  OrbitHarness h(a, fonts(), PaletteChoice::Paper, 600, 600);
  const OrbitGeometry g = h.geometry();
  draw_orbit_libraries(h.canvas(), h.ctx(), g);
  const double anchor = offset_angle(a, g.arcs, 5000);
  const render::Rgb dot = h.pixel_at(g.at(anchor, 1.075 * g.r));
  const render::Rgb accent = h.palette().accents[2];
  EXPECT_NEAR(dot.r, accent.r, 0.05f);
  EXPECT_NEAR(dot.g, accent.g, 0.05f);
  EXPECT_NEAR(dot.b, accent.b, 0.05f);
  // Nothing reaches 1.13R on the same line, nor 0.2 rad to the side at the dot's radius.
  EXPECT_EQ(h.pixel_at(g.at(anchor, 1.13 * g.r)), h.palette().background);
  EXPECT_EQ(h.pixel_at(g.at(anchor + 0.2, 1.075 * g.r)), h.palette().background);
}

TEST_F(PaintOrbit, SameRecordSamePixels) {
  std::vector<std::uint8_t> bytes(50000);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The first 3000 of every 7000 bytes cycle through a 15-character text; the rest take i × 131
    // cut to a byte, so the record mixes text with spread-out values.
    bytes[i] = static_cast<std::uint8_t>(i % 7000 < 3000 ? "orbit of bytes "[i % 15] : i * 131);
  }
  const auto a = analysis::analyse_bytes("sample.bin", bytes, std::nullopt);
  ASSERT_TRUE(a.has_value());
  for (PaletteChoice p : {PaletteChoice::Graphite, PaletteChoice::Nocturne}) {
    // Two separate harnesses on the same record and palette must paint identical bits.
    OrbitHarness one(*a, fonts(), p, 300, 375);
    OrbitHarness two(*a, fonts(), p, 300, 375);
    paint_orbit(one.canvas(), one.ctx());
    paint_orbit(two.canvas(), two.ctx());
    EXPECT_TRUE(same_pixels(one.canvas(), two.canvas()));
    // Guards against both canvases being plain background.
    EXPECT_FALSE(same_pixels(one.canvas(), render::Canvas(300, 375, one.palette().background)));
  }
}

// Paints the record on a light and a dark palette; every pixel must stay a number and the
// painter must run to its end.
void expect_paints(const analysis::Analysis& a, const render::Fonts& fonts,
                   const std::string& what) {
  for (PaletteChoice p : {PaletteChoice::Paper, PaletteChoice::Ember}) {
    OrbitHarness h(a, fonts, p, 240, 300);
    // Keeps only the latest report; 0.9 is the last one an uncancelled paint_orbit gives, so
    // reaching it means the painter ran through.
    float last = 0;
    h.progress = [&](float f) { last = f; };
    paint_orbit(h.canvas(), h.ctx());
    EXPECT_EQ(last, 0.9f) << what;
    EXPECT_TRUE(all_finite(h.canvas())) << what;
  }
}

TEST_F(PaintOrbit, DegenerateInputsFromTheAnalysisPaint) {
  // Inputs of one to four bytes, including bare format signatures, and long runs of a single
  // value.
  const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> inputs = {
      {"one zero byte", {0}},
      {"one letter", {'A'}},
      {"two bytes", {0xFF, 0x00}},
      {"MZ alone", {'M', 'Z'}},
      {"ELF magic alone", {0x7F, 'E', 'L', 'F'}},
      {"PK header alone", {'P', 'K', 3, 4}},
      {"all zeros", std::vector<std::uint8_t>(70000, 0)},
      {"one value repeated", std::vector<std::uint8_t>(5000, 0xCC)},
      {"a short text", std::vector<std::uint8_t>(40, 'x')},
  };
  for (const auto& [what, bytes] : inputs) {
    // The label doubles as the name handed to the analysis.
    const auto a = analysis::analyse_bytes(what, bytes, std::nullopt);
    ASSERT_TRUE(a.has_value()) << what;
    expect_paints(*a, fonts(), what);
  }
}

TEST_F(PaintOrbit, HostileRecordsPaint) {
  // Six regions, four of them empty; the size below is their sum, 5100.
  analysis::Analysis a = orbit_record({0, 100, 0, 0, 5000, 0});
  a.size = 5100;
  // A zero window size, a NaN entropy from sqrt(−1), and entropies far below and above the usual
  // range.
  a.window_size = 0;
  a.samples[0].entropy = fmath::sqrt(-1.0f);
  a.samples[1].entropy = -3.0f;
  a.samples[2].entropy = 40.0f;
  a.samples[3].zero_ratio = 0.9f;
  a.samples[4].printable_ratio = 1.0f;
  // 1500 chords, past the 1400 taken, with lengths cycling 0, 0xFFFFFFFF and 1. Every fifth starts
  // at the largest offset, and every second end lies at 6000 or beyond, past the 5100-byte record.
  for (std::uint32_t k = 0; k < 1500; ++k) {
    const std::uint32_t len = k % 3 == 0 ? 0 : (k % 3 == 1 ? 0xFFFFFFFFu : 1);
    a.repeats.push_back({k % 5 == 0 ? ~0ull : k * 7, 6000 + k, len});
  }
  // Strings that are empty, lie past the end or at the largest offset, or run to 500 characters.
  a.strings = {{"", 0},
               {"\xFF\xFE broken", 20},
               {"past the end", 1u << 30},
               {"late", ~0ull},
               {std::string(500, 'w'), 40}};
  // Sixty libraries named either nothing or just .dll, then two at the largest 32-bit value.
  for (int i = 0; i < 60; ++i) a.libraries.push_back({i % 2 ? ".dll" : "", 0});
  a.libraries.push_back({"API-MS-WIN-crt", 0xFFFFFFFFu});
  a.libraries.push_back({"api-ms-win-core", 0xFFFFFFFFu});
  // The import table and entry point lie far beyond the record, with three entry bytes and an
  // empty histogram.
  a.import_table_offset = ~0ull;
  a.entry_offset = 1ull << 40;
  a.entry_bytes = {1, 2, 3};
  a.histogram = {};
  expect_paints(a, fonts(), "hostile");

  // A default record: no regions, no samples, nothing measured.
  analysis::Analysis empty;
  expect_paints(empty, fonts(), "no regions, no samples");

  analysis::Analysis one = orbit_record({1});
  one.samples.clear();
  // A one-byte region with no samples and a histogram count at the largest 64-bit value.
  one.histogram[0] = ~0ull;
  expect_paints(one, fonts(), "one byte, no samples");
}

}  // namespace
}  // namespace morvale::art
