#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "support/fmath_reference.hpp"

namespace morvale::fmath {
namespace {

using fmath_reference::Function;

// A bounded sample per function and width against MPFR's correctly rounded values; the long
// run (scripts/fmath-accuracy) draws millions from the same generator.
class FmathAccuracy : public ::testing::TestWithParam<std::tuple<std::size_t, bool>> {};

TEST_P(FmathAccuracy, WithinOneUlpAndCorrectlyRoundedOnTheSample) {
  const Function& f = fmath_reference::functions()[std::get<0>(GetParam())];
  bool single = std::get<1>(GetParam());
  fmath_reference::Reference ref;
  auto inputs = fmath_reference::samples(f, single, 20000, 0x5EED0000 + std::get<0>(GetParam()));
  fmath_reference::Report r = fmath_reference::run(ref, f, single, inputs);
  EXPECT_LE(r.max_ulps, 1.0) << fmath_reference::format(f, single, r);
  EXPECT_EQ(r.not_correctly_rounded, 0u) << fmath_reference::format(f, single, r);
}

std::string name_of(const ::testing::TestParamInfo<std::tuple<std::size_t, bool>>& info) {
  return std::string(fmath_reference::functions()[std::get<0>(info.param)].name) +
         (std::get<1>(info.param) ? "_f32" : "_f64");
}

INSTANTIATE_TEST_SUITE_P(AllFunctions, FmathAccuracy,
                         ::testing::Combine(::testing::Range<std::size_t>(0, 12),
                                            ::testing::Bool()),
                         name_of);

}  // namespace
}  // namespace morvale::fmath
namespace morvale::fmath {
namespace {

// Published hard-to-round arguments (the CORE-MATH worst-case lists): the exact value lies within
// about 2^-99 of a tie, beyond what the double-double cores resolve. These may round either way,
// but never by more than a hair over half an ulp.
struct HardCase {
  const char* function;
  double x;
  double y;
};

constexpr HardCase HARD_CASES[] = {
    {"sin", 0x1.009ee184a02e7p-8, 0},
    {"sin", 0x1.0192deafac33fp+0, 0},
    {"cos", 0x1.00147eec5cfa5p+0, 0},
    {"cos", 0x1.00c82b482ed92p-10, 0},
    {"tan", 0x1.00ebb6cf8a60fp+0, 0},
    {"tan", 0x1.052433c63d449p-9, 0},
    {"atan", 0x1.00368768c4cd5p-8, 0},
    {"atan", 0x1.00a39a9497bfp+8, 0},
    {"exp", 0x1.00d48a707b93ep-1, 0},
    {"exp", 0x1.0036671ff87efp-1, 0},
    {"ln", 0x1.bbfff9457d5c3p+0, 0},
    {"ln", 0x1.dafdb40362537p+0, 0},
    {"log2", 0x1.95137f5c26db9p+0, 0},
    {"log2", 0x1.98f38d8df645bp+0, 0},
    {"log10", 0x0.0449fb5c8a96ep-1022, 0},
    {"log10", 0x0.b68e0976d0ca9p-1022, 0},
    {"atan2", 0x1.fa5b2069e4497p+55, 0x1.8784542556b94p+53},
    {"atan2", 0x1.43a2619d9e519p+60, 0x1.14ac1301a468dp+53},
    {"hypot", 0x1.6p-45, 0x1.2c2fc595456a7p-71},
    {"hypot", 0x1.9c6d80093ebf8p+446, 0x1.add8969f3a07ep+421},
};

TEST(FmathHardCases, StayWithinHalfAnUlpAndAHair) {
  fmath_reference::Reference ref;
  for (const HardCase& c : HARD_CASES) {
    for (const Function& f : fmath_reference::functions()) {
      if (std::string(f.name) != c.function) continue;
      fmath_reference::Check r = ref.check(f, c.x, c.y, f.ours64(c.x, c.y), false);
      EXPECT_LT(r.ulps, 0.5 + 0x1p-30) << c.function << "(" << c.x << ", " << c.y << ")";
    }
  }
}

}  // namespace
}  // namespace morvale::fmath
#include "fmath/fmath.hpp"
#include "detail/fast.hpp"
#include "detail/fast_trig.hpp"

