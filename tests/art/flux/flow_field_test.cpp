#include "flux/flow_field.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "fmath/fmath.hpp"

namespace morvale::art {
namespace {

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
    EXPECT_TRUE(fmath::is_nan(sampler.angle(nan, 0.5)));
    EXPECT_EQ(sampler.angle(1e300, -1e300), flow_angle(f, 1e300, -1e300));
  }
}

TEST(FlowAngle, IsTheBaseAngleWithoutWanderOrRidge) {
  // Below the 0.86 ridge the fine noise is off; with no wander the coarse noise is too.
  const FlowField f = field_with(0.25, 0.86, 0.0, 42);
  const double base = (1.3 * fmath::TAU) * 0.25 + 0.7;
  for (double x : {0.1, 0.4, 0.9})
    for (double y : {0.1, 0.7, 1.05}) EXPECT_EQ(flow_angle(f, x, y), base);
}

TEST(FlowAngle, RidgeSwitchesTheFineNoiseOn) {
  const FlowField calm = field_with(0.25, 0.5, 0.0, 42);
  const FlowField rough = field_with(0.25, 1.0, 0.0, 42);
  int differ = 0;
  for (int i = 1; i < 50; ++i) {
    const double x = 0.08 + 0.0167 * i, y = 0.08 + 0.02 * i;
    differ += flow_angle(calm, x, y) != flow_angle(rough, x, y);
    EXPECT_LE(fmath::abs(flow_angle(rough, x, y) - flow_angle(calm, x, y)), 2.6);
  }
  EXPECT_GT(differ, 40);
}

TEST(FlowAngle, FlatFieldsGiveFiniteAngles) {
  const FlowField zero = field_with(0.0, 0.0, 0.2, 0);
  const FlowSampler sampler(zero);
  for (double x = 0.08; x <= 0.92; x += 0.01)
    for (double y = 0.08; y <= 1.08; y += 0.05) ASSERT_TRUE(fmath::is_finite(sampler.angle(x, y)));
}

}  // namespace
}  // namespace morvale::art