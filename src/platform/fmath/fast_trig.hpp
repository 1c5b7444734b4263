#pragma once
// The fast paths of sine, cosine, tangent and the arc tangents, inline so that each entry point
// folds its own in. Their common path has no data-dependent jump: quadrants and signs pick
// table rows and flip sign bits, since a branch on them is mispredicted half the time on
// arguments that wander. Double paths return hi + lo with an error bound for rounds_alike();
// float paths round a plain double result once when no tie between floats lies within reach.
#include "platform/fmath/core.hpp"
#include "platform/fmath/tables.hpp"
#include "platform/fmath/tables_trig.hpp"

namespace morvale::fmath::detail {

inline constexpr std::uint64_t SIGN_BIT = 0x8000000000000000ULL;

// v with its sign bit flipped where `mask` has it.
inline double flip_sign(double v, std::uint64_t mask) { return from_bits(bits_of(v) ^ mask); }

// Sign mask set exactly when `on` is 1.
inline std::uint64_t sign_if(unsigned on) { return static_cast<std::uint64_t>(on) << 63; }

// x = k pi/2 + r for |x| < 2^20: the products of k with the 33-bit parts of pi/2 are exact,
// and |x| < pi/4 needs no test of its own (k = 0 leaves r = x).
inline Reduced reduce_below_2p20(double x) {
  double kd = (x * TWO_OVER_PI + 0x1.8p52) - 0x1.8p52;
  double a = x - kd * HALF_PI_PART1;  // exact: both 33-bit products and Sterbenz
  DD s = two_sum(a, -(kd * HALF_PI_PART2));
  DD t = two_sum(s.hi, -(kd * HALF_PI_PART3));
  DD r = fast_two_sum(t.hi, (s.lo + t.lo) - kd * HALF_PI_PART4);
  return {r, static_cast<int>(static_cast<std::int64_t>(kd) & 3)};
}

// |r| = j/64 + t with t = th + tl, |th| <= 1/128; th cut at the row's grid into th_h + th_l.
struct SplitAngle {
  int j;
  double th, tl, th_h, th_l;
  std::uint64_t r_sign;  // the sign bit of r
};

inline SplitAngle split_angle(DD r) {
  std::uint64_t r_sign = bits_of(r.hi) & SIGN_BIT;
  double a = __builtin_fabs(r.hi);
  int j = static_cast<int>(a * 64 + 0.5);
  double th = a - j * 0x1p-6;  // exact
  double grid = TRIG_ROWS[0][j].grid;
  double th_h = (th + grid) - grid;
  return {j, th, flip_sign(r.lo, r_sign), th_h, th - th_h, r_sign};
}

// sin t - th and cos t - 1 for t = th + tl (|th| <= 1/128): the terms left out stay below
// 2^-74 of the results they join.
struct AngleTails {
  double s, c;
};

inline AngleTails angle_tails(const SplitAngle& v) {
  double th = v.th;
  double t2 = th * th;
  return {th * t2 * (-1.0 / 6 + t2 * (1.0 / 120 + t2 * (-1.0 / 5040))) + v.tl * (1 - 0.5 * t2),
          t2 * (-0.5 + t2 * (1.0 / 24 + t2 * (-1.0 / 720))) - v.tl * th};
}

// a cos t + b sin t = a + b th + (a (cos t - 1) + b (sin t - th)); b_head * th_h is exact and
// |a| bounds it (or a = 0), so one plain sum collects every tail.
inline DD angle_sum(const TrigRow& row, const SplitAngle& v, const AngleTails& tails) {
  DD u = fast_two_sum(row.a_hi, row.b_head * v.th_h);
  double lo = u.lo + (row.a_lo + row.b_head * v.th_l + row.b_tail * v.th + row.a_hi * tails.c +
                      row.b * tails.s);
  return fast_two_sum(u.hi, lo);
}

// sin x or cos x for |x| < 2^20. The sums lose below 2^-66 of the result; the bound adds the
// reduction's own error (below 2^-104 of |x| mod pi/2's scale), which matters only near zeros.
inline Approx sin_cos_fast(double x, bool cosine) {
  Reduced red = reduce_below_2p20(x);
  SplitAngle v = split_angle(red.r);
  unsigned use_cos = static_cast<unsigned>(cosine) ^ (red.quadrant & 1);
  DD h = angle_sum(TRIG_ROWS[use_cos][v.j], v, angle_tails(v));
  // Sine is odd in r, cosine even; quadrants 2, 3 (sine) and 1, 2 (cosine) negate.
  std::uint64_t sign = (v.r_sign & (static_cast<std::uint64_t>(use_cos) - 1)) ^
                       sign_if(((red.quadrant + cosine) >> 1) & 1);
  return {flip_sign(h.hi, sign), flip_sign(h.lo, sign), __builtin_fabs(h.hi) * 0x1p-63 + 0x1p-100,
          0};
}

// tan x for |x| < 2^20: sin |r| / cos |r| (or -cos / sin in odd quadrants) from the same split,
// the quotient corrected once. An error of d in r moves tan by d (1 + tan^2).
inline Approx tan_fast(double x) {
  Reduced red = reduce_below_2p20(x);
  SplitAngle v = split_angle(red.r);
  AngleTails tails = angle_tails(v);
  unsigned odd = red.quadrant & 1;
  DD pair[2] = {angle_sum(TRIG_ROWS[0][v.j], v, tails), angle_sum(TRIG_ROWS[1][v.j], v, tails)};
  DD n = pair[odd];
  DD d = pair[odd ^ 1];
  double inv = 1 / d.hi;
  double q = n.hi * inv;
  DD p = two_prod(q, d.hi);
  double ql = ((((n.hi - p.hi) - p.lo) + n.lo) - q * d.lo) * inv;
  DD h = fast_two_sum(q, ql);
  std::uint64_t sign = v.r_sign ^ sign_if(odd);
  return {flip_sign(h.hi, sign), flip_sign(h.lo, sign),
          __builtin_fabs(h.hi) * 0x1p-62 + 0x1p-100 * (1 + h.hi * h.hi), 0};
}

// atan(y / x) for 0 <= y <= x, both in [2^-900, 2^900], within 2^-67 of the result:
// atan c + atan t with c = j/128 just below y/x and t = (y - c x) / (x + c y) in [0, 1/128).
// c has 8 bits, so its products with the halves of x and y are exact, and y - c x is exact
// (Sterbenz: c below y/x keeps c x_h within [y/2, y]); t is a double-double after one
// correction step.
inline DD atan_ratio(double y, double x) {
  int j = static_cast<int>(y / x * 128);
  double c = j * 0x1p-7;
  double xh, xl, yh, yl;
  split(x, xh, xl);
  split(y, yh, yl);
  DD num = two_sum(y - c * xh, -(c * xl));
  DD den = fast_two_sum(x, c * yh);
  den = fast_two_sum(den.hi, den.lo + c * yl);  // one correction step needs a normalised den
  double inv = 1 / den.hi;
  double th = num.hi * inv;
  DD p = two_prod(th, den.hi);
  double tl = ((((num.hi - p.hi) - p.lo) + num.lo) - th * den.lo) * inv;
  double t2 = th * th;
  double tail =
      th * t2 * (-1.0 / 3 + t2 * (0.2 + t2 * (-1.0 / 7 + t2 * (1.0 / 9)))) + tl * (1 - t2);
  const DDConst& a = ATAN_TABLE[j];
  DD s = fast_two_sum(a.hi, th);
  return {s.hi, s.lo + (a.lo + tail)};
}

// The angle base + (-1)^negate a, then negated by result_sign; base is 0 or above pi/2 >= a.
inline Approx angle_from(DD a, const DDConst& base, std::uint64_t negate,
                         std::uint64_t result_sign) {
  DD u = fast_two_sum(base.hi, flip_sign(a.hi, negate));
  DD h = fast_two_sum(u.hi, u.lo + (base.lo + flip_sign(a.lo, negate)));
  return {flip_sign(h.hi, result_sign), flip_sign(h.lo, result_sign),
          __builtin_fabs(h.hi) * 0x1p-65, 0};
}

// atan of the smaller over the larger magnitude turned into the angle: [x < 0][|y| > |x|].
inline constexpr DDConst ATAN_BASE[2][2] = {{{0.0, 0.0}, HALF_PI}, {PI_DD, HALF_PI}};
inline constexpr std::uint64_t ATAN_NEGATE[2][2] = {{0, SIGN_BIT}, {SIGN_BIT, 0}};

// atan x for 2^-27 <= |x| < 2^60; above 1 as pi/2 - atan(1/|x|).
inline Approx atan_fast(double x) {
  double ax = __builtin_fabs(x);
  unsigned big = ax > 1;
  DD a = atan_ratio(big ? 1.0 : ax, big ? ax : 1.0);
  return angle_from(a, ATAN_BASE[0][big], ATAN_NEGATE[0][big], bits_of(x) & SIGN_BIT);
}

// atan2 for finite nonzero y and x with magnitudes in [2^-900, 2^900) whose exponents differ
// by at most 60.
inline Approx atan2_fast(double y, double x) {
  double ay = __builtin_fabs(y);
  double ax = __builtin_fabs(x);
  unsigned swap = ay > ax;
  DD a = atan_ratio(swap ? ax : ay, swap ? ay : ax);
  unsigned left = bits_of(x) >> 63;
  return angle_from(a, ATAN_BASE[left][swap], ATAN_NEGATE[left][swap], bits_of(y) & SIGN_BIT);
}

// --- Float paths: plain double, relative error below 2^-46 ---

// The float nearest v when the interval v (1 +- 2^-46) holds no tie between floats; else NaN.
inline float float_if_decided(double v) {
  double err = __builtin_fabs(v) * 0x1p-46;
  float up = static_cast<float>(v + err);
  return up == static_cast<float>(v - err) ? up : __builtin_nanf("");
}

// Float x = k pi/2 + r (|x| < 2^20), |r| = j/64 + t. `doubtful` when r came out of a
// cancellation so deep (|r| < 2^-20 with k != 0) that its relative accuracy is in question.
struct FloatAngle {
  int quadrant;
  int j;
  double t;
  std::uint64_t r_sign;
  bool doubtful;
};

inline FloatAngle float_angle(float xf) {
  double x = xf;
  double kd = (x * TWO_OVER_PI + 0x1.8p52) - 0x1.8p52;
  double r = ((x - kd * HALF_PI_PART1) - kd * HALF_PI_PART2) - kd * HALF_PI_PART3;
  double a = __builtin_fabs(r);
  int j = static_cast<int>(a * 64 + 0.5);
  return {static_cast<int>(static_cast<std::int64_t>(kd) & 3), j, a - j * 0x1p-6,
          bits_of(r) & SIGN_BIT, a < 0x1p-20 && kd != 0};
}

// a cos t + b sin t for a row, in plain double.
inline double angle_sum_float(const TrigRow& row, double t) {
  double t2 = t * t;
  double st = t + t * t2 * (-1.0 / 6 + t2 * (1.0 / 120 + t2 * (-1.0 / 5040)));
  double c_tail = t2 * (-0.5 + t2 * (1.0 / 24 + t2 * (-1.0 / 720)));  // cos t - 1
  return row.a_hi + (row.a_hi * c_tail + row.b * st);
}

inline float sin_cos_float_fast(float x, bool cosine) {  // |x| < 2^20
  FloatAngle v = float_angle(x);
  if (v.doubtful) return __builtin_nanf("");
  unsigned use_cos = static_cast<unsigned>(cosine) ^ (v.quadrant & 1);
  double s = angle_sum_float(TRIG_ROWS[use_cos][v.j], v.t);
  std::uint64_t sign = (v.r_sign & (static_cast<std::uint64_t>(use_cos) - 1)) ^
                       sign_if(((v.quadrant + cosine) >> 1) & 1);
  return float_if_decided(flip_sign(s, sign));
}

inline float tan_float_fast(float x) {  // |x| < 2^20
  FloatAngle v = float_angle(x);
  if (v.doubtful) return __builtin_nanf("");
  unsigned odd = v.quadrant & 1;
  double pair[2] = {angle_sum_float(TRIG_ROWS[0][v.j], v.t),
                    angle_sum_float(TRIG_ROWS[1][v.j], v.t)};
  double q = pair[odd] / pair[odd ^ 1];
  return float_if_decided(flip_sign(q, v.r_sign ^ sign_if(odd)));
}

// atan(y / x) for float magnitudes 0 < y <= x, in plain double: c x and y - c x are exact.
inline double atan_ratio_float(double y, double x) {
  int j = static_cast<int>(y / x * 128 + 0.5);
  double c = j * 0x1p-7;
  double t = (y - c * x) / (x + c * y);
  double t2 = t * t;
  return ATAN_TABLE[j].hi + (t + t * t2 * (-1.0 / 3 + t2 * (0.2 + t2 * (-1.0 / 7))));
}

inline float atan_float_fast(float x) {  // x finite
  double ax = __builtin_fabsf(x);
  unsigned big = ax > 1;
  double a = atan_ratio_float(big ? 1.0 : ax, big ? ax : 1.0);
  double r = ATAN_BASE[0][big].hi + flip_sign(a, ATAN_NEGATE[0][big]);
  return float_if_decided(flip_sign(r, bits_of(static_cast<double>(x)) & SIGN_BIT));
}

inline float atan2_float_fast(float y, float x) {  // x, y finite and nonzero
  double ay = __builtin_fabsf(y);
  double ax = __builtin_fabsf(x);
  unsigned swap = ay > ax;
  double a = atan_ratio_float(swap ? ax : ay, swap ? ay : ax);
  unsigned left = bits_of(x) >> 31;
  double r = ATAN_BASE[left][swap].hi + flip_sign(a, ATAN_NEGATE[left][swap]);
  // Quotients far below 1 leave atan ~ q, where ties between floats need the careful path.
  if (r < 0x1p-60) return __builtin_nanf("");
  return float_if_decided(flip_sign(r, static_cast<std::uint64_t>(bits_of(y) >> 31) << 63));
}

}  // namespace morvale::fmath::detail