namespace morvale::fmath {
namespace {

using fmath::detail::Approx;

// |exact - (hi + lo) * 2^scale| / (err * 2^scale) at 300 bits: at most 1 when the bound holds.
double bound_ratio(const Approx& a, int (*fn)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t), double x) {
  mpfr_t in, out;
  mpfr_inits2(300, in, out, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_d(in, x, MPFR_RNDN);
  fn(out, in, MPFR_RNDN);
  mpfr_mul_2si(out, out, -a.scale, MPFR_RNDN);
  mpfr_sub_d(out, out, a.hi, MPFR_RNDN);
  mpfr_sub_d(out, out, a.lo, MPFR_RNDN);
  double r = __builtin_fabs(mpfr_get_d(out, MPFR_RNDN)) / a.err;
  mpfr_clears(in, out, static_cast<mpfr_ptr>(nullptr));
  return r;
}

// The same for a function of two arguments, fn(first, second).
double bound_ratio(const Approx& a, int (*fn)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t),
                   double first, double second) {
  mpfr_t one, two, out;
  mpfr_inits2(300, one, two, out, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_d(one, first, MPFR_RNDN);
  mpfr_set_d(two, second, MPFR_RNDN);
  fn(out, one, two, MPFR_RNDN);
  mpfr_mul_2si(out, out, -a.scale, MPFR_RNDN);
  mpfr_sub_d(out, out, a.hi, MPFR_RNDN);
  mpfr_sub_d(out, out, a.lo, MPFR_RNDN);
  double r = __builtin_fabs(mpfr_get_d(out, MPFR_RNDN)) / a.err;
  mpfr_clears(one, two, out, static_cast<mpfr_ptr>(nullptr));
  return r;
}

// The table paths on an argument of 2^20 or more, after the exact reduction by pi/2.
Approx huge_angle(double x, int function) {
  fmath::detail::Reduced r = fmath::detail::reduce_half_pi(x);
  if (function == 2) {
    return fmath::detail::tan_reduced(r.r.hi, r.r.lo, static_cast<unsigned>(r.quadrant), 0);
  }
  return fmath::detail::sin_cos_at(fmath::detail::refine_pi_128(r.r, r.quadrant), function == 1);
}

// The fast paths return hi without the slow path whenever their error bound decides the
// rounding, so a bound that is too small misrounds silently: check it holds, with margin.
TEST(FmathFastPaths, ErrorBoundsHold) {
  fmath_reference::Inputs in(0xB0D5);
  struct Path {
    const char* name;
    int (*mpfr)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
    double lo, hi;
    Approx (*fast)(double);
  };
  const Path paths[] = {
      {"exp", mpfr_exp, -708, 708, [](double x) { return fmath::detail::exp_fast(x, 0); }},
      {"ln", mpfr_log, 0x1p-1022, 4, [](double x) { return fmath::detail::log_fast(x); }},
      {"ln", mpfr_log, 0.9, 1.1, [](double x) { return fmath::detail::log_fast(x); }},
      {"ln", mpfr_log, 1 - 0x1p-20, 1 + 0x1p-20,
       [](double x) { return fmath::detail::log_fast(x); }},
      {"log2", mpfr_log2, 0x1p-1022, 4, [](double x) { return fmath::detail::log2_fast(x); }},
      {"log2", mpfr_log2, 1 - 0x1p-9, 1 + 0x1p-9,
       [](double x) { return fmath::detail::log2_fast(x); }},
      // Where the head of the result is small beside its rest (and zero within 2^-23 of 1).
      {"log2", mpfr_log2, 1 - 0x1p-20, 1 + 0x1p-20,
       [](double x) { return fmath::detail::log2_fast(x); }},
      {"ln", mpfr_log, 0.5, 2, [](double x) { return fmath::detail::log_fast(x); }},
      {"log10", mpfr_log10, 0x1p-1022, 1e300,
       [](double x) {
         return fmath::detail::scale_fast(fmath::detail::log_fast(x),
                                          fmath::detail::TO_LOG10_SPLIT);
       }},
      {"exp", mpfr_exp, -0.02, 0.02, [](double x) { return fmath::detail::exp_fast(x, 0); }},
      {"cbrt", mpfr_cbrt, 0x1p-1022, 1e300, [](double x) { return fmath::detail::cbrt_fast(x); }},
      // Every subinterval of the table in each of the three exponents modulo 3.
      {"cbrt", mpfr_cbrt, 1, 8, [](double x) { return fmath::detail::cbrt_fast(x); }},
      {"cbrt", mpfr_cbrt, 0x1p-1000, 0x1p-997,
       [](double x) { return fmath::detail::cbrt_fast(x); }},
      {"sin", mpfr_sin, -1e6, 1e6, [](double x) { return fmath::detail::sin_cos_fast(x, false); }},
      {"sin", mpfr_sin, -0.05, 0.05,
       [](double x) { return fmath::detail::sin_cos_fast(x, false); }},
      {"cos", mpfr_cos, -1e6, 1e6, [](double x) { return fmath::detail::sin_cos_fast(x, true); }},
      {"cos", mpfr_cos, -0.05, 0.05, [](double x) { return fmath::detail::sin_cos_fast(x, true); }},
      {"tan", mpfr_tan, -1e6, 1e6, [](double x) { return fmath::detail::tan_fast(x); }},
      {"tan", mpfr_tan, 1.5707, 1.5709, [](double x) { return fmath::detail::tan_fast(x); }},
      {"tan", mpfr_tan, -0.05, 0.05, [](double x) { return fmath::detail::tan_fast(x); }},
      // Next to a pole and to a zero away from 0, on both sides of where the path gives up.
      {"tan", mpfr_tan, 1.56, 1.58, [](double x) { return fmath::detail::tan_fast(x); }},
      {"tan", mpfr_tan, 3.13, 3.15, [](double x) { return fmath::detail::tan_fast(x); }},
      // The pieces of the lower binades, which uniform draws over wide ranges seldom reach.
      {"tan", mpfr_tan, 0x1p-11, 0x1p-6, [](double x) { return fmath::detail::tan_fast(x); }},
      {"sin", mpfr_sin, 1e10, 1e300, [](double x) { return huge_angle(x, 0); }},
      {"cos", mpfr_cos, -1e300, -1e6, [](double x) { return huge_angle(x, 1); }},
      {"tan", mpfr_tan, 1e6, 1e200, [](double x) { return huge_angle(x, 2); }},
      {"atan", mpfr_atan, 0x1p-27, 1, [](double x) { return fmath::detail::atan_fast(x); }},
      {"atan", mpfr_atan, 0x1p-27, 0x1p-7, [](double x) { return fmath::detail::atan_fast(x); }},
      {"atan", mpfr_atan, -0x1p59, 0x1p59, [](double x) { return fmath::detail::atan_fast(x); }},
      {"atan", mpfr_atan, -300, 300, [](double x) { return fmath::detail::atan_fast(x); }},
      // The pieces come from the argument's bits: every one from 1 up to 64, then 1 / x.
      {"atan", mpfr_atan, 1, 128, [](double x) { return fmath::detail::atan_fast(x); }},
      // Where the series about 0 hands over to the pieces, and the pieces to 1 / x.
      {"atan", mpfr_atan, 0x1p-11, 0x1p-9, [](double x) { return fmath::detail::atan_fast(x); }},
      {"atan", mpfr_atan, 0x1p-9, 0x1p-5, [](double x) { return fmath::detail::atan_fast(x); }},
      {"atan", mpfr_atan, 60, 68, [](double x) { return fmath::detail::atan_fast(x); }},
  };
  for (const Path& p : paths) {
    double worst = 0;
    double at = 0;
    for (int i = 0; i < 8000; ++i) {
      double x = in.uniform(p.lo, p.hi);
      double r = bound_ratio(p.fast(x), p.mpfr, x);
      if (r > worst) worst = r, at = x;
    }
    EXPECT_LT(worst, 0.5) << p.name << " over [" << p.lo << ", " << p.hi << "] at " << at;
  }
}

// The same for atan2, in every quadrant and with the smaller magnitude on either side,
// including quotients near the 1/128 steps of its table and far below 1.
TEST(FmathFastPaths, Atan2ErrorBoundHolds) {
  fmath_reference::Inputs in(0xA7A2);
  double worst = 0;
  double at_y = 0;
  double at_x = 0;
  for (int i = 0; i < 16000; ++i) {
    double x = in.uniform(-10, 10);
    double side = i % 8 < 4 ? 1 : -1;
    double ratio = i % 4 == 0 ? in.uniform(-2, 2)
                   : i % 4 == 1
                       ? (fmath::floor(in.uniform(-128, 128)) + in.uniform(-1e-6, 1e-6)) / 128
                   : i % 4 == 2 ? side * in.uniform(1, 2) * 0x1p-50
                                : side * in.uniform(1, 2) * 0x1p50;
    double y = x * ratio;
    if (y == 0 || x == 0) continue;
    const double r = bound_ratio(fmath::detail::atan2_fast(y, x), mpfr_atan2, y, x);
    if (r > worst) worst = r, at_y = y, at_x = x;
  }
  EXPECT_LT(worst, 0.5) << "atan2(" << at_y << ", " << at_x << ")";
}

// The same for pow's fast path (the logarithm's bound carried through y ln x into the
// exponential's): the painters' colour curves, a general range, and bases near 1 with
// exponents that carry the result towards the ends of the range.
TEST(FmathFastPaths, PowErrorBoundHolds) {
  fmath_reference::Inputs in(0x90F5);
  double worst = 0;
  double at_x = 0;
  double at_y = 0;
  for (int i = 0; i < 12000; ++i) {
    double x = 0;
    double y = 0;
    if (i % 3 == 0) {
      x = in.uniform(0, 1);
      y = i % 2 ? 2.4 : 1 / 2.4;
    } else if (i % 3 == 1) {
      x = in.uniform(0, 10);
      y = in.uniform(-10, 10);
    } else {
      x = 1 + in.uniform(-1, 1) * __builtin_ldexp(1.0, -static_cast<int>(in.uniform(6, 40)));
      y = in.uniform(-700, 700) / fmath::ln(x);
    }
    Approx a;
    if (!fmath::detail::pow_fast(x, y, a)) continue;
    const double r = bound_ratio(a, mpfr_pow, x, y);
    if (r > worst) worst = r, at_x = x, at_y = y;
  }
  EXPECT_LT(worst, 0.5) << "pow(" << at_x << ", " << at_y << ")";
}

double pow2_of(int e) { return __builtin_ldexp(1.0, e); }

// Just around 1 the logarithms cancel e ln2 - ln c to zero and keep only z - 1, and powers of
// bases near 1 reach the range ends with large exponents: the regions the sampled ranges above
// rarely visit.
TEST(FmathNearOne, LogarithmsAndPowersStayCorrectlyRounded) {
  fmath_reference::Reference ref;
  fmath_reference::Inputs in(0x0AE1);
  for (const fmath_reference::Function& f : fmath_reference::functions()) {
    std::string name = f.name;
    bool log = name == "ln" || name == "log2" || name == "log10";
    if (!log && name != "pow") continue;
    for (bool single : {false, true}) {
      std::vector<fmath_reference::Sample> inputs;
      for (int i = 0; i < 3000; ++i) {
        // 1 + d with |d| spread over the binades from 2^-52 (2^-23 for floats) to 2^-6.
        double d = in.uniform(-1, 1) * pow2_of(-static_cast<int>(in.uniform(6, single ? 23 : 52)));
        double x = single ? static_cast<float>(1 + d) : 1 + d;
        double y = 0;
        if (!log) {
          double reach = in.uniform(-1, 1) * (single ? 100 : 700);
          double l = x == 1 ? 1 : fmath::ln(x);
          y = single ? static_cast<float>(reach / l) : reach / l;
        }
        inputs.push_back({x, y});
      }
      fmath_reference::Report r = fmath_reference::run(ref, f, single, inputs);
      EXPECT_EQ(r.not_correctly_rounded, 0u) << fmath_reference::format(f, single, r);
    }
  }
}

// Float powers whose results lie next to the ends of the float range (the overflow threshold,
// the last normal binade, the subnormals) or whose bases are subnormal: the edges of the float
// power's fast path, which the sampled ranges reach only now and then.
TEST(FmathPowSingle, StaysCorrectlyRoundedAtTheRangeEnds) {
  fmath_reference::Reference ref;
  fmath_reference::Inputs in(0x50E1);
  const fmath_reference::Function* pow_f = nullptr;
  for (const fmath_reference::Function& f : fmath_reference::functions()) {
    if (std::string(f.name) == "pow") pow_f = &f;
  }
  ASSERT_NE(pow_f, nullptr);
  // log2 of the result around each end: above 128 overflows, below -126 is subnormal.
  const double ends[] = {128, -125, -126, -149};
  std::vector<fmath_reference::Sample> inputs;
  for (double end : ends) {
    for (int i = 0; i < 2000; ++i) {
      double t = end + in.uniform(-1, 1) * pow2_of(-static_cast<int>(in.uniform(0, 20)));
      double x = static_cast<float>(in.uniform(0.01, 50));
      double l = fmath::log2(x);
      if (l == 0) continue;
      inputs.push_back({x, static_cast<float>(t / l)});
    }
  }
  for (int i = 0; i < 2000; ++i) {  // subnormal bases, results small or near 1
    double x =
        static_cast<float>(in.uniform(1, 2) * pow2_of(-static_cast<int>(in.uniform(127, 149))));
    inputs.push_back({x, static_cast<float>(in.uniform(-0.9, 1.05))});
  }
  fmath_reference::Report r = fmath_reference::run(ref, *pow_f, true, inputs);
  EXPECT_EQ(r.not_correctly_rounded, 0u) << fmath_reference::format(*pow_f, true, r);
}

}  // namespace
}  // namespace morvale::fmath
namespace morvale::fmath {
namespace {

// hypot's first root is often one ulp off when the smaller square only reaches the larger's
// last bits, and the neighbour below a power of two lies half an ulp away: draws where those
// happen most, against MPFR, and exact Pythagorean results.
TEST(FmathHypot, CorrectlyRoundedWhereTheFirstRootIsOffByOne) {
  fmath_reference::Inputs in(0x4790);
  fmath_reference::Reference ref;
  const Function* hypot = nullptr;
  for (const Function& f : fmath_reference::functions()) {
    if (std::string(f.name) == "hypot") hypot = &f;
  }
  ASSERT_NE(hypot, nullptr);
  struct Regime {
    const char* name;
    double big_lo, big_hi;      // the larger argument
    double ratio_lo, ratio_hi;  // the smaller over the larger
  };
  const Regime regimes[] = {
      {"small beside large", 1, 2, 0x1p-28, 0x1p-24},
      {"just below a power of two", 2 - 0x1p-40, 2, 0x1p-27, 0x1p-25},
      {"just above a power of two", 1, 1 + 0x1p-40, 0x1p-27, 0x1p-25},
      {"equal sizes", 0x1p400, 0x1p401, 0.999, 1},
      {"near the fast path's limits", 0x1p-450, 0x1p-449, 0x1p-30, 1},
      // The smaller square loses bits to underflow.
      {"a tiny smaller argument", 0x1p-446, 0x1p-445, 0x1p-80, 0x1p-20},
      {"any ratio", 0x1p449, 0x1p450, 0, 1},
  };
  for (const Regime& g : regimes) {
    int wrong = 0;
    double at_x = 0, at_y = 0;
    for (int i = 0; i < 20000; ++i) {
      double x = in.uniform(g.big_lo, g.big_hi);
      double y = x * in.uniform(g.ratio_lo, g.ratio_hi);
      if (i % 2) std::swap(x, y);
      if (i % 3 == 0) x = -x;
      if (!ref.check(*hypot, x, y, fmath::hypot(x, y), false).correct) ++wrong, at_x = x, at_y = y;
    }
    EXPECT_EQ(wrong, 0) << g.name << " e.g. hypot(" << at_x << ", " << at_y << ")";
  }
  // Exact results: the triples 3-4-5, 5-12-13 and 20-21-29 scaled by powers of two, on the
  // fast path and beyond its limits.
  struct Exact {
    double x, y, h;
  };
  const Exact exact[] = {
      {3, 4, 5},
      {0x3p-448, -0x4p-448, 0x5p-448},
      {0x5p300, 0xCp300, 0xDp300},
      {0x15p440, 0x14p440, 0x1Dp440},
      {0x3p-1040, 0x4p-1040, 0x5p-1040},
      {0x14p1000, 0x15p1000, 0x1Dp1000},
  };
  for (const Exact& e : exact) {
    EXPECT_EQ(fmath::hypot(e.x, e.y), e.h) << e.x << ", " << e.y;
  }
}

}  // namespace
}  // namespace morvale::fmath