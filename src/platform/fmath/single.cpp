// Fast paths of the float functions: plain double arithmetic with a relative error below 2^-46,
// rounded to float only when the error interval holds no tie between floats (nearly always);
// otherwise NaN, and the caller falls back on the double-double cores.
#include "platform/fmath/core.hpp"
#include "platform/fmath/tables.hpp"

namespace morvale::fmath::detail {

namespace {

constexpr double MARGIN = 0x1p-46;

float decide(double v) {
  double err = __builtin_fabs(v) * MARGIN;
  float up = static_cast<float>(v + err);
  return up == static_cast<float>(v - err) ? up : __builtin_nanf("");
}

}  // namespace

namespace {

// sin r and cos r of x = k pi/2 + r in plain double (|x| < 2^20), and k mod 4; `small` when r
// is so close to zero that its relative accuracy is in doubt.
struct SinCosSingle {
  double sin_r;
  double cos_r;
  int quadrant;
  bool small;
};

SinCosSingle sin_cos_r(double x) {
  double kd = (x * TWO_OVER_PI + 0x1.8p52) - 0x1.8p52;
  double r = ((x - kd * HALF_PI_PART1) - kd * HALF_PI_PART2) - kd * HALF_PI_PART3;
  bool negative = r < 0;
  double a = negative ? -r : r;
  int j = static_cast<int>(a * 64 + 0.5);
  double t = a - j * 0x1p-6;
  double t2 = t * t;
  double st = t + t * t2 * (-1.0 / 6 + t2 * (1.0 / 120 + t2 * (-1.0 / 5040)));
  double ct = 1 + t2 * (-0.5 + t2 * (1.0 / 24 + t2 * (-1.0 / 720)));
  double sj = SIN_TABLE[j].hi;
  double cj = COS_TABLE[j].hi;
  double s = sj * ct + cj * st;
  return {negative ? -s : s, cj * ct - sj * st, static_cast<int>(static_cast<std::int64_t>(kd) & 3),
          a < 0x1p-20};
}

}  // namespace

float sin_cos_single(float x, bool cosine) {
  SinCosSingle sc = sin_cos_r(x);
  if (sc.small) return __builtin_nanf("");  // near a multiple of pi/2: the core decides
  bool use_cos = cosine != (sc.quadrant & 1);
  bool flip = cosine ? ((sc.quadrant + 1) & 2) : (sc.quadrant & 2);
  double v = use_cos ? sc.cos_r : sc.sin_r;
  return decide(flip ? -v : v);
}

float tan_single(float x) {
  SinCosSingle sc = sin_cos_r(x);
  if (sc.small) return __builtin_nanf("");
  return decide((sc.quadrant & 1) ? -sc.cos_r / sc.sin_r : sc.sin_r / sc.cos_r);
}

float float_if_certain(double v) { return decide(v); }

namespace {

// atan v for 0 <= v <= 1 in plain double: atan c + atan((v - c) / (1 + v c)), c = j/128.
double atan_double(double v) {
  int j = static_cast<int>(v * 128 + 0.5);
  double c = j * 0x1p-7;
  double t = j ? (v - c) / (1 + v * c) : v;
  double t2 = t * t;
  return ATAN_TABLE[j].hi + (t + t * t2 * (-1.0 / 3 + t2 * (0.2 + t2 * (-1.0 / 7))));
}

}  // namespace

float atan_single(float x) {
  double ax = __builtin_fabsf(x);
  double r = ax <= 1 ? atan_double(ax) : HALF_PI.hi - atan_double(1 / ax);
  return decide(x < 0 ? -r : r);
}

float atan2_single(float y, float x) {
  double ay = __builtin_fabsf(y);
  double ax = __builtin_fabsf(x);
  double r = ay <= ax ? atan_double(ay / ax) : HALF_PI.hi - atan_double(ax / ay);
  if (x < 0) r = PI_DD.hi - r;
  // Quotients far below 1 leave atan ~ q, where ties between floats need the careful path.
  if (r < 0x1p-60) return __builtin_nanf("");
  return decide(__builtin_signbit(y) ? -r : r);
}

}  // namespace morvale::fmath::detail
