#pragma once
// Double-double arithmetic for the maths module: a value is hi + lo with |lo| <= ulp(hi)/2,
// about 106 significant bits. Products use Veltkamp splitting (no fused multiply-add), so every
// machine computes the same bits.
#include <bit>
#include <cstdint>

namespace morvale::fmath::detail {

struct DD {
  double hi;
  double lo;
};

inline std::uint64_t bits_of(double x) { return std::bit_cast<std::uint64_t>(x); }
inline double from_bits(std::uint64_t b) { return std::bit_cast<double>(b); }
inline std::uint32_t bits_of(float x) { return std::bit_cast<std::uint32_t>(x); }

// 2^e for e in the normal range.
inline double pow2(int e) { return from_bits(static_cast<std::uint64_t>(e + 1023) << 52); }

// a + b exactly, when |a| >= |b| (or a == 0).
inline DD fast_two_sum(double a, double b) {
  double s = a + b;
  return {s, b - (s - a)};
}

// a + b exactly, any order.
inline DD two_sum(double a, double b) {
  double s = a + b;
  double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

// a = hi + lo with hi holding the top 26 bits; |a| must stay below 2^995.
inline void split(double a, double& hi, double& lo) {
  double c = 134217729.0 * a;  // 2^27 + 1
  hi = c - (c - a);
  lo = a - hi;
}

// a * b exactly (barring underflow of the tail).
inline DD two_prod(double a, double b) {
  double p = a * b;
  double ah, al, bh, bl;
  split(a, ah, al);
  split(b, bh, bl);
  return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

inline DD two_sqr(double a) {
  double p = a * a;
  double ah, al;
  split(a, ah, al);
  return {p, ((ah * ah - p) + 2.0 * ah * al) + al * al};
}

inline DD dd_add(DD a, DD b) {
  DD s = two_sum(a.hi, b.hi);
  DD t = two_sum(a.lo, b.lo);
  s.lo += t.hi;
  s = fast_two_sum(s.hi, s.lo);
  s.lo += t.lo;
  return fast_two_sum(s.hi, s.lo);
}

// Cheaper sum when the tails need no compensation of their own.
inline DD dd_add_fast(DD a, DD b) {
  DD s = two_sum(a.hi, b.hi);
  return fast_two_sum(s.hi, s.lo + (a.lo + b.lo));
}

inline DD dd_add_d(DD a, double b) {
  DD s = two_sum(a.hi, b);
  return fast_two_sum(s.hi, s.lo + a.lo);
}

inline DD dd_mul(DD a, DD b) {
  DD p = two_prod(a.hi, b.hi);
  p.lo += a.hi * b.lo + a.lo * b.hi;
  return fast_two_sum(p.hi, p.lo);
}

inline DD dd_mul_d(DD a, double b) {
  DD p = two_prod(a.hi, b);
  p.lo += a.lo * b;
  return fast_two_sum(p.hi, p.lo);
}

inline DD dd_neg(DD a) { return {-a.hi, -a.lo}; }

// a / b to about 104 bits: two quotient digits.
inline DD dd_div(DD a, DD b) {
  double q1 = a.hi / b.hi;
  DD r = dd_add_fast(a, dd_neg(dd_mul_d(b, q1)));
  return fast_two_sum(q1, r.hi / b.hi);
}

// a / b for plain doubles, as a double-double.
inline DD div_dd(double a, double b) {
  double q = a / b;
  DD p = two_prod(q, b);
  double r = ((a - p.hi) - p.lo);
  return fast_two_sum(q, r / b);
}

// x * 2^e in two exact steps, so the factor itself never leaves the normal range.
inline double scale_by(double x, int e) {
  int half = e / 2;
  return x * pow2(half) * pow2(e - half);
}

// The neighbour of finite x in the direction of the sign of `toward`.
inline double step_toward(double x, double toward) {
  std::uint64_t b = bits_of(x);
  if ((b << 1) == 0) return toward > 0 ? from_bits(1) : -from_bits(1);
  bool away = (toward > 0) == !(b >> 63);
  return from_bits(away ? b + 1 : b - 1);
}

// hi + lo + rest (decreasing magnitudes, hi + lo exact from a previous sum) as a double-double
// whose head is the correctly rounded sum even when hi + lo alone is a tie.
inline DD settle(double hi, double lo, double rest) {
  DD s = fast_two_sum(hi, lo);
  if (rest == 0 || s.lo == 0) return fast_two_sum(s.hi, s.lo + rest);
  double next = step_toward(s.hi, s.lo);
  if (2 * s.lo != next - s.hi) return fast_two_sum(s.hi, s.lo + rest);
  // A tie between s.hi and next: rest decides, and the tail keeps its sign.
  if ((rest > 0) == (s.lo > 0)) return {next, (s.hi - next) + s.lo + rest};
  return {s.hi, s.lo + rest};
}

// The double nearest hi + lo scaled by 2^e, rounding once even when the result is subnormal.
// hi + lo must be normalised (hi = round(hi + lo)) with 2^-64 <= |hi| < 2^64.
double scale_round(DD v, int e);

// The float nearest hi + lo (one rounding: a tie in hi is settled by the sign of lo).
float round_to_float(DD v);

}  // namespace morvale::fmath::detail
