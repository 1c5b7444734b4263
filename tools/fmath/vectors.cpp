// Prints every maths function's result bits on a fixed set of arguments, one line each, so that
// builds for different machines can be compared bit for bit (scripts/fmath-cross-check).
//   fmath-vectors [COUNT]   (COUNT random arguments per function and width, default 4000)
#include <bit>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "fmath/fmath.hpp"

namespace fm = morvale::fmath;

namespace {

// A SplitMix64 generator whose output depends only on state, so the same seed gives the same
// arguments on every machine.
struct Source {
  std::uint64_t state;
  std::uint64_t next() {
    // Each call first advances state by a fixed odd constant and then mixes the new value through
    // two multiply and shift rounds.
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // Half of the arguments over [-scale, scale], half over every bit pattern (NaNs included).
  double arg(double scale, std::uint64_t i) {
    // Each argument uses exactly one next(), so the sequence stays in step whichever branch is
    // taken.
    std::uint64_t b = next();
    // For odd i the raw bits are used, so NaNs, infinities and subnormals are among the inputs.
    if (i & 1) return std::bit_cast<double>(b);
    // The top 53 bits give b >> 11 in [0, 2^53); times 2^-52 this is [0, 2), and minus 1 gives
    // [-1, 1). For example, b >> 11 = 2^52 gives 0.
    return scale * (static_cast<double>(b >> 11) * 0x1p-52 - 1.0);
  }
};

// Fixed arguments, placed before the random ones for every function. They include signed zeros,
// the infinities, the smallest subnormal, the smallest normal and the largest finite double.
const double SPECIALS[] = {0.0,
                           -0.0,
                           __builtin_inf(),
                           -__builtin_inf(),
                           1.0,
                           -1.0,
                           0.5,
                           2.0,
                           0x1p-1074,
                           0x1p-1022,
                           0x1.fffffffffffffp1023,
                           1e22,
                           1e300,
                           3.0,
                           0x1.921fb54442d18p+0,
                           6381956970095103.0 * 0x1p797,
                           709.78,
                           -745.0};

// A seed from the name (FNV-1a), the same on every machine.
std::uint64_t seed_of(const char* name) {
  std::uint64_t h = 0xCBF29CE484222325ULL;
  // Each byte is cast to unsigned char, so bytes above 127 hash the same whether char is signed or
  // not.
  for (; *name; ++name) h = (h ^ static_cast<unsigned char>(*name)) * 0x100000001B3ULL;
  return h;
}

// Prints exact bit patterns, so -0.0 and NaN payloads are told apart.
std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }
std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

template <typename F1, typename F2>
void unary(const char* name, double scale, std::uint64_t count, F1 f64, F2 f32) {
  // Because the seed comes from the name, adding or reordering functions in main leaves the other
  // functions' arguments unchanged.
  Source src{seed_of(name)};
  std::vector<double> args(std::begin(SPECIALS), std::end(SPECIALS));
  for (std::uint64_t i = 0; i < count; ++i) args.push_back(src.arg(scale, i));
  for (double a : args) {
    // The float input is the double rounded to float, so a large double becomes an infinity there;
    // only the double's bits are printed.
    float af = static_cast<float>(a);
    std::printf("%s %016" PRIx64 " %016" PRIx64 " %08" PRIx32 "\n", name, bits(a), bits(f64(a)),
                bits(f32(af)));
  }
}

template <typename F1, typename F2>
void binary(const char* name, double scale, std::uint64_t count, F1 f64, F2 f32) {
  Source src{seed_of(name)};
  std::vector<std::pair<double, double>> args;
  // All 18 × 18 = 324 pairs of specials come first, then count random pairs.
  for (double a : SPECIALS)
    for (double b : SPECIALS) args.push_back({a, b});
  // Both members of a pair use the same i, so they are both scaled or both raw bits; each pair
  // takes two next() calls.
  for (std::uint64_t i = 0; i < count; ++i) args.push_back({src.arg(scale, i), src.arg(scale, i)});
  for (auto [a, b] : args) {
    float af = static_cast<float>(a);
    float bf = static_cast<float>(b);
    std::printf("%s %016" PRIx64 " %016" PRIx64 " %016" PRIx64 " %08" PRIx32 "\n", name, bits(a),
                bits(b), bits(f64(a, b)), bits(f32(af, bf)));
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The default is 4000; a COUNT that is not a number makes std::stoull throw.
  std::uint64_t n = argc > 1 ? std::stoull(argv[1]) : 4000;
  // NaN results are printed as computed: our functions return fixed NaNs, never hardware ones.
  unary(
      "sin", 1e3, n, [](double x) { return fm::sin(x); }, [](float x) { return fm::sin(x); });
  unary(
      "cos", 1e3, n, [](double x) { return fm::cos(x); }, [](float x) { return fm::cos(x); });
  unary(
      "tan", 1e3, n, [](double x) { return fm::tan(x); }, [](float x) { return fm::tan(x); });
  unary(
      "atan", 50, n, [](double x) { return fm::atan(x); }, [](float x) { return fm::atan(x); });
  unary(
      "exp", 100, n, [](double x) { return fm::exp(x); }, [](float x) { return fm::exp(x); });
  unary(
      "cbrt", 1e3, n, [](double x) { return fm::cbrt(x); }, [](float x) { return fm::cbrt(x); });
  unary(
      "ln", 1e3, n, [](double x) { return fm::ln(x); }, [](float x) { return fm::ln(x); });
  unary(
      "log2", 1e3, n, [](double x) { return fm::log2(x); }, [](float x) { return fm::log2(x); });
  unary(
      "log10", 1e3, n, [](double x) { return fm::log10(x); }, [](float x) { return fm::log10(x); });
  binary(
      "atan2", 10, n, [](double y, double x) { return fm::atan2(y, x); },
      [](float y, float x) { return fm::atan2(y, x); });
  binary(
      "pow", 4, n, [](double x, double y) { return fm::pow(x, y); },
      [](float x, float y) { return fm::pow(x, y); });
  binary(
      "hypot", 1e3, n, [](double x, double y) { return fm::hypot(x, y); },
      [](float x, float y) { return fm::hypot(x, y); });
  binary(
      "fmod", 1e3, n, [](double x, double y) { return fm::fmod(x, y); },
      [](float x, float y) { return fm::fmod(x, y); });
  return 0;
}
