/*
 * Runs paint_strata end to end on small canvases and checks what it leaves behind. The checks
 * cover an untouched canvas and no progress for an empty analysis, the exact progress values,
 * where cancelling takes effect, identical pixels for any number of TBB workers, and no NaN on
 * degenerate inputs. The paint helper builds the palette, canvas and painter context for each run
 * and returns the canvas with every progress value in the order reported.
 */
#include "strata/strata.hpp"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include "analysis/analysis.hpp"
#include "art/strata/strata_fixture.hpp"

namespace morvale::art {
namespace {

using testing::PainterInputs;
using testing::regions_of;
using testing::uniform_input;

constexpr std::uint64_t W = 160, H = 200;  // portrait: art extents 1 × 1.25

struct Painted {
  render::Canvas canvas;
  std::vector<float> progress;
};

Painted paint(const analysis::Analysis& a, PaletteChoice palette, bool frame = true,
              const std::function<void(PainterInputs&, float)>& on_progress = {}) {
  PainterInputs in;
  in.palette = build_palette(a, palette, 0);
  // A given on_progress replaces the fixture's recorder but still records each value first. Tests
  // can therefore act mid-paint, for example by setting cancel.
  if (on_progress) {
    in.progress = [&in, &on_progress](float f) {
      in.seen.push_back(f);
      on_progress(in, f);
    };
  }
  render::Canvas canvas(W, H, in.palette.background);
  // Every canvas the tests compare gets the same seed, so two paints of one input start alike.
  canvas.seed = 0x5151;
  const double w = static_cast<double>(W) / canvas.scale;
  const double h = static_cast<double>(H) / canvas.scale;
  paint_strata(canvas, in.context(a, testing::shared_fonts(), w, h, frame));
  return {std::move(canvas), in.seen};
}

analysis::Analysis analysed(const std::vector<std::uint8_t>& bytes) {
  auto a = analysis::analyse_bytes("sample.bin", bytes, std::nullopt);
  // A failed analysis fails the test but returns an empty Analysis instead of dereferencing an
  // empty optional.
  EXPECT_TRUE(a.has_value());
  return a ? std::move(*a) : analysis::Analysis{};
}

std::vector<std::uint8_t> mixed_bytes(std::size_t n) {
  std::vector<std::uint8_t> b(n);
  // Xorshift with a fixed starting state, so the bytes are the same on every run.
  std::uint64_t x = 88172645463325252ull;
  for (std::size_t i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    // Runs of text, zeros and noise so the slices differ.
    const std::size_t part = (i / 4096) % 3;
    // 4096-byte blocks cycle text, zeros, noise: byte 5000 is in block 1 and is zero.
    b[i] = part == 0   ? static_cast<std::uint8_t>('a' + x % 26)
           : part == 1 ? 0
                       : static_cast<std::uint8_t>(x);
  }
  return b;
}

TEST(StrataPainter, NoRegionsDrawsNothingAndReportsNothing) {
  const analysis::Analysis empty;
  const Painted p = paint(empty, PaletteChoice::Paper);
  const render::Canvas untouched(W, H, build_palette(empty, PaletteChoice::Paper, 0).background);
  EXPECT_TRUE(p.canvas.colour == untouched.colour);
  EXPECT_TRUE(p.progress.empty());
}

TEST(StrataPainter, ProgressAfterTheSunThenEverySixteenRidges) {
  analysis::Analysis a = uniform_input(regions_of({60000}), 0x41);
  a.size_score = 0.0;  // 60 slices
  const Painted p = paint(a, PaletteChoice::Terra);
  // The first 0.2 follows the sun. The rest are ridges 0, 16, 32 and 48 of 60, with ridge 0 adding
  // 0.7 × 0 / 60; 48 is the last multiple of 16 below 60.
  const std::vector<double> expected{0.2, 0.2, 0.2 + 0.7 * 16 / 60, 0.2 + 0.7 * 32 / 60,
                                     0.2 + 0.7 * 48 / 60};
  ASSERT_EQ(p.progress.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(p.progress[i], expected[i], 1e-6);
}

TEST(StrataPainter, CancelStopsAtTheNextMultipleOfSixteen) {
  analysis::Analysis a = uniform_input(regions_of({60000}), 0x41);
  a.size_score = 0.0;
  const Painted full = paint(a, PaletteChoice::Paper);
  // Cancelled while ridge 16 is drawn: ridges 16 .. 31 still come, the check before 32 stops.
  const Painted part = paint(a, PaletteChoice::Paper, true, [](PainterInputs& in, float f) {
    // The two 0.2 reports pass; the third, 0.2 + 0.7 × 16/60 ≈ 0.387, sets cancel. That is why
    // exactly three values are recorded.
    if (f > 0.3f) in.cancel = true;
  });
  ASSERT_EQ(part.progress.size(), 3u);
  EXPECT_FALSE(part.canvas.colour == full.canvas.colour);
  // Set before the call: the sun is painted, no ridge is.
  PainterInputs in;
  in.palette = build_palette(a, PaletteChoice::Paper, 0);
  in.cancel = true;
  render::Canvas sun_only(W, H, in.palette.background);
  sun_only.seed = 0x5151;
  // Passes the art extents directly: 1 × 1.25, as the comment on W and H gives.
  paint_strata(sun_only, in.context(a, testing::shared_fonts(), 1.0, 1.25, true));
  EXPECT_EQ(in.seen, (std::vector<float>{0.2f}));
  EXPECT_FALSE(sun_only.colour == render::Canvas(W, H, in.palette.background).colour);
  EXPECT_FALSE(sun_only.colour == part.canvas.colour);
}

TEST(StrataPainter, SamePixelsForAnyNumberOfWorkers) {
  const analysis::Analysis a = analysed(mixed_bytes(200000));
  const Painted many = paint(a, PaletteChoice::Nocturne);
  Painted one = [&] {
    // Limits TBB to one worker only while this lambda runs; the limit lifts when serial goes out
    // of scope.
    tbb::global_control serial(tbb::global_control::max_allowed_parallelism, 1);
    return paint(a, PaletteChoice::Nocturne);
  }();
  EXPECT_TRUE(many.canvas.colour == one.canvas.colour);
  // A further default paint checks the result repeats from run to run.
  EXPECT_TRUE(paint(a, PaletteChoice::Nocturne).canvas.colour == many.canvas.colour);
  // Rules out a blank single-colour canvas, which would make the equality checks pass trivially.
  EXPECT_FALSE(many.canvas.colour == render::Canvas(W, H, many.canvas.colour[0]).colour);
}

// A 4 GiB input of zeros but for its first window, as the analysis describes a sparse file.
analysis::Analysis sparse_4gib() {
  // 4 << 30 bytes. The four regions, one of them empty, add up to exactly this size.
  const std::uint64_t size = std::uint64_t{4} << 30;
  std::vector<analysis::Region> regions{
      testing::region("header", 0, 4096, analysis::RegionKind::Header),
      testing::region("empty", 4096, 0, analysis::RegionKind::Data),
      testing::region("zeros", 4096, size - 8192, analysis::RegionKind::Padding),
      testing::region("tail", size - 4096, 4096, analysis::RegionKind::Overlay)};
  analysis::Analysis a = uniform_input(std::move(regions), 0x00, 16384, 0.0f);
  a.byte_profile[0][0] = 0;
  // 262144 = 2^32 / 16384, the byte count of one window, all moved from value 0 to 0x90.
  a.byte_profile[0][0x90] = 262144;
  a.entry_offset = size + 10;  // outside every slice
  // A score of 1 asks for 96 slices.
  a.size_score = 1.0;
  return a;
}

TEST(StrataPainter, DegenerateInputsPaintWithoutNaN) {
  const struct {
    const char* name;
    analysis::Analysis analysis;
  } cases[] = {
      {"one byte", analysed({0x4D})},
      {"one repeated byte", analysed(std::vector<std::uint8_t>(65536, 0xCC))},
      {"zero-length regions", uniform_input(regions_of({0, 500, 0, 0, 700}), 0x00)},
      {"only zero-length regions", uniform_input(regions_of({0, 0}), 0x00)},
      {"4 GiB sparse", sparse_4gib()},
  };
  for (const auto& c : cases) {
    for (PaletteChoice palette : {PaletteChoice::Ember, PaletteChoice::Tide}) {
      for (bool frame : {true, false}) {
        const Painted p = paint(c.analysis, palette, frame);
        EXPECT_FALSE(testing::has_nan(p.canvas)) << c.name;
        // An empty region list reports no progress, as the first test shows. Regions of zero
        // length must still report.
        if (!c.analysis.regions.empty()) {
          EXPECT_FALSE(p.progress.empty()) << c.name;
        }
      }
    }
  }
}

}  // namespace
}  // namespace morvale::art
