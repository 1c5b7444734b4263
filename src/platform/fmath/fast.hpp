#pragma once
// The fast paths of the double functions, inline so that each entry point folds its own in.
// Each returns its result with an error bound; rounds_alike() says whether the bound decides the
// rounding, and the double-double cores settle the rest.
#include "platform/fmath/core.hpp"
#include "platform/fmath/tables.hpp"
#include "platform/fmath/tables_explog.hpp"

namespace morvale::fmath::detail {

// Bit-mask splits: x with its low `bits` significand bits cleared (an exact head) and the rest.
inline double head_without_low_bits(double x, int bits) {
  return from_bits(bits_of(x) & (~0ULL << bits));
}

// The double nearest hi + lo when the error bound decides it: the unevaluated hi + lo of the
// fast paths below need not be normalised (|lo| stays below 2^-16 |hi|; their bounds include
// the rounding of lo + err).
inline bool decided(const Approx& a, double& out) {
  out = a.hi + (a.lo + a.err);
  return out == a.hi + (a.lo - a.err);
}

// exp(x + xl) for |x| <= 708 and |xl| <= ulp(x): 2^(k/128) from a split table times
// 1 + r + q(r). The reduced argument's head rh sits on the 2^-33 grid (at most 26 bits), so its
// product with the table's 27-bit head is exact and the tail needs only plain double terms; the
// series takes the rounded argument v, which is ready earlier (its error moves q by 2^-67).
[[gnu::always_inline]] inline Approx exp_fast(double x, double xl) {
  double shifted = x * EXP_INV_STEP + 0x1.8p52;
  double kd = shifted - 0x1.8p52;
  int k = static_cast<int>(static_cast<std::int32_t>(bits_of(shifted)));  // low bits: kd
  double a = x - kd * EXP_STEP1;  // exact: kd * EXP_STEP1 is exact and close to x
  double v = a - (kd * EXP_STEP2 - xl);
  double rh = (a + 0x1.8p19) - 0x1.8p19;
  // a - rh is exact (both on the 2^-61 grid or rh a prefix of a, and below 2^-33 apart).
  double rl = ((a - rh) - kd * EXP_STEP2) + (xl - kd * EXP_STEP3);
  double v2 = v * v;
  double v4 = v2 * v2;
  // q = exp v - 1 - v, degree 6, in Estrin's order.
  double q = v2 * (0.5 + v * (1.0 / 6)) + v4 * ((1.0 / 24 + v * (1.0 / 120)) + v2 * (1.0 / 720));
  const SplitConst& t = EXP2_SPLIT[k & 127];
  DD s = fast_two_sum(t.head, t.head * rh);
  // The table value times q last, as q is the last term ready.
  double lo = (s.lo + (t.head * rl + t.tail * (1 + v))) + (t.head + t.tail) * q;
  return {s.hi, lo, 0x1p-65, k >> 7};
}

// x = 2^e z (positive normal x) and z c = 1 + rh + rl for the tabulated c of subinterval i:
// p = z c rounded with its exact error (c has 24 bits, so its products with z's 29-bit head and
// 24-bit rest are exact); series2 + series4 is ln(1 + rh) - rh to degree 7, in two parts that
// are ready at different times.
struct LogParts {
  double ed;
  int i;
  double rh;
  double rl;
  double r2;
  double series2;
  double series4;
};

[[gnu::always_inline]] inline LogParts log_parts(double x) {
  std::uint64_t ix = bits_of(x);
  std::uint64_t tmp = ix - LOG_OFFSET;
  int i = static_cast<int>((tmp >> 45) & 127);
  double ed = static_cast<double>(static_cast<std::int64_t>(tmp) >> 52);
  double z = from_bits(ix - (tmp & 0xFFF0000000000000ULL));
  double c = LOG_INV[i];
  double p = z * c;
  double rh = p - 1.0;  // exact, and at most 46 bits
  double zh = head_without_low_bits(z, 24);
  double rl = (zh * c - p) + (z - zh) * c;  // z c - p, to 2^-106
  double r2 = rh * rh;
  double r4 = r2 * r2;
  double series2 = r2 * (-0.5 + rh * (1.0 / 3));
  double series4 = r4 * ((-0.25 + rh * 0.2) + r2 * (-1.0 / 6 + rh * (1.0 / 7)));
  return {ed, i, rh, rl, r2, series2, series4};
}

// ln x for positive normal x: e ln2 - ln c summed exactly from heads on a common grid; that sum
// is, unless zero, of a higher binade than rh (|rh| <= 2^-8).
[[gnu::always_inline]] inline Approx log_fast(double x) {
  LogParts l = log_parts(x);
  const SplitConst& n = LOG_NEG_LN_INV_SPLIT[l.i];
  DD w = fast_two_sum(l.ed * LN2_HEAD + n.head, l.rh);
  double lo = ((w.lo + (l.rl * (1 - l.rh) + (l.ed * LN2_TAIL + n.tail))) + l.series2) + l.series4;
  return {w.hi, lo, l.r2 * 0x1p-49 + __builtin_fabs(w.hi) * 0x1p-66, 0};
}

// log2 x likewise from its own table: rh's 33-bit head times the 20-bit head of 1/ln 2 is exact,
// as is its rest times that head; the rest of 1/ln 2 (INV_LN2.hi less the head is exact) is
// small enough for plain products.
inline Approx log2_fast(double x) {
  LogParts l = log_parts(x);
  const SplitConst& n = LOG2_NEG_INV_SPLIT[l.i];
  constexpr double F = TO_LOG2_SHORT.head;
  constexpr double REST = INV_LN2.hi - TO_LOG2_SHORT.head;
  double rhh = head_without_low_bits(l.rh, 20);
  DD w = fast_two_sum(l.ed + n.head, rhh * F);
  double lo =
      (w.lo + ((l.rh - rhh) * F +
               (l.rh * REST + (l.rh * INV_LN2.lo + (l.rl * (1 - l.rh) * INV_LN2.hi + n.tail))))) +
      (l.series2 + l.series4) * INV_LN2.hi;
  return {w.hi, lo, l.r2 * 0x1p-48 + __builtin_fabs(w.hi) * 0x1p-66, 0};
}

// a times a constant f = head + tail (head of 16 bits): hi's top 37 bits times head is exact.
inline Approx scale_fast(const Approx& a, const SplitConst& f) {
  double hh = head_without_low_bits(a.hi, 16);
  double lo = (a.hi - hh) * f.head + (a.hi * f.tail + a.lo * (f.head + f.tail));
  return {hh * f.head, lo, a.err * (f.head * 1.01) + __builtin_fabs(a.hi) * 0x1p-66, 0};
}

}  // namespace morvale::fmath::detail
