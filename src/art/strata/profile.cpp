#include "strata/profile.hpp"

#include <algorithm>
#include <vector>

#include "analysis/analysis.hpp"
#include "analysis/record.hpp"
#include "fmath/fmath.hpp"

namespace morvale::art {

namespace {

constexpr std::size_t KERNEL_REACH = 7;
constexpr double KERNEL_SIGMA = 2.1;

struct ProfileShape {
  std::array<double, 2 * KERNEL_REACH + 1> kernel{};
  double kernel_sum = 0;
  StrataProfile envelope{};  // brings both ends of every ridge down to almost 0
  double floor = 0;          // a uniform spectrum after the power, times 0.55
};

ProfileShape make_shape() {
  ProfileShape s;
  double sum = 0.0;
  const int reach = static_cast<int>(KERNEL_REACH);
  for (int d = -reach; d <= reach; ++d) {
    const double k =
        fmath::exp(-static_cast<double>(d * d) / ((KERNEL_SIGMA + KERNEL_SIGMA) * KERNEL_SIGMA));
    s.kernel[static_cast<std::size_t>(d + reach)] = k;
    sum += k;
  }
  s.kernel_sum = sum;
  for (std::size_t j = 0; j < STRATA_PROFILE_LEN; ++j) {
    const double angle = ((static_cast<double>(j) + 0.5) * fmath::PI) * (1.0 / 256.0);
    s.envelope[j] = fmath::pow(fmath::sin(angle), 0.8);
  }
  s.floor = fmath::pow(1.0 / 256.0, 0.42) * 0.55;
  return s;
}

// Built once, read-only afterwards.
const ProfileShape& shape() {
  static const ProfileShape s = make_shape();
  return s;
}

// max(share^0.42 - floor, 0). A share of 0 (a byte value the range lacks, most of them in a
// small range) gives 0^0.42 = 0, below the floor, so the level is +0 without the power.
double spectrum_level(double share, double floor) {
  if (share == 0.0) return 0.0;
  return fmath::max(fmath::pow(share, 0.42) - floor, 0.0);
}

}  // namespace

StrataProfile strata_profile(const analysis::Analysis& analysis, std::uint64_t start,
                             std::uint64_t end) {
  const ProfileShape& sh = shape();
  const std::array<double, 256> hist = analysis::range_histogram(analysis, start, end);
  double sum = -0.0;
  for (double h : hist) sum += h;
  const double total = fmath::max(sum, 1.0);

  // The spectrum with its end values repeated KERNEL_REACH times on either side, so the kernel
  // reads v[clamp(j + d, 0, 255)] without clamping.
  std::array<double, STRATA_PROFILE_LEN + 2 * KERNEL_REACH> v{};
  for (std::size_t i = 0; i < STRATA_PROFILE_LEN; ++i) {
    // 0xFF and 0x00, the usual fill bytes, are damped so they do not tower over the rest.
    const double g = (i == 127 || i == 128) ? 0.55 : 1.0;
    v[i + KERNEL_REACH] = spectrum_level(hist[i ^ 0x80] / total, sh.floor) * g;
  }
  for (std::size_t k = 0; k < KERNEL_REACH; ++k) {
    v[k] = v[KERNEL_REACH];
    v[KERNEL_REACH + STRATA_PROFILE_LEN + k] = v[KERNEL_REACH + STRATA_PROFILE_LEN - 1];
  }

  StrataProfile out{};
  for (std::size_t j = 0; j < STRATA_PROFILE_LEN; ++j) {
    double acc = 0.0;
    for (std::size_t t = 0; t < sh.kernel.size(); ++t) acc += v[j + t] * sh.kernel[t];
    out[j] = sh.envelope[j] * (acc / sh.kernel_sum);
  }
  return out;
}

double profile_peak(const StrataProfile& profile) {
  double peak = 0.0;
  for (double v : profile) peak = fmath::max(peak, v);
  return peak;
}

double peak_p90(std::span<const double> peaks) {
  const std::size_t m = peaks.size();
  if (m == 0) return 0.0;
  std::vector<double> sorted(peaks.begin(), peaks.end());
  std::sort(sorted.begin(), sorted.end());
  return sorted[std::min(m - 1, (9 * m) / 10)];
}

double strata_amplitude(double entropy_spread, std::span<const StrataProfile> profiles,
                        double step) {
  std::vector<double> peaks;
  peaks.reserve(profiles.size());
  for (const StrataProfile& p : profiles) peaks.push_back(profile_peak(p));
  // A range of flat profiles has no peak to scale by.
  return ((entropy_spread * 2.5 + 6.5) * step) / fmath::max(peak_p90(peaks), 1e-6);
}

}  // namespace morvale::art