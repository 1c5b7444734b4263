#pragma once
// Float fast paths of the exponential, logarithms, power and hypotenuse, inline so each entry
// point folds its own in: plain double arithmetic with a relative error far below the 2^-46
// margin, rounded to float only when the margin holds no tie between floats (nearly always);
// otherwise NaN, and the caller falls back on the double-double cores.
#include <bit>

#include "platform/fmath/core.hpp"
#include "platform/fmath/fast.hpp"
#include "platform/fmath/tables.hpp"
#include "platform/fmath/tables_explog.hpp"

namespace morvale::fmath::detail {

// The float nearest v when v's relative error is below 2^-46 and no tie lies that close.
inline float certain_float(double v) {
  double err = __builtin_fabs(v) * 0x1p-46;
  float up = static_cast<float>(v + err);
  return up == static_cast<float>(v - err) ? up : __builtin_nanf("");
}

// The same for v in the range of normal floats (or beyond it, rounding to infinity), read off
// the bits: 2^-46 |v| is below 128 ulps of v, and a tie between floats is a double whose low 29
// bits are 1 followed by zeros.
inline float certain_normal_float(double v) {
  std::uint64_t below = (bits_of(v) & 0x1FFFFFFFULL) - 0x0FFFFF80ULL;
  return below > 0x100 ? static_cast<float>(v) : __builtin_nanf("");
}

// exp(x + xl) for -104 <= x <= 89 and |xl| <= 2^-20: relative error below 2^-49 (degree-4
// series, |r| <= ln2/256).
[[gnu::always_inline]] inline float exp_single(double x, double xl) {
  double kd = (x * EXP_INV_STEP + 0x1.8p52) - 0x1.8p52;
  int k = static_cast<int>(kd);
  double r = ((x - kd * EXP_STEP1) - kd * EXP_STEP2) + xl;
  double r2 = r * r;
  double p = 1 + (r + r2 * ((0.5 + r * (1.0 / 6)) + r2 * (1.0 / 24)));
  int m = k >> 7;
  if (m < -125) return __builtin_nanf("");  // subnormal floats: the core rounds those
  return certain_normal_float(EXP2_TABLE[k & 127].hi * p * pow2(m));
}

// x = 2^e z for a positive finite float, read off its own bits, and r = z c - 1 for the
// tabulated c of subinterval i: exact, as z and c have 24 bits each.
struct SingleLogParts {
  double e;
  int i;
  double r;
};

[[gnu::always_inline]] inline SingleLogParts single_log_parts(float x) {
  std::uint32_t ix = bits_of(x);
  double bias = 0;
  if (ix < 0x00800000u) {  // subnormal: make it normal first
    ix = bits_of(x * 0x1p23f);
    bias = -23;
  }
  // The float spelling of LOG_OFFSET: the same subintervals.
  std::uint32_t tmp = ix - 0x3F308000u;
  int i = static_cast<int>((tmp >> 16) & 127);
  double e = static_cast<double>(static_cast<std::int32_t>(tmp) >> 23) + bias;
  float z = std::bit_cast<float>(ix - (tmp & 0xFF800000u));
  return {e, i, static_cast<double>(z) * LOG_INV[i] - 1.0};
}

// ln x for a positive finite float in plain double, relative error below 2^-50 (degree 6).
[[gnu::always_inline]] inline double log_single(float x) {
  SingleLogParts l = single_log_parts(x);
  double r = l.r;
  double r2 = r * r;
  double poly = r2 * (-0.5 + r * (1.0 / 3)) +
                (r2 * r2) * ((-0.25 + r * 0.2) + r2 * (-1.0 / 6));
  const SplitConst& n = LOG_NEG_LN_INV_SPLIT[l.i];
  return (l.e * LN2.hi + n.head) + (r + (poly + n.tail));
}

// ln x for a positive finite float as hi + lo, within 2^-58 |ln x|: the heads of
// e ln2 - ln c sum exactly, a degree-7 series.
[[gnu::always_inline]] inline DD log_single_dd(float x) {
  SingleLogParts l = single_log_parts(x);
  double r = l.r;
  double r2 = r * r;
  double poly = r2 * (-0.5 + r * (1.0 / 3)) +
                (r2 * r2) * ((-0.25 + r * 0.2) + r2 * (-1.0 / 6 + r * (1.0 / 7)));
  const SplitConst& n = LOG_NEG_LN_INV_SPLIT[l.i];
  // e ln2 - ln c is exact and, unless zero, of a higher binade than r (|r| <= 2^-8).
  DD s = fast_two_sum(l.e * LN2_HEAD + n.head, r);
  return {s.hi, s.lo + (poly + (l.e * LN2_TAIL + n.tail))};
}

// |x|^y for ax positive finite and y finite: y ln x as an unevaluated sum whose head is an
// exact product, so its error stays far below 2^-50 even where |y ln x| nears 104.
[[gnu::always_inline]] inline float pow_single(float ax, float y) {
  DD l = log_single_dd(ax);
  double lh = head_without_low_bits(l.hi, 24);  // 29 bits: exact times the 24-bit y
  // The head product is exact; the rest (up to 2^-8 of it, as lo holds the series) rounds
  // by 2^-61 |y ln x|. Normalised, the tail stays within exp_single's reach.
  DD z = fast_two_sum(lh * y, ((l.hi - lh) + l.lo) * y);
  if (!(z.hi > -104 && z.hi < 89)) return __builtin_nanf("");
  return exp_single(z.hi, z.lo);
}

// sqrt(x^2 + y^2) for the magnitudes of finite floats: the squares are exact in double, the sum
// and the root add 2^-53 each.
inline float hypot_single(double ax, double ay) {
  return certain_float(__builtin_sqrt(ax * ax + ay * ay));
}

}  // namespace morvale::fmath::detail
