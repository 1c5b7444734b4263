#pragma once
// The direction field of the Flux style: a base angle from the blurred entropy-and-text
// landscape, a gentle coarse meander everywhere and a fine ruffle where the entropy is high.
#include <array>
#include <cstdint>
#include <vector>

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
// per field instead of hashed at every call, and the fine and coarse octaves evaluated side by
// side in two lanes; the arithmetic is that of gradient_noise and flow_angle, in the same order,
// so the angles are bit-identical (a test holds the two together).
class FlowSampler {
 public:
  explicit FlowSampler(const FlowField& field);
  double angle(double px, double py) const;
  const FlowField& field() const { return field_; }

  // Lattice corners -LATTICE_LO .. LATTICE_SPAN - 1 - LATTICE_LO of every octave are in the
  // tables; a point whose corners reach outside them is sampled by flow_angle itself.
  static constexpr std::int64_t LATTICE_LO = 4;
  static constexpr std::int64_t LATTICE_SPAN = 32;

 private:
  static constexpr std::uint64_t TABLE_CELLS = LATTICE_SPAN * LATTICE_SPAN;
  // The two grids side by side, so that one lane-wise read gives both.
  struct alignas(16) GridPair {
    double angle = 0, ridge = 0;
  };

  const FlowField& field_;
  double swirl_turns_ = 0;  // swirl × 2π
  // Per octave o (0..2) and lane (0 fine, 1 coarse), at (2o + lane) × TABLE_CELLS: the index
  // of each lattice corner's direction.
  std::array<std::uint8_t, 6 * TABLE_CELLS> directions_{};
  std::array<double, 32> components_{};  // the sixteen directions' x, then their y
  std::vector<GridPair> grids_;
  GridSide grid_;
};

}  // namespace morvale::art