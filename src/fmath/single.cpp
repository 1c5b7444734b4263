// Fast paths of the float functions: plain double arithmetic with a relative error below 2^-46,
// rounded to float only when the error interval holds no tie between floats (nearly always);
// otherwise NaN, and the caller falls back on the double-double cores.
#include "detail/core.hpp"
#include "detail/tables.hpp"

namespace morvale::fmath::detail {

namespace {

constexpr double MARGIN = 0x1p-46;

float decide(double v) {
  double err = __builtin_fabs(v) * MARGIN;
  float up = static_cast<float>(v + err);
  return up == static_cast<float>(v - err) ? up : __builtin_nanf("");
}

}  // namespace

float float_if_certain(double v) { return decide(v); }

}  // namespace morvale::fmath::detail
