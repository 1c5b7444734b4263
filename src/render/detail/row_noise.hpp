#pragma once
// gradient_noise evaluated along one row of samples, for the paper texture's five noise values
// per pixel. The row's lattice line, its fade and the corner gradients of the current cell are
// kept between samples; each value is computed with the same operations, in the same order, as
// gradient_noise, so the results are bit-identical (a test holds the two together).
#include <cstdint>

#include "seeds/seeds.hpp"
#include "fmath/fmath.hpp"
#include "platform/hash.hpp"

namespace morvale::render {

// What one sample's x contributes, independent of the row: its lattice column, its offset in
// the cell and the fade of that offset.
struct NoiseColumn {
  std::uint64_t ix = 0;
  double u = 0, u1 = 0, fu = 0;
};

inline double noise_fade(double t) { return ((6.0 * t - 15.0) * t + 10.0) * ((t * t) * t); }

// Truncation is floor for the non-negative x of a canvas row; other x have no column here and
// take gradient_noise itself.
inline bool has_noise_column(double x) { return x >= 0.0 && x < 0x1.0p52; }

inline NoiseColumn noise_column(double x) {
  NoiseColumn c;
  c.ix = static_cast<std::uint64_t>(static_cast<std::int64_t>(x));
  c.u = x - static_cast<double>(c.ix);
  c.u1 = c.u - 1.0;
  c.fu = noise_fade(c.u);
  return c;
}

class RowNoise {
 public:
  RowNoise(double y, std::uint64_t seed) : y_(y), seed_(seed) {
    const double fy = fmath::floor(y);
    iy_ = static_cast<std::uint64_t>(fmath::sat_i64(fy));
    // The hash of corner (i, j) mixes i * GAMMA ^ seed ^ j * LATTICE_Y; the row's part is fixed.
    top_key_ = seed_ ^ (iy_ * platform::LATTICE_Y_MULTIPLIER);
    bottom_key_ = seed_ ^ ((iy_ + 1) * platform::LATTICE_Y_MULTIPLIER);
    v_ = y - fy;
    v1_ = v_ - 1.0;
    fv_ = noise_fade(v_);
  }

  double at(double x) {
    if (!has_noise_column(x) || !fmath::is_finite(y_)) return seeds::gradient_noise(x, y_, seed_);
    return at(noise_column(x));
  }

  // The row must be finite; the column from noise_column.
  double at(const NoiseColumn& col) {
    if (!has_cell_ || col.ix != ix_) load_cell(col.ix);
    const double a = g00_.x * col.u + g00y_v_;
    const double b = g10_.x * col.u1 + g10y_v_;
    const double c = g01_.x * col.u + g01y_v1_;
    const double d = g11_.x * col.u1 + g11y_v1_;
    const double e = a + col.fu * (b - a);
    const double f = c + col.fu * (d - c);
    return (e + fv_ * (f - e)) * 1.414;
  }

 private:
  // column_key = i * GAMMA; row_key = seed ^ j * LATTICE_Y (xor in any order gives the same bits).
  static const seeds::NoiseDirection& corner(std::uint64_t column_key, std::uint64_t row_key) {
    const std::uint64_t h = platform::splitmix64(column_key ^ row_key);
    return seeds::NOISE_DIRECTIONS[h >> 60];
  }

  void load_cell(std::uint64_t ix) {
    ix_ = ix;
    has_cell_ = true;
    const std::uint64_t left = ix * platform::SPLITMIX_GAMMA;
    const std::uint64_t right = left + platform::SPLITMIX_GAMMA;  // (ix + 1) * GAMMA, wrapping
    g00_ = corner(left, top_key_);
    g10_ = corner(right, top_key_);
    g01_ = corner(left, bottom_key_);
    g11_ = corner(right, bottom_key_);
    g00y_v_ = g00_.y * v_;
    g10y_v_ = g10_.y * v_;
    g01y_v1_ = g01_.y * v1_;
    g11y_v1_ = g11_.y * v1_;
  }

  double y_;
  std::uint64_t seed_;
  double v_ = 0, v1_ = 0, fv_ = 0;
  std::uint64_t iy_ = 0;
  std::uint64_t top_key_ = 0, bottom_key_ = 0;
  bool has_cell_ = false;
  std::uint64_t ix_ = 0;
  seeds::NoiseDirection g00_{}, g10_{}, g01_{}, g11_{};
  double g00y_v_ = 0, g10y_v_ = 0, g01y_v1_ = 0, g11y_v1_ = 0;
};

}  // namespace morvale::render