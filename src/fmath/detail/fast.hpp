#pragma once
// The fast paths of the double functions, inline so that each entry point folds its own in.
// Each returns its result with an error bound; rounds_alike() says whether the bound decides the
// rounding, and the double-double cores settle the rest.
#include "detail/core.hpp"
#include "detail/tables.hpp"
#include "detail/tables_explog.hpp"

namespace morvale::fmath::detail {

// Bit-mask splits: x with its low `bits` significand bits cleared (an exact head) and the rest.
inline double head_without_low_bits(double x, int bits) {
  return from_bits(bits_of(x) & (~0ULL << bits));
}

// The double nearest hi + lo when the error bound decides it: the unevaluated hi + lo of the
// fast paths below need not be normalised (their bounds include the rounding of lo + err, and
// that sum may even outweigh hi).
inline bool decided(const Approx& a, double& out) {
  out = a.hi + (a.lo + a.err);
  return out == a.hi + (a.lo - a.err);
}

// exp(x + xl) for |x| <= 708 and |xl| <= ulp(x): x + xl = k ln2/256 + r and 2^(j/256) = T from
// the table (j = k mod 256), with T exp r = hi + lo. a = x - k STEP1 is exact; r = a - b
// for b = k STEP2 - xl rounds by 2^-63 (it only feeds the series); rh is a cut to the 2^-26 grid
// (at most 17 bits), so T's 27-bit head times rh is exact and hi = head + head rh is too (on the
// 2^-52 grid, below 2); rl = a - rh - b to 2^-79. lo = head rl + tail (1 + r) + T q for
// q = exp r - 1 - r to degree 5 (r^4's coefficient raised to level out the truncation), the
// last two terms as r (tail + T r p) with q = r^2 p.
// Bound (T exp r within [0.998, 2.003], |r| <= 2^-9.5): the series' truncation, at most
// 0.00015 r^6 beside q, times 2 is below 2^-68.9; each other rounding moves lo by at most 2^-72
// (seven of them) and the reduction's by 2^-78: the total stays below 2^-68.
[[gnu::always_inline]] inline Approx exp_fast(double x, double xl) {
  double shifted = x * EXP_FAST_INV_STEP + 0x1.8p52;
  double kd = shifted - 0x1.8p52;
  int k = static_cast<int>(static_cast<std::int32_t>(bits_of(shifted)));  // low bits: kd
  double a = x - kd * EXP_FAST_STEP1;
  double b = kd * EXP_FAST_STEP2 - xl;
  double r = a - b;
  double rh = (a + 0x1.8p26) - 0x1.8p26;
  double rl = (a - rh) - b;
  double r2 = r * r;
  double p = (0.5 + r * (1.0 / 6)) + r2 * (EXP_FAST_C4 + r * (1.0 / 120));  // q = r^2 p
  const Exp2Entry& t = EXP2_FAST[k & 255];
  // tail r + T q as r (tail + T r p), and last, as it is ready last.
  double lo = (t.head * rl + t.tail) + r * (t.tail + (t.whole * r) * p);
  return {t.head + t.head * rh, lo, 0x1p-67, k >> 8};
}

// x = 2^e z (positive normal x) with z in subinterval i of LOG_FAST_OFFSET, and d = z - m for
// its midpoint m, exact (the two lie within 2^-9 m); dg = zh - m and dl = z - zh, both exact, for
// zh = z cut to a multiple of 2^-22 (z >= 1) or 2^-23 (z < 1): dg has at most 14 bits, dl at
// most 30. No table value enters d, so the series need not wait for the table.
struct LogReduced {
  double ed;
  const LogEntry* t;
  double d;
  double dg;
  double dl;
};

[[gnu::always_inline]] inline LogReduced log_reduce(double x, const LogEntry* table) {
  std::uint64_t ix = bits_of(x);
  std::uint64_t tmp = ix - LOG_FAST_OFFSET;
  std::uint64_t zb = ix - (tmp & 0xFFF0000000000000ULL);
  double z = from_bits(zb);
  double zh = from_bits(zb & ~0x3FFFFFFFULL);
  double m = from_bits((tmp & 0x000FF00000000000ULL) + LOG_FAST_MID);
  double ed = static_cast<double>(static_cast<std::int64_t>(tmp) >> 52);
  return {ed, table + ((tmp >> 44) & 255), z - m, zh - m, z - zh};
}

// log x = e log b + log m + log(1 + d/m) in base b = 2 or e. hi = e log b + log m + dg times the
// slope's 20-bit head is exact: every term lies on the 2^-42 grid and below 2^11. lo holds dl
// times that head (exact), d times the slope's rest and the rests of log m and e log b, and last
// (as it is ready last) the degree-6 series of log(1 + v) - v / ln b for v = d/m (d times the
// rounded 1/m).
// Bound, with |v| <= 2^-9: the series' truncation (levelled by v^5's coefficient: below
// v^2 2^-50), its rounding, that of v and that of its sum with lo stay below v^2 2^-49.1; every
// other rounding is at most 2^-53 of a sum below 2^-18 (|lo| < 2^-20.8, the series below
// 2^-18.4), and the rest of e log b is below 2^-87: together below 2^-71 (the bound allows
// 2^-69, which leaves room for pow's product with lo).
template <bool NATURAL>
[[gnu::always_inline]] inline Approx log_fast_in(const LogReduced& l) {
  const double* s = NATURAL ? LN_SERIES : LOG2_SERIES;
  double v = l.d * l.t->inv;
  double v2 = v * v;
  double q = v2 * ((s[0] + v * s[1]) + v2 * ((s[2] + v * s[3]) + v2 * s[4]));
  double e_head = NATURAL ? l.ed * LN2_HEAD : l.ed;
  double hi = (e_head + l.t->head) + l.dg * l.t->slope_head;
  double rest = NATURAL ? l.ed * LN2_TAIL + l.t->tail : l.t->tail;
  double lo = ((l.dl * l.t->slope_head + l.d * l.t->slope_tail) + rest) + q;
  return {hi, lo, v2 * 0x1p-48 + 0x1p-69, 0};
}

// ln x for positive normal x.
[[gnu::always_inline]] inline Approx log_fast(double x) {
  return log_fast_in<true>(log_reduce(x, LN_FAST));
}

// log2 x for positive normal x, in base 2 throughout.
[[gnu::always_inline]] inline Approx log2_fast(double x) {
  return log_fast_in<false>(log_reduce(x, LOG2_FAST));
}

// a times a constant f = head + tail (head of 16 bits): hi's top 37 bits times head is exact.
inline Approx scale_fast(const Approx& a, const SplitConst& f) {
  double hh = head_without_low_bits(a.hi, 16);
  double lo = (a.hi - hh) * f.head + (a.hi * f.tail + a.lo * (f.head + f.tail));
  return {hh * f.head, lo, a.err * (f.head * 1.01) + __builtin_fabs(a.hi) * 0x1p-66, 0};
}

// |x|^y through the fast logarithm and exponential, with the error bound of both; false when
// the result may leave the normal range (or x is subnormal), which the core handles. y ln x is
// formed from bit-mask halves: the head product is exact; the rest rounds by less than
// 2^-66 |y ln x| plus 2^-52 |y lo|, and the logarithm's bound (at least 2^-69, with lo below
// 2^-18) already covers the second term. The exponential's value T exp r stays below 2.01.
[[gnu::always_inline]] inline bool pow_fast(double ax, double y, Approx& out) {
  if (!(ax >= 0x1p-1022) || !(__builtin_fabs(y) < 0x1p64)) return false;
  Approx l = log_fast(ax);
  double yh = head_without_low_bits(y, 27);
  double lh = head_without_low_bits(l.hi, 27);
  DD z = fast_two_sum(yh * lh, (y - yh) * lh + y * ((l.hi - lh) + l.lo));
  if (!(__builtin_fabs(z.hi) <= 708)) return false;
  out = exp_fast(z.hi, z.lo);
  // An error e in the argument moves the result by about e times the result.
  out.err += (__builtin_fabs(y) * l.err + __builtin_fabs(z.hi) * 0x1p-66) * 2.03;
  return true;
}

// cbrt |x| for normal x, as (y + lo) 2^scale within err 2^scale. With |x| = m 2^(3 scale),
// m = f 2^j in [1, 8) and f in [1, 2): y0 from the table's line through the midpoint of f's
// subinterval (within 2^-21.1 of cbrt), rounded to 17 bits, so that its cube P is exact and so
// is m - P; then cbrt m = y0 (1 + e)^(1/3) for e = (m - P) / P, |e| <= 3 (2^-17 + 2^-21.1) <
// 2^-15.3, whose series to degree 4 leaves 2^-81. Each rounding in lo (below 2^-16.9 y0) and of
// e is at most 2^-53 of it: with the rounding of lo + err, below 2^-67.4 y0.
[[gnu::always_inline]] inline Approx cbrt_fast(double x) {
  std::uint64_t b = bits_of(x);
  std::uint64_t biased = (b >> 52) & 0x7FF;  // e + 1023 = 3 (scale + 341) + j
  std::uint64_t third = biased / 3;
  std::uint64_t j = biased - 3 * third;
  std::uint64_t mantissa = b & 0x000FFFFFFFFFFFFFULL;
  double f = from_bits(mantissa | 0x3FF0000000000000ULL);
  double mid = from_bits((b & 0x000FF00000000000ULL) | 0x3FF0080000000000ULL);
  double m = from_bits(mantissa | ((1023 + j) << 52));
  const CbrtEntry& t = CBRT_FAST[(b >> 44) & 255];
  double y1 = (t.value + (f - mid) * t.slope) * CBRT_OF_POW2[j];
  double y0 = (y1 + 0x1.8p36) - 0x1.8p36;  // on the 2^-16 grid: 17 bits in [1, 2]
  double p = y0 * y0 * y0;
  double e = (m - p) / p;
  double lo = (y0 * e) * (1.0 / 3 + e * (-1.0 / 9 + e * (5.0 / 81 + e * (-10.0 / 243))));
  return {y0, lo, y0 * 0x1p-66, static_cast<int>(third) - 341};
}

}  // namespace morvale::fmath::detail
