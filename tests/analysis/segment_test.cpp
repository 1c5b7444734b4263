/*
 * Checks how a buffer is split into labelled spans. window_samples measures fixed-width windows,
 * and segment_regions turns those samples into spans named "segment N · kind". Inputs of 300 bytes
 * come back as one span named "content" whose kind still follows the bytes. smoothed_features and
 * classify_segment are tested directly with hand-built samples. Several tests also require that
 * the spans tile the whole buffer and do not depend on the worker count.
 */
#include "detail/scan/segment.hpp"

#include <gtest/gtest.h>

#include "detail/scan/stats.hpp"
#include "platform/pool.hpp"
#include "printers.hpp"
#include "support/analysis_invariants.hpp"

namespace morvale::analysis {
namespace {

// The window width that window_samples picked goes to segment_regions together with the same
// bytes, so both stages agree on where each window lies.
std::vector<RegionSpan> segment(const std::vector<std::uint8_t>& bytes) {
  const WindowScan scan = window_samples(bytes);
  return segment_regions(bytes, scan.samples, scan.window_size);
}

std::vector<std::uint8_t> text_bytes(std::size_t n) {
  static constexpr char words[] = "the quick brown fox jumps over the lazy dog\n";
  // sizeof includes the terminating NUL, so the modulus is the 44 visible characters and the
  // pattern wraps from the newline back to 't'.
  std::vector<std::uint8_t> out(n);
  for (std::size_t i = 0; i < n; ++i)
    out[i] = static_cast<std::uint8_t>(words[i % (sizeof words - 1)]);
  return out;
}

std::vector<std::uint8_t> random_bytes(std::size_t n, std::uint64_t seed) {
  std::vector<std::uint8_t> out(n);
  for (auto& b : out) {
    // A 64-bit linear congruential step. Only the top byte is kept, and a fixed seed gives the
    // same bytes on every run.
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    b = static_cast<std::uint8_t>(seed >> 56);
  }
  return out;
}

TEST(SegmentRegions, SmallInputIsOneContentSpan) {
  EXPECT_EQ(segment(std::vector<std::uint8_t>(300, 0)),
            (std::vector{RegionSpan{"content", 0, 300, RegionKind::Padding}}));
  EXPECT_EQ(segment(text_bytes(300)),
            (std::vector{RegionSpan{"content", 0, 300, RegionKind::TextData}}));
}

TEST(SegmentRegions, ZerosAreOnePaddingSegment) {
  EXPECT_EQ(segment(std::vector<std::uint8_t>(4096, 0)),
            (std::vector{RegionSpan{"segment 1 \u00B7 padding", 0, 4096, RegionKind::Padding}}));
}

// 32768 text bytes are followed by 32768 random bytes. The tolerance of 4 × 64 lets the cut fall
// up to four 64-byte windows either side of the true boundary at 32768.
TEST(SegmentRegions, TextThenRandomSplitsNearTheMiddle) {
  auto bytes = text_bytes(32768);
  const auto noise = random_bytes(32768, 7);
  bytes.insert(bytes.end(), noise.begin(), noise.end());
  const auto spans = segment(bytes);
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[0].name, "segment 1 \u00B7 text");
  EXPECT_EQ(spans[0].kind, RegionKind::TextData);
  EXPECT_EQ(spans[1].name, "segment 2 \u00B7 compressed");
  EXPECT_EQ(spans[1].kind, RegionKind::Compressed);
  EXPECT_NEAR(static_cast<double>(spans[1].offset), 32768.0, 4 * 64.0);
  EXPECT_EQ(testing::check_region_cover(spans, bytes.size()), "");
}

// Sixty 4096-byte stretches cycle through text, zeros and random bytes. Twenty spans are expected,
// each numbered in order from 1.
TEST(SegmentRegions, ManyStretchesMergeToTwentyContiguousSpans) {
  std::vector<std::uint8_t> bytes;
  for (int k = 0; k < 60; ++k) {
    std::vector<std::uint8_t> part;
    switch (k % 3) {
      case 0: part = text_bytes(4096); break;
      case 1: part = std::vector<std::uint8_t>(4096, 0); break;
      default: part = random_bytes(4096, static_cast<std::uint64_t>(k)); break;
    }
    bytes.insert(bytes.end(), part.begin(), part.end());
  }
  const auto spans = segment(bytes);
  EXPECT_EQ(spans.size(), 20u);
  EXPECT_EQ(testing::check_region_cover(spans, bytes.size()), "");
  for (std::size_t i = 0; i < spans.size(); ++i) {
    EXPECT_TRUE(spans[i].name.starts_with("segment " + std::to_string(i + 1) + " \u00B7 "))
        << spans[i].name;
  }
}

TEST(SegmentRegions, SameResultForAnyWorkerCount) {
  auto bytes = text_bytes(100'000);
  const auto noise = random_bytes(150'000, 3);
  bytes.insert(bytes.end(), noise.begin(), noise.end());
  // The buffer holds 100,000 text bytes and 150,000 random bytes, then is zero-padded to 400,000
  // bytes, giving three different stretches.
  bytes.resize(400'000, 0);
  std::vector<RegionSpan> one;
  std::vector<RegionSpan> many;
  platform::pool::with_workers(1, [&] { one = segment(bytes); });
  platform::pool::with_workers(8, [&] { many = segment(bytes); });
  EXPECT_EQ(one, many);
}

TEST(SmoothedFeatures, AveragesTheNeighbourhood) {
  std::vector<WindowSample> samples(5);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i].entropy = static_cast<float>(i) * 0.25f;
    samples[i].zero_ratio = i == 0 ? 1.0f : 0.0f;
  }
  // At index 0 with radius 1, only samples 0 and 1 exist. Feature 0 is 1.4 × entropy averaged: (0
  // + 0.35) / 2 = 0.175. The mean zero_ratio is (1 + 0) / 2 = 0.5. The expected expressions use
  // the code's addition order so that exact double equality can hold.
  const FeatureVector f0 = smoothed_features(0, 1, samples);
  EXPECT_EQ(f0[0], (1.4 * 0.0 + 1.4 * 0.25) / 2.0);
  EXPECT_EQ(f0[1], 0.5);
  const FeatureVector f2 = smoothed_features(2, 1, samples);
  // Samples 1 to 3 give (0.35 + 0.7 + 1.05) / 3 = 0.7.
  EXPECT_EQ(f2[0], ((1.4 * 0.25 + 1.4 * 0.5) + 1.4 * 0.75) / 3.0);
}

TEST(ClassifySegment, BoundariesComeFromTheWindowWidth) {
  std::vector<WindowSample> samples(10);
  for (auto& s : samples) s.printable_ratio = 0.8f;
  // With width 100.5, windows 2 to 5 map to bytes 201 to 502, since 5 × 100.5 = 502.5 is cut down
  // to 502. The printable ratio of 0.8 gives a text span, and the argument 3 gives the segment
  // number in its name.
  const RegionSpan mid = classify_segment({2, 5, {}}, 3, samples, 100.5, 1005);
  EXPECT_EQ(mid, (RegionSpan{"segment 3 \u00B7 text", 201, 502 - 201, RegionKind::TextData}));
  // The last segment starts at 502 and ends at the input length 1005.
  const RegionSpan last = classify_segment({5, 10, {}}, 4, samples, 100.5, 1005);
  EXPECT_EQ(last.offset, 502u);
  EXPECT_EQ(last.size, 1005u - 502u);
}

}  // namespace
}  // namespace morvale::analysis
