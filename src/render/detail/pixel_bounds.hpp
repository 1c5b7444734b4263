#pragma once
// Integer floor and ceil for the moderate coordinates of the rasteriser's pixel boxes.
#include <cstdint>

namespace morvale::render::detail {

// floor(v) and ceil(v) as integers for |v| < 2^53: the truncation toward zero is exact there,
// and one step moves it in the rounding direction. Equal to sat_i64(fmath::floor(v)) and
// sat_i64(fmath::ceil(v)) on that range, without their NaN and range tests.
[[gnu::always_inline]] inline std::int64_t floor_moderate(double v) {
  const auto t = static_cast<std::int64_t>(v);
  return static_cast<double>(t) > v ? t - 1 : t;
}

[[gnu::always_inline]] inline std::int64_t ceil_moderate(double v) {
  const auto t = static_cast<std::int64_t>(v);
  return static_cast<double>(t) < v ? t + 1 : t;
}

}  // namespace morvale::render::detail
