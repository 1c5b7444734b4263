#pragma once
// The fast paths of sine, cosine, tangent and the arc tangents, inline so that each entry point
// folds its own in. Quadrants and signs pick table rows and flip sign bits rather than steer
// jumps, which arguments that wander would mispredict half the time (atan alone branches, on
// |x| >= 64). Double paths return hi + lo with an error bound for rounds_alike(); float paths
// give a plain double result that the entry point rounds once unless float_in_doubt().
#include <cstdint>

#include "detail/core.hpp"
#include "detail/tables.hpp"
#include "detail/tables_trig.hpp"

namespace morvale::fmath::detail {

inline constexpr std::uint64_t SIGN_BIT = 0x8000000000000000ULL;

// v with its sign bit flipped where `mask` has it.
[[gnu::always_inline]] inline double flip_sign(double v, std::uint64_t mask) {
  return from_bits(bits_of(v) ^ mask);
}

// v = head + rest with head the top 26 significand bits (a mask, no multiply): the rest has
// at most 27 bits, so products of head with 26 bits and of rest with 26 bits are exact.
[[gnu::always_inline]] inline void cut26(double v, double& head, double& rest) {
  head = from_bits(bits_of(v) & (~0ULL << 27));
  rest = v - head;
}

// x = n pi/128 + t for |x| < 2^20, t = th + tl with |th| <= pi/256: the products of n with the
// 27-bit parts of pi/128 are exact. n comes out of the rounding sum's low bits (mod 2^32).
struct Reduced128 {
  double th, tl;
  unsigned n;
};

[[gnu::always_inline]] inline Reduced128 reduce_pi_128(double x) {
  double shifted = x * INV_PI_128 + 0x1.8p52;
  double kd = shifted - 0x1.8p52;
  double a = x - kd * PI_128_PART1;  // exact: both products and Sterbenz
  DD s = two_sum(a, -(kd * PI_128_PART2));
  DD t = two_sum(s.hi, -(kd * PI_128_PART3));
  DD r = fast_two_sum(t.hi, (s.lo + t.lo) - kd * PI_128_PART4);
  return {r.hi, r.lo, static_cast<unsigned>(bits_of(shifted))};
}

// sin t - th and cos t - 1 for t = th + tl (|th| <= pi/256): the terms left out stay below
// 2^-69 of the results they join.
struct AngleTails {
  double s, c;
};

[[gnu::always_inline]] inline AngleTails angle_tails(const Reduced128& v) {
  double th = v.th;
  double t2 = th * th;
  double t4 = t2 * t2;  // Estrin's order: the series wait on t2 and t4 only
  double s = (-1.0 / 6 + t2 * (1.0 / 120)) + t4 * (-1.0 / 5040);
  double c = (-0.5 + t2 * (1.0 / 24)) + t4 * (-1.0 / 720 + t2 * (1.0 / 40320));
  return {th * t2 * s + v.tl * (1 - 0.5 * t2), t2 * c - v.tl * th};
}

// sin(i pi/128 + t) = a cos t + b sin t with a = row i, b = row i + 64: a + b th + (a (cos t -
// 1) + b (sin t - th)). b.head * th_h is exact, and |a| bounds it (or a = 0, where the grid
// keeps th whole), so one plain sum collects every tail.
[[gnu::always_inline]] inline DD angle_sum(unsigned i, const Reduced128& v, const AngleTails& tails,
                                           double grid) {
  const SinRow& a = SIN_ROWS[i & 255];
  const SinRow& b = SIN_ROWS[(i + 64) & 255];
  double th_h = (v.th + grid) - grid;
  double th_l = v.th - th_h;
  DD u = fast_two_sum(a.hi, b.head * th_h);
  double lo = u.lo + ((a.lo + b.head * th_l + b.tail * v.th) + (a.hi * tails.c + b.hi * tails.s));
  return fast_two_sum(u.hi, lo);
}

// sin x or cos x (= sin(x + pi/2), a quarter turn on in the table) for |x| < 2^20. The sums
// lose below 2^-64 of the result; the bound adds the reduction's own error (below 2^-104),
// which matters only near zeros.
[[gnu::always_inline]] inline Approx sin_cos_with(const Reduced128& v, const AngleTails& tails,
                                                  bool cosine) {
  unsigned i = v.n + (cosine ? 64 : 0);
  DD h = angle_sum(i, v, tails, SIN_ROWS[i & 255].grid);
  return {h.hi, h.lo, __builtin_fabs(h.hi) * 0x1p-63 + 0x1p-100, 0};
}

[[gnu::always_inline]] inline Approx sin_cos_at(const Reduced128& v, bool cosine) {
  return sin_cos_with(v, angle_tails(v), cosine);
}

[[gnu::always_inline]] inline Approx sin_cos_fast(double x, bool cosine) {
  return sin_cos_at(reduce_pi_128(x), cosine);
}

// An angle already reduced by pi/2 (r as a double-double, |r| <= pi/4 + a hair, in quadrant q)
// carried on to n pi/128 + t: |m| <= 33 keeps the products with the parts of pi/128 exact.
[[gnu::always_inline]] inline Reduced128 refine_pi_128(DD r, int quadrant) {
  double shifted = r.hi * INV_PI_128 + 0x1.8p52;
  double md = shifted - 0x1.8p52;
  double a = r.hi - md * PI_128_PART1;  // exact: Sterbenz
  DD s = two_sum(a, -(md * PI_128_PART2));
  DD t = two_sum(s.hi, -(md * PI_128_PART3));
  DD u = fast_two_sum(t.hi, ((s.lo + t.lo) + r.lo) - md * PI_128_PART4);
  unsigned n = static_cast<unsigned>(bits_of(shifted)) + 64 * static_cast<unsigned>(quadrant);
  return {u.hi, u.lo, n};
}

// The angle base + (-1)^negate a, then negated by result_sign; base is 0 or above pi/2 >= a,
// so the angle is at least a and a's relative error of 1.28 2^-63 (atan_quotient) carries over;
// the sums lose 2^-104 of it at most: the bound is 1.375 2^-63.
[[gnu::always_inline]] inline Approx angle_from(DD a, const DDConst& base, std::uint64_t negate,
                                                std::uint64_t result_sign) {
  DD u = fast_two_sum(base.hi, flip_sign(a.hi, negate));
  DD h = fast_two_sum(u.hi, u.lo + (base.lo + flip_sign(a.lo, negate)));
  return {flip_sign(h.hi, result_sign), flip_sign(h.lo, result_sign),
          __builtin_fabs(h.hi) * 0x1.6p-63, 0};
}

// atan of the smaller over the larger magnitude turned into the angle: [x < 0][|y| > |x|].
inline constexpr DDConst ATAN_BASE[2][2] = {{{0.0, 0.0}, HALF_PI}, {PI_DD, HALF_PI}};
inline constexpr std::uint64_t ATAN_NEGATE[2][2] = {{0, SIGN_BIT}, {SIGN_BIT, 0}};

// The piece of |v| (v < 1 or atan's 64) among the Taylor pieces of tables_trig.hpp: 32 per
// binade from its bits, everything below 2^-10 in piece 0.
[[gnu::always_inline]] inline int piece_of(double v) {
  constexpr std::int64_t FIRST = (1023 + PIECES_FIRST_BINADE) << 5;  // 2^-10's bits >> 47
  std::int64_t k = static_cast<std::int64_t>(bits_of(v) >> 47) - (FIRST - 1);
  return static_cast<int>(k > 0 ? k : 0);
}

// f at c + d + (e - d) from its piece. d = v - c is exact (v and c share a binade and c's grid)
// with at most 46 bits, so slope_head d is exact; e, d plus the argument's low part rounded,
// feeds the d^2 terms; `linear` brings the rest of the first-order term. The d^2 terms, the
// longest chain, run in Estrin's order and join last; hi + lo comes back unnormalised, |lo|
// below 2^-11 |hi|. With R = |f| and the table's figures (cut C, |slope d| <= S R, d^2 terms
// <= Q R), |linear| <= L R: the error is below C + 7.2 2^-53 Q R (the d^2 terms: p[0]'s own
// rounding, five roundings on the way and two from e's, 5.2 where e = d) + 2^-53 L R (each of
// the two small sums and each rounding inside linear) + 2^-53 (Q + L) R (the last sum).
[[gnu::always_inline]] inline DD taylor_piece(const TaylorPiece& p, double d, double e,
                                              double linear) {
  double e2 = e * e;
  double e4 = e2 * e2;
  double f0 = (p.p[0] + p.p[1] * e) + e2 * (p.p[2] + p.p[3] * e);
  double f1 = (p.p[4] + p.p[5] * e) + e2 * (p.p[6] + p.p[7] * e);
  double g = f0 + e4 * (f1 + e4 * p.p[8]);
  DD s = fast_two_sum(p.hi, p.slope_head * d);
  double small = s.lo + (p.lo + linear);
  return {s.hi, small + e2 * g};  // not normalised: |lo| stays below 2^-11 |hi|
}

// atan x for 0 <= x < 64 with no division. The atan table's figures (C = 2^-70.3, S = 2^-6,
// Q = 2^-13.6, L = 2^-7 S) and e = d give 1.0 2^-63 R, which the bound 1.07 2^-63 |hi| covers.
[[gnu::always_inline]] inline DD atan_piece(double ax) {
  const TaylorPiece& p = ATAN_PIECES[piece_of(ax)];  // below 2^-10: the series about 0
  double d = ax - p.c;
  DD t = taylor_piece(p, d, d, p.slope_tail * d);
  return fast_two_sum(t.hi, t.lo);
}

// atan x for 64 <= x < 2^60 as pi/2 - atan u, u = 1/x: u's rest u e from the residual e = 1 - u x
// (the products of the 26-bit cuts are exact, the first difference too by Sterbenz), then the
// odd series to u^9 (the cut, u^11/11, is below 2^-69). Within 2^-68 of the result, which is
// above 1.5.
[[gnu::always_inline]] inline DD atan_reciprocal(double ax) {
  double u = 1 / ax;
  double uh, ul, xh, xl;
  cut26(u, uh, ul);
  cut26(ax, xh, xl);
  double e = (((1 - uh * xh) - uh * xl) - ul * xh) - ul * xl;
  double u2 = u * u;
  double tail = u * u2 * (-1.0 / 3 + u2 * (0.2 + u2 * (-1.0 / 7 + u2 * (1.0 / 9))));
  DD s = fast_two_sum(HALF_PI.hi, -u);
  return fast_two_sum(s.hi, s.lo + (HALF_PI.lo - (e * u + tail)));
}

// atan x for 2^-27 <= |x| < 2^60 (atan is odd).
[[gnu::always_inline]] inline Approx atan_fast(double x) {
  double ax = __builtin_fabs(x);
  DD a = ax < 64 ? atan_piece(ax) : atan_reciprocal(ax);
  std::uint64_t sign = bits_of(x) & SIGN_BIT;
  return {flip_sign(a.hi, sign), flip_sign(a.lo, sign), __builtin_fabs(a.hi) * 0x1.1p-63, 0};
}

// tan x from x = k pi/2 + r, r = rh + rl with |rl| <= 2^-51 |rh| and |r| <= pi/4 + a hair:
// tan r for even k, -cot r for odd k, each odd in r and taken from the Taylor piece of |r| with
// no division. -cot has a pole at 0, so for odd k and |r| < 2^-10 the bound is infinite (or NaN,
// 0 times it), as it is for |r| below `trusted_from`, where the reduction may have lost r. rl
// enters the first-order term times the whole slope (2^-50.3 R at most) and the d^2 terms through
// e. With the tables' figures and L = 2^-7 S + 2^-50.3: tan (C = 2^-72.7, S = 2^-5.7, Q = 2^-12.9)
// errs by 2.1 2^-63 R and -cot (2^-66, 2^-5.7, 2^-11.8) by 3.51 2^-63 R, the rounding test's
// own sums on the unnormalised pair (2^-53 |lo|) included. A relative error of 2^-100 in r
// moves the result by less than 2^-98 R.
inline constexpr double TAN_BOUND[4] = {0x1.2p-62, 0x1.ep-62, __builtin_inf(), __builtin_inf()};

[[gnu::always_inline]] inline Approx tan_reduced(double rh, double rl, unsigned k,
                                                 double trusted_from) {
  std::uint64_t sign = bits_of(rh) & SIGN_BIT;
  double ah = __builtin_fabs(rh);
  double al = flip_sign(rl, sign);
  unsigned odd = k & 1;
  int piece = piece_of(ah);
  const TaylorPiece& p = TAN_PIECES[odd][piece];
  double d = ah - p.c;
  DD t = taylor_piece(p, d, d + al, p.slope_tail * d + (p.slope_head + p.slope_tail) * al);
  unsigned give_up = ((piece == 0) & odd) | (ah < trusted_from);
  double err = __builtin_fabs(t.hi) * TAN_BOUND[odd + 2 * give_up];
  return {flip_sign(t.hi, sign), flip_sign(t.lo, sign), err, 0};
}

// x = k pi/2 + r for |x| < 2^20 as in reduce_half_pi (the products of k with the parts of pi/2
// are exact), k from the rounding sum's low bits; r comes out unnormalised, as tan_reduced takes
// it. The sums are fast_two_sum's: exact unless a part outweighs what is left of x, which
// leaves |r| below 2^-32.8 |k| (each sum's head still rounds right), where tan_reduced gives
// up. Past that, r is within 2^-103 of itself.
[[gnu::always_inline]] inline Approx tan_fast(double x) {
  double shifted = x * TWO_OVER_PI + 0x1.8p52;
  double kd = shifted - 0x1.8p52;
  double a = x - kd * HALF_PI_PART1;  // exact: both products and Sterbenz
  DD s = fast_two_sum(a, -(kd * HALF_PI_PART2));
  DD t = fast_two_sum(s.hi, -(kd * HALF_PI_PART3));
  double rl = (s.lo + t.lo) - kd * HALF_PI_PART4;
  return tan_reduced(t.hi, rl, static_cast<unsigned>(bits_of(shifted)),
                     __builtin_fabs(kd) * 0x1p-32);
}

// atan(num / den) for 0 < num <= den, both in [2^-900, 2^900) with exponents at most 60 apart,
// from the pieces of atan_piece. q = num / den and inv = 1 / den divide side by side; q's rest
// is the residual num - q den times inv, exact but for the last three differences (2^-77 num):
// the products of the 26-bit cuts are exact and the first difference too (Sterbenz). The rest
// enters as rl does in tan_reduced (2^-52 R at most in the first-order term, and through e),
// which takes atan_piece's figures to 1.28 2^-63 R.
[[gnu::always_inline]] inline DD atan_quotient(double num, double den) {
  double q = num / den;
  double inv = 1 / den;
  double qh, ql, dh, dl;
  cut26(q, qh, ql);
  cut26(den, dh, dl);
  double rest = ((((num - qh * dh) - qh * dl) - ql * dh) - ql * dl) * inv;
  const TaylorPiece& p = ATAN_PIECES[piece_of(q)];
  double d = q - p.c;
  DD t = taylor_piece(p, d, d + rest, p.slope_tail * d + (p.slope_head + p.slope_tail) * rest);
  return fast_two_sum(t.hi, t.lo);
}

// atan2 for finite nonzero y and x with magnitudes in [2^-900, 2^900) whose exponents differ
// by at most 60.
[[gnu::always_inline]] inline Approx atan2_fast(double y, double x) {
  double ay = __builtin_fabs(y);
  double ax = __builtin_fabs(x);
  unsigned swap = ay > ax;
  DD a = atan_quotient(swap ? ax : ay, swap ? ay : ax);
  unsigned left = bits_of(x) >> 63;
  return angle_from(a, ATAN_BASE[left][swap], ATAN_NEGATE[left][swap], bits_of(y) & SIGN_BIT);
}

// --- Float paths: plain double, relative error below 2^-46 ---

// Whether rounding v to float is in doubt: v's relative error is below 2^-46, which spans at
// most 128 of its ulps, so the 29 bits the conversion drops say whether a tie between floats
// lies that close. v must lie in the normal float range.
[[gnu::always_inline]] inline bool float_in_doubt(double v) {
  std::uint64_t dropped = bits_of(v) & 0x1FFFFFFF;
  return dropped - (0x10000000 - 128) <= 256;
}

// The float nearest v unless float_in_doubt(v); NaN then.
[[gnu::always_inline]] inline float float_if_decided(double v) {
  return float_in_doubt(v) ? __builtin_nanf("") : static_cast<float>(v);
}

// Float x = n pi/256 + t (|x| < 2^20) in plain double. `doubtful` when t came out of a
// cancellation so deep (|t| < 2^-36 with n != 0) that its relative accuracy is in question.
struct FloatAngle {
  double t;
  unsigned n;
  bool doubtful;
};

[[gnu::always_inline]] inline FloatAngle float_angle(float xf) {
  double x = xf;
  double shifted = x * INV_PI_256 + 0x1.8p52;
  double kd = shifted - 0x1.8p52;
  double t = ((x - kd * PI_256_PART1) - kd * PI_256_PART2) - kd * PI_256_PART3;
  return {t, static_cast<unsigned>(bits_of(shifted)), __builtin_fabs(t) < 0x1p-36 && kd != 0};
}

// sin(i pi/256 + t) = a cos t + b sin t in plain double (|t| <= pi/512: the terms left out
// stay below 2^-52 of the result).
[[gnu::always_inline]] inline double angle_sum_float(unsigned i, double t) {
  double a = SIN_PI_256[i & 511];
  double b = SIN_PI_256[(i + 128) & 511];
  double t2 = t * t;
  double st = t + t * t2 * (-1.0 / 6 + t2 * (1.0 / 120));
  double c_tail = t2 * (-0.5 + t2 * (1.0 / 24));  // cos t - 1
  return a + (a * c_tail + b * st);
}

// atan c + atan t in plain double, c = j/128 nearest t's numerator over its denominator.
[[gnu::always_inline]] inline double atan_step_float(int j, double num, double den) {
  double t = num / den;
  double t2 = t * t;
  return ATAN_TABLE[j].hi + (t + t * t2 * (-1.0 / 3 + t2 * (0.2 + t2 * (-1.0 / 7))));
}

// atan(y / x) for float magnitudes 0 < y <= x, in plain double: c x and y - c x are exact.
[[gnu::always_inline]] inline double atan_ratio_float(double y, double x) {
  int j = static_cast<int>(y / x * 128 + 0.5);
  double c = j * 0x1p-7;
  return atan_step_float(j, y - c * x, x + c * y);
}

// atan_ratio_float with one side 1: below 1 the quotient needs no division for j.
// atan x in plain double for finite float x (to be rounded after float_in_doubt).
[[gnu::always_inline]] inline double atan_float_value(float x) {
  double ax = __builtin_fabsf(x);
  unsigned big = ax > 1;
  double a;
  if (big) {
    int j = static_cast<int>(128 / ax + 0.5);
    double c = j * 0x1p-7;
    a = atan_step_float(j, 1 - c * ax, ax + c);
  } else {
    int j = static_cast<int>(ax * 128 + 0.5);
    double c = j * 0x1p-7;
    a = atan_step_float(j, ax - c, 1 + c * ax);
  }
  double r = ATAN_BASE[0][big].hi + flip_sign(a, ATAN_NEGATE[0][big]);
  return flip_sign(r, bits_of(static_cast<double>(x)) & SIGN_BIT);
}

// atan2 in plain double for finite nonzero floats y and x; NaN where atan2 ~ y / x is far
// below 1, as ties between floats there need the careful path.
[[gnu::always_inline]] inline double atan2_float_value(float y, float x) {
  double ay = __builtin_fabsf(y);
  double ax = __builtin_fabsf(x);
  unsigned swap = ay > ax;
  double a = atan_ratio_float(swap ? ax : ay, swap ? ay : ax);
  unsigned left = bits_of(x) >> 31;
  double r = ATAN_BASE[left][swap].hi + flip_sign(a, ATAN_NEGATE[left][swap]);
  if (r < 0x1p-60) return __builtin_nan("");
  return flip_sign(r, static_cast<std::uint64_t>(bits_of(y) >> 31) << 63);
}

}  // namespace morvale::fmath::detail
