#pragma once
// MPFR as the reference for the maths module: the correctly rounded value of each function and
// the error of ours in ulps, over sample sets shared by the accuracy test and the long-run tool.
#include <mpfr.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fmath/fmath.hpp"

namespace morvale::fmath_reference {

// Which MPFR function and which of ours; `arity` 1 or 2.
struct Function {
  const char* name;
  int arity;
  int (*mpfr1)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
  int (*mpfr2)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);
  double (*ours64)(double, double);
  float (*ours32)(float, float);
};

inline int mpfr_log_rn(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t rnd) { return mpfr_log(r, x, rnd); }

#define MORVALE_UNARY(fn, mp)                                                                      \
  Function {                                                                                       \
#fn, 1, mp, nullptr,                                                                           \
        [](double x, double) { return fmath::fn(x); }, [](float x, float) { return fmath::fn(x); } \
  }
#define MORVALE_BINARY(fn, mp)                                                                     \
  Function {                                                                                       \
#fn, 2, nullptr, mp,                                                                           \
        [](double x,                                                                               \
           double y) { return fmath::fn(x, y); }, [](float x, float y) { return fmath::fn(x, y); } \
  }

inline const std::vector<Function>& functions() {
  static const std::vector<Function> all = {
      MORVALE_UNARY(sin, mpfr_sin),      MORVALE_UNARY(cos, mpfr_cos),
      MORVALE_UNARY(tan, mpfr_tan),      MORVALE_UNARY(atan, mpfr_atan),
      MORVALE_BINARY(atan2, mpfr_atan2), MORVALE_BINARY(pow, mpfr_pow),
      MORVALE_UNARY(exp, mpfr_exp),      MORVALE_UNARY(cbrt, mpfr_cbrt),
      MORVALE_UNARY(ln, mpfr_log_rn),    MORVALE_UNARY(log2, mpfr_log2),
      MORVALE_UNARY(log10, mpfr_log10),  MORVALE_BINARY(hypot, mpfr_hypot),
  };
  return all;
}
#undef MORVALE_UNARY
#undef MORVALE_BINARY

// Result of one comparison: error in ulps of the exact value, and whether ours is the
// correctly rounded value (NaN matches NaN; zeros must match in sign).
struct Check {
  double ulps = 0;
  bool correct = true;
};

class Reference {
 public:
  Reference() {
    mpfr_inits2(200, exact_, in_x_, in_y_, diff_, static_cast<mpfr_ptr>(nullptr));
    mpfr_init2(rounded64_, 53);
    mpfr_init2(rounded32_, 24);
  }
  ~Reference() {
    mpfr_clears(exact_, in_x_, in_y_, diff_, rounded64_, rounded32_,
                static_cast<mpfr_ptr>(nullptr));
  }
  Reference(const Reference&) = delete;
  Reference& operator=(const Reference&) = delete;

  // The correctly rounded double (or float, widened) of f(x, y).
  double rounded(const Function& f, double x, double y, bool single) {
    int p = single ? 24 : 53;
    mpfr_ptr out = single ? rounded32_ : rounded64_;
    set_range(single);
    mpfr_set_d(in_x_, x, MPFR_RNDN);
    mpfr_set_d(in_y_, y, MPFR_RNDN);
    int t = f.arity == 1 ? f.mpfr1(out, in_x_, MPFR_RNDN) : f.mpfr2(out, in_x_, in_y_, MPFR_RNDN);
    t = mpfr_check_range(out, t, MPFR_RNDN);
    mpfr_subnormalize(out, t, MPFR_RNDN);
    double r = mpfr_get_d(out, MPFR_RNDN);
    reset_range();
    (void)p;
    return r;
  }

