#pragma once
// The shared cores of the maths module: each returns its result as a double-double accurate to
// far below half an ulp of a double, so the double and float entry points round it only once.
#include "platform/fmath/dd.hpp"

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

inline constexpr double QUIET_NAN = __builtin_nan("");

}  // namespace morvale::fmath::detail
