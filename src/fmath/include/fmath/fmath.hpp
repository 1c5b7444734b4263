#pragma once
// The one floating-point maths module: every transcendental, rounding and conversion the
// analysis and the painters use goes through here, so one implementation serves every run.
// The transcendentals are our own (src/fmath/): plain double arithmetic without fused
// multiply-add or CPU dispatch, so every machine computes the same bits. Results are correctly
// rounded except, for doubles, on rare hard-to-round arguments (within about 2^-99 of a tie
// between two doubles), where the error stays a hair above half an ulp.
#include <cstdint>
#include <limits>

namespace morvale::fmath {

// Exactly rounded operations (square root, rounding, min/max) are inline; min/max ignore a NaN
// operand and return the other one (C's fmin/fmax) and order -0 below +0, on every machine
// (the C library's answer for two zeros differs between machines). round halves away from
// zero.
double sin(double x);
double cos(double x);
// sin x and cos x from one argument reduction: the bits sin(x) and cos(x) give.
struct SineCosine {
  double sin, cos;
};
SineCosine sincos(double x);
double tan(double x);
double atan(double x);
double atan2(double y, double x);
double pow(double x, double y);
double exp(double x);
inline double sqrt(double x) { return __builtin_sqrt(x); }
double cbrt(double x);
double ln(double x);
double log2(double x);
double log10(double x);
inline double floor(double x) { return __builtin_floor(x); }
inline double ceil(double x) { return __builtin_ceil(x); }
inline double round(double x) { return __builtin_round(x); }  // halves away from zero
inline double trunc(double x) { return __builtin_trunc(x); }
double fmod(double x, double y);  // remainder with the sign of x (the language's % on floats)
double hypot(double x, double y);
inline double abs(double x) { return __builtin_fabs(x); }
inline double min(double a, double b);
inline double max(double a, double b);

float sin(float x);
float cos(float x);
float tan(float x);
float atan(float x);
float atan2(float y, float x);
float pow(float x, float y);
float exp(float x);
inline float sqrt(float x) { return __builtin_sqrtf(x); }
float cbrt(float x);
float ln(float x);
float log2(float x);
float log10(float x);
inline float floor(float x) { return __builtin_floorf(x); }
inline float ceil(float x) { return __builtin_ceilf(x); }
inline float round(float x) { return __builtin_roundf(x); }
inline float trunc(float x) { return __builtin_truncf(x); }
float fmod(float x, float y);
float hypot(float x, float y);
inline float abs(float x) { return __builtin_fabsf(x); }
inline float min(float a, float b);
inline float max(float a, float b);

namespace detail {
// The smaller (or larger) of a and b, a NaN operand ignored; two zeros of either sign combine
// their sign bits (or for the smaller, and for the larger), which also leaves equal values whole.
template <typename Float, typename Bits>
inline Float pick(Float a, Float b, bool smaller) {
  if (a != a) return b;
  if (b != b) return a;
  if (a == b) {
    Bits x = __builtin_bit_cast(Bits, a);
    Bits y = __builtin_bit_cast(Bits, b);
    return __builtin_bit_cast(Float, smaller ? x | y : x & y);
  }
  return (a < b) == smaller ? a : b;
}
}  // namespace detail

inline double min(double a, double b) { return detail::pick<double, std::uint64_t>(a, b, true); }
inline double max(double a, double b) { return detail::pick<double, std::uint64_t>(a, b, false); }
inline float min(float a, float b) { return detail::pick<float, std::uint32_t>(a, b, true); }
inline float max(float a, float b) { return detail::pick<float, std::uint32_t>(a, b, false); }

inline bool is_nan(double x) { return __builtin_isnan(x); }
inline bool is_nan(float x) { return __builtin_isnan(x); }
inline bool is_finite(double x) { return __builtin_isfinite(x); }
inline bool is_finite(float x) { return __builtin_isfinite(x); }

// Clamp that passes a NaN through (unlike min/max, which drop it).
inline double clamp(double x, double lo, double hi) { return x < lo ? lo : (x > hi ? hi : x); }
inline float clamp(float x, float lo, float hi) { return x < lo ? lo : (x > hi ? hi : x); }

inline constexpr double PI = 3.14159265358979323846;
inline constexpr double TAU = 6.28318530717958647692;
inline constexpr float PI_F = 3.14159265358979323846f;
inline constexpr float TAU_F = 6.28318530717958647692f;

// Saturating float-to-integer conversions: truncate toward zero; NaN gives 0; out-of-range
// values give the nearest representable integer.
template <typename Int, typename Float>
constexpr Int sat(Float x) {
  if (!(x == x)) return 0;
  constexpr Int lo = std::numeric_limits<Int>::min();
  constexpr Int hi = std::numeric_limits<Int>::max();
  if (x <= static_cast<Float>(lo)) return lo;
  // hi as Float may round up to 2^N, which is already out of range.
  if (x >= static_cast<Float>(hi)) return hi;
  return static_cast<Int>(x);
}
constexpr std::uint64_t sat_u64(double x) { return sat<std::uint64_t>(x); }
constexpr std::int64_t sat_i64(double x) { return sat<std::int64_t>(x); }
constexpr std::uint32_t sat_u32(double x) { return sat<std::uint32_t>(x); }
constexpr std::int32_t sat_i32(double x) { return sat<std::int32_t>(x); }
constexpr std::uint8_t sat_u8(double x) { return sat<std::uint8_t>(x); }

// sat_i64(floor(x)) and sat_i64(ceil(x)) for -2^62 < x < 2^62 (never NaN): truncation toward
// zero is exact there, and one step moves it the way the rounding goes. For callers whose
// values are known to lie in range, without floor's and the saturation's tests.
constexpr std::int64_t floor_i64_in_range(double x) {
  const auto t = static_cast<std::int64_t>(x);
  return static_cast<double>(t) > x ? t - 1 : t;
}
constexpr std::int64_t ceil_i64_in_range(double x) {
  const auto t = static_cast<std::int64_t>(x);
  return static_cast<double>(t) < x ? t + 1 : t;
}

}  // namespace morvale::fmath