  Check check(const Function& f, double x, double y, double ours, bool single) {
    double cr = rounded(f, x, y, single);
    Check c;
    if (cr != cr || ours != ours) {
      c.correct = (cr != cr) && (ours != ours);
      c.ulps = c.correct ? 0 : 1e9;
      return c;
    }
    c.correct = std::bit_cast<std::uint64_t>(cr) == std::bit_cast<std::uint64_t>(ours);
    if (c.correct) return c;
    if (!(cr - cr == 0) || !(ours - ours == 0)) {  // an infinity on one side only
      c.ulps = 1e9;
      return c;
    }
    // |ours - exact| / ulp, with the exact value at 200 bits.
    mpfr_set_d(in_x_, x, MPFR_RNDN);
    mpfr_set_d(in_y_, y, MPFR_RNDN);
    if (f.arity == 1)
      f.mpfr1(exact_, in_x_, MPFR_RNDN);
    else
      f.mpfr2(exact_, in_x_, in_y_, MPFR_RNDN);
    mpfr_sub_d(diff_, exact_, ours, MPFR_RNDN);
    mpfr_abs(diff_, diff_, MPFR_RNDN);
    long e = mpfr_get_exp(exact_);  // exact = 0.1... * 2^e
    int p = single ? 24 : 53;
    long lowest = single ? -149 : -1074;
    long ulp_exp = e - p < lowest ? lowest : e - p;
    mpfr_mul_2si(diff_, diff_, -ulp_exp, MPFR_RNDN);
    c.ulps = mpfr_get_d(diff_, MPFR_RNDN);
    if (cr == 0 && ours == 0) c.ulps = 0.5;  // a zero of the wrong sign
    return c;
  }

 private:
  static void set_range(bool single) {
    mpfr_set_emin(single ? -148 : -1073);
    mpfr_set_emax(single ? 128 : 1024);
  }
  static void reset_range() {
    mpfr_set_emin(mpfr_get_emin_min());
    mpfr_set_emax(mpfr_get_emax_max());
  }

  mpfr_t exact_, in_x_, in_y_, diff_, rounded64_, rounded32_;
};

