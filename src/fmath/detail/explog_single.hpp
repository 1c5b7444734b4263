#pragma once
// Float fast paths of the exponential, logarithms, power and hypotenuse, inline so each entry
// point folds its own in: plain double arithmetic with a proven relative error bound, rounded
// to float only when that margin (2^-46 down to 2^-39, per path) holds no tie between floats
// (nearly always); otherwise the caller falls back on the double-double cores.
#include <bit>

#include "detail/core.hpp"
#include "detail/fast.hpp"
#include "detail/tables.hpp"
#include "detail/tables_explog.hpp"
#include "detail/tables_single.hpp"

namespace morvale::fmath::detail {

// The float nearest v when v's relative error is below 2^-46 and no tie lies that close.
inline float certain_float(double v) {
  double err = __builtin_fabs(v) * 0x1p-46;
  float up = static_cast<float>(v + err);
  return up == static_cast<float>(v - err) ? up : __builtin_nanf("");
}

// The float nearest v when v's relative error is below 2^-(53 - slack) and no tie lies that
// close, for v in the range of normal floats (or beyond it, rounding to infinity), read off the
// bits: that error is below 2^slack ulps of v, and a tie between floats is a double whose low
// 29 bits are 1 followed by zeros.
template <int slack>
inline bool normal_float_decided(double v) {
  constexpr std::uint64_t reach = 1ULL << slack;
  std::uint64_t below = (bits_of(v) & 0x1FFFFFFFULL) - (0x10000000ULL - reach);
  return below > 2 * reach;
}

template <int slack>
inline float certain_normal_float(double v) {
  return normal_float_decided<slack>(v) ? static_cast<float>(v) : __builtin_nanf("");
}

// exp x as a double for -104 <= x <= 89, relative error below 2^-49 (degree-4 series,
// |r| <= ln2/256); 0 where the float result would be subnormal (the core rounds those).
[[gnu::always_inline]] inline double exp_single_value(double x) {
  double kd = (x * EXP_INV_STEP + 0x1.8p52) - 0x1.8p52;
  int k = static_cast<int>(kd);
  double r = (x - kd * EXP_STEP1) - kd * EXP_STEP2;
  double r2 = r * r;
  double p = 1 + (r + r2 * ((0.5 + r * (1.0 / 6)) + r2 * (1.0 / 24)));
  int m = k >> 7;
  // 2^m joins the table value through its exponent bits: exact, as the value stays normal.
  double scaled =
      from_bits(bits_of(EXP2_TABLE[k & 127].hi) + (static_cast<std::uint64_t>(m) << 52));
  return m < -125 ? 0.0 : scaled * p;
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
  double poly = r2 * (-0.5 + r * (1.0 / 3)) + (r2 * r2) * ((-0.25 + r * 0.2) + r2 * (-1.0 / 6));
  const SplitConst& n = LOG_NEG_LN_INV_SPLIT[l.i];
  return (l.e * LN2.hi + n.head) + (r + (poly + n.tail));
}

// x = 2^e z for a positive finite float, from the bits of its double (where every float is
// normal, so there is no subnormal branch), with the table entry of z's subinterval and
// r = z c - 1: exact, as z and c have 24 bits each and z c lies within 2^-10 of 1.
struct SingleLogReduced {
  double e;
  double neg_log;
  double r;
};

[[gnu::always_inline]] inline SingleLogReduced reduce_single_log(
    float x, const SingleLogEntry (&table)[512]) {
  std::uint64_t ix = bits_of(static_cast<double>(x));
  std::uint64_t tmp = ix - SINGLE_LOG_OFFSET;
  const SingleLogEntry& t = table[(tmp >> SINGLE_LOG_SHIFT) & 511];
  double e = static_cast<double>(static_cast<std::int64_t>(tmp) >> 52);
  double z = from_bits(ix - (tmp & 0xFFF0000000000000ULL));
  return {e, t.neg_log, z * t.inv - 1.0};
}

// The series below run on |r| < 2^-10 (1 + 2^-12) and their error bounds are relative to the
// result T. T never cancels far below r: with c = 1 (the subinterval around 1.0) the sum is the
// series alone; with e = 0 and c != 1, z lies at least half a subinterval from 1, so
// |ln z| >= |r| (1 - 2^-9) and the table term is at most about 2 |T|; with e != 0, |T| > 0.3.
// Each rounding then adds at most 2^-53 of about 3 |T|, in all below 2^-50 |T|, and the
// truncated series term dominates. The table term and r C1 are summed first, so the sum does
// not wait for the series' higher terms.

// log2 x for a positive finite float to a relative error below 2^-42.29: (e - log2 c) plus
// log2(1 + r) to degree 4, whose first omitted term is r^5 / (5 ln 2), at most r^4 / 5 relative
// (2^-42.32 with the slack for c's rounding).
[[gnu::always_inline]] inline double log2_single_short(float x) {
  SingleLogReduced l = reduce_single_log(x, SINGLE_LOG2);
  double r = l.r;
  double r2 = r * r;
  constexpr double C1 = 0x1.71547652b82fep+0;  // (-1)^(k+1) / (k ln 2)
  constexpr double C2 = -0x1.71547652b82fep-1;
  constexpr double C3 = 0x1.ec709dc3a03fdp-2;
  constexpr double C4 = -0x1.71547652b82fep-2;
  return ((l.e + l.neg_log) + r * C1) + (r2 * (C2 + r * C3) + (r2 * r2) * C4);
}

// ln x likewise, relative error below 2^-42.29: (e ln 2 - ln c) plus ln(1 + r) to degree 4
// (e ln 2 in one product: with e != 0, |T| > 0.3 absorbs its rounding).
[[gnu::always_inline]] inline double ln_single_short(float x) {
  SingleLogReduced l = reduce_single_log(x, SINGLE_LN);
  double r = l.r;
  double r2 = r * r;
  return ((l.e * LN2.hi + l.neg_log) + r) + (r2 * (-0.5 + r * (1.0 / 3)) + (r2 * r2) * -0.25);
}

// y log2 x for a positive normal float x (its bits ix) and a float y, to a relative error below
// 2^-46.17, from x's own bits: on 1024 subintervals |r| < 2^-11 (1 + 2^-12), and log2(1 + r) to
// degree 4 omits at most r^4 / 5 < 2^-46.32 relative. y multiplies the table term and y r
// before the series' higher terms are ready, so the product does not wait for them; the
// roundings (of -log2 c, e - log2 c, the products by y and r C1, the sums) add at most
// 2^-53 (|log2 c| + 4 |e - log2 c| + 3 |r C1| + 2 |T|) |y|, below 2^-49.5 |y T| as above.
[[gnu::always_inline]] inline double y_log2_normal_single(std::uint32_t ix, double y) {
  constexpr std::uint32_t OFFSET =
      static_cast<std::uint32_t>((SINGLE_POW_LOG_OFFSET >> 29) - (896ULL << 23));
  std::uint32_t tmp = ix - OFFSET;
  // The entry's byte offset straight from the index bits (entries are 16 bytes).
  const SingleLogEntry& t = *reinterpret_cast<const SingleLogEntry*>(
      reinterpret_cast<const char*>(SINGLE_POW_LOG2) + ((tmp >> 9) & 0x3FF0u));
  double e = static_cast<double>(static_cast<std::int32_t>(tmp) >> 23);
  // z as a double from its float bits: the exponent rebased, the significand moved up.
  std::uint32_t zb = ix - (tmp & 0xFF800000u);
  double z = from_bits((static_cast<std::uint64_t>(zb) << 29) + (896ULL << 52));
  double r = z * t.inv - 1.0;
  constexpr double C1 = 0x1.71547652b82fep+0;
  constexpr double C2 = -0x1.71547652b82fep-1;
  constexpr double C3 = 0x1.ec709dc3a03fdp-2;
  constexpr double C4 = -0x1.71547652b82fep-2;
  double yr = y * r;
  double higher = (C2 + r * C3) + (r * r) * C4;
  return (y * (e + t.neg_log) + yr * C1) + (yr * r) * higher;
}

// 2^t for -125 < t < 129 in plain double: s = 2^m 2^(j/512) (2^m added to the table value's
// exponent bits, off the series' path) and 2^r = 1 + q(r) with |r| <= 2^-10 and q to degree 3,
// which omits at most (r ln 2)^4 / 24 < 2^-46.7; the table value, s q and the sum add 2^-51,
// for a relative error below 2^-46.6. The result is at least 2^-125, a normal float.
[[gnu::always_inline]] inline double exp2_single_value(double t) {
  constexpr double SHIFT = 0x1.8p43;  // its ulp is 2^-9: the sum rounds t to the table's grid
  double shifted = t + SHIFT;
  double kd = shifted - SHIFT;
  int k = static_cast<int>(static_cast<std::int32_t>(bits_of(shifted)));  // low bits: 512 kd
  double r = t - kd;                           // exact: both on t's grid and at most 2^-10 apart
  constexpr double A1 = 0x1.62e42fefa39efp-1;  // (ln 2)^k / k!
  constexpr double A2 = 0x1.ebfbdff82c58fp-3;
  constexpr double A3 = 0x1.c6b08d704a0c0p-5;
  double q = r * (A1 + r * (A2 + r * A3));
  double s = from_bits(bits_of(SINGLE_EXP2[k & 511]) + (static_cast<std::uint64_t>(k >> 9) << 52));
  return s + s * q;
}

// x^y for x positive normal (its bits ix), in plain double: t = y log2 x, then 2^t. For
// |t| < 125 t's error is below 2^-39.2, which moves the result by less than 2^-39.73; with 2^t's
// own error the result is within 2^-39.71 < 2^-39 relative, the rounding test's slack, which
// leaves about one case in 2^14 undecided. One unsigned compare on t's bits bounds |t| (a NaN
// or infinite y fails it too); results beyond 2^-125 and 2^125 go to the core (below 2^-125
// they may be subnormal).
[[gnu::always_inline]] inline bool pow_single_decided(std::uint32_t ix, float y, float& out) {
  double t = y_log2_normal_single(ix, y);
  if (!((bits_of(t) << 1) < (bits_of(125.0) << 1))) return false;  // |t| < 125, on the bits
  double v = exp2_single_value(t);
  out = static_cast<float>(v);
  return normal_float_decided<14>(v);
}

// sqrt(x^2 + y^2) for the magnitudes of finite floats: the squares are exact in double, the sum
// and the root add 2^-53 each.
inline float hypot_single(double ax, double ay) {
  return certain_float(__builtin_sqrt(ax * ax + ay * ay));
}

}  // namespace morvale::fmath::detail
