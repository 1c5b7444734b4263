#include "mosaic/textures.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "art/mosaic/mosaic_fixture.hpp"
#include "art/mosaic/paint_rig.hpp"

namespace morvale::art {
namespace {

using testing::same_colour;
using testing::sample_of;
using testing::tiled_analysis;
using testing::uniform_samples;
using testing::WHITE;

constexpr double PI = 3.14159265358979323846;

seeds::ArtRng advanced(seeds::ArtRng rng, std::uint64_t draws) {
  for (std::uint64_t i = 0; i < draws; ++i) rng.next_f64();
  return rng;
}

// The first seed from 1 up whose generator's first draw is below (or not below) 0.16.
seeds::ArtRng rng_whose_first_draw(bool below) {
  for (std::uint64_t seed = 1;; ++seed) {
    seeds::ArtRng probe = seeds::ArtRng::from_seed(seed);
    if ((probe.next_f64() < 0.16) == below) return seeds::ArtRng::from_seed(seed);
  }
}

struct TextureRig {
  analysis::Analysis analysis =
      tiled_analysis({100000}, uniform_samples(100, sample_of(0.5f, 0.8f)), 1000);
  TileSampler sampler{analysis};
  TileInks inks{render::BlendMode::Normal, render::Rgb{0.1f, 0.2f, 0.3f},
                render::Rgb{0.5f, 0.5f, 0.5f}};
  render::Canvas canvas{1000, 1000, WHITE};

