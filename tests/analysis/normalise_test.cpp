/*
 * Tests merge_region_names, which joins two region names into one carrying a part count, and
 * normalise_regions, which turns a raw list of spans over an input into the region list the
 * analysis reports. The expected vectors spell out the rules. Spans are sorted stably by offset,
 * clipped to the input and cut where they overlap. Gaps are absorbed or labelled by size and
 * content, and a list over 56 spans is merged, small runs first and then the cheapest neighbouring
 * pairs. check_region_cover confirms the result still covers the input.
 */
#include "detail/formats/normalise.hpp"

#include <gtest/gtest.h>

#include "printers.hpp"
#include "support/analysis_invariants.hpp"
#include "support/fixtures.hpp"

namespace morvale::analysis {
namespace {

// Builds a span with Data as the default kind, which most cases leave unchanged.
RegionSpan span(std::string name, std::uint64_t offset, std::uint64_t size,
                RegionKind kind = RegionKind::Data) {
  return RegionSpan{std::move(name), offset, size, kind};
}

TEST(MergeRegionNames, Table) {
  struct Case {
    const char* first;
    const char* second;
    const char* result;
  };
  // Part counts add up, and a name without a count is one part. A count that does not parse counts
  // as one, as with 'y z', a bare '+' or the twenty-digit number that overflows 64 bits, while
  // '+7' reads as 7.
  const Case cases[] = {
      {".text", ".data", ".text (2 parts)"},
      {".text (2 parts)", ".rdata", ".text (3 parts)"},
      {"lib/a.so", "lib/b.so", "lib/* (2 parts)"},
      {"lib/* (2 parts)", "lib/c.so", "lib/* (3 parts)"},
      {"lib/* (3 parts)", "res/x.png", "merged (4 parts)"},
      {"merged (4 parts)", "z", "merged (5 parts)"},
      {"a/b", "a/c", "a/b (2 parts)"},
      {"x (y z)", "q", "x (2 parts)"},
      {"x (+7 parts)", "q", "x (8 parts)"},
      {"x (+ parts)", "q", "x (2 parts)"},
      {"x (99999999999999999999 parts)", "q", "x (2 parts)"},
      {" (3 parts)", "q", " (4 parts)"},
      {"", "", " (2 parts)"},
      {"merged stuff", "other", "merged (2 parts)"},
      // The common prefix is taken in characters: é and è share a lead byte but no character.
      {"res/\xC3\xA9/a", "res/\xC3\xA8/b", "res/* (2 parts)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(merge_region_names(c.first, c.second), c.result) << c.first << " + " << c.second;
}

TEST(NormaliseRegions, EmptyListBecomesPaddingOrTrailingData) {
  const std::vector<std::uint8_t> zeros(100, 0);
  // With no spans the whole input becomes one span: padding when the bytes are zero, trailing data
  // otherwise.
  EXPECT_EQ(normalise_regions({}, zeros),
            (std::vector{span("padding", 0, 100, RegionKind::Padding)}));
  const std::vector<std::uint8_t> text(100, 'a');
  EXPECT_EQ(normalise_regions({}, text),
            (std::vector{span("trailing data", 0, 100, RegionKind::BinaryData)}));
}

TEST(NormaliseRegions, OverlapsAreCutAndCoveredSpansDropped) {
  const std::vector<std::uint8_t> bytes(150, 1);
  // c lies wholly inside a and is dropped. b starts inside a and keeps only its bytes from 100 on,
  // so the two survivors meet exactly.
  const auto out =
      normalise_regions({span("a", 0, 100), span("b", 50, 100), span("c", 20, 40)}, bytes);
  EXPECT_EQ(out, (std::vector{span("a", 0, 100), span("b", 100, 50)}));
}

TEST(NormaliseRegions, LeadingGapIsAlwaysItsOwnSpan) {
  const std::vector<std::uint8_t> bytes(2000, 7);
  // A one-byte gap at offset 0 is far below the absorbing threshold, but no span comes before it
  // to grow, so it is labelled unmapped.
  const auto out = normalise_regions({span("a", 1, 1999)}, bytes);
  EXPECT_EQ(out, (std::vector{span("unmapped", 0, 1, RegionKind::BinaryData), span("a", 1, 1999)}));
}

TEST(NormaliseRegions, SmallGapsAreAbsorbedLargeOnesLabelled) {
  std::vector<std::uint8_t> bytes(100'000, 0);
  // T = 512 here: a gap of 511 grows the span before it.
  auto out = normalise_regions({span("a", 0, 1000), span("b", 1511, 98'489)}, bytes);
  // 1000 + 511 = 1511, so a now ends exactly where b starts.
  EXPECT_EQ(out, (std::vector{span("a", 0, 1511), span("b", 1511, 98'489)}));
  // A gap of 512 zero bytes becomes padding; of 512 non-zero bytes, unmapped.
  out = normalise_regions({span("a", 0, 1000), span("b", 1512, 98'488)}, bytes);
  EXPECT_EQ(out[1], span("padding", 1000, 512, RegionKind::Padding));
  // Filling the same gap with non-zero bytes changes only its label and kind.
  std::fill(bytes.begin() + 1000, bytes.begin() + 1512, 0xAA);
  out = normalise_regions({span("a", 0, 1000), span("b", 1512, 98'488)}, bytes);
  EXPECT_EQ(out[1], span("unmapped", 1000, 512, RegionKind::BinaryData));
}

TEST(NormaliseRegions, PaddingNeedsNineTenthsZeros) {
  std::vector<std::uint8_t> bytes(1000, 0);
  std::fill(bytes.begin(), bytes.begin() + 100, 1);  // exactly one tenth non-zero
  // 100 of 1,000 bytes non-zero leaves 90% zeros, which still counts as padding. One more non-zero
  // byte tips it to trailing data, so the bound is inclusive.
  EXPECT_EQ(normalise_regions({}, bytes)[0].name, "padding");
  bytes[100] = 1;
  EXPECT_EQ(normalise_regions({}, bytes)[0].name, "trailing data");
}

TEST(NormaliseRegions, GapThresholdGrowsWithTheInput) {
  std::vector<std::uint8_t> bytes(1'000'000, 0);
  // T = 2,500: a tail of 2,499 is absorbed, one of 2,500 is its own span.
  EXPECT_EQ(normalise_regions({span("a", 0, 997'501)}, bytes).size(), 1u);
  const auto out = normalise_regions({span("a", 0, 997'500)}, bytes);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1], span("padding", 997'500, 2'500, RegionKind::Padding));
}

TEST(NormaliseRegions, SpansAreClippedToTheInput) {
  const std::vector<std::uint8_t> bytes(1000, 5);
  // past is cut from 500 to the 100 bytes left. at end starts at the input's end and empty has no
  // bytes, so both vanish, and sorting puts a first.
  const auto out = normalise_regions(
      {span("past", 900, 500), span("at end", 1000, 10), span("empty", 100, 0), span("a", 0, 900)},
      bytes);
  EXPECT_EQ(out, (std::vector{span("a", 0, 900), span("past", 900, 100)}));
}

TEST(NormaliseRegions, EqualOffsetsKeepTheirOrder) {
  const std::vector<std::uint8_t> bytes(100, 5);
  // second has the same offset but comes later, so it stays after first and is cut to start at 60.
  const auto out = normalise_regions({span("first", 0, 60), span("second", 0, 100)}, bytes);
  EXPECT_EQ(out, (std::vector{span("first", 0, 60), span("second", 60, 40)}));
}

// Lays count spans of one size back to back from offset 0, named s0, s1 and so on.
std::vector<RegionSpan> contiguous(std::size_t count, std::uint64_t size,
                                   RegionKind kind = RegionKind::Code) {
  std::vector<RegionSpan> spans;
  for (std::size_t i = 0; i < count; ++i)
    spans.push_back(span("s" + std::to_string(i), i * size, size, kind));
  return spans;
}

TEST(NormaliseRegions, FiftySevenSpansBecomeFiftySix) {
  // 57 contiguous spans; the pair (10, 11) of 400 + 600 bytes is the cheapest.
  auto spans = contiguous(56, 1000);
  // s10 shrinks to 400 and s10b fills 10,400 to 11,000, so the cover stays gapless. Every other
  // neighbouring pair totals at least 1,400 (s9 with s10), against 1,000 for this one.
  spans[10].size = 400;
  spans.insert(spans.begin() + 11, span("s10b", 10'400, 600, RegionKind::Code));
  const std::vector<std::uint8_t> bytes(56'000, 1);
  const auto out = normalise_regions(spans, bytes);
  ASSERT_EQ(out.size(), 56u);
  EXPECT_EQ(testing::check_region_cover(out, bytes.size()), "");
  // The merged span keeps the first part's name and offset and covers both parts.
  EXPECT_EQ(out[10], span("s10 (2 parts)", 10'000, 1000, RegionKind::Code));
  EXPECT_EQ(out[11], span("s11", 11'000, 1000, RegionKind::Code));
}

TEST(NormaliseRegions, PairwiseKindGoesWithTheLargerSpan) {
  struct Case {
    std::uint64_t first_size, second_size;
    RegionKind expected;
  };
  // With 100 + 300 the Data span is the larger one and its kind wins; with 300 + 100, Code wins.
  // The 55 spans of 1,000 bytes after offset 400 bring the count to 57 and never form the cheapest
  // pair.
  for (const Case& c : {Case{100, 300, RegionKind::Data}, Case{300, 100, RegionKind::Code}}) {
    std::vector<RegionSpan> spans = {span("s0", 0, c.first_size, RegionKind::Code),
                                     span("s1", c.first_size, c.second_size, RegionKind::Data)};
    for (std::uint64_t i = 0; i < 55; ++i)
      spans.push_back(span("big", 400 + i * 1000, 1000, RegionKind::Data));
    const std::vector<std::uint8_t> bytes(55'400, 1);
    const auto out = normalise_regions(spans, bytes);
    ASSERT_EQ(out.size(), 56u);
    EXPECT_EQ(out[0], span("s0 (2 parts)", 0, 400, c.expected));
  }
}

TEST(NormaliseRegions, SmallRunsMergeUntilTwiceTheLimit) {
  // n = 336,000 gives s = 1,000: spans of 300 bytes join until their run reaches 2,000 bytes.
  const std::uint64_t n = 336'000;
  const std::vector<std::uint8_t> bytes(n, 1);
  std::vector<RegionSpan> spans = contiguous(40, 300, RegionKind::Data);  // [0, 12000)
  spans[1].kind = RegionKind::Code;  // 300 is not more than half of the 600-byte run: no change
  spans.push_back(span("big", 12'000, 1000, RegionKind::Code));  // size s: an item of its own
  spans.push_back(span("after", 13'000, 300, RegionKind::Data));
  // Tails of 19,000 bytes fill the rest. (336,000 − 13,300) / 19,000 rounds up to 17, and the last
  // tail is 18,700 bytes.
  for (std::uint64_t at = 13'300; at < n; at += 19'000) {
    spans.push_back(span("tail", at, std::min<std::uint64_t>(19'000, n - at)));
  }
  // 40 + 2 + 17 = 59 spans, above 56, so merging takes place.
  ASSERT_GT(spans.size(), 56u);
  const auto out = normalise_regions(spans, bytes);
  EXPECT_EQ(testing::check_region_cover(out, n), "");
  // Six runs come from the 40 small spans, big and after stay as they are, and the 17 tails
  // follow.
  ASSERT_EQ(out.size(), 6u + 2u + 17u);
  // Seven spans make each run 2,100 bytes; the last run takes the five left over.
  EXPECT_EQ(out[0], span("s0 (7 parts)", 0, 2100, RegionKind::Data));
  EXPECT_EQ(out[1], span("s7 (7 parts)", 2100, 2100, RegionKind::Data));
  EXPECT_EQ(out[5], span("s35 (5 parts)", 10'500, 1500, RegionKind::Data));
  EXPECT_EQ(out[6], span("big", 12'000, 1000, RegionKind::Code));
  // after is small, but its neighbours big and the first tail are not, so it has nothing to join
  // and stays alone.
  EXPECT_EQ(out[7], span("after", 13'000, 300, RegionKind::Data));
}

TEST(NormaliseRegions, SmallRunTakesTheKindOfAMajoritySpan) {
  const std::uint64_t n = 336'000;
  const std::vector<std::uint8_t> bytes(n, 1);
  std::vector<RegionSpan> spans = {span("a", 0, 100, RegionKind::Data),
                                   span("b", 100, 900, RegionKind::Code)};
  for (std::uint64_t at = 1000; at < n; at += 5000)
    spans.push_back(span("t", at, std::min<std::uint64_t>(5000, n - at)));
  const auto out = normalise_regions(spans, bytes);
  // 900 of the 1,000 bytes are Code, more than half, so the run takes Code. The run stops at a + b
  // because the next span, 5,000 bytes, is not small.
  EXPECT_EQ(out[0], span("a (2 parts)", 0, 1000, RegionKind::Code));
}

TEST(NormaliseRegions, ThousandsOfSpansGiveAValidCover) {
  const auto bytes = testing::mixed_fixture(200'000);
  std::vector<RegionSpan> spans;
  std::uint64_t x = 99;
  // A 64-bit linear congruential generator with a fixed start. Offsets reach past the 200,000-byte
  // input and sizes include zero, so clipping, dropping and overlap cutting all get exercised.
  // Kinds take the values 0 to 12.
  for (int i = 0; i < 5000; ++i) {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    const std::uint64_t off = (x >> 20) % 210'000;
    const std::uint64_t size = (x >> 45) % 3000;
    spans.push_back(
        span("r/" + std::to_string(i), off, size, static_cast<RegionKind>((x >> 8) % 13)));
  }
  const auto out = normalise_regions(spans, bytes);
  EXPECT_EQ(testing::check_region_cover(out, bytes.size()), "");
}

}  // namespace
}  // namespace morvale::analysis
