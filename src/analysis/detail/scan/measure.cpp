/*
 * Produces the window samples and byte profile of one input. Inputs shorter than FUSED_FROM go
 * through window_samples and byte_profile separately. For longer ones, the sample window bounds
 * are listed first. Then each profile window, run in parallel, counts its own bytes and fills the
 * samples of the windows starting inside it, so most bytes are read only once. Each task writes
 * only the sample slots of the windows it handles.
 */
#include "detail/scan/measure.hpp"

#include <algorithm>

#include "detail/scan/byte_count.hpp"
#include "platform/pool.hpp"

namespace morvale::analysis {

namespace {

// From this length on every window holds at least 257 bytes, so none is widened.
constexpr std::uint64_t FUSED_FROM = MAX_WINDOWS * 257;

using Counts = std::array<std::uint32_t, 256>;
using Bounds = std::pair<std::uint64_t, std::uint64_t>;

void add_range(Bytes bytes, std::uint64_t from, std::uint64_t to, std::uint32_t* counts) {
  if (to > from) count_bytes(bytes.data() + from, to - from, counts);
}

// Profile window p: counts its own bytes and, for every sample window starting inside it, the
// window's whole range (reading past the profile window's end for the last one).
ProfileCounts profile_with_windows(std::uint64_t p, std::uint64_t windows_total, Bytes bytes,
                                   const std::vector<Bounds>& windows, const WindowContext& ctx,
                                   std::vector<WindowSample>& samples) {
  const double width = static_cast<double>(bytes.size()) / static_cast<double>(windows_total);
  const auto [ps, pe] = window_bounds(p, width, bytes.size());
  ProfileCounts profile{};
  // The first sample window starting at or after ps; the search needs windows ordered by start, as
  // measure_windows builds them.
  auto it = std::lower_bound(windows.begin(), windows.end(), ps,
                             [](const Bounds& w, std::uint64_t at) { return w.first < at; });
  std::uint64_t cursor = ps;
  for (; it != windows.end() && it->first < pe; ++it) {
    const auto [s, e] = *it;
    add_range(bytes, cursor, s, profile.data());
    Counts c{};
    // Bytes up to the profile end count for both the window and the profile. The profile takes c
    // before the tail past pe is added, so that tail never enters this profile window.
    const std::uint64_t inside_end = std::min(e, pe);
    add_range(bytes, s, inside_end, c.data());
    for (int v = 0; v < 256; ++v) profile[v] += c[v];
    add_range(bytes, inside_end, e, c.data());
    samples[static_cast<std::size_t>(it - windows.begin())] = window_from_counts(c, ctx);
    // Taking the max keeps the cursor from moving back, so no byte is counted twice in the
    // profile.
    cursor = std::max(cursor, inside_end);
  }
  add_range(bytes, cursor, pe, profile.data());
  return profile;
}

}  // namespace

Measurements measure_windows(Bytes bytes, const platform::StopRequest& stop) {
  Measurements m;
  if (bytes.size() < FUSED_FROM) {
    WindowScan scan = window_samples(bytes);
    m.samples = std::move(scan.samples);
    m.window_size = scan.window_size;
    m.byte_profile = byte_profile(bytes);
    return m;
  }
  const WindowContext ctx = window_context(bytes);
  const std::uint64_t n = window_count(bytes.size());
  std::vector<Bounds> windows(n);
  for (std::uint64_t i = 0; i < n; ++i)
    windows[i] = window_bounds(i, ctx.window_size, bytes.size());
  m.window_size = ctx.window_size;
  m.samples.resize(n);
  m.byte_profile = platform::pool::parallel_map(MAX_PROFILE_WINDOWS, [&](std::size_t p) {
    // A stopped task leaves this profile window all zero.
    if (stop.requested()) return ProfileCounts{};
    return profile_with_windows(p, MAX_PROFILE_WINDOWS, bytes, windows, ctx, m.samples);
  });
  return m;
}

}  // namespace morvale::analysis
