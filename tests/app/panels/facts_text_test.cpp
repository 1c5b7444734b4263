/*
 * Checks the facts panel text and its small entropy chart. It covers the key and value rows built
 * from an analysis, the kind line, the points of the entropy line and how flat runs are thinned,
 * and the proportional region marks. Analyses are built by hand with values chosen so that
 * rounding ties, a wrapped counter and truncation show up in exact strings.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/panels/facts_text.hpp"

namespace morvale::app {
namespace {

analysis::Analysis sample_analysis() {
  analysis::Analysis a;
  a.name = "tool.exe";
  // 1536 bytes shows as 1.50 KB, so a kilobyte is 1024 bytes here, and the exact count is grouped
  // by thousands.
  a.size = 1536;
  a.regions.resize(3);
  a.mean_entropy = 0.765625;  // × 8 = 6.125 exactly: the tie goes to the even digit
  a.libraries = {{"kernel32.dll", 4294967295u}, {"user32.dll", 2}};  // the sum wraps to 1
  a.string_count = 12345;
  a.repeat_ratio = 0.0625;  // × 100 = 6.25 exactly
  // Digest bytes 0 to 31 make the shortened form easy to read: the first six bytes, an ellipsis,
  // then the last three, 1d1e1f.
  for (std::size_t i = 0; i < a.sha256.size(); ++i) a.sha256[i] = static_cast<std::uint8_t>(i);
  return a;
}

TEST(FactRows, WithoutAVersionShowsFiveRowsInOrder) {
  // Rows come in this order: size, regions with the mean entropy, imports, strings with the repeat
  // share, then the digest. 6.125 shows as 6.12 and 6.25% as 6.2% because ties round to even. The
  // function count of 1 comes from the wrapped sum.
  const std::vector<FactRow> expected = {
      {"size", "1.50 KB (1,536 B)"},          {"regions", "3  \u00b7  H 6.12 bits/byte"},
      {"imports", "2 libs \u00b7 1 fn"},      {"strings", "12,345  \u00b7  repeats 6.2%"},
      {"sha256", "000102030405\u20261d1e1f"},
  };
  EXPECT_EQ(fact_rows(sample_analysis()), expected);
}

// The version is cut by characters, not bytes: 30 characters become 24 even though the first takes
// two bytes. Its row goes just before sha256.
TEST(FactRows, AVersionRowComesBeforeTheDigestCutToTwentyFourCharacters) {
  analysis::Analysis a = sample_analysis();
  a.version = "\u00fc2345678901234567890123456789";  // 30 characters, the first one two bytes
  const std::vector<FactRow> rows = fact_rows(a);
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[4].key, "version");
  EXPECT_EQ(rows[4].value, "\u00fc23456789012345678901234");
  EXPECT_EQ(rows[5].key, "sha256");
}

// Here the ties round up, 18.75 to 18.8 and 6.375 to 6.38, because rounding down would leave an
// odd digit. Together with the sample rows, this rules out always rounding one way.
TEST(FactRows, RoundsHalfToEvenFromTheExactValue) {
  analysis::Analysis a = sample_analysis();
  a.repeat_ratio = 0.1875;    // 18.75 → 18.8
  a.mean_entropy = 0.796875;  // 6.375 → 6.38
  const std::vector<FactRow> rows = fact_rows(a);
  EXPECT_EQ(rows[1].value, "3  \u00b7  H 6.38 bits/byte");
  EXPECT_EQ(rows[3].value, "12,345  \u00b7  repeats 18.8%");
}

TEST(FactRows, IllFormedVersionBytesShowAsReplacementCharacters) {
  analysis::Analysis a = sample_analysis();
  a.version = std::string("1.\xff", 3);
  EXPECT_EQ(fact_rows(a)[4].value, "1.\ufffd");
}

// With an empty arch label the kind line is the kind label alone; otherwise the two are joined by
// a middle dot.
TEST(KindLine, AddsTheArchitectureOnlyWhenThereIsOne) {
  analysis::Analysis a;
  a.kind_label = "PE32+ executable";
  EXPECT_EQ(kind_line(a), "PE32+ executable");
  a.arch_label = "x86-64";
  EXPECT_EQ(kind_line(a), "PE32+ executable \u00b7 x86-64");
}

// Builds a 100-byte analysis whose only content is one window sample per given entropy, as input
// for entropy_line.
analysis::Analysis with_entropies(const std::vector<float>& entropies) {
  analysis::Analysis a;
  a.size = 100;
  for (float e : entropies) {
    analysis::WindowSample sample;
    sample.entropy = e;
    a.samples.push_back(sample);
  }
  return a;
}

TEST(EntropyLine, AveragesEachColumnsShareOfTheSamples) {
  // Four samples over two columns: each column is the mean of two.
  const analysis::Analysis a = with_entropies({0.0f, 1.0f, 0.5f, 0.5f});
  // The line starts on the base at x, 30 below y, has one point per column at x plus the column
  // index, and ends on the base at x plus the width. Column 0 averages 0.0 and 1.0 to 0.5, giving
  // 50 minus 15, so 35. Column 1 averages 0.5 and 0.5, also 35.
  const std::vector<MapPoint> expected = {{10, 50}, {10, 35}, {11, 35}, {12, 50}};
  EXPECT_EQ(entropy_line(a, 10, 20, 2), expected);
}

TEST(EntropyLine, RepeatsSamplesWhenColumnsOutnumberThem) {
  const analysis::Analysis a = with_entropies({1.0f, 0.0f});
  // With four columns and two samples, columns 0 and 1 take entropy 1.0 (y 0), and columns 2 and 3
  // take 0.0 (y 30, the base).
  const std::vector<MapPoint> expected = {{0, 30}, {0, 0}, {1, 0}, {2, 30}, {3, 30}, {4, 30}};
  EXPECT_EQ(entropy_line(a, 0, 0, 4), expected);
}

TEST(EntropyLine, ANarrowOrBrokenWidthStillGivesOneColumn) {
  const analysis::Analysis a = with_entropies({1.0f});
  // A width of 0.4 or a negative width still gives one column, so three points: start, column and
  // end. With no samples and width 3 there are three column points plus the two ends.
  EXPECT_EQ(entropy_line(a, 0, 0, 0.4f).size(), 3u);
  EXPECT_EQ(entropy_line(a, 0, 0, -5.0f).size(), 3u);
  EXPECT_EQ(entropy_line(analysis::Analysis{}, 0, 0, 3.0f).size(),
            5u);  // no samples: no read past the end
}

TEST(EntropyLine, FlatStretchesKeepOnlyTheirEnds) {
  struct Case {
    std::vector<MapPoint> line, expected;
  };
  const Case cases[] = {
      // A level run of four points keeps its first and last; slopes and single steps stay.
      {{{0, 30}, {0, 5}, {1, 5}, {2, 5}, {3, 5}, {3, 9}, {4, 30}},
       {{0, 30}, {0, 5}, {3, 5}, {3, 9}, {4, 30}}},
      // Level runs at both ends: the base points and the run's far ends remain.
      {{{0, 30}, {1, 30}, {2, 30}, {3, 7}, {4, 30}, {5, 30}, {6, 30}},
       {{0, 30}, {2, 30}, {3, 7}, {4, 30}, {6, 30}}},
      // Nothing level: unchanged.
      {{{0, 30}, {0, 1}, {1, 2}, {2, 30}}, {{0, 30}, {0, 1}, {1, 2}, {2, 30}}},
      // Too short to have an interior.
      {{{0, 3}, {1, 3}}, {{0, 3}, {1, 3}}},
      {{}, {}},
  };
  // drop_flat_interior_points edits the vector in place, so each case copies its input first.
  for (const Case& c : cases) {
    std::vector<MapPoint> line = c.line;
    drop_flat_interior_points(line);
    EXPECT_EQ(line, c.expected);
  }
}

TEST(EntropyLine, ARepeatedSampleBecomesOneSegment) {
  // Two samples over six columns: each mean spans three columns.
  const analysis::Analysis a = with_entropies({1.0f, 0.0f});
  std::vector<MapPoint> line = entropy_line(a, 0, 0, 6);
  drop_flat_interior_points(line);
  // Columns 0 to 2 sit at y 0, and columns 3 to 5 sit on the base along with the end point (6,
  // 30). The top run keeps only (0, 0) and (2, 0), and the base run from (3, 30) to (6, 30) loses
  // its two interior points.
  const std::vector<MapPoint> expected = {{0, 30}, {0, 0}, {2, 0}, {3, 30}, {6, 30}};
  EXPECT_EQ(line, expected);
}

analysis::Region region(std::uint64_t offset, std::uint64_t size) {
  analysis::Region r;
  r.offset = offset;
  r.size = size;
  return r;
}

TEST(RegionMarks, SpanTheBarInProportionAndAreAtLeastOnePointWide) {
  analysis::Analysis a;
  a.size = 1000;
  a.regions = {region(0, 500), region(500, 0) /* empty: still one point wide */, region(500, 500)};
  const art::Palette palette;
  // The bar starts at x 100 and is 200 wide for 1000 bytes, so 500 bytes span 100 points. Region 0
  // maps to 100 to 200 and region 2 to 200 to 300, and the empty region at offset 500 is widened
  // to one point, 200 to 201.
  const std::vector<RegionMark> marks = region_marks(a, palette, 100, 200);
  ASSERT_EQ(marks.size(), 3u);
  EXPECT_FLOAT_EQ(marks[0].left, 100);
  EXPECT_FLOAT_EQ(marks[0].right, 200);
  EXPECT_FLOAT_EQ(marks[1].left, 200);
  EXPECT_FLOAT_EQ(marks[1].right, 201);
  EXPECT_FLOAT_EQ(marks[2].left, 200);
  EXPECT_FLOAT_EQ(marks[2].right, 300);
}

}  // namespace
}  // namespace morvale::app
