/*
 * Tests the flux painter end to end on real analyses of synthetic inputs. The fixture paints a
 * portrait canvas through a PaintContext that holds a cancel flag and records every progress
 * value. It takes either the one-call paint_flux path (speculative tracing, banded drawing) or
 * plan_flux followed by draw_flux_plan for the other modes. The tests compare canvases bit for bit
 * across worker counts and strict ordering, and check progress values and their order. They also
 * cover cancellation, art rectangles too small to seed, degenerate inputs, and which palettes,
 * seeds and printable ratios give outlines.
 */
#include "flux/flux.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/analysis.hpp"
#include "flux/flux_draw.hpp"
#include "flux/flux_plan.hpp"
#include "art/palette.hpp"
#include "fmath/fmath.hpp"
#include "platform/pool.hpp"
#include "render/fonts.hpp"

namespace morvale::art {
namespace {

// Flags a failed analysis and falls back to a default Analysis so the test can go on.
analysis::Analysis analysed(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  auto a = analysis::analyse_bytes(name, bytes, std::nullopt);
  EXPECT_TRUE(a.has_value());
  return a ? *std::move(a) : analysis::Analysis{};
}

std::vector<std::uint8_t> random_bytes(std::uint64_t n, std::uint64_t seed) {
  seeds::ArtRng rng = seeds::ArtRng::from_seed(seed);
  std::vector<std::uint8_t> b(n);
  // Keeps the top byte of each 64-bit draw, so the bytes depend only on the seed.
  for (auto& v : b) v = static_cast<std::uint8_t>(rng.next_u64() >> 56);
  return b;
}

// Text, then zeros, then noise: three landscapes in one input.
std::vector<std::uint8_t> mixed_bytes() {
  std::vector<std::uint8_t> b;
  // The 45-byte phrase repeats 889 times (40005 bytes) before the zeros begin.
  const std::string words = "the quick brown fox jumps over the lazy dog; ";
  while (b.size() < 40000) b.insert(b.end(), words.begin(), words.end());
  // Appends 30000 zero bytes after the text.
  b.resize(b.size() + 30000, 0);
  const auto noise = random_bytes(50000, 3);
  b.insert(b.end(), noise.begin(), noise.end());
  return b;
}

// Compares floats by their bit patterns, so NaN compares equal to itself and -0.0 differs from
// 0.0, which an equality on floats would not allow.
std::vector<std::uint32_t> bits(const render::Canvas& c) {
  std::vector<std::uint32_t> out;
  for (const render::Rgb& p : c.colour) {
    out.push_back(std::bit_cast<std::uint32_t>(p.r));
    out.push_back(std::bit_cast<std::uint32_t>(p.g));
    out.push_back(std::bit_cast<std::uint32_t>(p.b));
  }
  return out;
}

class PaintFlux : public ::testing::Test {
 protected:
  // Flux draws no text, but every painter receives the painting's fonts.
  static const render::Fonts& fonts() {
    // Loaded once for the whole test process and shared by every painting.
    static const render::Fonts loaded = render::load_fonts();
    return loaded;
  }

  struct Painting {
    render::Canvas canvas;
    std::vector<float> progress;
  };

  // A portrait canvas of the given width with the frame's art rectangle.
  Painting paint(const analysis::Analysis& a, PaletteChoice choice, std::uint64_t width,
                 bool cancelled = false, FluxTracing tracing = FluxTracing::Speculative,
                 FluxDrawing drawing = FluxDrawing::Banded) {
    const Palette palette = build_palette(a, choice, 0);
    // Integer height width × 5 / 4: 240 gives 300, 200 gives 250.
    Painting p{render::Canvas(width, width * 5 / 4, palette.background), {}};
    p.canvas.seed = a.data_seed;
    // When cancelled is true the flag is already set before painting starts.
    std::atomic<bool> cancel{cancelled};
    const PaintProgress progress = [&](float f) { p.progress.push_back(f); };
    const ArtRect r = art_rect(1.0, 1.25, true);
    const PaintContext ctx{
        a,    palette, fonts(), cancel, progress,
        r.x0, r.y0,    r.x1,    r.y1,   seeds::ArtRng::from_seed(a.data_seed ^ 0x51)};
    // Only the default pair of modes goes through paint_flux; the others plan first, and a plan
    // that fails leaves the canvas at the background.
    if (tracing == FluxTracing::Speculative && drawing == FluxDrawing::Banded) {
      paint_flux(p.canvas, ctx);
    } else if (const auto plan = plan_flux(ctx, tracing)) {
      draw_flux_plan(p.canvas, ctx, *plan, drawing);
    }
    return p;
  }

