// Per-call throughput of each maths function next to the C library's on the same arguments
// (the C library appears here only, as the yardstick). Counters report calls per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "fmath/fmath.hpp"

namespace morvale {
namespace {

// Each iteration makes BATCH calls, and items processed counts them, so the items rate is calls
// per second.
constexpr std::size_t BATCH = 4096;

// Arguments spread over [lo, hi) by a fixed linear congruential sequence.
template <typename T>
std::vector<T> arguments(double lo, double hi, std::uint64_t seed) {
  std::vector<T> out(BATCH);
  std::uint64_t s = seed;
  for (T& v : out) {
    // A 64-bit linear congruential step. The top 53 bits, times 2^-53, give a value in [0, 1),
    // which is then scaled onto [lo, hi).
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    v = static_cast<T>(lo + (hi - lo) * (static_cast<double>(s >> 11) * 0x1p-53));
  }
  return out;
}

template <typename T, typename F>
void unary(benchmark::State& state, F f, double lo, double hi) {
  // Both members of a pair use seed 1 (and seed 2 for the second argument), so ours and the C
  // library see identical arguments.
  std::vector<T> x = arguments<T>(lo, hi, 1);
  for (auto _ : state) {
    // The running sum in T is passed to DoNotOptimize, so no call can be removed. It also chains
    // the iterations through one addition each.
    T sum = 0;
    for (T v : x) sum += f(v);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * BATCH));
}

template <typename T, typename F>
void binary(benchmark::State& state, F f, double lo, double hi, double lo2, double hi2) {
  // Separate seeds give the second argument a different sequence, over its own range.
  std::vector<T> x = arguments<T>(lo, hi, 1);
  std::vector<T> y = arguments<T>(lo2, hi2, 2);
  for (auto _ : state) {
    T sum = 0;
    for (std::size_t i = 0; i < BATCH; ++i) sum += f(x[i], y[i]);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * BATCH));
}

// One pair of benchmarks (ours, C library) per function and width, on the painters' ranges.
#define UNARY_PAIR(name, ours, libc, T, lo, hi)  \
  void BM_##name##_ours(benchmark::State& s) {   \
    unary<T>(                                    \
        s, [](T v) { return ours(v); }, lo, hi); \
  }                                              \
  void BM_##name##_libc(benchmark::State& s) {   \
    unary<T>(                                    \
        s, [](T v) { return libc(v); }, lo, hi); \
  }                                              \
  BENCHMARK(BM_##name##_ours);                   \
  BENCHMARK(BM_##name##_libc);

// The lambdas take T, which selects the float or double overload of each function. Naming an
// overloaded function such as std::sin directly would not choose one.
#define BINARY_PAIR(name, ours, libc, T, lo, hi, lo2, hi2)         \
  void BM_##name##_ours(benchmark::State& s) {                     \
    binary<T>(                                                     \
        s, [](T a, T b) { return ours(a, b); }, lo, hi, lo2, hi2); \
  }                                                                \
  void BM_##name##_libc(benchmark::State& s) {                     \
    binary<T>(                                                     \
        s, [](T a, T b) { return libc(a, b); }, lo, hi, lo2, hi2); \
  }                                                                \
  BENCHMARK(BM_##name##_ours);                                     \
  BENCHMARK(BM_##name##_libc);

UNARY_PAIR(sin_f64, fmath::sin, std::sin, double, -7, 7)
UNARY_PAIR(cos_f64, fmath::cos, std::cos, double, -7, 7)
UNARY_PAIR(tan_f64, fmath::tan, std::tan, double, -1.5, 1.5)
UNARY_PAIR(sin_f64_huge, fmath::sin, std::sin, double, 1e10, 1e12)
UNARY_PAIR(atan_f64, fmath::atan, std::atan, double, -10, 10)
BINARY_PAIR(atan2_f64, fmath::atan2, std::atan2, double, -10, 10, -10, 10)
BINARY_PAIR(pow_f64, fmath::pow, std::pow, double, 0, 1, 0.4, 2.4)
UNARY_PAIR(exp_f64, fmath::exp, std::exp, double, -20, 20)
UNARY_PAIR(cbrt_f64, fmath::cbrt, std::cbrt, double, 0, 2)
UNARY_PAIR(ln_f64, fmath::ln, std::log, double, 0, 1000)
UNARY_PAIR(log2_f64, fmath::log2, std::log2, double, 0, 1)
UNARY_PAIR(log10_f64, fmath::log10, std::log10, double, 1, 1e9)
BINARY_PAIR(hypot_f64, fmath::hypot, std::hypot, double, -100, 100, -100, 100)

UNARY_PAIR(sin_f32, fmath::sin, std::sin, float, -7, 7)
UNARY_PAIR(cos_f32, fmath::cos, std::cos, float, -7, 7)
UNARY_PAIR(tan_f32, fmath::tan, std::tan, float, -1.5, 1.5)
UNARY_PAIR(atan_f32, fmath::atan, std::atan, float, -10, 10)
BINARY_PAIR(atan2_f32, fmath::atan2, std::atan2, float, -10, 10, -10, 10)
BINARY_PAIR(pow_f32, fmath::pow, std::pow, float, 0, 1, 0.4, 2.4)
UNARY_PAIR(exp_f32, fmath::exp, std::exp, float, -20, 20)
UNARY_PAIR(cbrt_f32, fmath::cbrt, std::cbrt, float, 0, 2)
UNARY_PAIR(ln_f32, fmath::ln, std::log, float, 0, 1000)
UNARY_PAIR(log2_f32, fmath::log2, std::log2, float, 0, 1)
UNARY_PAIR(log10_f32, fmath::log10, std::log10, float, 1, 1e9)
BINARY_PAIR(hypot_f32, fmath::hypot, std::hypot, float, -100, 100, -100, 100)

}  // namespace
}  // namespace morvale

// Supplies main, which parses the benchmark flags and runs every registered pair.
BENCHMARK_MAIN();
