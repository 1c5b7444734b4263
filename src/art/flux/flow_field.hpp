#pragma once
// The direction field of the Flux style: a base angle from the blurred entropy-and-text
// landscape, a gentle coarse meander everywhere and a fine ruffle where the entropy is high.
#include <array>
#include <cstdint>

#include "flux/cell_grid.hpp"
#include "seeds/seeds.hpp"

namespace morvale::art {

struct FlowRect {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct FlowField {
  FlowRect rect;
  ScalarGrid angle_grid;  // scaled by swirl × 2π: the base angle
  std::uint64_t side = 0;
  ScalarGrid ridge_grid;  // switches the fine noise on above 0.86
  double phase = 0;
  double swirl = 0;
  double wander = 0;
  std::uint64_t noise_seed = 0;
};

// Angle in radians at (px, py), canvas units.
double flow_angle(const FlowField& field, double px, double py);

// flow_angle with the lattice gradients of its six noise octaves looked up in tables built once
// per field instead of hashed at every call; the arithmetic is that of gradient_noise, in the
// same order, so the angles are bit-identical (a test holds the two together).
class FlowSampler {
 public:
  explicit FlowSampler(const FlowField& field);
  double angle(double px, double py) const;
  const FlowField& field() const { return field_; }

 private:
  // Lattice corners -LO..HI-1-LO of one octave; corners outside fall back to the hash.
  static constexpr std::int64_t LO = 4;
  static constexpr std::int64_t SPAN = 32;
  struct Octave {
    std::uint64_t seed = 0;
    std::array<std::uint8_t, SPAN * SPAN> direction{};
  };
  double noise(const Octave& octave, double x, double y) const;
  double fractal(const Octave* octaves, double x, double y) const;

  const FlowField& field_;
  std::array<Octave, 3> fine_{};
  std::array<Octave, 3> coarse_{};
};

}  // namespace morvale::art