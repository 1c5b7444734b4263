// Arc tangents. atan v for 0 <= v <= 1 is atan c + atan((v - c) / (1 + v c)) with c = j/128 from a
// table and a short odd series for the small remainder; larger arguments go through
// pi/2 - atan(1/v), and atan2 works on the quotient of the smaller by the larger magnitude.
// That careful path settles what the double fast paths (fast_trig.hpp: Taylor pieces picked by
// the argument's or the quotient's bits) leave in doubt.
#include "fmath/fmath.hpp"
#include "detail/core.hpp"
#include "detail/fast_trig.hpp"
#include "detail/tables.hpp"

namespace morvale::fmath {

using namespace detail;

namespace detail {

DD atan_core(DD v) {
  int j = static_cast<int>(v.hi * 128 + 0.5);
  double c = j * 0x1p-7;
  DD t = {v.hi - c, v.lo};  // v.hi - c is exact
  if (j) {
    DD num = two_sum(t.hi, t.lo);
    DD p = two_prod(v.hi, c);
    DD den = two_sum(1.0, p.hi);
    den = fast_two_sum(den.hi, den.lo + (p.lo + v.lo * c));
    t = dd_div(num, den);
  }
  double th = t.hi;
  double tl = t.lo;
  DD sq = two_sqr(th);
  double t2 = sq.hi;
  DD cube = dd_mul_d(sq, th);
  DD c3 = dd_mul(cube, {-0x1.5555555555555p-2, -0x1.5555555555555p-56});
  double tail = cube.hi * t2 * (0.2 + t2 * (-1.0 / 7 + t2 * (1.0 / 9 + t2 * (-1.0 / 11))));
  DD a = fast_two_sum(th, c3.hi);
  a = fast_two_sum(a.hi, a.lo + (c3.lo + tail + tl - tl * t2));
  if (!j) return a;
  return dd_add({ATAN_TABLE[j].hi, ATAN_TABLE[j].lo}, a);
}

}  // namespace detail

namespace {

constexpr DD HALF_PI_DD = {HALF_PI.hi, HALF_PI.lo};
constexpr DD PI_FULL = {PI_DD.hi, PI_DD.lo};

// The float nearest the approximation when its error interval (widened by two double ulps)
// holds no tie between floats; NaN otherwise.
float float_of(const Approx& a) {
  double e = a.err + __builtin_fabs(a.hi) * 0x1p-51;
  float up = static_cast<float>(a.hi + e);
  return up == static_cast<float>(a.hi - e) ? up : __builtin_nanf("");
}

// atan |x| for finite |x| >= 2^-27.
DD atan_abs(double ax) {
  if (ax <= 1) return atan_core({ax, 0.0});
  if (ax >= 0x1p60) return HALF_PI_DD;
  return dd_add(HALF_PI_DD, dd_neg(atan_core(div_dd(1.0, ax))));
}

// The biased exponent of |a|.
int exponent_of(double a) { return static_cast<int>((bits_of(a) >> 52) & 0x7FF); }

// a = m * 2^e with m in [1, 2), for finite nonzero a >= 0 (subnormals included).
double mantissa_of(double a, int& e) {
  int bias = 0;
  if (a < 0x1p-1022) {
    a *= 0x1p64;
    bias = -64;
  }
  e = exponent_of(a) - 1023 + bias;
  return from_bits((bits_of(a) & 0x000FFFFFFFFFFFFFULL) | 0x3FF0000000000000ULL);
}

// Whether atan2_fast takes y and x: magnitudes in [2^-900, 2^900), exponents at most 60 apart.
bool atan2_fast_takes(double y, double x) {
  unsigned ey = exponent_of(y) & 0x7FF;
  unsigned ex = exponent_of(x) & 0x7FF;
  return ey - (1023 - 900) < 1800 && ex - (1023 - 900) < 1800 && ey - ex + 60 <= 120;
}

// atan2 for finite nonzero x and y: the angle as a double-double.
DD atan2_dd(double y, double x) {
  double ay = __builtin_fabs(y);
  double ax = __builtin_fabs(x);
  // Same power of two on both (exact), so the quotient and its remainder stay normal.
  double larger = ax > ay ? ax : ay;
  if (larger < 0x1p-900) {
    ax *= 0x1p600;
    ay *= 0x1p600;
  } else if (larger > 0x1p900) {
    ax *= 0x1p-600;
    ay *= 0x1p-600;
  }
  int gap = exponent_of(ay) - exponent_of(ax);
  DD angle;
  if (gap > 60) {
    angle = HALF_PI_DD;
  } else if (ay <= ax) {
    angle = gap < -60 ? div_dd(ay, ax) : atan_core(div_dd(ay, ax));
  } else {
    angle = dd_add(HALF_PI_DD, dd_neg(atan_core(div_dd(ax, ay))));
  }
  if (x < 0) angle = dd_add(PI_FULL, dd_neg(angle));
  return __builtin_signbit(y) ? dd_neg(angle) : angle;
}

// The signed zeros, infinities and NaNs of atan2; false when both are finite and nonzero.
bool atan2_special(double y, double x, double& out) {
  if (x != x || y != y) {
    out = x != x ? x : y;
    return true;
  }
  double sign = __builtin_signbit(y) ? -1.0 : 1.0;
  bool x_negative = __builtin_signbit(x);
  double ax = __builtin_fabs(x);
  double ay = __builtin_fabs(y);
  if (ay == 0 || ax == __builtin_inf()) {
    if (ay == __builtin_inf()) {
      out = sign * (x_negative ? THREE_QUARTER_PI.hi : QUARTER_PI.hi);
    } else {
      out = sign * (x_negative ? PI_DD.hi : 0.0);
    }
    return true;
  }
  if (ax == 0 || ay == __builtin_inf()) {
    out = sign * HALF_PI.hi;
    return true;
  }
  return false;
}

}  // namespace

double atan(double x) {
  if (static_cast<unsigned>(exponent_of(x)) - (1023 - 27) < 87) {  // 2^-27 <= |x| < 2^60
    Approx a = atan_fast(x);
    if (rounds_alike(a)) return a.hi;
    double r = atan_abs(__builtin_fabs(x)).hi;
    return x < 0 ? -r : r;
  }
  if (x != x) return x;
  double ax = __builtin_fabs(x);
  if (ax < 0x1p-27) return x;
  double r = ax == __builtin_inf() ? HALF_PI.hi : atan_abs(ax).hi;
  return x < 0 ? -r : r;
}

namespace {

// The float atan where the plain double path left the rounding in doubt, or outside its range.
[[gnu::noinline]] float atan_careful(float x) {
  if (x != x) return x;
  float ax = __builtin_fabsf(x);
  if (ax < 0x1p-27f) return x;
  if (ax < 0x1p60f) {
    float f = float_of(atan_fast(x));
    if (f == f) return f;
  }
  float r = ax == __builtin_inff() ? static_cast<float>(HALF_PI.hi) : round_to_float(atan_abs(ax));
  return x < 0 ? -r : r;
}

// Finite and nonzero: one compare on the bits.
bool finite_nonzero(float v) { return (bits_of(v) & 0x7FFFFFFFu) - 1 < 0x7F7FFFFFu; }

}  // namespace

float atan(float x) {
  if (static_cast<unsigned>((bits_of(x) >> 23) & 0xFF) - (127 - 27) < 87) {  // [2^-27, 2^60)
    double r = atan_float_value(x);
    if (!float_in_doubt(r)) return static_cast<float>(r);
  }
  return atan_careful(x);
}

namespace {

// atan2 outside the fast path's range (special operands, quotients far from 1, extreme
// magnitudes) and where its rounding test failed.
[[gnu::noinline]] double atan2_careful(double y, double x) {
  double out;
  if (atan2_special(y, x, out)) return out;
  if (atan2_fast_takes(y, x)) return atan2_dd(y, x).hi;
  int ey = 0;
  int ex = 0;
  double my = mantissa_of(__builtin_fabs(y), ey);
  double mx = mantissa_of(__builtin_fabs(x), ex);
  if (x > 0 && ey - ex < -60) {
    // atan q = q - q^3/3 with q below 2^-59: the quotient of the mantissas, a sticky nudge for
    // the q^3 term (it only matters on an exact tie), and one rounding at the final exponent,
    // which may be subnormal.
    DD q = div_dd(my, mx);
    q = fast_two_sum(q.hi, q.lo - q.hi * 0x1p-150);
    double r = scale_round(q, ey - ex);
    return __builtin_signbit(y) ? -r : r;
  }
  return atan2_dd(y, x).hi;
}

}  // namespace

// The fast path's range (normal magnitudes, exponents close) excludes every special operand.
double atan2(double y, double x) {
  if (atan2_fast_takes(y, x)) {
    Approx a = atan2_fast(y, x);
    if (rounds_alike(a)) return a.hi;
  }
  return atan2_careful(y, x);
}

namespace {

// The float atan2 for special operands, and where the plain double path left the rounding in
// doubt.
[[gnu::noinline]] float atan2_careful(float y, float x) {
  double out;
  if (atan2_special(y, x, out)) return static_cast<float>(out);
  if (atan2_fast_takes(y, x)) {
    float f = float_of(atan2_fast(y, x));
    if (f == f) return f;
  }
  DD a = atan2_dd(y, x);
  // atan q lies just inside q: nudge exact quotients off a tie between floats.
  if (__builtin_fabs(a.hi) < 0x1p-60 && x > 0) a.lo -= a.hi * 0x1p-80;
  return round_to_float(fast_two_sum(a.hi, a.lo));
}

}  // namespace

float atan2(float y, float x) {
  if (finite_nonzero(y) && finite_nonzero(x)) {
    double r = atan2_float_value(y, x);
    if (r == r && !float_in_doubt(r)) return static_cast<float>(r);
  }
  return atan2_careful(y, x);
}

}  // namespace morvale::fmath
