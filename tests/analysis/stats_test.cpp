/*
 * Tests window layout and the statistics measured over bytes. window_count fixes how many windows
 * there are, up to 16384. window_bounds places each window at a fractional width. For inputs above
 * 256 bytes, window_samples widens each window to 256 bytes that stay inside the input.
 * window_stats reports entropy, byte ratios, angle and coherence. Histograms, byte_profile,
 * region_stats, ProfileIndex and the one-pass measure_windows are each checked against direct
 * counts or separate scans, usually under both 1 and 8 workers.
 */
#include "detail/scan/stats.hpp"

#include <gtest/gtest.h>

#include <numeric>

#include "detail/scan/measure.hpp"
#include "fmath/fmath.hpp"
#include "platform/pool.hpp"
#include "support/fixtures.hpp"

namespace morvale::analysis {
namespace {

using Bounds = std::pair<std::uint64_t, std::uint64_t>;

std::vector<std::uint8_t> repeated(std::size_t n, std::uint8_t b) {
  return std::vector<std::uint8_t>(n, b);
}

// The window statistics of a buffer that is exactly the window.
WindowSample sample_of(const std::vector<std::uint8_t>& bytes) {
  // The window width is overwritten with the buffer length, so window 0 covers the whole buffer
  // and window_stats measures all of it.
  WindowContext ctx = window_context(bytes);
  ctx.window_size = static_cast<double>(bytes.size());
  return window_stats(0, ctx);
}

TEST(WindowLayout, TwoHundredBytesKeepThreeShortWindows) {
  EXPECT_EQ(window_count(200), 3u);
  const double w = 200.0 / 3.0;
  // 200 / 3 ≈ 66.67, so the bounds are cut down to whole bytes: 66, 133.33 becomes 133, and the
  // last window ends at 200.
  EXPECT_EQ(window_bounds(0, w, 200), (Bounds{0, 66}));
  EXPECT_EQ(window_bounds(1, w, 200), (Bounds{66, 133}));
  EXPECT_EQ(window_bounds(2, w, 200), (Bounds{133, 200}));
  // No widening below 257 bytes: the third window sees only its own 67 bytes.
  std::vector<std::uint8_t> bytes(200, 0);
  // Only window 2 receives non-zero bytes, so windows 1 and 2 can only report ratios of exactly 1
  // and 0 if no widening happened.
  std::fill(bytes.begin() + 133, bytes.end(), 0x41);
  const auto scan = window_samples(bytes);
  ASSERT_EQ(scan.samples.size(), 3u);
  EXPECT_EQ(scan.window_size, w);
  EXPECT_EQ(scan.samples[1].zero_ratio, 1.0f);
  EXPECT_EQ(scan.samples[2].zero_ratio, 0.0f);
}

TEST(WindowLayout, ThousandBytesAreWidenedTo256InsideTheInput) {
  EXPECT_EQ(window_count(1000), 15u);
  // A marker byte only in [0, 256) and another only in [744, 1000) shows each window's reach.
  std::vector<std::uint8_t> bytes(1000, 0);
  // 255 is the last byte of the first widened window [0, 256), and 744 is the first byte of the
  // last one, since 1000 − 256 = 744. Each marker is 1 byte in 256.
  bytes[255] = 0xFF;
  bytes[744] = 0xFE;
  const auto scan = window_samples(bytes);
  ASSERT_EQ(scan.samples.size(), 15u);
  EXPECT_FLOAT_EQ(scan.samples.front().high_ratio, 1.0f / 256.0f);
  EXPECT_FLOAT_EQ(scan.samples.back().high_ratio, 1.0f / 256.0f);
  // Window 1 ([66, 133), centre 99) is also widened to [0, 256).
  EXPECT_FLOAT_EQ(scan.samples[1].high_ratio, 1.0f / 256.0f);
  // Window 7 ([466, 533)) becomes [371, 627): no marker.
  EXPECT_EQ(scan.samples[7].high_ratio, 0.0f);
}

TEST(WindowLayout, OneMebibyteWindowsStart64ApartAndSee256Bytes) {
  const std::size_t n = 1 << 20;
  EXPECT_EQ(window_count(n), 16384u);
  // 16384 windows is a ceiling: one extra byte, or 10 GiB, keeps the count.
  EXPECT_EQ(window_count(n + 1), 16384u);
  EXPECT_EQ(window_count(10ull << 30), 16384u);
  std::vector<std::uint8_t> bytes(n, 0);
  // Window 100 is [6400, 6464) before widening; it sees [6304, 6560).
  bytes[6304] = 0x80;
  bytes[6559] = 0x80;
  // 0xFF bytes sit just outside the widened reach and 0x80 bytes at both of its ends. Only the two
  // 0x80 bytes may count, so an off-by-one at either edge would change the 2 / 256 result.
  bytes[6303] = 0xFF;
  bytes[6560] = 0xFF;
  const auto scan = window_samples(bytes);
  EXPECT_EQ(scan.window_size, 64.0);
  EXPECT_FLOAT_EQ(scan.samples[100].high_ratio, 2.0f / 256.0f);
}

TEST(WindowStats, OneByteInput) {
  const std::vector<std::uint8_t> bytes = {200};
  const auto scan = window_samples(bytes);
  ASSERT_EQ(scan.samples.size(), 1u);
  EXPECT_EQ(scan.window_size, 1.0);
  EXPECT_EQ(scan.samples[0].entropy, 0.0f);
  // The mean is the byte divided by 255.
  EXPECT_EQ(scan.samples[0].mean_byte, static_cast<float>(200.0 / 255.0));
  EXPECT_EQ(byte_profile(bytes).size(), 1u);
}

TEST(WindowStats, ZeroWindow) {
  const WindowSample s = sample_of(repeated(256, 0));
  EXPECT_EQ(s.entropy, 0.0f);
  EXPECT_EQ(s.zero_ratio, 1.0f);
  // With all bytes 0, which takes no part in the direction, both angle and coherence stay 0.
  EXPECT_EQ(s.angle, 0.0f);
  EXPECT_EQ(s.coherence, 0.0f);
  EXPECT_EQ(s.mean_byte, 0.0f);
}

TEST(WindowStats, EveryValueOnceIsCappedAtFullEntropy) {
  std::vector<std::uint8_t> bytes(256);
  std::iota(bytes.begin(), bytes.end(), 0);
  const WindowSample s = sample_of(bytes);
  // Each of the 256 values appears once: 8 bits divided by 8 gives 1. Any size correction would
  // push the result above 1, and the code holds it there.
  EXPECT_EQ(s.entropy, 1.0f);
  EXPECT_FLOAT_EQ(s.printable_ratio, 98.0f / 256.0f);
  // 128 of the 256 values are 0x80 or above.
  EXPECT_FLOAT_EQ(s.high_ratio, 0.5f);
}

TEST(WindowStats, SingleValueAngles) {
  const WindowSample quarter = sample_of(repeated(100, 0x40));
  // Both cases fit an angle of b / 256 of a full turn: 0x40 gives π/2 and 0x80 gives π.
  EXPECT_EQ(quarter.angle, static_cast<float>(fmath::PI / 2));
  EXPECT_FLOAT_EQ(quarter.coherence, 1.0f);
  const WindowSample half = sample_of(repeated(100, 0x80));
  EXPECT_EQ(half.angle, static_cast<float>(fmath::PI));
  EXPECT_FLOAT_EQ(half.coherence, 1.0f);
  // Bytes 0 and 255 take no part in the direction.
  std::vector<std::uint8_t> mixed(100, 0xFF);
  mixed[0] = 0x40;
  EXPECT_FLOAT_EQ(sample_of(mixed).coherence, 1.0f);
}

TEST(WindowStats, TwoValuesGetTheCorrectedEntropy) {
  for (std::size_t n : {2u, 10u, 200u}) {
    std::vector<std::uint8_t> bytes(n, 'a');
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(n / 2), bytes.end(), 'b');
    // Halves of 'a' and 'b' give 1 bit, plus a correction of 1 / (2 n ln 2), then divided by 8.
    // For n = 2 this is (1 + 0.3607) / 8 ≈ 0.170.
    const double expected = (1.0 + 1.0 / (2.0 * static_cast<double>(n) * 0.6931471805599453)) / 8.0;
    EXPECT_EQ(sample_of(bytes).entropy, static_cast<float>(expected)) << n;
  }
}

TEST(ByteHistogram, SumsToTheLengthForAnyWorkerCount) {
  const auto bytes = testing::mixed_fixture(9 * 1048576 + 123);
  ByteHistogram one{};
  ByteHistogram many{};
  platform::pool::with_workers(1, [&] { one = byte_histogram(bytes); });
  platform::pool::with_workers(8, [&] { many = byte_histogram(bytes); });
  EXPECT_EQ(one, many);
  // Every byte is counted exactly once, so the total equals the buffer length, and the result
  // matches a plain counting loop.
  EXPECT_EQ(std::accumulate(one.begin(), one.end(), std::uint64_t{0}), bytes.size());
  ByteHistogram naive{};
  for (auto b : bytes) ++naive[b];
  EXPECT_EQ(one, naive);
}

TEST(ByteProfile, CoversEveryByteOnce) {
  for (std::size_t n : {1u, 5u, 1023u, 1024u, 1025u, 100'003u}) {
    const auto bytes = testing::mixed_fixture(n);
    const auto profile = byte_profile(bytes);
    // The profile holds at most 1024 histograms. Shorter inputs get one per byte, so 5 bytes give
    // 5 histograms.
    EXPECT_EQ(profile.size(), std::min<std::size_t>(n, 1024));
    std::uint64_t total = 0;
    for (const auto& w : profile) total += std::accumulate(w.begin(), w.end(), std::uint64_t{0});
    EXPECT_EQ(total, n);
  }
}

TEST(WindowSamples, IdenticalForAnyWorkerCount) {
  const auto bytes = testing::mixed_fixture(3 * 1048576 + 77);
  WindowScan one;
  WindowScan many;
  platform::pool::with_workers(1, [&] { one = window_samples(bytes); });
  platform::pool::with_workers(8, [&] { many = window_samples(bytes); });
  EXPECT_EQ(one.samples, many.samples);
  EXPECT_EQ(one.window_size, many.window_size);
}

TEST(RegionStats, MeasuresOnlyTheSpan) {
  std::vector<std::uint8_t> bytes(1000, 0);
  for (std::size_t i = 500; i < 600; ++i) bytes[i] = 'x';
  const Region r = region_stats({"text", 500, 100, RegionKind::TextData}, bytes);
  EXPECT_EQ(r.name, "text");
  EXPECT_EQ(r.offset, 500u);
  EXPECT_EQ(r.size, 100u);
  EXPECT_EQ(r.kind, RegionKind::TextData);
  EXPECT_EQ(r.printable_ratio, 1.0f);
  EXPECT_EQ(r.zero_ratio, 0.0f);
  EXPECT_EQ(r.entropy, 0.0f);
  // An empty span reports zero ratios and zero entropy rather than dividing by its zero size.
  const Region empty = region_stats({"none", 10, 0, RegionKind::Padding}, bytes);
  EXPECT_EQ(empty.entropy, 0.0f);
  EXPECT_EQ(empty.zero_ratio, 0.0f);
}

}  // namespace
}  // namespace morvale::analysis
namespace morvale::analysis {
namespace {

TEST(ProfileIndex, CountsEqualDirectCounts) {
  for (std::size_t n : {1u, 700u, 1024u, 5000u, 3'000'017u}) {
    const auto bytes = testing::mixed_fixture(n);
    const auto profile = byte_profile(bytes);
    const ProfileIndex index(bytes, profile);
    // tiles() must hold before region() answers are compared.
    ASSERT_TRUE(index.tiles()) << n;
    EXPECT_EQ(index.whole(), byte_histogram(bytes)) << n;
    std::uint64_t x = n;
    for (int k = 0; k < 40; ++k) {
      x = x * 6364136223846793005ull + 1442695040888963407ull;
      // off lies in [0, n) and size in [0, n − off], so every span stays inside the buffer and may
      // be empty.
      const std::uint64_t off = (x >> 17) % n;
      const std::uint64_t size = (x >> 40) % (n - off + 1);
      const RegionSpan span{"r", off, size, RegionKind::Data};
      EXPECT_EQ(index.region(span), region_stats(span, bytes)) << n << " " << off << " " << size;
    }
    const RegionSpan all{"all", 0, n, RegionKind::Code};
    EXPECT_EQ(index.region(all), region_stats(all, bytes));
  }
}

}  // namespace
}  // namespace morvale::analysis
namespace morvale::analysis {
namespace {

TEST(MeasureWindows, OnePassEqualsTheSeparateScans) {
  // Two adjacent sizes, 4,210,687 and 4,210,688, together with a small input and a larger one, are
  // each checked with one worker and with eight.
  for (std::size_t n : {5000u, 4'210'687u, 4'210'688u, 9'437'203u}) {
    const auto bytes = testing::mixed_fixture(n);
    Measurements one;
    Measurements many;
    platform::pool::with_workers(1, [&] { one = measure_windows(bytes); });
    platform::pool::with_workers(8, [&] { many = measure_windows(bytes); });
    const WindowScan scan = window_samples(bytes);
    EXPECT_EQ(one.samples, scan.samples) << n;
    EXPECT_EQ(one.window_size, scan.window_size) << n;
    EXPECT_EQ(one.byte_profile, byte_profile(bytes)) << n;
    EXPECT_EQ(many.samples, one.samples) << n;
    EXPECT_EQ(many.byte_profile, one.byte_profile) << n;
  }
}

}  // namespace
}  // namespace morvale::analysis
