// The float fast paths round their double value to float whenever a fixed relative slack holds
// no tie, so a value less accurate than claimed would misround silently. These check the claimed
// relative bounds against MPFR where the bounds are tightest: next to 1 (where the logarithm is
// its series alone), at the ends of the table's subintervals (the largest reduced arguments) and
// over the whole float range, subnormals included.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <vector>

#include "platform/fmath.hpp"
#include "platform/fmath/explog_single.hpp"
#include "support/fmath_reference.hpp"

namespace morvale {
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

float next_up(float x) { return std::bit_cast<float>(std::bit_cast<std::uint32_t>(x) + 1); }
float next_down(float x) { return std::bit_cast<float>(std::bit_cast<std::uint32_t>(x) - 1); }

// Every float within 2^-9 of 1, the floats on both sides of each subinterval end in a few
// binades, and floats spread over every binade.
std::vector<float> logarithm_arguments() {
  std::vector<float> out;
  for (float x = 1 - 0x1p-9f; x <= 1 + 0x1p-9f; x = next_up(x)) out.push_back(x);
  for (int i = 0; i < 512; ++i) {
    double end = std::bit_cast<double>(fmath::detail::SINGLE_LOG_OFFSET +
                                       (static_cast<std::uint64_t>(i) << 43));
    for (double scale : {1.0, 0x1p-140, 0x1p-3, 0x1p20, 0x1p127}) {
      float x = static_cast<float>(end * scale);
      out.insert(out.end(), {next_down(next_down(x)), next_down(x), x, next_up(x)});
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
  };
  const Path paths[] = {
      {"log2 short", mpfr_log2, 0x1.a0p-43,  // 2^-42.29
       [](float x) { return fmath::detail::log2_single_short(x); }},
      {"ln short", mpfr_log, 0x1.a0p-43, [](float x) { return fmath::detail::ln_single_short(x); }},
  };
  std::vector<float> args = logarithm_arguments();
  for (const Path& p : paths) {
    double worst = 0;
    float at = 0;
    for (float x : args) {
      if (x == 0) continue;
      double r = relative_error(p.fast(x), p.mpfr, x);
      if (r > worst) worst = r, at = x;
    }
    EXPECT_LT(worst, p.bound) << p.name << " at " << at;
    // The bounds are not loose by orders of magnitude: the near-1 series error shows.
    EXPECT_GT(worst, p.bound / 64) << p.name;
  }
}

}  // namespace
}  // namespace morvale
