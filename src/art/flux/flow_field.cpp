#include "flux/flow_field.hpp"

#include "flux/noise_lanes.hpp"
#include "fmath/fmath.hpp"
#include "platform/hash.hpp"

namespace morvale::art {

namespace {

constexpr double FINE_FREQUENCY = 5.5;
constexpr double COARSE_FREQUENCY = 1.8;
constexpr std::uint64_t FINE_SALT = 0x5707;
// The octave factors of fractal_noise: 2.03 and 2.03² rounded to a 64-bit float.
constexpr double OCTAVE2 = 2.03;
constexpr double OCTAVE3 = 4.120899999999999;
constexpr std::uint64_t OCTAVE_SEED_STEP = 40503;

// The ridge's gain on the fine noise and the sum of the two noises with the base angle.
double mix_angle(const FlowField& field, double swirl_turns, double a, double b, double fine,
                 double coarse) {
  // min(1, max(0, r)) as plain comparisons: a NaN or either zero gives +0 as fmath's would.
  const double r = (b - 0.86) / 0.14;
  const double lifted = r > 0.0 ? r : 0.0;
  const double q = lifted < 1.0 ? lifted : 1.0;
  return fine * ((q * q) * 2.6) + (coarse * field.wander + (swirl_turns * a + field.phase));
}

// One component of a corner's gradient in both lanes. A function rather than a lambda: the
// sanitizer builds keep a capturing lambda out of line, a call per corner and component.
[[gnu::always_inline]] inline Lanes corner_lanes(const double* component, const std::uint8_t* fine,
                                                 const std::uint8_t* coarse, std::int64_t corner) {
  return Lanes{component[fine[corner]], component[coarse[corner]]};
}

// The gradient noise of one octave in both lanes, lane 0 for the fine noise with the corners of
// `fine`, lane 1 for the coarse noise with those of `coarse`: tables of direction indices over
// the lattice range, which the lanes lie in.
[[gnu::always_inline]] inline Lanes octave_lanes(const std::uint8_t* fine,
                                                 const std::uint8_t* coarse,
                                                 const double* components, Lanes x, Lanes y) {
  constexpr std::int64_t span = FlowSampler::LATTICE_SPAN;
  constexpr double origin = static_cast<double>(FlowSampler::LATTICE_LO * (span + 1));
  const LatticeLanes cx = lattice_lanes(x), cy = lattice_lanes(y);
  // The corner's place in its table, small integers and so exact as doubles.
  const LaneInts cell =
      __builtin_convertvector((cy.floor * static_cast<double>(span) + cx.floor) + origin, LaneInts);
  fine += cell[0];
  coarse += cell[1];
  const double* dx = components;
  const double* dy = components + 16;
  return seeds::noise_in_cell_lanes(
      corner_lanes(dx, fine, coarse, 0), corner_lanes(dy, fine, coarse, 0),
      corner_lanes(dx, fine, coarse, 1), corner_lanes(dy, fine, coarse, 1),
      corner_lanes(dx, fine, coarse, span), corner_lanes(dy, fine, coarse, span),
      corner_lanes(dx, fine, coarse, span + 1), corner_lanes(dy, fine, coarse, span + 1), cx.offset,
      cy.offset);
}

// Both lanes of x and y inside the tables' lattice range; false for NaN and infinities.
bool lanes_in_table(Lanes x, Lanes y) {
  constexpr double lo = -static_cast<double>(FlowSampler::LATTICE_LO);
  constexpr double hi =
      static_cast<double>(FlowSampler::LATTICE_SPAN - FlowSampler::LATTICE_LO - 1);
  const LaneMask inside = (x >= lo) & (x < hi) & (y >= lo) & (y < hi);
  return (inside[0] & inside[1]) != 0;
}

}  // namespace

double flow_angle(const FlowField& field, double px, double py) {
  const FlowRect& r = field.rect;
  const double nx = (px - r.x0) / (r.x1 - r.x0);
  const double ny = (py - r.y0) / (r.y1 - r.y0);
  const double fine =
      seeds::fractal_noise(FINE_FREQUENCY * nx, FINE_FREQUENCY * ny, field.noise_seed ^ FINE_SALT);
  const double coarse =
      seeds::fractal_noise(COARSE_FREQUENCY * nx, COARSE_FREQUENCY * ny, field.noise_seed);
  // Both grids share the side, so one set of cells and weights serves the two reads.
  const GridSample at = grid_sample_at(field.side, nx, ny);
  const double a = read_grid(field.angle_grid, at);
  const double b = read_grid(field.ridge_grid, at);
  return mix_angle(field, field.swirl * fmath::TAU, a, b, fine, coarse);
}

FlowSampler::FlowSampler(const FlowField& field)
    : field_(field), swirl_turns_(field.swirl * fmath::TAU) {
  const std::uint64_t lane_seeds[2] = {field.noise_seed ^ FINE_SALT, field.noise_seed};
  for (std::uint64_t o = 0; o < 3; ++o) {
    for (std::uint64_t lane = 0; lane < 2; ++lane) {
      const std::uint64_t seed = lane_seeds[lane] + o * OCTAVE_SEED_STEP;
      std::uint8_t* table = directions_.data() + (2 * o + lane) * TABLE_CELLS;
      for (std::int64_t j = 0; j < LATTICE_SPAN; ++j) {
        for (std::int64_t i = 0; i < LATTICE_SPAN; ++i) {
          const auto ix = static_cast<std::uint64_t>(i - LATTICE_LO);
          const auto iy = static_cast<std::uint64_t>(j - LATTICE_LO);
          const std::uint64_t h = platform::splitmix64((ix * platform::SPLITMIX_GAMMA) ^ seed ^
                                                       (iy * platform::LATTICE_Y_MULTIPLIER));
          table[j * LATTICE_SPAN + i] = static_cast<std::uint8_t>(h >> 60);
        }
      }
    }
  }
  for (std::uint64_t k = 0; k < seeds::NOISE_DIRECTIONS.size(); ++k) {
    components_[k] = seeds::NOISE_DIRECTIONS[k].x;
    components_[16 + k] = seeds::NOISE_DIRECTIONS[k].y;
  }
  grid_ = grid_side(field.side);
  grids_.resize(field.angle_grid.size());
  for (std::uint64_t i = 0; i < grids_.size(); ++i)
    grids_[i] = {field.angle_grid[i], field.ridge_grid[i]};
}

double FlowSampler::angle(double px, double py) const {
  const FlowRect& r = field_.rect;
  const Lanes n = (Lanes{px, py} - Lanes{r.x0, r.y0}) / Lanes{r.x1 - r.x0, r.y1 - r.y0};
  // Octave k's coordinates are the first's times 1, 2.03 or 2.03²: the same sign and no
  // smaller (rounding keeps the order), so with the third octave's inside the range, which
  // holds zero, all three are.
  const Lanes frequency{FINE_FREQUENCY, COARSE_FREQUENCY};
  const Lanes x1 = n[0] * frequency, y1 = n[1] * frequency;
  const Lanes x2 = OCTAVE2 * x1, y2 = OCTAVE2 * y1;
  const Lanes x3 = OCTAVE3 * x1, y3 = OCTAVE3 * y1;
  if (!lanes_in_table(x3, y3)) return flow_angle(field_, px, py);

  // fractal_noise of both lanes at once.
  const std::uint8_t* t = directions_.data();
  const double* g = components_.data();
  constexpr std::uint64_t cells = TABLE_CELLS;
  const Lanes o1 = 0.5 * octave_lanes(t, t + cells, g, x1, y1);
  const Lanes o2 = 0.25 * octave_lanes(t + 2 * cells, t + 3 * cells, g, x2, y2);
  const Lanes o3 = 0.125 * octave_lanes(t + 4 * cells, t + 5 * cells, g, x3, y3);
  const Lanes noise = ((o1 + o2) + o3) / 0.875;

  // Both grids at one set of cells and weights, lane 0 the angle grid, lane 1 the ridge grid.
  const GridSample at = grid_sample_at(grid_, n[0], n[1]);
  const auto pair = [&](std::uint64_t i) { return Lanes{grids_[i].angle, grids_[i].ridge}; };
  const double fx = at.fx, fy = at.fy;
  const Lanes top = pair(at.top_left) * (1.0 - fx) + pair(at.top_right) * fx;
  const Lanes bottom = pair(at.bottom_left) * (1.0 - fx) + pair(at.bottom_right) * fx;
  const Lanes grid = (1.0 - fy) * top + fy * bottom;
  return mix_angle(field_, swirl_turns_, grid[0], grid[1], noise[0], noise[1]);
}

}  // namespace morvale::art
