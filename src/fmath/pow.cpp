// Power: x^y = exp(y ln x) with ln x as a double-double, so the product keeps about 2^-84
// relative accuracy even where |y ln x| nears the overflow bound. The C standard's special
// cases (zeros, infinities, negative bases, NaN) are settled before the core.
#include "fmath/fmath.hpp"
#include "detail/core.hpp"
#include "detail/explog_single.hpp"
#include "detail/fast.hpp"

namespace morvale::fmath {

using namespace detail;

namespace {

enum class Parity { NOT_INTEGER, EVEN, ODD };

Parity parity(double y) {
  if (__builtin_trunc(y) != y) return Parity::NOT_INTEGER;
  if (__builtin_fabs(y) >= 0x1p53) return Parity::EVEN;
  return (static_cast<std::int64_t>(y) & 1) ? Parity::ODD : Parity::EVEN;
}

// pow for the cases the core cannot take; false when (x, y) needs the core.
bool pow_special(double x, double y, double& out) {
  double ax = __builtin_fabs(x);
  double ay = __builtin_fabs(y);
  if (y == 0 || x == 1) {
    out = 1.0;
    return true;
  }
  if (x != x || y != y) {
    out = x != x ? x : y;
    return true;
  }
  if (ay == __builtin_inf()) {
    if (ax == 1)
      out = 1.0;
    else
      out = (ax > 1) == (y > 0) ? __builtin_inf() : 0.0;
    return true;
  }
  Parity p = parity(y);
  if (x == 0 || ax == __builtin_inf()) {
    // |x|^y is 0 or infinity; the sign survives only for odd integer y.
    bool big = (ax == 0) == (y < 0);
    double mag = big ? __builtin_inf() : 0.0;
    out = (p == Parity::ODD && __builtin_signbit(x)) ? -mag : mag;
    return true;
  }
  if (x < 0 && p == Parity::NOT_INTEGER) {
    out = QUIET_NAN;
    return true;
  }
  if (ax == 1) {  // x = -1 with an integer y
    out = p == Parity::ODD ? -1.0 : 1.0;
    return true;
  }
  return false;
}

// |x|^y as a double-double scaled by 2^scale; `huge` and `tiny` flag results beyond the range
// of the target type (decided on y ln|x| with a margin the caller sets).
struct PowResult {
  Scaled s;
  int range;  // +1 overflow, -1 underflow, 0 in range
};

PowResult pow_core(double ax, double y, double over, double under) {
  // Beyond |y| = 2^64 a base other than 1 is at least 2^-53 away from it: y ln x exceeds 2^10.
  if (__builtin_fabs(y) >= 0x1p64) return {{}, (ax > 1) == (y > 0) ? 1 : -1};
  DD l = log_core(ax);
  DD z = two_prod(y, l.hi);
  z = fast_two_sum(z.hi, z.lo + y * l.lo);
  if (z.hi > over) return {{}, 1};
  if (z.hi < under) return {{}, -1};
  return {exp_core(z.hi, z.lo), 0};
}

// x = odd * 2^e for finite nonzero x.
void odd_part(double x, std::uint64_t& odd, int& e) {
  std::uint64_t b = bits_of(x) & 0x7FFFFFFFFFFFFFFFULL;
  int be = static_cast<int>(b >> 52);
  odd = b & 0x000FFFFFFFFFFFFFULL;
  if (be) odd |= 0x0010000000000000ULL;
  int zeros = __builtin_ctzll(odd);
  odd >>= zeros;
  e = (be ? be : 1) - 1075 + zeros;
}

// A power can land exactly on a tie between two results only when x^y is an exact number of
// `bits` significant bits (one more than the target keeps). For y = n or n/2 (2 <= n < 64, the
// half through an exact square root) this returns that exact value rounded to double (the tie
// goes to even, as it must); NaN when x^y is not such a number.
double exact_power(double ax, double y, int bits) {
  double base = ax;
  double n = y;
  if (__builtin_trunc(y) != y) {
    n = 2 * y;
    base = __builtin_sqrt(ax);
    DD sq = two_sqr(base);
    if (__builtin_trunc(n) != n || sq.hi != ax || sq.lo != 0) return QUIET_NAN;
  }
  if (!(n >= 2 && n < 64)) return QUIET_NAN;
  std::uint64_t odd;
  int e;
  odd_part(base, odd, e);
  std::uint64_t limit = 1ULL << bits;
  std::uint64_t power = 1;
  int k = static_cast<int>(n);
  for (int i = 0; i < k; ++i) {
    if (odd > (limit - 1) / power) return QUIET_NAN;
    power *= odd;
  }
  long scale = static_cast<long>(k) * e;
  if (scale < -1022 || scale > 960) return QUIET_NAN;  // keep the exact value normal
  return scale_by(static_cast<double>(power), static_cast<int>(scale));
}

// Positive, normal and finite x with finite y: one unsigned compare on the bits of each.
bool plain_pow_arguments(double x, double y) {
  constexpr std::uint64_t MIN_NORMAL = 0x0010000000000000ULL;
  constexpr std::uint64_t INF = 0x7FF0000000000000ULL;
  return bits_of(x) - MIN_NORMAL < INF - MIN_NORMAL && (bits_of(y) << 1) < (INF << 1);
}

// Out of line, so that the entry points stay leaves on their fast paths.
[[gnu::noinline]] double pow_careful(double x, double y) {
  double out;
  if (pow_special(x, y, out)) return out;
  if (y == 1) return x;
  if (y == 2) return x * x;
  if (y == -1) return 1.0 / x;
  bool negate = x < 0 && parity(y) == Parity::ODD;
  Approx a;
  double mag;
  if (pow_fast(__builtin_fabs(x), y, a) && decided(a, mag)) {
    mag *= pow2(a.scale);
    return negate ? -mag : mag;
  }
  double exact = exact_power(__builtin_fabs(x), y, 54);
  if (exact == exact) return negate ? -exact : exact;
  PowResult p = pow_core(__builtin_fabs(x), y, 710.0, -746.0);
  mag = p.range > 0 ? __builtin_inf() : (p.range < 0 ? 0.0 : scale_round(p.s.v, p.s.scale));
  return negate ? -mag : mag;
}

// Positive, normal and finite, as one unsigned compare on the bits.
bool positive_normal(float x) { return bits_of(x) - 0x00800000u < 0x7F000000u; }

[[gnu::noinline]] float pow_careful_single(float x, float y) {
  double out;
  if (pow_special(x, y, out)) return static_cast<float>(out);
  if (y == 1) return x;
  bool negate = x < 0 && parity(y) == Parity::ODD;
  float ax = __builtin_fabsf(x);
  float fast;
  if (positive_normal(ax) && pow_single_decided(bits_of(ax), y, fast)) {
    return negate ? -fast : fast;
  }
  PowResult p = pow_core(ax, y, 89.0, -104.0);
  float mag;
  if (p.range > 0) {
    mag = __builtin_inff();
  } else if (p.range < 0) {
    mag = 0.0f;
  } else {
    double f = pow2(p.s.scale);
    DD v = {p.s.v.hi * f, p.s.v.lo * f};
    // Exact powers can fall on a tie between floats: settle those without the core's tail.
    double exact = exact_power(ax, y, 25);
    mag = exact == exact ? static_cast<float>(exact) : round_to_float(v);
  }
  return negate ? -mag : mag;
}

}  // namespace

double pow(double x, double y) {
  Approx a;
  double out;
  if (plain_pow_arguments(x, y) && pow_fast(x, y, a) && decided(a, out)) {
    return out * pow2(a.scale);
  }
  return pow_careful(x, y);
}

float pow(float x, float y) {
  // Positive normal finite x; a NaN or infinite y fails the fast path's own bound on y log2 x.
  float fast;
  if (positive_normal(x) && pow_single_decided(bits_of(x), y, fast)) return fast;
  return pow_careful_single(x, y);
}

}  // namespace morvale::fmath
