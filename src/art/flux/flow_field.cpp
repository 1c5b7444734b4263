#include "flux/flow_field.hpp"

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

double combine(const FlowField& field, double nx, double ny, double fine, double coarse) {
  // Both grids share the side, so one set of cells and weights serves the two reads.
  const GridSample at = grid_sample_at(field.side, nx, ny);
  const double a = read_grid(field.angle_grid, at);
  const double b = read_grid(field.ridge_grid, at);
  const double q = fmath::min(1.0, fmath::max(0.0, (b - 0.86) / 0.14));
  return fine * ((q * q) * 2.6) +
         (coarse * field.wander + ((field.swirl * fmath::TAU) * a + field.phase));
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
  return combine(field, nx, ny, fine, coarse);
}

FlowSampler::FlowSampler(const FlowField& field) : field_(field) {
  const std::uint64_t fine_seed = field.noise_seed ^ FINE_SALT;
  const std::uint64_t seeds[2] = {fine_seed, field.noise_seed};
  std::array<Octave, 3>* sets[2] = {&fine_, &coarse_};
  for (int s = 0; s < 2; ++s) {
    for (std::uint64_t o = 0; o < 3; ++o) {
      Octave& octave = (*sets[s])[o];
      octave.seed = seeds[s] + o * 40503;  // fractal_noise's per-octave seed offsets
      for (std::int64_t j = 0; j < SPAN; ++j) {
        for (std::int64_t i = 0; i < SPAN; ++i) {
          const auto ix = static_cast<std::uint64_t>(i - LO);
          const auto iy = static_cast<std::uint64_t>(j - LO);
          const std::uint64_t h =
              platform::splitmix64((ix * platform::SPLITMIX_GAMMA) ^ octave.seed ^
                                   (iy * platform::LATTICE_Y_MULTIPLIER));
          octave.direction[static_cast<std::uint64_t>(j * SPAN + i)] =
              static_cast<std::uint8_t>(h >> 60);
        }
      }
    }
  }
}

double FlowSampler::noise(const Octave& octave, double x, double y) const {
  const double fx = fmath::floor(x);
  const double fy = fmath::floor(y);
  // Only corners inside the table; anything else (far outside the picture, NaN) is hashed.
  if (!(fx >= static_cast<double>(-LO) && fx < static_cast<double>(SPAN - LO - 1) &&
        fy >= static_cast<double>(-LO) && fy < static_cast<double>(SPAN - LO - 1))) {
    return seeds::gradient_noise(x, y, octave.seed);
  }
  const auto i = static_cast<std::uint64_t>(static_cast<std::int64_t>(fx) + LO);
  const auto j = static_cast<std::uint64_t>(static_cast<std::int64_t>(fy) + LO);
  const std::uint8_t* d = octave.direction.data() + j * SPAN + i;
  const seeds::NoiseDirection& g00 = seeds::NOISE_DIRECTIONS[d[0]];
  const seeds::NoiseDirection& g10 = seeds::NOISE_DIRECTIONS[d[1]];
  const seeds::NoiseDirection& g01 = seeds::NOISE_DIRECTIONS[d[SPAN]];
  const seeds::NoiseDirection& g11 = seeds::NOISE_DIRECTIONS[d[SPAN + 1]];
  return seeds::noise_in_cell(g00, g10, g01, g11, x - fx, y - fy);
}

double FlowSampler::fractal(const Octave* octaves, double x, double y) const {
  const double o1 = 0.5 * noise(octaves[0], x, y);
  const double o2 = 0.25 * noise(octaves[1], OCTAVE2 * x, OCTAVE2 * y);
  const double o3 = 0.125 * noise(octaves[2], OCTAVE3 * x, OCTAVE3 * y);
  return ((o1 + o2) + o3) / 0.875;
}

double FlowSampler::angle(double px, double py) const {
  const FlowRect& r = field_.rect;
  const double nx = (px - r.x0) / (r.x1 - r.x0);
  const double ny = (py - r.y0) / (r.y1 - r.y0);
  const double fine = fractal(fine_.data(), FINE_FREQUENCY * nx, FINE_FREQUENCY * ny);
  const double coarse = fractal(coarse_.data(), COARSE_FREQUENCY * nx, COARSE_FREQUENCY * ny);
  return combine(field_, nx, ny, fine, coarse);
}

}  // namespace morvale::art