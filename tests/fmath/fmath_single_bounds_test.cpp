// The float fast paths round their double value to float whenever a fixed relative slack holds
// no tie, so a value less accurate than claimed would misround silently. These check the claimed
// relative bounds against MPFR where the bounds are tightest: next to 1 (where the logarithm is
// its series alone), at the ends of the table's subintervals (the largest reduced arguments) and
// over the whole float range, subnormals included.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <utility>
#include <vector>

#include "fmath/fmath.hpp"
#include "detail/explog_single.hpp"
#include "support/fmath_reference.hpp"

namespace morvale::fmath {
namespace {

using MpfrFn = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);

// |v - f(x)| / |f(x)| at 300 bits (0 where f(x) is 0 and v is too).
double relative_error(double v, MpfrFn fn, double x) {
  mpfr_t in, exact;
  mpfr_inits2(300, in, exact, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_d(in, x, MPFR_RNDN);
  fn(exact, in, MPFR_RNDN);
  double r = 0;
  if (!mpfr_zero_p(exact)) {
    mpfr_sub_d(in, exact, v, MPFR_RNDN);
    mpfr_div(in, in, exact, MPFR_RNDN);
    r = __builtin_fabs(mpfr_get_d(in, MPFR_RNDN));
  } else if (v != 0) {
    r = 1;
  }
  mpfr_clears(in, exact, static_cast<mpfr_ptr>(nullptr));
  return r;
}

double relative_pow_error(double v, double x, double y) {
  mpfr_t a, b, exact;
  mpfr_inits2(300, a, b, exact, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_d(a, x, MPFR_RNDN);
  mpfr_set_d(b, y, MPFR_RNDN);
  mpfr_pow(exact, a, b, MPFR_RNDN);
  mpfr_sub_d(a, exact, v, MPFR_RNDN);
  mpfr_div(a, a, exact, MPFR_RNDN);
  double r = __builtin_fabs(mpfr_get_d(a, MPFR_RNDN));
  mpfr_clears(a, b, exact, static_cast<mpfr_ptr>(nullptr));
  return r;
}

float next_up(float x) { return std::bit_cast<float>(std::bit_cast<std::uint32_t>(x) + 1); }
float next_down(float x) { return std::bit_cast<float>(std::bit_cast<std::uint32_t>(x) - 1); }

// Every float within 2^-9 of 1, the floats on both sides of each subinterval end in a few
// binades, and floats spread over every binade.
std::vector<float> logarithm_arguments() {
  std::vector<float> out;
  for (float x = 1 - 0x1p-9f; x <= 1 + 0x1p-9f; x = next_up(x)) out.push_back(x);
  // The 512 subintervals of the logarithms and the 1024 of the power's log2.
  const std::pair<std::uint64_t, int> tables[] = {{fmath::detail::SINGLE_LOG_OFFSET, 9},
                                                  {fmath::detail::SINGLE_POW_LOG_OFFSET, 10}};
  for (auto [offset, bits] : tables) {
    for (int i = 0; i < (1 << bits); ++i) {
      double end = std::bit_cast<double>(offset + (static_cast<std::uint64_t>(i) << (52 - bits)));
      for (double scale : {1.0, 0x1p-140, 0x1p-3, 0x1p20, 0x1p127}) {
        float x = static_cast<float>(end * scale);
        out.insert(out.end(), {next_down(next_down(x)), next_down(x), x, next_up(x)});
      }
    }
  }
  fmath_reference::Inputs in(0x5111);
  for (int i = 0; i < 20000; ++i) out.push_back(in.any_float(true));
  return out;
}

TEST(FmathSingleFastPaths, LogarithmsKeepTheirRelativeBounds) {
  struct Path {
    const char* name;
    MpfrFn mpfr;
    double bound;
    double (*fast)(float);
    bool normal_only;
  };
  const Path paths[] = {
      {"log2 short", mpfr_log2, 0x1.a0p-43,  // 2^-42.29
       [](float x) { return fmath::detail::log2_single_short(x); }, false},
      {"ln short", mpfr_log, 0x1.a0p-43, [](float x) { return fmath::detail::ln_single_short(x); },
       false},
      {"y log2 x with y = 1", mpfr_log2, 0x1.c2p-47,  // 2^-46.17
       [](float x) {
         return fmath::detail::y_log2_normal_single(std::bit_cast<std::uint32_t>(x), 1.0);
       },
       true},
  };
  std::vector<float> args = logarithm_arguments();
  for (const Path& p : paths) {
    double worst = 0;
    float at = 0;
    for (float x : args) {
      if (x == 0 || (p.normal_only && x < 0x1p-126f)) continue;
      double r = relative_error(p.fast(x), p.mpfr, x);
      if (r > worst) worst = r, at = x;
    }
    EXPECT_LT(worst, p.bound) << p.name << " at " << at;
    // The bounds are not loose by orders of magnitude: the near-1 series error shows.
    EXPECT_GT(worst, p.bound / 64) << p.name;
  }
}

TEST(FmathSingleFastPaths, PowersKeepTheirRelativeBounds) {
  fmath_reference::Inputs in(0x9057);
  double worst_exp2 = 0;
  double worst_t = 0;
  double worst_pow = 0;
  double at_x = 0;
  double at_y = 0;
  for (int i = 0; i < 20000; ++i) {
    // 2^t over its whole range, and next to the ends of its table steps.
    double t = i % 2
                   ? in.uniform(-125, 129)
                   : fmath::floor(in.uniform(-125, 128) * 512) / 512 + in.uniform(-1, 1) * 0x1p-10;
    worst_exp2 =
        std::max(worst_exp2, relative_error(fmath::detail::exp2_single_value(t), mpfr_exp2, t));
    // Powers with y log2 x spread over (-125, 125), normal bases anywhere and next to 1.
    float x = i % 3 == 0 ? static_cast<float>(1 + in.uniform(-1, 1) * 0x1p-9) : in.any_float(true);
    if (x == 1 || x < 0x1p-126f) continue;
    std::uint32_t ix = std::bit_cast<std::uint32_t>(x);
    double l = fmath::detail::y_log2_normal_single(ix, 1.0);
    float y = static_cast<float>(in.uniform(-124.9, 124.9) / l);
    double ty = fmath::detail::y_log2_normal_single(ix, y);
    if (!(ty > -125 && ty < 125)) continue;
    // y log2 x itself, against MPFR's log2 x times y.
    worst_t = std::max(worst_t, relative_error(ty / y, mpfr_log2, x));
    double v = fmath::detail::exp2_single_value(ty);
    double r = relative_pow_error(v, x, y);
    if (r > worst_pow) worst_pow = r, at_x = x, at_y = y;
  }
  EXPECT_LT(worst_t, 0x1.c2p-47);                                             // 2^-46.17
  EXPECT_LT(worst_exp2, 0x1.5p-47);                                           // 2^-46.6
  EXPECT_LT(worst_pow, 0x1.38p-40) << "pow(" << at_x << ", " << at_y << ")";  // 2^-39.71
}

}  // namespace
}  // namespace morvale::fmath