// A deterministic source of inputs (splitmix64).
class Inputs {
 public:
  explicit Inputs(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  double uniform(double lo, double hi) {
    return lo + (hi - lo) * (static_cast<double>(next() >> 11) * 0x1p-53);
  }
  // Any finite double (uniform over the bit patterns), positive when asked.
  double any_double(bool positive) {
    for (;;) {
      double d = std::bit_cast<double>(next());
      if (d - d != 0) continue;
      return positive ? (d < 0 ? -d : d) : d;
    }
  }
  float any_float(bool positive) {
    for (;;) {
      float f = std::bit_cast<float>(static_cast<std::uint32_t>(next()));
      if (f - f != 0) continue;
      return positive ? (f < 0 ? -f : f) : f;
    }
  }

 private:
  std::uint64_t state_;
};

// One sample: the arguments, already of the width under test (floats widened).
struct Sample {
  double x;
  double y;
};

// Hard and special arguments every run includes.
inline std::vector<double> special_arguments() {
  const double inf = __builtin_inf();
  return {0.0, -0.0, inf, -inf, __builtin_nan(""), 1.0, -1.0, 2.0, 0.5, 10.0, 1000.0, 0x1p-1074,
          -0x1p-1074, 0x1p-1022, 0x1.fffffffffffffp1023, -0x1.fffffffffffffp1023, 0x1p-30,
          0x1.921fb54442d18p+0,    // pi/2
          0x1.921fb54442d18p+1,    // pi
          0x1.921fb54442d18p+2,    // 2 pi
          0x1.921fb54442d18p-1,    // pi/4
          0x1.6ac5b262ca1ffp+849,  // close to a multiple of pi/2
          0x1.b1f6b5b7ba8ddp+1023, 6381956970095103.0 * 0x1p797, 0x1p20, 0x1p52, 0x1p64, 22.0,
          355.0, 1e22, 709.782712893384, -745.1332191019411, 0x1.62e42fefa39efp+9,
          -708.39641853226408, 0.9999999999999999, 1.0000000000000002, 3.0, 27.0, 8.0,
          // Powers that land exactly on a tie: 4097^2 (floats), 208065^3 and (208065^2)^1.5.
          4097.0, 208065.0, 43291044225.0, 1.5};
}

// Inputs for f: the ranges the painters and the analysis use, the whole range, and special
// values. `count` random samples; the specials come on top.
inline std::vector<Sample> samples(const Function& f, bool single, std::size_t count,
                                   std::uint64_t seed) {
  Inputs in(seed);
  std::vector<Sample> out;
  auto any = [&](bool positive) {
    return single ? static_cast<double>(in.any_float(positive)) : in.any_double(positive);
  };
  auto narrow = [&](double v) { return single ? static_cast<double>(static_cast<float>(v)) : v; };
  auto range = [&](double lo, double hi) { return narrow(in.uniform(lo, hi)); };
  std::string name = f.name;
  for (std::size_t i = 0; i < count; ++i) {
    int kind = static_cast<int>(i % 4);  // three parts application ranges, one part anything
    double x = 0;
    double y = 0;
    if (name == "sin" || name == "cos" || name == "tan") {
      x = kind == 0   ? range(-7, 7)
          : kind == 1 ? range(-1e4, 1e4)
          : kind == 2 ? range(-1e7, 1e7)
                      : any(false);
    } else if (name == "atan") {
      x = kind == 0 ? range(-1, 1) : kind == 1 ? range(-50, 50) : any(false);
    } else if (name == "exp") {
      x = kind == 0   ? range(-1, 1)
          : kind == 1 ? range(-30, 30)
          : single    ? range(-104, 89)
                      : range(-746, 710);
    } else if (name == "ln" || name == "log2" || name == "log10") {
      x = kind == 0 ? range(0, 2) : kind == 1 ? range(0.5, 1e6) : any(true);
    } else if (name == "cbrt") {
      x = kind == 0 ? range(0, 1.5) : kind == 1 ? range(-100, 100) : any(false);
    } else if (name == "atan2" || name == "hypot") {
      x = kind < 2 ? range(-300, 300) : any(false);
      y = kind < 2 ? range(-300, 300) : kind == 2 ? narrow(x * in.uniform(-2, 2)) : any(false);
    } else if (name == "pow") {
      if (kind == 0) {  // colour transfer curves
        x = range(0, 1);
        y = (in.next() & 1) ? narrow(2.4) : narrow(1 / 2.4);
      } else if (kind == 1) {
        x = range(0, 10);
        y = range(-10, 10);
      } else {
        x = any(true);
        double l = fmath::log2(x);  // keep x^y inside the range most of the time
        double limit = single ? 140 : 1100;
        y = l == 0 ? range(-100, 100) : narrow(in.uniform(-limit, limit) / l);
        if (kind == 3 && (in.next() & 1)) x = -x, y = narrow(__builtin_round(y));
      }
    }
    out.push_back({x, y});
  }
  std::vector<double> specials = special_arguments();
  for (double a : specials) {
    if (f.arity == 1) {
      out.push_back({narrow(a), 0});
      continue;
    }
    for (double b : specials) out.push_back({narrow(a), narrow(b)});
  }
  return out;
}

// Aggregate over a sample set.
struct Report {
  std::size_t inputs = 0;
  std::size_t not_correctly_rounded = 0;
  double max_ulps = 0;
  Sample worst{0, 0};
};

inline Report run(Reference& ref, const Function& f, bool single,
                  const std::vector<Sample>& inputs) {
  Report r;
  for (const Sample& s : inputs) {
    double ours =
        single ? static_cast<double>(f.ours32(static_cast<float>(s.x), static_cast<float>(s.y)))
               : f.ours64(s.x, s.y);
    Check c = ref.check(f, s.x, s.y, ours, single);
    ++r.inputs;
    if (!c.correct) ++r.not_correctly_rounded;
    if (c.ulps > r.max_ulps) {
      r.max_ulps = c.ulps;
      r.worst = s;
    }
  }
  return r;
}

inline std::string format(const Function& f, bool single, const Report& r) {
  char line[256];
  std::snprintf(line, sizeof line,
                "%-6s %s  inputs %9zu  not correctly rounded %6zu  "
                "max error %.3f ulp  (worst at %a, %a)",
                f.name, single ? "f32" : "f64", r.inputs, r.not_correctly_rounded, r.max_ulps,
                r.worst.x, r.worst.y);
  return line;
}

}  // namespace morvale::fmath_reference
