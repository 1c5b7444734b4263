// Exponential and logarithms. The entry points try the inline fast paths of fast.hpp (finer
// tables, short series, a rounding test) and leave the rest to the out-of-line careful path and
// the cores here. exp: x = (128 m + j) ln2/128 + r with 2^(j/128) from a table and a degree-7
// series for exp r; ln: x = 2^e z, z c close to 1 for a tabulated c, and a degree-10 series for
// ln(1 + r). The leading terms of both series are carried as double-doubles.
#include "fmath/fmath.hpp"
#include "detail/core.hpp"
#include "detail/explog_single.hpp"
#include "detail/fast.hpp"
#include "detail/tables.hpp"

namespace morvale::fmath {

using namespace detail;

namespace detail {

Scaled exp_core(double x, double xl) {
  double kd = (x * EXP_INV_STEP + 0x1.8p52) - 0x1.8p52;
  int k = static_cast<int>(kd);
  double a = x - kd * EXP_STEP1;  // exact: kd * EXP_STEP1 is exact and close to x
  DD r = two_sum(a, -(kd * EXP_STEP2));
  r = fast_two_sum(r.hi, r.lo + (xl - kd * EXP_STEP3));
  double rh = r.hi;
  DD sq = two_sqr(rh);
  double cube = sq.hi * rh;
  double tail =
      cube * (1.0 / 6 + rh * (1.0 / 24 + rh * (1.0 / 120 + rh * (1.0 / 720 + rh * (1.0 / 5040)))));
  DD p = fast_two_sum(rh, 0.5 * sq.hi);
  p = fast_two_sum(p.hi, p.lo + (0.5 * sq.lo + tail + r.lo + r.lo * rh));
  const DDConst& t = EXP2_TABLE[k & 127];
  DD tp = dd_mul({t.hi, t.lo}, p);
  DD s = fast_two_sum(t.hi, tp.hi);
  DD w = two_sum(tp.lo, t.lo);
  DD v = two_sum(s.lo, w.hi);
  DD h = fast_two_sum(s.hi, v.hi);
  return {settle(h.hi, h.lo, v.lo + w.lo), k >> 7};
}

DD log_core(double x) {
  std::uint64_t ix = bits_of(x);
  int e = 0;
  if (ix < 0x0010000000000000ULL) {  // subnormal: make it normal first
    ix = bits_of(x * 0x1p52);
    e = -52;
  }
  std::uint64_t tmp = ix - LOG_OFFSET;
  int i = static_cast<int>((tmp >> 45) & 127);
  e += static_cast<int>(static_cast<std::int64_t>(tmp) >> 52);
  double z = from_bits(ix - (tmp & 0xFFF0000000000000ULL));
  DD p = two_prod(z, LOG_INV[i]);
  DD r = two_sum(p.hi - 1.0, p.lo);  // p.hi - 1 is exact
  double rh = r.hi;
  double corr = r.lo / (1.0 + rh);  // ln(1 + rh + rl) = ln(1 + rh) + rl / (1 + rh) + ...
  DD sq = two_sqr(rh);
  DD cube = dd_mul_d(sq, rh);
  DD third = dd_mul(cube, {0x1.5555555555555p-2, 0x1.5555555555555p-56});
  double r4 = sq.hi * sq.hi;
  double tail =
      r4 *
      (-0.25 +
       rh * (0.2 + rh * (-1.0 / 6 + rh * (1.0 / 7 + rh * (-0.125 + rh * (1.0 / 9 + rh * -0.1))))));
  DD a = fast_two_sum(rh, -0.5 * sq.hi);
  DD s = fast_two_sum(a.hi, third.hi);
  double lo = s.lo + a.lo - 0.5 * sq.lo + third.lo + tail + corr;
  double ed = e;
  const DDConst& n = LOG_NEG_LN_INV[i];
  DD u = two_sum(ed * LN2_HEAD, n.hi);
  DD w = two_sum(u.hi, s.hi);
  return fast_two_sum(w.hi, w.lo + (u.lo + lo + ed * LN2_TAIL + n.lo));
}

}  // namespace detail

namespace {

constexpr double EXP_OVERFLOW = 0x1.62e42fefa39efp+9;    // largest x with a finite exp
constexpr double EXP_UNDERFLOW = -0x1.74910d52d3052p+9;  // below: exp rounds to zero

// lo <= |x| <= hi (positive lo, hi) as one unsigned compare on the bits; false for NaN.
bool magnitude_within(double x, double lo, double hi) {
  std::uint64_t a = bits_of(x) & 0x7FFFFFFFFFFFFFFFULL;
  return a - bits_of(lo) <= bits_of(hi) - bits_of(lo);
}

// Positive, normal and finite, as one unsigned compare on the bits.
bool positive_normal(double x) {
  return bits_of(x) - bits_of(0x1p-1022) < bits_of(__builtin_inf()) - bits_of(0x1p-1022);
}

// NaN, infinities, zero and negatives for the logarithms; false when x needs the core.
bool log_special(double x, double& out) {
  if (x > 0 && x < __builtin_inf()) return false;
  if (x != x) {
    out = x;
  } else if (x == 0) {
    out = -__builtin_inf();
  } else if (x < 0) {
    out = QUIET_NAN;
  } else {
    out = x;
  }
  return true;
}

[[gnu::noinline, gnu::cold]] double exp_careful(double x) {
  if (x != x) return x;
  if (x > EXP_OVERFLOW) return __builtin_inf();
  if (x < EXP_UNDERFLOW) return 0.0;
  if (__builtin_fabs(x) < 0x1p-54) return 1.0 + x;
  Scaled s = exp_core(x, 0.0);
  return scale_round(s.v, s.scale);
}

constexpr DD TO_LOG2 = {INV_LN2.hi, INV_LN2.lo};
constexpr DD TO_LOG10 = {INV_LN10.hi, INV_LN10.lo};

// The logarithms of a double off their fast paths: special values, subnormals and the
// arguments whose rounding the fast bound leaves open, times `factor` (1 for ln itself).
[[gnu::noinline, gnu::cold]] double log_careful(double x, DD factor, bool unit) {
  double special;
  if (log_special(x, special)) return special;
  return unit ? log_core(x).hi : dd_mul(log_core(x), factor).hi;
}

// Positive, nonzero and finite, as one unsigned compare on the bits.
bool positive_finite(float x) { return bits_of(x) - 1u < 0x7F7FFFFFu; }

// ln x times `factor` (1 for ln itself) correctly rounded to float, for the cases the fast
// paths leave: the special values and the undecided roundings.
[[gnu::noinline]] float log_float_careful(float x, DD factor, bool unit) {
  double special;
  if (log_special(x, special)) return static_cast<float>(special);
  return round_to_float(unit ? log_core(x) : dd_mul(log_core(x), factor));
}

// ln x times `factor` (1 for ln itself) correctly rounded to float.
float log_float(float x, DD factor, bool unit) {
  double special;
  if (log_special(x, special)) return static_cast<float>(special);
  float fast = certain_normal_float<7>(log_single(x) * factor.hi);
  if (fast == fast) return fast;
  return round_to_float(unit ? log_core(x) : dd_mul(log_core(x), factor));
}

}  // namespace

double exp(double x) {
  if (magnitude_within(x, 0x1p-54, 708.0)) {
    Approx a = exp_fast(x, 0.0);
    double out;
    if (decided(a, out)) return out * pow2(a.scale);
  }
  return exp_careful(x);
}

float exp(float x) {
  if (x >= -104.0f && x <= 89.0f) {
    const double v = exp_single_value(x);
    if (v != 0 && normal_float_decided<7>(v)) return static_cast<float>(v);
  } else {
    if (x != x) return x;
    if (x > 89.0f) return __builtin_inff();
    return 0.0f;
  }
  Scaled s = exp_core(x, 0.0);
  double f = pow2(s.scale);
  return round_to_float({s.v.hi * f, s.v.lo * f});
}

double ln(double x) {
  double out;
  if (positive_normal(x) && decided(log_fast(x), out)) return out;
  return log_careful(x, {1.0, 0.0}, true);
}

double log2(double x) {
  double out;
  if (positive_normal(x) && decided(log2_fast(x), out)) return out;
  return log_careful(x, TO_LOG2, false);
}

double log10(double x) {
  double out;
  if (positive_normal(x) && decided(scale_fast(log_fast(x), TO_LOG10_SPLIT), out)) return out;
  return log_careful(x, TO_LOG10, false);
}

float ln(float x) {
  if (positive_finite(x)) {
    double v = ln_single_short(x);
    if (normal_float_decided<11>(v)) return static_cast<float>(v);
  }
  return log_float_careful(x, {1.0, 0.0}, true);
}

float log2(float x) {
  if (positive_finite(x)) {
    double v = log2_single_short(x);
    if (normal_float_decided<11>(v)) return static_cast<float>(v);
  }
  return log_float_careful(x, TO_LOG2, false);
}

float log10(float x) { return log_float(x, TO_LOG10, false); }

}  // namespace morvale::fmath
