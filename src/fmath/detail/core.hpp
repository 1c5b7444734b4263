#pragma once
// The shared cores of the maths module: each returns its result as a double-double accurate to
// far below half an ulp of a double, so the double and float entry points round it only once.
#include "detail/dd.hpp"

namespace morvale::fmath::detail {

// exp(x + xl) = v * 2^scale, for |x| <= 746.
struct Scaled {
  DD v;
  int scale;
};
Scaled exp_core(double x, double xl);

// ln x for finite x > 0.
DD log_core(double x);

// x = k * pi/2 + r with |r| <= ~pi/4; only k mod 4 is kept.
struct Reduced {
  DD r;
  int quadrant;
};
Reduced reduce_half_pi(double x);

struct SinCos {
  DD sin;
  DD cos;
};
SinCos sin_cos_core(DD r);

// atan v for 0 <= v <= 1.
DD atan_core(DD v);

// Fast paths: (hi + lo) * 2^scale approximates the result within err * 2^scale. When every value
// in that interval rounds alike, hi is the answer; otherwise the cores above settle it.
struct Approx {
  double hi;
  double lo;
  double err;
  int scale;
};
inline bool rounds_alike(const Approx& a) { return a.hi + (a.lo + a.err) == a.hi + (a.lo - a.err); }
// Defined inline, for the entry points to fold them in: in fast.hpp exp_fast(x, xl) for
// |x| <= 708, log_fast(x) for positive normal x; the trigonometric ones in fast_trig.hpp.

// Float fast paths in plain double (single.cpp); NaN when they cannot decide the rounding.
// The float nearest v when v's relative error is below 2^-46 and no tie lies that close.
float float_if_certain(double v);
// The float fast paths of exp, the logarithms, pow and hypot are inline, in explog_single.hpp.

inline constexpr double QUIET_NAN = __builtin_nan("");

}  // namespace morvale::fmath::detail