  static std::uint64_t changed_pixels(const render::Canvas& c, render::Rgb background) {
    std::uint64_t n = 0;
    // Counts every pixel that differs from the background colour.
    for (const render::Rgb& p : c.colour) n += !(p == background);
    return n;
  }
};

TEST_F(PaintFlux, SameCanvasForAnyWorkerCountAsInStrictOrder) {
  const std::vector<analysis::Analysis> inputs = {analysed("mixed.bin", mixed_bytes()),
                                                  analysed("noise.bin", random_bytes(200000, 9))};
  for (const analysis::Analysis& a : inputs) {
    for (PaletteChoice choice : {PaletteChoice::Paper, PaletteChoice::Ember}) {
      std::optional<Painting> strict, one, many;
      // One worker paints both the fully sequential reference and the default path; eight workers
      // then repaint the default path, and all three must match exactly, progress included.
      platform::pool::with_workers(1, [&] {
        strict = paint(a, choice, 240, false, FluxTracing::Sequential, FluxDrawing::Sequential);
        one = paint(a, choice, 240);
      });
      platform::pool::with_workers(8, [&] { many = paint(a, choice, 240); });
      EXPECT_EQ(bits(one->canvas), bits(strict->canvas));
      EXPECT_EQ(bits(many->canvas), bits(strict->canvas));
      EXPECT_EQ(many->progress, strict->progress);
      const Palette palette = build_palette(a, choice, 0);
      // More than half of the 240 × 300 pixels must be painted, so an empty canvas cannot pass as
      // a match.
      EXPECT_GT(changed_pixels(strict->canvas, palette.background), 240u * 300u / 2);
    }
  }
}

TEST_F(PaintFlux, ReportsEachLoopFromItsFirstItemAndStaysBelowThePipeline) {
  const Painting p = paint(analysed("mixed.bin", mixed_bytes()), PaletteChoice::Tide, 200);
  ASSERT_FALSE(p.progress.empty());
  // Progress must begin at 0.05, include 0.45 and 0.65, never go down, and end below 0.93.
  EXPECT_EQ(p.progress.front(), 0.05f);
  for (float f : {0.45f, 0.65f}) {
    EXPECT_NE(std::find(p.progress.begin(), p.progress.end(), f), p.progress.end()) << f;
  }
  for (std::size_t i = 1; i < p.progress.size(); ++i) EXPECT_GE(p.progress[i], p.progress[i - 1]);
  EXPECT_LT(p.progress.back(), 0.93f);
}

TEST_F(PaintFlux, CancelledBeforeTheStartPaintsAndReportsNothing) {
  const analysis::Analysis a = analysed("noise.bin", random_bytes(50000, 4));
  // Painted with the cancel flag already set.
  const Painting p = paint(a, PaletteChoice::Nocturne, 160, true);
  EXPECT_TRUE(p.progress.empty());
  EXPECT_EQ(changed_pixels(p.canvas, build_palette(a, PaletteChoice::Nocturne, 0).background), 0u);
}

TEST_F(PaintFlux, DegenerateInputsPaintFinitePictures) {
  std::vector<analysis::Analysis> inputs = {
      analysed("one.bin", {0x41}), analysed("zeros.bin", std::vector<std::uint8_t>(65536, 0)),
      analysed("noise.bin", random_bytes(300000, 5)),
      analysed("ff.bin", std::vector<std::uint8_t>(4096, 0xFF))};
  // Regions of zero length, and samples naming regions beyond the list.
  analysis::Analysis odd = inputs[2];
  // Zero-size regions, plus sample region indices cycling through 0–39.
  for (analysis::Region& r : odd.regions) r.size = 0;
  for (std::uint64_t i = 0; i < odd.samples.size(); ++i)
    odd.samples[i].region = static_cast<std::uint16_t>(i % 40);
  inputs.push_back(odd);
  for (const analysis::Analysis& a : inputs) {
    for (PaletteChoice choice : {PaletteChoice::Graphite, PaletteChoice::Nocturne}) {
      const Painting p = paint(a, choice, 150);
      for (const render::Rgb& c : p.canvas.colour) {
        // Every channel of every pixel must be finite, whatever the input.
        ASSERT_TRUE(fmath::is_finite(c.r) && fmath::is_finite(c.g) && fmath::is_finite(c.b));
      }
      // Each degenerate input must still paint at least one pixel.
      EXPECT_GT(changed_pixels(p.canvas, build_palette(a, choice, 0).background), 0u) << a.name;
    }
  }
}

TEST_F(PaintFlux, AllZeroInputHasNoFineStrokes) {
  const analysis::Analysis a = analysed("zeros.bin", std::vector<std::uint8_t>(65536, 0));
  const Palette palette = build_palette(a, PaletteChoice::Paper, 0);
  std::atomic<bool> cancel{false};
  // A default-constructed progress callback, never assigned.
  const PaintProgress progress;
  // The art area is the whole unit square.
  const PaintContext ctx{a,   palette, fonts(), cancel, progress,
                         0.0, 0.0,     1.0,     1.0,    seeds::ArtRng::from_seed(8)};
  const auto plan = plan_flux(ctx);
  ASSERT_TRUE(plan);
  EXPECT_GT(plan->main_count, 0u);
  // The stroke count equals the main count, so no strokes come after the main ones.
  EXPECT_EQ(plan->strokes.size(), plan->main_count);
}

TEST_F(PaintFlux, AnArtAreaTooSmallForAnySeedIsAnEmptyPicture) {
  const analysis::Analysis a = analysed("noise.bin", random_bytes(20000, 6));
  const Palette palette = build_palette(a, PaletteChoice::Terra, 0);
  // One canvas is reused across all rectangles, so a stroke from any of them would fail every
  // later check too.
  render::Canvas canvas(100, 100, palette.background);
  std::atomic<bool> cancel{false};
  std::vector<float> reported;
  const PaintProgress progress = [&](float f) { reported.push_back(f); };
  // A strip 0.02 wide, a rectangle of zero area, and one with its corners swapped.
  for (const ArtRect r :
       {ArtRect{0.4, 0.4, 0.42, 0.9}, ArtRect{0.5, 0.5, 0.5, 0.5}, ArtRect{0.9, 0.9, 0.1, 0.1}}) {
    const PaintContext ctx{a,    palette, fonts(), cancel, progress,
                           r.x0, r.y0,    r.x1,    r.y1,   seeds::ArtRng::from_seed(1)};
    paint_flux(canvas, ctx);
    EXPECT_EQ(changed_pixels(canvas, palette.background), 0u);
  }
  // None of the three reported any progress either.
  EXPECT_TRUE(reported.empty());
}

TEST_F(PaintFlux, OutlinesOnDarkPalettesAndOnSomeLightOnes) {
  analysis::Analysis a = analysed("noise.bin", random_bytes(20000, 7));
  struct Case {
    PaletteChoice choice;
    std::uint64_t identity_seed;
    double printable_ratio;
    bool outline;
  };
  // (seed >> 11) × 2^-53 is 0.25 for 1 << 62 and 0.5 for 1 << 63.
  const std::vector<Case> cases = {
      {PaletteChoice::Nocturne, 1ull << 63, 0.9, true},
      {PaletteChoice::Ember, 1ull << 63, 0.9, true},
      {PaletteChoice::Paper, 1ull << 62, 0.2, true},
      {PaletteChoice::Paper, 1ull << 63, 0.2, false},
      {PaletteChoice::Tide, 1ull << 62, 0.5, false},
      {PaletteChoice::Terra, 1ull << 62, 0.49, true},
  };
  for (const Case& c : cases) {
    // The same analysis is changed in place for each case; only these two fields and the palette
    // vary.
    a.identity_seed = c.identity_seed;
    a.printable_ratio = c.printable_ratio;
    const Palette palette = build_palette(a, c.choice, 0);
    std::atomic<bool> cancel{false};
    const PaintProgress progress;
    // Plans on a 0.3 × 0.3 art area; only the outline flag is checked.
    const PaintContext ctx{a,   palette, fonts(), cancel, progress,
                           0.0, 0.0,     0.3,     0.3,    seeds::ArtRng::from_seed(2)};
    const auto plan = plan_flux(ctx);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->outline, c.outline) << palette.name << " " << c.printable_ratio;
  }
}

}  // namespace
}  // namespace morvale::art