  TileSurface surface(analysis::RegionKind kind, double entropy, double printable,
                      double angle = 0.0, TileRect rect = {0.1, 0.1, 0.2, 0.2}) const {
    TileSurface s;
    s.rect = rect;
    s.start = 0;
    s.end = 100000;
    s.stats.entropy = entropy;
    s.stats.printable_ratio = printable;
    s.stats.angle = angle;
    s.kind = kind;
    s.colour = render::Rgb{0.8f, 0.3f, 0.2f};
    s.texture = render::Rgb{0.2f, 0.3f, 0.6f};
    return s;
  }
};

TEST(MosaicCornerArc, QuarterCircleInFortyEightSteps) {
  const std::array<render::Point, 49> arc = corner_arc_points({1.0, 2.0}, 0.5, PI / 2);
  EXPECT_DOUBLE_EQ(arc[0].x, 1.0);
  EXPECT_DOUBLE_EQ(arc[0].y, 2.5);
  EXPECT_DOUBLE_EQ(arc[24].x, 1.0 - 0.5 * 0.7071067811865476);
  EXPECT_DOUBLE_EQ(arc[24].y, 2.0 + 0.5 * 0.7071067811865476);
  EXPECT_DOUBLE_EQ(arc[48].x, 0.5);
  EXPECT_NEAR(arc[48].y, 2.0, 1e-15);
}

// Text rows need more than 55 % printable bytes; below that a plain Data tile of low entropy
// is a solid block, which draws no random number.
TEST(MosaicTexture, TextRowsStartAboveFiftyFivePercentPrintable) {
  struct Case {
    double printable;
    bool rows;
  };
  for (const Case c : {Case{0.55, false}, Case{0.5501, true}, Case{0.9, true}}) {
    TextureRig rig;
    const seeds::ArtRng start = seeds::ArtRng::from_seed(7);
    seeds::ArtRng rng = start;
    draw_tile_texture(rig.canvas, rig.surface(analysis::RegionKind::Data, 0.3, c.printable),
                      rig.inks, rig.sampler, rng);
    EXPECT_EQ(rng != start, c.rows) << c.printable;
    // A solid block covers the tile's centre with the region colour.
    EXPECT_EQ(!same_colour(rig.canvas, 150, 197, WHITE), !c.rows) << c.printable;
  }
}

TEST(MosaicTexture, CodeTileDrawsOneNumberForBlockOrHatching) {
  for (const bool block : {true, false}) {
    TextureRig rig;
    const seeds::ArtRng start = rng_whose_first_draw(block);
    seeds::ArtRng rng = start;
    draw_tile_texture(rig.canvas, rig.surface(analysis::RegionKind::Code, 0.5, 0.1), rig.inks,
                      rig.sampler, rng);
    EXPECT_EQ(rng, advanced(start, 1));
    // The block fills between the hatching lines too.
    EXPECT_EQ(same_colour(rig.canvas, 150, 154, WHITE), !block);
  }
}

// Three draws per speck: 0.125² × 52000 × 0.9375 = 761.7 specks; a large tile stops at 60,000.
TEST(MosaicTexture, SpeckleDrawsThreeNumbersPerSpeckUpToTheCap) {
  struct Case {
    TileRect rect;
    double entropy;
    std::uint64_t specks;
  };
  for (const Case c :
       {Case{{0.0, 0.0, 0.125, 0.125}, 0.9375, 761}, Case{{0.0, 0.0, 0.125, 0.125}, 1.0, 812},
        Case{{0.0, 0.0, 1.0, 1.25}, 1.0, 60000}}) {
    TextureRig rig;
    const seeds::ArtRng start = seeds::ArtRng::from_seed(11);
    seeds::ArtRng rng = start;
    draw_tile_texture(rig.canvas,
                      rig.surface(analysis::RegionKind::Code, c.entropy, 0.0, 0.0, c.rect),
                      rig.inks, rig.sampler, rng);
    EXPECT_EQ(rng, advanced(start, 3 * c.specks)) << c.specks;
  }
}

// An angle of 0.1 rad rounds to 0: horizontal lines, one through the centre row, 0.00795 apart
// at entropy 0.5. An angle of 0.3 rounds to 15 degrees.
TEST(MosaicTexture, HatchingFollowsTheAngleInFifteenDegreeSteps) {
  {
    TextureRig rig;
    seeds::ArtRng rng = rng_whose_first_draw(false);
    draw_tile_texture(rig.canvas, rig.surface(analysis::RegionKind::Code, 0.5, 0.1, 0.1), rig.inks,
                      rig.sampler, rng);
    const render::Rgb on_line = rig.canvas.colour[149 * 1000 + 110];
    EXPECT_NE(on_line, WHITE);
    EXPECT_EQ(rig.canvas.colour[149 * 1000 + 190], on_line);
    EXPECT_EQ(rig.canvas.colour[149 * 1000 + 150], on_line);
    EXPECT_TRUE(same_colour(rig.canvas, 150, 154, WHITE));  // halfway to the next line
    EXPECT_TRUE(same_colour(rig.canvas, 150, 146, WHITE));
    EXPECT_NE(rig.canvas.colour[157 * 1000 + 150], WHITE);  // the next line, 7.95 px lower
  }
  // At 15 degrees the lines met along one column are not those met along another.
  for (const double angle : {0.1, 0.3}) {
    TextureRig rig;
    seeds::ArtRng rng = rng_whose_first_draw(false);
    draw_tile_texture(rig.canvas, rig.surface(analysis::RegionKind::Code, 0.5, 0.1, angle),
                      rig.inks, rig.sampler, rng);
    std::vector<bool> left, right;
    for (std::uint64_t y = 105; y < 195; ++y) {
      left.push_back(!same_colour(rig.canvas, 110, y, WHITE));
      right.push_back(!same_colour(rig.canvas, 190, y, WHITE));
    }
    EXPECT_EQ(left == right, angle == 0.1) << angle;
  }
}

// The angle picks the corner the arcs open from; the hub sits in it and the opposite corner,
// beyond the largest arc, stays empty.
TEST(MosaicTexture, QuarterArcsOpenFromTheCornerOfTheAngle) {
  struct Case {
    double angle;
    std::uint64_t cx, cy, ox, oy;  // a pixel inside the chosen and the opposite corner
  };
  const Case cases[] = {{-3.1, 103, 103, 196, 196},
                        {-1.0, 196, 103, 103, 196},
                        {0.5, 196, 196, 103, 103},
                        {2.0, 103, 196, 196, 103}};
  for (const analysis::RegionKind kind :
       {analysis::RegionKind::Resources, analysis::RegionKind::Overlay,
        analysis::RegionKind::Compressed}) {
    for (const Case& c : cases) {
      TextureRig rig;
      seeds::ArtRng rng = seeds::ArtRng::from_seed(3);
      const seeds::ArtRng start = rng;
      draw_tile_texture(rig.canvas, rig.surface(kind, 0.5, 0.1, c.angle), rig.inks, rig.sampler,
                        rng);
      EXPECT_EQ(rng, start);
      EXPECT_FALSE(same_colour(rig.canvas, c.cx, c.cy, WHITE)) << c.angle;
      EXPECT_TRUE(same_colour(rig.canvas, c.ox, c.oy, WHITE)) << c.angle;
    }
  }
}

// Entropy 1 gives 14 arcs 100 / 14 px apart around the top-left corner; a row 3.5 px below the
// corner crosses the 12 outside the hub (radius 16 px), and arcs 3, 6, 9 and 12 carry more ink.
TEST(MosaicTexture, QuarterArcsEveryThirdOneThick) {
  TextureRig rig;
  // Speckle takes every tile above entropy 0.9, so the arcs are drawn directly.
  draw_quarter_arcs(rig.canvas, rig.surface(analysis::RegionKind::Resources, 1.0, 0.1, -3.1),
                    render::BlendMode::Normal);
  std::vector<double> ink;  // per run of touched pixels along the row
  bool in_run = false;
  for (std::uint64_t x = 118; x < 205; ++x) {
    const double d = 1.0 - rig.canvas.colour[103 * 1000 + x].r;
    if (d > 0.0) {
      if (!in_run) ink.push_back(0.0);
      ink.back() += d;
    }
    in_run = d > 0.0;
  }
  ASSERT_EQ(ink.size(), 12u);  // arcs 3 .. 14
  for (std::size_t k = 0; k < 12; k += 3) {
    if (k > 0) {
      EXPECT_GT(ink[k], ink[k - 1]) << "arc " << k + 3;
    }
    EXPECT_GT(ink[k], ink[k + 1]) << "arc " << k + 3;
  }
}

// Dots every 0.0085 centred in the tile: 11 per row in a 0.1 tile, starting 7.75 px in.
TEST(MosaicTexture, DotGridForDenseData) {
  TextureRig rig;
  seeds::ArtRng rng = seeds::ArtRng::from_seed(3);
  draw_tile_texture(rig.canvas, rig.surface(analysis::RegionKind::Data, 0.6, 0.1), rig.inks,
                    rig.sampler, rng);
  // Centres at 0.1 + 0.00325 + 0.00425 + i * 0.0085: pixel 107 holds the first, 111 lies
  // between the first two.
  EXPECT_FALSE(same_colour(rig.canvas, 107, 107, WHITE));
  EXPECT_TRUE(same_colour(rig.canvas, 111, 107, WHITE));
  EXPECT_FALSE(same_colour(rig.canvas, 192, 192, WHITE));
  EXPECT_TRUE(same_colour(rig.canvas, 196, 196, WHITE));
}

TEST(MosaicTexture, BorderDotsRunClockwiseFromTheTopLeft) {
  TextureRig rig;
  draw_border_dots(rig.canvas, TileRect{0.1241, 0.1241, 0.2199, 0.2199}, render::Rgb{0, 0, 0});
  EXPECT_FALSE(same_colour(rig.canvas, 124, 124, WHITE));  // d = 0 at the corner
  EXPECT_FALSE(same_colour(rig.canvas, 130, 124, WHITE));  // d = 0.0062
  EXPECT_TRUE(same_colour(rig.canvas, 127, 124, WHITE));   // between the two
  EXPECT_TRUE(same_colour(rig.canvas, 172, 172, WHITE));   // nothing inside
  EXPECT_FALSE(same_colour(rig.canvas, 219, 127, WHITE));  // right side, d = 16 steps
  EXPECT_FALSE(same_colour(rig.canvas, 124, 215, WHITE));  // left side, d = 47 steps
}

}  // namespace
}  // namespace morvale::art