/*
 * Checks each of twelve reference functions, in single and double width, on a 20000-input sample,
 * requiring every result within one ulp and none incorrectly rounded. Each test reads its function
 * index and width from the parameter and builds its own sample and reference.
 */
#include <gtest/gtest.h>

#include "support/fmath_reference.hpp"

namespace morvale {
namespace {

using fmath_reference::Function;

// A bounded sample per function and width against MPFR's correctly rounded values; the long
// run (scripts/fmath-accuracy) draws millions from the same generator.
class FmathAccuracy : public ::testing::TestWithParam<std::tuple<std::size_t, bool>> {};

TEST_P(FmathAccuracy, WithinOneUlpAndCorrectlyRoundedOnTheSample) {
  const Function& f = fmath_reference::functions()[std::get<0>(GetParam())];
  bool single = std::get<1>(GetParam());
  fmath_reference::Reference ref;
  // Adding the function index to the seed gives each function its own reproducible sample. Both
  // widths of one function share that seed.
  auto inputs = fmath_reference::samples(f, single, 20000, 0x5EED0000 + std::get<0>(GetParam()));
  fmath_reference::Report r = fmath_reference::run(ref, f, single, inputs);
  EXPECT_LE(r.max_ulps, 1.0) << fmath_reference::format(f, single, r);
  // The formatted report is attached to both checks, so either failure shows the worst case.
  EXPECT_EQ(r.not_correctly_rounded, 0u) << fmath_reference::format(f, single, r);
}

std::string name_of(const ::testing::TestParamInfo<std::tuple<std::size_t, bool>>& info) {
  return std::string(fmath_reference::functions()[std::get<0>(info.param)].name) +
         (std::get<1>(info.param) ? "_f32" : "_f64");
}

// Indexes 0 to 11 of functions(), so that table needs at least twelve entries. name_of names each
// case, for example a function's name plus _f32 for single width.
INSTANTIATE_TEST_SUITE_P(AllFunctions, FmathAccuracy,
                         ::testing::Combine(::testing::Range<std::size_t>(0, 12),
                                            ::testing::Bool()),
                         name_of);

}  // namespace
}  // namespace morvale
