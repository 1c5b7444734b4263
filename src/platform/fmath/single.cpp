// Fast paths of the float functions: plain double arithmetic with a relative error below 2^-46,
// rounded to float only when the error interval holds no tie between floats (nearly always);
// otherwise NaN, and the caller falls back on the double-double cores.
#include "platform/fmath/core.hpp"
#include "platform/fmath/tables.hpp"

namespace morvale::fmath::detail {

namespace {

constexpr double MARGIN = 0x1p-46;

float decide(double v) {
  double err = __builtin_fabs(v) * MARGIN;
  float up = static_cast<float>(v + err);
  return up == static_cast<float>(v - err) ? up : __builtin_nanf("");
}

}  // namespace

float float_if_certain(double v) { return decide(v); }

float exp_single(double x) {  // -104 <= x <= 89
  double kd = (x * EXP_INV_STEP + 0x1.8p52) - 0x1.8p52;
  int k = static_cast<int>(kd);
  double r = (x - kd * EXP_STEP1) - kd * EXP_STEP2;
  double p = 1 + r + r * r * (0.5 + r * (1.0 / 6 + r * (1.0 / 24 + r * (1.0 / 120))));
  int m = k >> 7;
  if (m < -125) return __builtin_nanf("");  // subnormal floats: the core rounds those
  return decide(EXP2_TABLE[k & 127].hi * p * pow2(m));
}

namespace {

// ln x for a normal float, in double.
double log_double(float xf) {
  std::uint64_t ix = bits_of(static_cast<double>(xf));
  std::uint64_t tmp = ix - LOG_OFFSET;
  int i = static_cast<int>((tmp >> 45) & 127);
  double e = static_cast<double>(static_cast<std::int64_t>(tmp) >> 52);
  double z = from_bits(ix - (tmp & 0xFFF0000000000000ULL));
  double r = z * LOG_INV[i] - 1.0;  // exact: 24-bit z times 24-bit c
  double poly = r * r * (-0.5 + r * (1.0 / 3 + r * (-0.25 + r * (0.2 + r * (-1.0 / 6 + r / 7)))));
  return (e * LN2.hi + LOG_NEG_LN_INV[i].hi) + (r + (poly + e * LN2.lo + LOG_NEG_LN_INV[i].lo));
}

}  // namespace

float log_single(float x, double factor) {  // x positive, normal
  return decide(log_double(x) * factor);
}

float pow_single(float ax, float y) {  // ax positive and normal
  double z = log_double(ax) * y;
  if (!(z > -100 && z < 88)) return __builtin_nanf("");
  // The argument's absolute error (about 2^-51 |z|) becomes a relative error of the result.
  if (__builtin_fabs(z) > 0x1p3) return __builtin_nanf("");
  return exp_single(z);
}

float hypot_single(double ax, double ay) {
  // The squares of floats are exact in double; the sum and the root add 2^-53 each.
  return decide(__builtin_sqrt(ax * ax + ay * ay));
}

}  // namespace morvale::fmath::detail
