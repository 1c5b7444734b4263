#include "detail/dd.hpp"

namespace morvale::fmath::detail {

namespace {

// The float after f in the direction of the sign of `toward` (f finite).
float float_step(float f, double toward) {
  std::uint32_t b = bits_of(f);
  if ((b & 0x7FFFFFFFu) == 0) return std::bit_cast<float>(toward > 0 ? 1u : 0x80000001u);
  bool away = (toward > 0) == !(b >> 31);
  return std::bit_cast<float>(away ? b + 1 : b - 1);
}

}  // namespace

double scale_round(DD v, int e) {
  if (e < -1200) return v.hi < 0 ? -0.0 : 0.0;
  // Callers keep |hi| >= 2^-64, so a result can only be subnormal for very negative e.
  if (e > -958 || !(__builtin_fabs(v.hi) < pow2(-1022 - e)) || v.hi == 0.0) {
    return scale_by(v.hi, e);
  }
  // Subnormal result: round hi + lo once to the grid g = 2^(-1074-e) of the unscaled value.
  bool negative = v.hi < 0;
  double a = negative ? -v.hi : v.hi;
  double b = negative ? -v.lo : v.lo;
  double grid = pow2(-1074 - e);
  double bias = grid * 0x1p52;
  DD t = fast_two_sum(bias, a);
  double rounded = t.hi;
  if (t.lo == 0.5 * grid && b > 0) rounded += grid;
  if (t.lo == -0.5 * grid && b < 0) rounded -= grid;
  double result = scale_by(rounded - bias, e);
  return negative ? -result : result;
}

float round_to_float(DD v) {
  float f = static_cast<float>(v.hi);
  if (v.lo == 0.0) return f;
  double back = f;
  if (back == v.hi) return f;
  if (!(__builtin_fabsf(f) <= 0x1.fffffep127f)) {
    // Rounded to infinity: only the tie at 2^128 - 2^103 can fall back below.
    bool tie = __builtin_fabs(v.hi) == 0x1.ffffffp127;
    return tie && (v.lo < 0) == (v.hi > 0) ? (v.hi > 0 ? 0x1.fffffep127f : -0x1.fffffep127f) : f;
  }
  float other = float_step(f, v.hi - back);
  double mid = 0.5 * (back + static_cast<double>(other));
  if (v.hi != mid) return f;
  // hi is a tie between f and other: lo says on which side the value lies.
  bool up = v.lo > 0;
  return (up == (other > f)) ? other : f;
}

}  // namespace morvale::fmath::detail
