// Cube root and hypotenuse. The double cube root's fast path (fast.hpp) rounds a table estimate
// to 17 bits, whose cube and residual are exact, and corrects it by a short series; the careful
// path and the hypotenuse refine a double estimate by one Newton step whose residual is computed
// in double-double, which leaves about 2^-90 relative error before the one rounding (the
// rounding test sends the rare undecided cases to a careful path).
#include "fmath/fmath.hpp"
#include "detail/core.hpp"
#include "detail/explog_single.hpp"
#include "detail/fast.hpp"
#include "detail/tables_explog.hpp"

namespace morvale::fmath {

using namespace detail;

namespace {

// cbrt |x| = v * 2^scale for finite nonzero x; `estimate` (when given) receives the double
// estimate before the double-double correction, within a few ulps.
Scaled cbrt_abs(double x, double* estimate = nullptr) {
  double a = __builtin_fabs(x);
  int bias = 0;
  if (a < 0x1p-1022) {
    a *= 0x1p54;
    bias = -18;
  }
  int e = static_cast<int>((bits_of(a) >> 52) & 0x7FF) - 1023;
  int q = (e >= 0 ? e : e - 2) / 3;  // floor(e / 3)
  int rem = e - 3 * q;
  // m in [1, 8): a = m * 2^(3q).
  double m = from_bits((bits_of(a) & 0x000FFFFFFFFFFFFFULL) |
                       (static_cast<std::uint64_t>(1023 + rem) << 52));
  // Estimate from the bits, two Halley steps (cubic convergence) and one Newton step.
  double y = from_bits(bits_of(m) / 3 + 0x2A9F7893782DA1CEULL);
  for (int i = 0; i < 2; ++i) {
    double y3 = y * y * y;
    y = y * (y3 + 2 * m) / (2 * y3 + m);
  }
  y = y - (y * y * y - m) / (3 * y * y);
  if (estimate) {
    *estimate = y * pow2(q + bias);
    return {};
  }
  DD cube = dd_mul_d(two_sqr(y), y);
  DD residual = dd_add_d(cube, -m);
  double corr = residual.hi / (3 * y * y);
  return {fast_two_sum(y, -corr), q + bias};
}

// cbrt m for a = m 2^(3q) (normal positive a, m in [1, 8)), below 2^-50 relative error:
// a = f 2^(3q + j) with f in [1, 2), a polynomial in f and cbrt 2^j seed one Halley step.
struct CbrtEstimate {
  double y;
  double m;
  int q;
};

[[gnu::always_inline]] inline CbrtEstimate cbrt_estimate(double a) {
  std::uint64_t b = bits_of(a);
  int e = static_cast<int>(b >> 52) - 1023;
  int q = (e >= 0 ? e : e - 2) / 3;  // floor(e / 3)
  int j = e - 3 * q;
  double f = from_bits((b & 0x000FFFFFFFFFFFFFULL) | 0x3FF0000000000000ULL);
  double m = f * pow2(j);
  double t = 2 * f - 3;  // exact
  double t2 = t * t;
  const double* c = CBRT_POLY;
  double y = ((c[0] + c[1] * t) + t2 * (c[2] + c[3] * t) + (t2 * t2) * (c[4] + c[5] * t)) *
             CBRT_OF_POW2[j];
  double y3 = y * y * y;
  return {y * (y3 + 2 * m) / (2 * y3 + m), m, q};
}

// sqrt(x^2 + y^2) = v * 2^scale for finite x, y with 0 < |y| <= |x| and exponents within 60.
Scaled hypot_scaled(double big, double small) {
  // The same power of two on both (exact) brings big into [1, 2).
  int bias = 0;
  if (big < 0x1p-1022) {
    big *= 0x1p64;
    small *= 0x1p64;
    bias = -64;
  }
  int e = static_cast<int>((bits_of(big) >> 52) & 0x7FF) - 1023;
  big = scale_by(big, -e);
  small = scale_by(small, -e);
  DD s = dd_add(two_sqr(big), two_sqr(small));
  double r = __builtin_sqrt(s.hi);
  DD r2 = two_sqr(r);
  double d = ((s.hi - r2.hi) - r2.lo) + s.lo;
  return {fast_two_sum(r, d / (2 * r)), e + bias};
}

// hypot for infinities, NaNs, a zero and very unequal sizes; false when the core is needed.
bool hypot_special(double big, double small, double& out) {
  if (big == __builtin_inf() || small == __builtin_inf()) {
    out = __builtin_inf();  // even with a NaN beside it
    return true;
  }
  if (big != big || small != small) {
    out = big != big ? big : small;
    return true;
  }
  int gap = static_cast<int>((bits_of(big) >> 52) & 0x7FF) -
            static_cast<int>((bits_of(small) >> 52) & 0x7FF);
  if (small == 0 || gap > 60) {
    out = big;
    return true;
  }
  return false;
}

// Bit masks on a double kept in a vector register (a detour through an integer register costs
// two transfers): x's bits and the mask, and (positive x) x's bits less one and the mask.
using Lane = double __attribute__((vector_size(16)));
using LaneBits = std::uint64_t __attribute__((vector_size(16)));

inline double masked(double x, std::uint64_t mask) {
  Lane v = {x, 0};
  LaneBits m = {mask, 0};
  return reinterpret_cast<Lane>(reinterpret_cast<LaneBits>(v) & m)[0];
}

inline double masked_after_decrement(double x, std::uint64_t mask) {
  Lane v = {x, 0};
  LaneBits one = {1, 0};
  LaneBits m = {mask, 0};
  return reinterpret_cast<Lane>((reinterpret_cast<LaneBits>(v) - one) & m)[0];
}

// sqrt of a positive double (correctly rounded, as every IEEE square root), without the test
// for a negative argument that errno would need.
inline double root_of_positive(double v) {
#if defined(__x86_64__)
  double r;
  asm("sqrtsd %1, %0" : "=x"(r) : "x"(v));
  return r;
#elif defined(__aarch64__)
  double r;
  asm("fsqrt %d0, %d1" : "=w"(r) : "w"(v));
  return r;
#else
  return __builtin_sqrt(v);
#endif
}

// The distance from r to the next double below it (half the ulp above at a power of two).
double ulp_below(double r) { return masked_after_decrement(r, 0x7FF0000000000000ULL) * 0x1p-52; }

// hypot of |x| and |y| for infinities, NaNs, zeros, very unequal sizes and the roundings
// hypot_fast leaves.
[[gnu::noinline, gnu::cold]] double hypot_careful(double ax, double ay) {
  double big = ax > ay ? ax : ay;
  double small = ax > ay ? ay : ax;
  double out;
  if (hypot_special(big, small, out)) return out;
  Scaled h = hypot_scaled(big, small);
  return scale_round(h.v, h.scale);
}

// The result when r is not the nearest (see hypot_fast): r + u or r - w from d beside the
// squared midpoints, or the careful path within the margins.
double hypot_neighbour(double big, double small, double r, double d) {
  double w = ulp_below(r);
  double rw = r * w;
  double u = masked(r, 0x7FF0000000000000ULL) * 0x1p-52;
  double up = r * u + 0.25 * (u * u);
  double down = 0.25 * (w * w) - rw;
  double margin = rw * 0x1p-18;
  bool unsure = (__builtin_fabs(d - up) < margin) | (__builtin_fabs(d - down) < margin) |
                (__builtin_fabs(d) > 2.9 * rw);
  // r + u and r - w are r's neighbours on the bits (r is positive).
  std::uint64_t out =
      bits_of(r) + static_cast<std::uint64_t>(d > up) - static_cast<std::uint64_t>(d < down);
  return unsure ? hypot_careful(big, small) : from_bits(out);
}

// hypot of |x| and |y| for big >= small, without a division. p = big^2 and q = small^2 rounded,
// sum = p + q, r = sqrt(sum) correctly rounded, u the ulp above r and w the one below (u, or u/2
// at a power of two). With 2^-900 <= sum <= 2^900 no square overflows, big and r stay above
// 2^-450, so their squares' heads and tails are normal, and a square of small that loses bits
// to underflow errs by a few 2^-1074 at most. d = S - r^2 for S = big^2 + small^2 comes from
// 26-bit mask heads (their squares exact): bh^2 - p, sum - p and sum - rh^2 are exact; the
// tails' products (each below 2^-24 of its square) and the sums of terms below 2^-23.9 S round
// by 2^-53 of them: about 8 2^-77 S in all, below 2^-20.9 r w (r w >= 2^-53 r^2). As
// d = 2 r e + e^2 for the root r + e, |d| < r w (less a margin) means r is the nearest double;
// otherwise d beside the squared midpoints picks its neighbour: r + u beyond r u + u^2/4,
// r - w below u^2/4 - r w (the products by u and w are exact, the sums round by 2^-53). sum and
// S differ by at most 2^-52 S, which moves the root by at most u, so with sqrt's half ulp the
// root lies within 1.5 ulps of r; the few d within 2^-18 r w of a midpoint, and any beyond
// 2.9 r w (1.45 ulps, where the neighbour's neighbour might be nearer), go to the careful path.
[[gnu::always_inline]] inline double hypot_fast(double big, double small) {
  double bh = masked(big, ~0ULL << 27);
  double sh = masked(small, ~0ULL << 27);
  double p = big * big;
  double q = small * small;
  double sum = p + q;
  if (!(sum >= 0x1p-900 && sum <= 0x1p900)) return hypot_careful(big, small);
  double r = root_of_positive(sum);
  double rh = masked(r, ~0ULL << 27);
  // S - sum: the heads' squares less p (exact) and less sum - p (exact), and the tails.
  double heads = (bh * bh - p) + (sh * sh - (sum - p));
  double tails = (big - bh) * (big + bh) + (small - sh) * (small + sh);
  // sum - r^2, from sum - rh^2 (exact) and r's tail.
  double d = (((sum - rh * rh) - (r - rh) * (r + rh)) + heads) + tails;
  // |d| < 0.999 r w, the ulp below as its exponent bits times 0.999 2^-52.
  if (__builtin_fabs(d) < r * (masked_after_decrement(r, 0x7FF0000000000000ULL) * 0x1.ff7cedp-53)) {
    return r;
  }
  return hypot_neighbour(big, small, r, d);
}

// cbrt for zeros, subnormals, infinities, NaN and the roundings the fast path leaves open.
[[gnu::noinline, gnu::cold]] double cbrt_careful(double x) {
  if (x == 0 || !(__builtin_fabs(x) < __builtin_inf())) return x;
  Scaled c = cbrt_abs(x);
  double r = c.v.hi * pow2(c.scale);
  return x < 0 ? -r : r;
}

}  // namespace

double cbrt(double x) {
  // Normal and finite, as one unsigned compare on the bits without the sign.
  if ((bits_of(x) << 1) - (0x0010000000000000ULL << 1) < (0x7FE0000000000000ULL << 1)) {
    Approx a = cbrt_fast(x);
    double out;
    if (decided(a, out)) {
      // 2^scale with the sign of x.
      return out * from_bits((bits_of(x) & 0x8000000000000000ULL) |
                             (static_cast<std::uint64_t>(a.scale + 1023) << 52));
    }
  }
  return cbrt_careful(x);
}

float cbrt(float x) {
  if (x == 0 || !(__builtin_fabsf(x) < __builtin_inff())) return x;
  // Every nonzero float is a normal double, and its cube root a normal float.
  CbrtEstimate estimate = cbrt_estimate(__builtin_fabsf(x));
  float fast = certain_normal_float<7>(estimate.y * pow2(estimate.q));
  if (fast == fast) return x < 0 ? -fast : fast;
  Scaled c = cbrt_abs(x);
  double f = pow2(c.scale);
  float r = round_to_float({c.v.hi * f, c.v.lo * f});
  return x < 0 ? -r : r;
}

double hypot(double x, double y) {
  double ax = __builtin_fabs(x);
  double ay = __builtin_fabs(y);
  return ax > ay ? hypot_fast(ax, ay) : hypot_fast(ay, ax);
}

float hypot(float x, float y) {
  double ax = __builtin_fabsf(x);
  double ay = __builtin_fabsf(y);
  // Finite floats square without overflow or underflow in double, zeros and very unequal sizes
  // included, so only infinities and NaNs need the special cases first.
  if ((bits_of(x) << 1) < 0xFF000000u && (bits_of(y) << 1) < 0xFF000000u) {
    float fast = hypot_single(ax, ay);
    if (fast == fast) return fast;
  }
  double big = ax > ay ? ax : ay;
  double small = ax > ay ? ay : ax;
  double out;
  if (hypot_special(big, small, out)) return static_cast<float>(out);
  Scaled h = hypot_scaled(big, small);
  double f = pow2(h.scale);
  return round_to_float({h.v.hi * f, h.v.lo * f});
}

}  // namespace morvale::fmath
