// Sine, cosine, tangent. Arguments are reduced modulo pi/2 exactly: below 2^20 with pi/2 in
// four parts (the products with k stay exact), above with the bits of 2/pi (Payne-Hanek). The
// reduced r is split as j/64 + t: sin and cos of j/64 come from a table, those of t from short
// series, and the angle-sum formulas join them in double-double. That careful path settles
// what the fast paths (fast_trig.hpp: x = n pi/128 + t, one table read a quarter turn apart
// for sine and cosine; tan or -cot of the remainder modulo pi/2 from Taylor pieces picked by its
// bits) leave in doubt.
#include "fmath/fmath.hpp"
#include "detail/core.hpp"
#include "detail/fast_trig.hpp"
#include "detail/tables.hpp"

namespace morvale::fmath {

using namespace detail;

namespace {

__extension__ typedef unsigned __int128 U128;

// |x| >= 2^20, finite: x * 2/pi modulo 4 from a 256-bit window of the bits of 2/pi.
[[gnu::noinline]] Reduced payne_hanek(double x) {
  std::uint64_t b = bits_of(x);
  int be = static_cast<int>((b >> 52) & 0x7FF);
  std::uint64_t m = (b & 0x000FFFFFFFFFFFFFULL) | 0x0010000000000000ULL;
  int e = be - 1075;   // x = m * 2^e; bits of 2/pi from 2^-(e-1) on matter
  int first = e + 62;  // that bit's index in TWO_OVER_PI_BITS, counting from the top of word 0
  int word = first >> 6;
  int shift = first & 63;
  std::uint64_t w[4];
  for (int i = 0; i < 4; ++i) {
    std::uint64_t hi = TWO_OVER_PI_BITS[word + i];
    std::uint64_t lo = TWO_OVER_PI_BITS[word + i + 1];
    w[i] = shift ? (hi << shift) | (lo >> (64 - shift)) : hi;
  }
  // m * window modulo 2^256: the top two bits are the quadrant, the rest the fraction.
  std::uint64_t p[4];
  U128 carry = 0;
  for (int i = 3; i >= 0; --i) {
    U128 t = static_cast<U128>(m) * w[i] + carry;
    p[i] = static_cast<std::uint64_t>(t);
    carry = t >> 64;
  }
  int quadrant = static_cast<int>(p[0] >> 62);
  p[0] &= 0x3FFFFFFFFFFFFFFFULL;
  bool negative = (p[0] >> 61) & 1;
  if (negative) {  // fraction >= 1/2: take fraction - 1, one quadrant on
    quadrant += 1;
    std::uint64_t borrow = 1;
    for (int i = 3; i >= 0; --i) {
      std::uint64_t v = ~p[i] + borrow;
      borrow = (borrow && v == 0) ? 1 : 0;
      p[i] = v;
    }
    p[0] &= 0x3FFFFFFFFFFFFFFFULL;
  }
  // Normalise the 254-bit fraction and take its top 106 bits.
  int lead = 0;
  while (lead < 3 && p[lead] == 0) ++lead;
  std::uint64_t top = p[lead];
  std::uint64_t next = lead + 1 < 4 ? p[lead + 1] : 0;
  std::uint64_t after = lead + 2 < 4 ? p[lead + 2] : 0;
  int z = __builtin_clzll(top | 1);
  if (z) {
    top = (top << z) | (next >> (64 - z));
    next = (next << z) | (after >> (64 - z));
  }
  int exponent = 1 - 64 * lead - z;  // value of top's leading bit, as a power of two
  double fh = static_cast<double>(top >> 11) * pow2(exponent - 52);
  double fl = static_cast<double>(((top & 0x7FF) << 42) | (next >> 22)) * pow2(exponent - 105);
  DD f = fast_two_sum(fh, fl);
  if (negative) f = dd_neg(f);
  DD r = dd_mul(f, {HALF_PI.hi, HALF_PI.lo});
  return {r, quadrant & 3};
}

}  // namespace

namespace detail {

Reduced reduce_half_pi(double x) {
  double ax = __builtin_fabs(x);
  if (ax < 0x1p-1000 || ax < 0.7853981633974483) return {{x, 0.0}, 0};
  if (ax >= 0x1p20) {
    Reduced r = payne_hanek(ax);
    if (x < 0) r = {dd_neg(r.r), (4 - r.quadrant) & 3};
    return r;
  }
  double kd = (x * TWO_OVER_PI + 0x1.8p52) - 0x1.8p52;
  double a = x - kd * HALF_PI_PART1;  // exact: both 33-bit products and Sterbenz
  DD s = two_sum(a, -(kd * HALF_PI_PART2));
  DD t = two_sum(s.hi, -(kd * HALF_PI_PART3));
  DD r = fast_two_sum(t.hi, (s.lo + t.lo) - kd * HALF_PI_PART4);
  return {r, static_cast<int>(static_cast<std::int64_t>(kd) & 3)};
}

SinCos sin_cos_core(DD r) {
  bool negative = r.hi < 0;
  double a = negative ? -r.hi : r.hi;
  int j = static_cast<int>(a * 64 + 0.5);
  DD t = two_sum(a - j * 0x1p-6, negative ? -r.lo : r.lo);  // a - j/64 is exact
  double th = t.hi;
  double tl = t.lo;
  DD sq = two_sqr(th);
  double t2 = sq.hi;
  // sin t = t - t^3/6 + ..., the t^3 term in double-double.
  DD cube = dd_mul_d(sq, th);
  DD c3 = dd_mul(cube, {-0x1.5555555555555p-3, -0x1.5555555555555p-57});
  double s_tail = cube.hi * t2 * (1.0 / 120 + t2 * (-1.0 / 5040 + t2 * (1.0 / 362880)));
  DD s = fast_two_sum(th, c3.hi);
  s = fast_two_sum(s.hi, s.lo + (c3.lo + s_tail + tl - 0.5 * tl * t2));
  // cos t = 1 - t^2/2 + ..., the t^2 term in double-double.
  double c_tail =
      t2 * t2 * (1.0 / 24 + t2 * (-1.0 / 720 + t2 * (1.0 / 40320 + t2 * (-1.0 / 3628800))));
  DD c = fast_two_sum(1.0, -0.5 * t2);
  c = fast_two_sum(c.hi, c.lo + (-0.5 * sq.lo + c_tail - tl * th));
  SinCos out{s, c};
  if (j) {
    DD sj = {SIN_TABLE[j].hi, SIN_TABLE[j].lo};
    DD cj = {COS_TABLE[j].hi, COS_TABLE[j].lo};
    out.sin = dd_add(dd_mul(sj, c), dd_mul(cj, s));
    out.cos = dd_add(dd_mul(cj, c), dd_neg(dd_mul(sj, s)));
  }
  if (negative) out.sin = dd_neg(out.sin);
  return out;
}

}  // namespace detail

namespace {

[[gnu::noinline]] DD sin_dd(double x) {
  Reduced red = reduce_half_pi(x);
  SinCos sc = sin_cos_core(red.r);
  switch (red.quadrant) {
    case 0: return sc.sin;
    case 1: return sc.cos;
    case 2: return dd_neg(sc.sin);
    default: return dd_neg(sc.cos);
  }
}

[[gnu::noinline]] DD cos_dd(double x) {
  Reduced red = reduce_half_pi(x);
  SinCos sc = sin_cos_core(red.r);
  switch (red.quadrant) {
    case 0: return sc.cos;
    case 1: return dd_neg(sc.sin);
    case 2: return dd_neg(sc.cos);
    default: return sc.sin;
  }
}

[[gnu::noinline]] DD tan_dd(double x) {
  Reduced red = reduce_half_pi(x);
  SinCos sc = sin_cos_core(red.r);
  return (red.quadrant & 1) ? dd_neg(dd_div(sc.cos, sc.sin)) : dd_div(sc.sin, sc.cos);
}

// Whether all of hi + lo +- err rounds alike, and to what; hi + lo need not be normalised, as
// err takes in the roundings of lo +- err.
bool decided(const Approx& a, double& rounded) {
  rounded = a.hi + (a.lo + a.err);
  return rounded == a.hi + (a.lo - a.err);
}

bool bad_angle(double x) { return !(__builtin_fabs(x) < __builtin_inf()); }

// Whether the biased exponent of x lies in [lowest, lowest + count): one unsigned compare.
bool exponent_within(double x, unsigned lowest, unsigned count) {
  return static_cast<unsigned>((bits_of(x) >> 52) & 0x7FF) - lowest < count;
}
bool exponent_within(float x, unsigned lowest, unsigned count) {
  return static_cast<unsigned>((bits_of(x) >> 23) & 0xFF) - lowest < count;
}

// The arguments outside the fast paths' ranges: NaN and infinities, tiny and huge ones.
// |x| >= 2^20, finite: the exact reduction, then the table path on what is left.
Reduced128 reduce_huge(double x) {
  Reduced red = reduce_half_pi(x);
  return refine_pi_128(red.r, red.quadrant);
}

[[gnu::noinline]] double sin_outside(double x) {
  if (bad_angle(x)) return x != x ? x : QUIET_NAN;
  if (__builtin_fabs(x) < 0x1p-26) return x;
  Approx a = sin_cos_at(reduce_huge(x), false);
  return rounds_alike(a) ? a.hi : sin_dd(x).hi;
}

[[gnu::noinline]] double cos_outside(double x) {
  if (bad_angle(x)) return x != x ? x : QUIET_NAN;
  if (__builtin_fabs(x) < 0x1p-27) return 1.0;
  Approx a = sin_cos_at(reduce_huge(x), true);
  return rounds_alike(a) ? a.hi : cos_dd(x).hi;
}

[[gnu::noinline]] double tan_outside(double x) {
  if (bad_angle(x)) return x != x ? x : QUIET_NAN;
  if (__builtin_fabs(x) < 0x1p-27) return x;
  Reduced red = reduce_half_pi(x);
  auto k = static_cast<unsigned>(red.quadrant);
  double r;
  return decided(tan_reduced(red.r.hi, red.r.lo, k, 0), r) ? r : tan_dd(x).hi;
}

[[gnu::noinline]] float sin_outside(float x) {
  if (bad_angle(x)) return x != x ? x : static_cast<float>(QUIET_NAN);
  if (__builtin_fabsf(x) < 0x1p-26f) return x;
  return round_to_float(sin_dd(x));
}

[[gnu::noinline]] float cos_outside(float x) {
  if (bad_angle(x)) return x != x ? x : static_cast<float>(QUIET_NAN);
  if (__builtin_fabsf(x) < 0x1p-27f) return 1.0f;
  return round_to_float(cos_dd(x));
}

[[gnu::noinline]] float tan_outside(float x) {
  if (bad_angle(x)) return x != x ? x : static_cast<float>(QUIET_NAN);
  if (__builtin_fabsf(x) < 0x1p-27f) return x;
  return round_to_float(tan_dd(x));
}

}  // namespace

// The fast paths cover 2^-26 (sine) or 2^-27 (cosine, tangent) <= |x| < 2^20.
double sin(double x) {
  if (!exponent_within(x, 1023 - 26, 46)) return sin_outside(x);
  Approx a = sin_cos_fast(x, false);
  return rounds_alike(a) ? a.hi : sin_dd(x).hi;
}

double cos(double x) {
  if (!exponent_within(x, 1023 - 27, 47)) return cos_outside(x);
  Approx a = sin_cos_fast(x, true);
  return rounds_alike(a) ? a.hi : cos_dd(x).hi;
}

// The sine's fast range lies inside the cosine's, so there both take their fast paths from the
// one reduction and its tails; each is settled exactly as sin and cos settle it.
SineCosine sincos(double x) {
  if (!exponent_within(x, 1023 - 26, 46)) return {sin(x), cos(x)};
  const Reduced128 v = reduce_pi_128(x);
  const AngleTails tails = angle_tails(v);
  const Approx s = sin_cos_with(v, tails, false);
  const Approx c = sin_cos_with(v, tails, true);
  return {rounds_alike(s) ? s.hi : sin_dd(x).hi, rounds_alike(c) ? c.hi : cos_dd(x).hi};
}

double tan(double x) {
  if (!exponent_within(x, 1023 - 27, 47)) return tan_outside(x);
  double r;
  return decided(tan_fast(x), r) ? r : tan_dd(x).hi;
}

float sin(float x) {
  if (!exponent_within(x, 127 - 26, 46)) return sin_outside(x);
  FloatAngle v = float_angle(x);
  double s = angle_sum_float(v.n, v.t);
  if (v.doubtful || float_in_doubt(s)) return round_to_float(sin_dd(x));
  return static_cast<float>(s);
}

float cos(float x) {
  if (!exponent_within(x, 127 - 27, 47)) return cos_outside(x);
  FloatAngle v = float_angle(x);
  double c = angle_sum_float(v.n + 128, v.t);
  if (v.doubtful || float_in_doubt(c)) return round_to_float(cos_dd(x));
  return static_cast<float>(c);
}

float tan(float x) {
  if (!exponent_within(x, 127 - 27, 47)) return tan_outside(x);
  FloatAngle v = float_angle(x);
  double q = angle_sum_float(v.n, v.t) / angle_sum_float(v.n + 128, v.t);
  if (v.doubtful || float_in_doubt(q)) return round_to_float(tan_dd(x));
  return static_cast<float>(q);
}

}  // namespace morvale::fmath
