/*
 * Tests flow-field angles. A FlowSampler built from a FlowField must give exactly the angles
 * flow_angle computes directly, inside the rectangle, far beyond it, for NaN, and for coordinates
 * that put the finest noise octave at either end of the sampler's lattice tables. lattice_lanes
 * must split each of two lanes into its floor and offset. flow_angle's ridge and wander terms must
 * switch the fine and coarse noise on and off as described.
 */
#include "flux/flow_field.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <vector>

#include "flux/noise_lanes.hpp"
#include "fmath/fmath.hpp"

namespace morvale::art {
namespace {

// Angle and ridge are uniform over the 64 × 64 grid, with swirl 1.3 and phase 0.7. The rectangle
// spans 0.08–0.92 by 0.08–1.08.
FlowField field_with(double angle, double ridge, double wander, std::uint64_t seed) {
  FlowField f;
  f.rect = {0.08, 0.08, 0.92, 1.08};
  f.side = 64;
  f.angle_grid.assign(64 * 64, angle);
  f.ridge_grid.assign(64 * 64, ridge);
  f.swirl = 1.3;
  f.phase = 0.7;
  f.wander = wander;
  f.noise_seed = seed;
  return f;
}

TEST(FlowSampler, GivesTheSameAnglesAsTheHashedNoise) {
  seeds::ArtRng rng = seeds::ArtRng::from_seed(99);
  // The seeds include zero and the all-ones value, so seed handling is checked at both extremes.
  for (std::uint64_t seed : {0ull, 0x5707ull, 0xDEADBEEFCAFEull, ~0ull}) {
    FlowField f = field_with(0.3, 0.95, 0.35, seed);
    for (std::uint64_t i = 0; i < f.angle_grid.size(); ++i) {
      f.angle_grid[i] = rng.next_f64();
      f.ridge_grid[i] = rng.range(0.7, 1.0);
    }
    const FlowSampler sampler(f);
    for (int i = 0; i < 20000; ++i) {
      // Mostly inside the rectangle, some around and far beyond it.
      const double spread = i % 10 == 0 ? 40.0 : 1.4;
      const double x = rng.range(-spread, spread), y = rng.range(-spread, spread);
      ASSERT_EQ(sampler.angle(x, y), flow_angle(f, x, y)) << x << ", " << y;
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A NaN coordinate yields a NaN angle rather than an edge value.
    EXPECT_TRUE(fmath::is_nan(sampler.angle(nan, 0.5)));
    EXPECT_EQ(sampler.angle(1e300, -1e300), flow_angle(f, 1e300, -1e300));
  }
}

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }
// For negatives the bit step is reversed, so above always moves toward +infinity and below toward
// −infinity.
double above(double x) { return std::bit_cast<double>(bits(x) + (x < 0 ? -1 : 1)); }
double below(double x) { return std::bit_cast<double>(bits(x) + (x < 0 ? 1 : -1)); }

// The coordinate where the fine noise's third octave, the farthest reaching of the six, meets
// `edge`: the last value on the near side of it (found by stepping along the doubles).
double last_before(double edge, double guess) {
  const auto octave3 = [](double n) { return 4.120899999999999 * (5.5 * n); };
  double n = guess;
  if (edge > 0) {
    while (octave3(n) >= edge) n = below(n);
    while (octave3(above(n)) < edge) n = above(n);
  } else {
    while (octave3(n) < edge) n = above(n);
    while (octave3(below(n)) >= edge) n = below(n);
  }
  return n;
}

TEST(FlowSampler, AgreesBitForBitAtTheEdgesOfItsTables) {
  FlowField f = field_with(0.3, 0.95, 0.35, 0xC0FFEE);
  f.rect = {0.0, 0.0, 1.0, 1.0};  // canvas units are the normalised coordinates
  seeds::ArtRng rng = seeds::ArtRng::from_seed(5);
  for (std::uint64_t i = 0; i < f.angle_grid.size(); ++i) f.ridge_grid[i] = rng.range(0.8, 1.0);
  const FlowSampler sampler(f);
  // hi and lo are the lattice coordinates at the two ends of the sampler's tables. Dividing them
  // by the octave's scale gives a starting guess that the stepping then refines.
  const double hi = static_cast<double>(FlowSampler::LATTICE_SPAN - FlowSampler::LATTICE_LO - 1);
  const double lo = -static_cast<double>(FlowSampler::LATTICE_LO);
  const double top = last_before(hi, hi / (4.120899999999999 * 5.5));
  const double bottom = last_before(lo, lo / (4.120899999999999 * 5.5));
  std::vector<double> edges;
  // Each edge is tried with its two neighbouring doubles, in both coordinates, against ordinary
  // values and the other edges.
  for (const double e : {top, bottom}) edges.insert(edges.end(), {below(e), e, above(e)});
  for (const double e : edges) {
    for (const double other : {0.5, top, bottom, 0.0}) {
      SCOPED_TRACE(testing::Message() << e << ", " << other);
      EXPECT_EQ(bits(sampler.angle(e, other)), bits(flow_angle(f, e, other)));
      EXPECT_EQ(bits(sampler.angle(other, e)), bits(flow_angle(f, other, e)));
    }
  }
}

TEST(LatticeLanes, AreTheFloorAndTheOffsetOfEachLane) {
  // Integers, fractions on both sides of zero, both zeros, the neighbours of integers and the
  // ends of the int32 range, paired in both lane orders.
  const std::vector<double> xs = {0.0,           -0.0,        0.25,       -0.25,      3.0,
                                  -4.0,          -3.75,       26.999,     1e-300,     -1e-300,
                                  above(-1.0),   below(-1.0), above(2.0), below(2.0), 2147483647.5,
                                  -2147483647.5, -0.5,        0.5};
  for (const double a : xs) {
    for (const double b : xs) {
      SCOPED_TRACE(testing::Message() << a << ", " << b);
      const LatticeLanes l = lattice_lanes(Lanes{a, b});
      EXPECT_EQ(l.floor[0], fmath::floor(a));
      EXPECT_EQ(l.floor[1], fmath::floor(b));
      // Offsets are compared as bits. For example, −3.75 gives floor −4 and offset 0.25, and
      // −1e-300 gives floor −1 with an offset that rounds to 1.0.
      EXPECT_EQ(bits(l.offset[0]), bits(a - fmath::floor(a)));
      EXPECT_EQ(bits(l.offset[1]), bits(b - fmath::floor(b)));
    }
  }
}

TEST(FlowAngle, IsTheBaseAngleWithoutWanderOrRidge) {
  // Below the 0.86 ridge the fine noise is off; with no wander the coarse noise is too.
  const FlowField f = field_with(0.25, 0.86, 0.0, 42);
  // The base angle is swirl × TAU × angle + phase, here 1.3 × TAU × 0.25 + 0.7.
  const double base = (1.3 * fmath::TAU) * 0.25 + 0.7;
  for (double x : {0.1, 0.4, 0.9})
    for (double y : {0.1, 0.7, 1.05}) EXPECT_EQ(flow_angle(f, x, y), base);
}

TEST(FlowAngle, RidgeSwitchesTheFineNoiseOn) {
  const FlowField calm = field_with(0.25, 0.5, 0.0, 42);
  const FlowField rough = field_with(0.25, 1.0, 0.0, 42);
  int differ = 0;
  // Takes 49 points along a diagonal inside the rectangle. More than 40 must change when the ridge
  // rises, and none by more than 2.6.
  for (int i = 1; i < 50; ++i) {
    const double x = 0.08 + 0.0167 * i, y = 0.08 + 0.02 * i;
    differ += flow_angle(calm, x, y) != flow_angle(rough, x, y);
    EXPECT_LE(fmath::abs(flow_angle(rough, x, y) - flow_angle(calm, x, y)), 2.6);
  }
  EXPECT_GT(differ, 40);
}

TEST(FlowAngle, FlatFieldsGiveFiniteAngles) {
  // With all-zero grids and seed 0, no step may produce an infinite or NaN angle.
  const FlowField zero = field_with(0.0, 0.0, 0.2, 0);
  const FlowSampler sampler(zero);
  for (double x = 0.08; x <= 0.92; x += 0.01)
    for (double y = 0.08; y <= 1.08; y += 0.05) ASSERT_TRUE(fmath::is_finite(sampler.angle(x, y)));
}

}  // namespace
}  // namespace morvale::art
