#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "analysis/analysis.hpp"
#include "art/mat.hpp"
#include "art/paint.hpp"
#include "art/pipeline.hpp"
#include "art/sample_analyses.hpp"
#include "fmath/fmath.hpp"
#include "render/fonts.hpp"
#include "render/post.hpp"
#include "support/address_space.hpp"

namespace morvale::art {
namespace {

ArtSettings settings_with(Aspect aspect, bool frame = true,
                          PaletteChoice palette = PaletteChoice::Paper) {
  ArtSettings s;
  s.aspect = aspect;
  s.frame = frame;
  s.palette = palette;
  return s;
}

std::vector<std::uint32_t> bits_of(const render::Canvas& c) {
  std::vector<std::uint32_t> bits;
  for (const render::Rgb& p : c.colour) {
    bits.push_back(std::bit_cast<std::uint32_t>(p.r));
    bits.push_back(std::bit_cast<std::uint32_t>(p.g));
    bits.push_back(std::bit_cast<std::uint32_t>(p.b));
  }
  return bits;
}

const analysis::Analysis& sample() { return testing::sample_analysis("elf"); }

// The layout extents are the aspect's own proportions at every long side; the coverage extents
// follow the rounded pixel size (1638 / 1638 × 2048 / 1638, 1500 / 843 × 843 / 843).
TEST(PaintArtwork, SizesAndExtentsPerAspectAtTheLongSide) {
  struct Row {
    Aspect aspect;
    std::uint64_t long_side, width, height;
    double w, h, pw, ph;
  };
  const Row rows[] = {
      {Aspect::Square, 1500, 1500, 1500, 1.0, 1.0, 1.0, 1.0},
      {Aspect::Portrait, 1500, 1200, 1500, 1.0, 1.25, 1.0, 1.25},
      {Aspect::Landscape, 1500, 1500, 843, 16.0 / 9.0, 1.0, 1500.0 / 843.0, 1.0},
      // unknown values act as Landscape
      {static_cast<Aspect>(7), 1500, 1500, 843, 16.0 / 9.0, 1.0, 1500.0 / 843.0, 1.0},
      {Aspect::Square, 2048, 2048, 2048, 1.0, 1.0, 1.0, 1.0},
      {Aspect::Portrait, 2048, 1638, 2048, 1.0, 1.25, 1.0, 2048.0 / 1638.0},
      {Aspect::Landscape, 2048, 2048, 1152, 16.0 / 9.0, 1.0, 16.0 / 9.0, 1.0},
      {Aspect::Portrait, 6144, 4915, 6144, 1.0, 1.25, 1.0, 6144.0 / 4915.0},
  };
  for (const Row& r : rows) {
    const ArtworkPlan plan = plan_artwork(sample(), settings_with(r.aspect), r.long_side);
    EXPECT_EQ(plan.size, (PixelSize{r.width, r.height}));
    EXPECT_EQ(plan.w, r.w) << r.long_side;
    EXPECT_EQ(plan.h, r.h) << r.long_side;
    EXPECT_EQ(plan.pw, r.pw) << r.long_side;
    EXPECT_EQ(plan.ph, r.ph) << r.long_side;
    EXPECT_EQ(plan.rect, (ArtRect{0.068, 0.068, r.w - 0.068, r.h - 0.155})) << r.long_side;
  }
}

TEST(PaintArtwork, PaintsACanvasOfThePlannedSize) {
  const std::atomic<bool> cancel{false};
  const auto canvas = paint_artwork(sample(), settings_with(Aspect::Landscape), 400, cancel, {});
  ASSERT_TRUE(canvas.has_value());
  EXPECT_EQ(canvas->width, 400u);
  EXPECT_EQ(canvas->height, 225u);
  EXPECT_EQ(canvas->scale, 225.0);
  EXPECT_EQ(canvas->seed, sample().data_seed);
}

// Long sides 0 and 1 would give a zero side ((4 × 1) / 5 = 0, (9 × 1) / 16 = 0), a zero scale
// and extents that are not numbers: the side is raised to one pixel instead.
TEST(PaintArtwork, ZeroSidesAreRaisedToOnePixel) {
  struct Row {
    Aspect aspect;
    std::uint64_t long_side, width, height;
  };
  const Row rows[] = {
      {Aspect::Square, 0, 1, 1},    {Aspect::Portrait, 0, 1, 1},  {Aspect::Landscape, 0, 1, 1},
      {Aspect::Portrait, 1, 1, 1},  {Aspect::Landscape, 1, 1, 1}, {Aspect::Portrait, 2, 1, 2},
      {Aspect::Landscape, 2, 2, 1},
  };
  const std::atomic<bool> cancel{false};
  for (const Row& r : rows) {
    for (bool frame : {true, false}) {
      const auto canvas =
          paint_artwork(sample(), settings_with(r.aspect, frame), r.long_side, cancel, {});
      ASSERT_TRUE(canvas.has_value());
      EXPECT_EQ(canvas->width, r.width) << r.long_side;
      EXPECT_EQ(canvas->height, r.height) << r.long_side;
      for (const render::Rgb& p : canvas->colour) {
        EXPECT_TRUE(p.r == p.r && p.g == p.g && p.b == p.b) << "NaN at long side " << r.long_side;
      }
    }
  }
}

TEST(PaintArtwork, CancelledBeforeTheCallGivesNothingAndNeverReportsTheFinish) {
  std::atomic<bool> cancel{true};
  std::vector<float> reported;
  const PaintProgress progress = [&](float f) { reported.push_back(f); };
  for (Style style : {Style::Flux, Style::Orbit, Style::Strata, Style::Mosaic}) {
    ArtSettings s;
    s.style = style;
    EXPECT_FALSE(paint_artwork(sample(), s, 200, cancel, progress).has_value());
  }
  for (float f : reported) EXPECT_LT(f, 0.93f);
}

// 12 bytes of colour a pixel, and beside it the larger of two 4-byte planes of the stroke band
// (the whole of a preview: 1500 rows; 3 Mi cells of a larger canvas: 640 rows of 4915, 240 of
// 13107) and 3 bytes a pixel of 8-bit output.
TEST(PaintArtwork, ThePaintingsStorageIsItsColourAndTheLargerOfItsBandsAndItsOutput) {
  EXPECT_EQ(painting_bytes(PixelSize{1200, 1500}), 21'600'000u + 14'400'000u);
  EXPECT_EQ(painting_bytes(PixelSize{4915, 6144}), 362'373'120u + 90'593'280u);
  EXPECT_EQ(painting_bytes(PixelSize{13107, 16384}), 2'576'941'056u + 644'235'264u);
  EXPECT_EQ(painting_bytes(PixelSize{48, 100'000}), 57'600'000u + 25'165'824u);
  EXPECT_EQ(painting_bytes(PixelSize{1ull << 40, 1ull << 40}), UINT64_MAX);  // saturates
}

// A size the memory cannot hold fails before anything is painted (no progress is reported),
// with a message that says how much it needs: 3,221,176,320 bytes are 3.00 GiB.
TEST(PaintArtwork, APictureBeyondTheMemoryThatCanBeHadFailsBeforePainting) {
  if (!testing::ADDRESS_SPACE_CAN_BE_LIMITED) GTEST_SKIP() << testing::ADDRESS_SPACE_UNLIMITED_WHY;
  EXPECT_EXIT(
      {
        testing::limit_address_space_growth(std::size_t{512} << 20);
        const std::atomic<bool> cancel{false};
        int reports = 0;
        const PaintProgress progress = [&](float) { ++reports; };
        const PaintResult canvas =
            paint_artwork(sample(), settings_with(Aspect::Portrait), 16384, cancel, progress);
        if (canvas) std::exit(1);
        std::fprintf(stderr, "%s: %s, %d reports\n",
                     canvas.error().stop == PaintStop::OutOfMemory ? "out of memory" : "cancelled",
                     canvas.error().message.c_str(), reports);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0),
      "out of memory: not enough memory to paint 13107 x 16384 pixels \\(it needs 3\\.00 GB\\), "
      "0 reports");
}

TEST(PaintArtwork, ReportsTheFinishLastAndReleasesTheScratchPlanes) {
  const std::atomic<bool> cancel{false};
  std::vector<float> reported;
  const PaintProgress progress = [&](float f) { reported.push_back(f); };
  for (Style style : {Style::Flux, Style::Orbit, Style::Strata, Style::Mosaic}) {
    reported.clear();
    ArtSettings s;
    s.style = style;
    const auto canvas = paint_artwork(sample(), s, 200, cancel, progress);
    ASSERT_TRUE(canvas.has_value());
    ASSERT_GE(reported.size(), 2u);
    EXPECT_EQ(reported[reported.size() - 2], 0.93f);
    EXPECT_EQ(reported.back(), 1.0f);
    for (std::size_t i = 0; i + 2 < reported.size(); ++i) EXPECT_LT(reported[i], 0.93f);
    EXPECT_EQ(canvas->scratch_bytes(), 0u);
  }
}

TEST(PaintArtwork, TheFrameDecidesTheStartingColourAndTheArtRectangle) {
  const analysis::Analysis& a = sample();
  const ArtworkPlan framed = plan_artwork(a, settings_with(Aspect::Portrait, true), 100);
  const render::Canvas with_mat = prepared_canvas(framed, a);
  EXPECT_EQ(with_mat.colour[0], mat_colour());  // outside the art rectangle

  const ArtworkPlan bare =
      plan_artwork(a, settings_with(Aspect::Portrait, false, PaletteChoice::Nocturne), 100);
  EXPECT_EQ(bare.rect, (ArtRect{0.0, 0.0, 1.0, 1.25}));
  const render::Canvas without = prepared_canvas(bare, a);
  // Half a pixel below the gradient's top: its top colour, not the light mat.
  EXPECT_NEAR(without.colour[0].r, bare.palette.background.r, 2e-3);
  EXPECT_NEAR(without.colour[0].g, bare.palette.background.g, 2e-3);
  EXPECT_NEAR(without.colour[0].b, bare.palette.background.b, 2e-3);
}

// Without the frame the background gradient reaches the canvas's last partial pixel row and
// column. Portrait at 12 pixels is 9 × 12: the art ends at 1.25 × 9 = 11.25 pixels, and row 11
// must be painted whole, in the gradient's bottom colour (it lies below y1, where the gradient
// stays at its end), not three quarters the plain background. Landscape at 24 is 24 × 13: the
// art ends at 16/9 × 13 = 23.11 pixels, and column 23 must match column 0 of its row (the
// gradient runs down only), not be nine tenths the plain background.
TEST(PaintArtwork, WithoutTheFrameTheGradientCoversTheLastPartialPixels) {
  const analysis::Analysis& a = sample();
  struct Row {
    Aspect aspect;
    std::uint64_t long_side;
  };
  const auto expect_near = [](const render::Rgb& got, const render::Rgb& want, const char* what) {
    EXPECT_NEAR(got.r, want.r, 1e-5) << what;
    EXPECT_NEAR(got.g, want.g, 1e-5) << what;
    EXPECT_NEAR(got.b, want.b, 1e-5) << what;
  };
  for (const Row& r : {Row{Aspect::Portrait, 12}, Row{Aspect::Landscape, 24}}) {
    const ArtworkPlan plan =
        plan_artwork(a, settings_with(r.aspect, false, PaletteChoice::Nocturne), r.long_side);
    const render::Canvas c = prepared_canvas(plan, a);
    const render::Rgb& end = plan.palette.background_end;
    const render::Rgb& start = plan.palette.background;
    // The two ends are told apart, so a partly covered pixel shows.
    ASSERT_GT(
        fmath::abs(end.r - start.r) + fmath::abs(end.g - start.g) + fmath::abs(end.b - start.b),
        0.02f);
    for (std::uint64_t y = 0; y < c.height; ++y) {
      expect_near(c.colour[y * c.width + c.width - 1], c.colour[y * c.width], "last column");
    }
    if (r.aspect == Aspect::Portrait) {
      expect_near(c.colour[(c.height - 1) * c.width], end, "last row");
    }
  }
}

// Bare, the vignette darkens the last partial pixel column with its neighbours: landscape at 24
// is 24 × 13 and the art ends at 23.11 pixels, yet column 23 must not stay a light line along the
// edge. Dividing by the same canvas with the paper texture alone leaves the vignette's factor,
// about 0.95 near the corners at the light strength 0.06.
TEST(PaintArtwork, WithoutTheFrameTheVignetteReachesTheLastPartialColumn) {
  const analysis::Analysis& a = sample();
  const ArtworkPlan plan = plan_artwork(a, settings_with(Aspect::Landscape, false), 24);
  ASSERT_FALSE(plan.palette.dark);
  render::Canvas finished(24, 13, render::Rgb{1, 1, 1});
  render::Canvas paper_only = finished;
  finish_artwork(finished, plan, render::load_fonts(), a);
  render::paper_texture(paper_only, 0.05f, a.data_seed ^ 0x9A9E);
  const auto factor = [&](std::uint64_t x, std::uint64_t y) {
    return finished.colour[y * 24 + x].g / paper_only.colour[y * 24 + x].g;
  };
  for (std::uint64_t y : {0u, 6u, 12u}) {
    EXPECT_LT(factor(23, y), 0.99f) << y;
    EXPECT_NEAR(factor(23, y), factor(22, y), 0.01f) << y;
  }
}

TEST(PaintArtwork, VariationChangesTheSeedAndHueButNotTheLayout) {
  const analysis::Analysis& a = sample();
  ArtSettings s = settings_with(Aspect::Portrait, true, PaletteChoice::Terra);
  const ArtworkPlan first = plan_artwork(a, s, 500);
  s.variation = 1;
  const ArtworkPlan second = plan_artwork(a, s, 500);
  EXPECT_NE(first.rng, second.rng);
  EXPECT_NE(first.palette, second.palette);
  EXPECT_EQ(first.size, second.size);
  EXPECT_EQ(first.rect, second.rect);
  const render::Fonts fonts = render::load_fonts();
  EXPECT_EQ(
      caption_texts(fonts, a, {first.style, &first.palette, 0, first.w, first.h, first.rect}).title,
      caption_texts(fonts, a, {second.style, &second.palette, 1, second.w, second.h, second.rect})
          .title);
}

// The finishing passes with their documented amounts: bloom only on dark palettes and before
// the mat; paper 0.05 framed or light, 0.035 unframed on dark; vignette 0.18 dark, 0.06 light.
TEST(PaintArtwork, FinishingPassesUseTheDocumentedAmounts) {
  struct Row {
    PaletteChoice palette;
    bool frame;
    bool bloomed;
    float paper, vignette;
  };
  const Row rows[] = {
      {PaletteChoice::Paper, false, false, 0.05f, 0.06f},
      {PaletteChoice::Terra, true, false, 0.05f, 0.06f},
      {PaletteChoice::Nocturne, false, true, 0.035f, 0.18f},
      {PaletteChoice::Ember, false, true, 0.035f, 0.18f},
      {PaletteChoice::Nocturne, true, true, 0.05f, 0.18f},
  };
  const analysis::Analysis& a = sample();
  const render::Fonts fonts = render::load_fonts();
  for (const Row& r : rows) {
    const ArtworkPlan plan =
        plan_artwork(a, settings_with(Aspect::Landscape, r.frame, r.palette), 160);
    render::Canvas actual = prepared_canvas(plan, a);
    // A bright patch for the bloom to spread.
    for (std::uint64_t i = 0; i < actual.width * 20; ++i)
      actual.colour[i + actual.width * 40] = {1, 1, 1};
    render::Canvas expected = actual;
    finish_artwork(actual, plan, fonts, a);

    if (r.bloomed) render::bloom(expected, 0.012, 0.55f, 0.45f);
    if (r.frame) {
      draw_mat(expected, MatExtents{plan.w, plan.h, plan.pw, plan.ph});
      draw_caption(expected, fonts, a, {plan.style, &plan.palette, 0, plan.w, plan.h, plan.rect});
    }
    render::paper_texture(expected, r.paper, a.data_seed ^ 0x9A9E);
    vignette(expected, render::CanvasRect{plan.rect.x0, plan.rect.y0, plan.rect.x1, plan.rect.y1},
             r.vignette);
    EXPECT_EQ(bits_of(actual), bits_of(expected)) << palette_text(r.palette) << " " << r.frame;
  }
}

TEST(PaintArtwork, RepeatsExactly) {
  const std::atomic<bool> cancel{false};
  ArtSettings s = settings_with(Aspect::Square, true, PaletteChoice::Ember);
  s.variation = 12;
  const auto a = paint_artwork(sample(), s, 240, cancel, {});
  const auto b = paint_artwork(sample(), s, 240, cancel, {});
  ASSERT_TRUE(a && b);
  EXPECT_EQ(bits_of(*a), bits_of(*b));
}

}  // namespace
}  // namespace morvale::art
namespace morvale::art {
namespace {

// Records at the edges of what the analysis produces: nothing measured at all, one empty region,
// a one-byte input, and a 4 GiB input described by a single sample. Every style paints them
// without a NaN reaching the canvas.
std::vector<std::pair<const char*, analysis::Analysis>> edge_analyses() {
  std::vector<std::pair<const char*, analysis::Analysis>> out;
  out.emplace_back("empty record", analysis::Analysis{});

  analysis::Analysis one_region;
  one_region.name = "one";
  one_region.size = 1000;
  one_region.regions.push_back(
      analysis::Region{"data", 0, 1000, 0.5f, 0.1f, 0.2f, 0.3f, analysis::RegionKind::Data});
  one_region.regions.push_back(
      analysis::Region{"empty", 1000, 0, 0, 0, 0, 0, analysis::RegionKind::Padding});
  out.emplace_back("one region and an empty one", one_region);

  auto one_byte = analysis::analyse_bytes("x", std::vector<std::uint8_t>{0x41}, std::nullopt);
  if (one_byte) out.emplace_back("one byte", *one_byte);

  analysis::Analysis huge;
  huge.name = "huge.bin";
  huge.size = 4ull << 30;
  huge.window_size = static_cast<double>(huge.size);
  huge.samples.push_back(analysis::WindowSample{});
  huge.regions.push_back(
      analysis::Region{"blob", 0, huge.size, 0, 1, 0, 0, analysis::RegionKind::BinaryData});
  out.emplace_back("4 GiB of zeros", huge);
  return out;
}

TEST(PaintArtwork, EveryKindOfAnalysisPaints) {
  const std::atomic<bool> cancel{false};
  for (const auto& [what, analysis] : edge_analyses()) {
    for (Style style : {Style::Auto, Style::Flux, Style::Orbit, Style::Strata, Style::Mosaic}) {
      for (bool frame : {true, false}) {
        ArtSettings s;
        s.style = style;
        s.frame = frame;
        const auto canvas = paint_artwork(analysis, s, 120, cancel, {});
        ASSERT_TRUE(canvas.has_value()) << what;
        bool finite = true;
        for (const render::Rgb& p : canvas->colour)
          finite = finite && p.r == p.r && p.g == p.g && p.b == p.b;
        EXPECT_TRUE(finite) << what << ", " << style_text(style) << ", frame " << frame;
      }
    }
  }
}

}  // namespace
}  // namespace morvale::art