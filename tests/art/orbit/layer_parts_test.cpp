// The pieces of the Orbit layers that decide what is drawn: chord shapes, the windows under an
// entropy sector, label placement, library groups and the core's bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orbit/layers.hpp"
#include "art/orbit/orbit_fixture.hpp"
#include "fmath/fmath.hpp"

namespace morvale::art {
namespace {

constexpr double PI = 3.14159265358979323846;

OrbitGeometry unit_geometry() {
  OrbitGeometry g;
  g.cx = 0.5;
  g.cy = 0.6;
  g.r = 0.4;
  g.chord_r = 0.585 * 0.4;
  return g;
}

double distance(render::Point p, render::Point q) { return fmath::hypot(p.x - q.x, p.y - q.y); }

TEST(ChordShape, CloseOrUndefinedPlacesDrawNothing) {
  const OrbitGeometry g = unit_geometry();
  EXPECT_FALSE(chord_shape(g, 1.0, 1.0 + 0.0119));
  EXPECT_FALSE(chord_shape(g, 1.0, 1.0 - 0.0119));
  // Either side of the top, across the start of the circle: 0.002 apart.
  EXPECT_FALSE(chord_shape(g, 1.5 * PI - 0.001, -0.5 * PI + 0.001));
  EXPECT_FALSE(chord_shape(g, fmath::sqrt(-1.0), 0.0));
  EXPECT_TRUE(chord_shape(g, 1.0, 1.0 + 0.0121));
}

TEST(ChordShape, OppositePlacesPullTheControlPointsToATenthOfTheRadius) {
  const OrbitGeometry g = unit_geometry();
  const auto s = chord_shape(g, 0.0, PI);
  ASSERT_TRUE(s);
  EXPECT_DOUBLE_EQ(s->distance, PI);
  EXPECT_NEAR(s->pull, 0.9, 1e-15);
  const render::Point c{g.cx, g.cy};
  EXPECT_NEAR(distance(s->a, c), g.chord_r, 1e-15);
  EXPECT_NEAR(s->a.x, g.cx + g.chord_r, 1e-15);
  EXPECT_NEAR(s->b.x, g.cx - g.chord_r, 1e-15);
  EXPECT_NEAR(s->c1.x, g.cx + 0.1 * g.chord_r, 1e-15);
  EXPECT_NEAR(s->c2.x, g.cx - 0.1 * g.chord_r, 1e-15);
  EXPECT_NEAR(s->c1.y, g.cy, 1e-15);
}

TEST(ChordShape, DistanceIsTheShorterWayRound) {
  const OrbitGeometry g = unit_geometry();
  const auto s = chord_shape(g, 0.0, 1.5 * PI);  // a quarter turn the other way
  ASSERT_TRUE(s);
  EXPECT_NEAR(s->distance, PI / 2, 1e-15);
  EXPECT_NEAR(s->pull, 0.54, 1e-15);
  // Neighbouring places get a shallow chord: pull just above 0.18.
  const auto near = chord_shape(g, 2.0, 2.0 - 0.02);
  ASSERT_TRUE(near);
  EXPECT_NEAR(near->pull, 0.18 + 0.72 * 0.02 / PI, 1e-12);
  EXPECT_NEAR(distance(near->c1, render::Point{g.cx, g.cy}), (1 - near->pull) * g.chord_r, 1e-12);
}

struct WindowCase {
  const char* what;
  std::uint64_t offset, size, windows;
  double window_size;
  WindowRange expected;
};

TEST(SectorWindows, AtLeastOneWindowAndNeverPastTheLast) {
  // Arc [0, 1): the sector at 0.5 reaches 0.2 degrees either side, f = 0.5 ± 0.00349.
  const OrbitArc arc{0.0, 1.0};
  const WindowCase cases[] = {
      {"region shorter than a window", 100, 10, 4, 4096, {0, 1}},
      {"last window", 12288, 384, 4, 4096, {3, 4}},
      {"no windows", 0, 1000, 0, 256, {0, 0}},
      // positions 100000 × (0.5 ∓ 0.00349) = 49650.9 and 50349.1 → windows 49 and 50.
      {"fine windows", 0, 100000, 100, 1000, {49, 50}},
      {"window size 0", 0, 100000, 100, 0, {99, 100}},
  };
  for (const WindowCase& c : cases) {
    analysis::Region r;
    r.offset = c.offset;
    r.size = c.size;
    EXPECT_EQ(sector_windows(0.5, arc, r, c.windows, c.window_size), c.expected) << c.what;
  }
  analysis::Region r;
  r.size = 100000;
  // Past the arc's ends the fractions clamp to 0 and 1.
  EXPECT_EQ(sector_windows(-5.0, arc, r, 100, 1000), (WindowRange{0, 1}));
  EXPECT_EQ(sector_windows(5.0, arc, r, 100, 1000), (WindowRange{99, 100}));
}

TEST(StringLabelPlacer, KeepsLabelsApartAndStopsBeforeTheFirstAfterAFullTurn) {
  StringLabelPlacer p;
  EXPECT_TRUE(p.try_place(-1.5, -1.4));
  EXPECT_FALSE(p.try_place(-1.395, -1.3));  // within 0.006 of the previous label
  EXPECT_FALSE(p.try_place(-1.45, -1.2));   // overlaps it
  EXPECT_TRUE(p.try_place(-1.39, -1.3));    // a later, shorter label still fits
  EXPECT_TRUE(p.try_place(4.0, 4.5));
  // The first label starts at −1.5: a label may end no later than −1.5 + 2π − 0.006.
  EXPECT_FALSE(p.try_place(4.6, -1.5 + 2 * PI - 0.005));
  EXPECT_TRUE(p.try_place(4.6, -1.5 + 2 * PI - 0.007));
}

std::vector<analysis::Library> libs(
    std::initializer_list<std::pair<const char*, std::uint32_t>> list) {
  std::vector<analysis::Library> out;
  for (const auto& [name, count] : list) out.push_back({name, count});
  return out;
}

TEST(GroupLibraries, MergesApiSetsCountsZeroAsOneAndOrdersByLowerCaseName) {
  const auto groups = group_libraries(libs({{"USER32.dll", 10},
                                            {"api-ms-win-core-file-l1-1-0.dll", 3},
                                            {"KERNEL32.dll", 0},
                                            {"API-MS-WIN-CRT-heap-l1-1-0.dll", 0},
                                            {"kernel32.dll", 2},
                                            {"ext-ms-win-ntuser-l1.dll", 4},
                                            {"api-ms-win", 1},
                                            {"USER32.dll", 5}}));
  const std::vector<LibraryGroup> expected = {
      {"api-ms-win", 1},
      {"api-ms-win-*", 4},
      {"ext-ms-win-*", 4},
      // Equal lower-case names keep their order by count: kernel32.dll (2) first.
      {"kernel32.dll", 2},
      {"KERNEL32.dll", 1},
      {"USER32.dll", 15},
  };
  EXPECT_EQ(groups, expected);
}

TEST(GroupLibraries, KeepsThe48LargestThenSortsThemByName) {
  std::vector<analysis::Library> in;
  for (int i = 0; i < 140; ++i) in.push_back({"lib" + std::to_string(1000 + i) + ".dll", 1});
  for (int i = 0; i < 60; ++i) {
    in.push_back({(i % 2 ? "API-MS-WIN-Core-" : "api-ms-win-crt-") + std::to_string(i), 1});
  }
  in.push_back({"zlib.dll", 50});
  const auto groups = group_libraries(in);
  ASSERT_EQ(groups.size(), 48u);
  // The merged set (60) and zlib (50) lead by count; 46 of the count-1 libraries follow by name.
  EXPECT_EQ(groups[0], (LibraryGroup{"api-ms-win-*", 60}));
  EXPECT_EQ(groups[1], (LibraryGroup{"lib1000.dll", 1}));
  EXPECT_EQ(groups[46], (LibraryGroup{"lib1045.dll", 1}));
  EXPECT_EQ(groups[47], (LibraryGroup{"zlib.dll", 50}));
  EXPECT_TRUE(group_libraries({}).empty());
}

TEST(SatelliteLabel, StripsTrailingDllsAndLowersTheCase) {
  const std::pair<const char*, const char*> cases[] = {
      {"KERNEL32.dll", "kernel32"},
      {"MSVCRT.DLL", "msvcrt"},
      {"twice.dll.dll", "twice"},
      {"mixed.dll.DLL", "mixed.dll"},
      {"odd.Dll", "odd.dll"},
      {".dll", ""},
      {"libc.so.6", "libc.so.6"},
      {"api-ms-win-*", "api-ms-win-*"},
      {"a-very-long-library-name-indeed.dll", "a-very-long-library-na"},
  };
  for (const auto& [name, label] : cases) EXPECT_EQ(satellite_label(name), label) << name;
}

TEST(CoreBytes, DigestThenEntryBytesOrHeadBytesFromSixtyFour) {
  analysis::Analysis a;
  for (int i = 0; i < 32; ++i) a.sha256[i] = static_cast<std::uint8_t>(i);
  auto bytes = [](std::size_t n, std::uint8_t first) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(first + i);
    return v;
  };
  struct Case {
    std::size_t entry, head;
    std::size_t n;
    std::uint8_t at32;  // the byte after the digest, when there is one
  };
  const Case cases[] = {
      {30, 200, 56, 100},                    // 24 entry bytes
      {8, 200, 40, 100},  {5, 200, 56, 64},  // too few entry bytes: the head from 64 on
      {0, 70, 38, 64},    {0, 65, 33, 64},  {0, 64, 32, 0}, {5, 0, 32, 0},
  };
  for (const Case& c : cases) {
    a.entry_bytes = bytes(c.entry, 100);
    a.head_bytes = bytes(c.head, 0);
    const auto core = core_bytes(a);
    ASSERT_EQ(core.size(), c.n) << c.entry << " " << c.head;
    EXPECT_EQ(core[31], 31);
    if (c.n > 32) {
      EXPECT_EQ(core[32], c.at32);
    }
  }
}

}  // namespace
}  // namespace morvale::art