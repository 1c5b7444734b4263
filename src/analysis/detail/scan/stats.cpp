/*
 * Computes byte statistics at several grains, all from integer counts turned into entropy and
 * ratios by stats_of: whole-input histograms summed chunk by chunk on the pool, per-window samples
 * that also carry a mean byte and a circular mean of byte values, a profile of up to
 * MAX_PROFILE_WINDOWS window histograms, and region statistics. window_context fixes the width and
 * angle table every window_stats call reads, so it must come first. ProfileIndex relies on a
 * profile built by byte_profile over the same bytes, since its window counts stand in for reading
 * them.
 */
#include "detail/scan/stats.hpp"

#include <algorithm>

#include "detail/scan/byte_count.hpp"
#include "fmath/fmath.hpp"
#include "platform/pool.hpp"

namespace morvale::analysis {

namespace {

// Converts the Miller–Madow term from nats to bits.
constexpr double LN2 = 0.6931471805599453;

bool is_printable(unsigned b) { return b == 9 || b == 10 || b == 13 || (b >= 32 && b <= 126); }

template <typename Count>
std::uint64_t total_of(std::span<const Count, 256> c) {
  std::uint64_t n = 0;
  for (Count v : c) n += v;
  return n;
}

// Shannon entropy with the Miller–Madow correction, capped at 8 bits, scaled to 0..1.
template <typename Count>
float entropy_of(std::span<const Count, 256> c, std::uint64_t n) {
  const double total = static_cast<double>(n);
  double h = 0.0;
  std::uint64_t present = 0;
  for (unsigned b = 0; b < 256; ++b) {
    if (c[b] == 0) continue;
    const double p = static_cast<double>(c[b]) / total;
    h = h - p * fmath::log2(p);
    ++present;
  }
  // Miller–Madow adds (K − 1) / 2N nats, K the byte values present and N the count, divided by ln
  // 2 for bits. For "abab": 1 bit plus 1 / (8 × 0.693) ≈ 0.18 gives 1.18, scaled to about 0.148.
  // stats_of ensures N > 0, so K is at least 1.
  h = h + static_cast<double>(present - 1) / ((total + total) * LN2);
  // The correction can lift a spread-out block past 8 bits; the cap keeps the scaled result at
  // most 1.
  h = fmath::min(h, 8.0);
  return static_cast<float>(h * 0.125);
}

template <typename Count>
ByteStats stats_of(std::span<const Count, 256> c) {
  const std::uint64_t n = total_of(c);
  // No bytes: all-zero statistics, which also keeps entropy_of from dividing by zero.
  if (n == 0) return {};
  std::uint64_t printable = 0;
  std::uint64_t high = 0;
  for (unsigned b = 0; b < 256; ++b) {
    if (is_printable(b)) printable += c[b];
    if (b >= 128) high += c[b];
  }
  const double total = static_cast<double>(n);
  ByteStats s;
  s.entropy = entropy_of(c, n);
  s.zero_ratio = static_cast<float>(static_cast<double>(c[0]) / total);
  s.printable_ratio = static_cast<float>(static_cast<double>(printable) / total);
  s.high_ratio = static_cast<float>(static_cast<double>(high) / total);
  return s;
}

// Counts [begin, end) in fixed chunks on the pool; integer sums make the split irrelevant.
ByteHistogram histogram_of(Bytes bytes) {
  ByteHistogram zero{};
  if (bytes.size() <= HISTOGRAM_CHUNK) {
    // One chunk: counted here, without a round trip through the pool.
    std::array<std::uint32_t, 256> c{};
    count_bytes(bytes.data(), bytes.size(), c.data());
    for (int v = 0; v < 256; ++v) zero[v] += c[v];
    return zero;
  }
  // Each chunk is counted in 32-bit slots, which 4,194,304 bytes cannot overflow, then added into
  // the 64-bit histogram; integer addition makes the fold order irrelevant.
  return platform::pool::parallel_fold(
      bytes.size(), HISTOGRAM_CHUNK, zero,
      [&](std::size_t begin, std::size_t end) {
        std::array<std::uint32_t, 256> c{};
        count_bytes(bytes.data() + begin, end - begin, c.data());
        return c;
      },
      [](ByteHistogram acc, const std::array<std::uint32_t, 256>& part) {
        for (int v = 0; v < 256; ++v) acc[v] += part[v];
        return acc;
      });
}

}  // namespace

ByteStats stats_of_counts(std::span<const std::uint64_t, 256> counts) { return stats_of(counts); }
ByteStats stats_of_counts(std::span<const std::uint32_t, 256> counts) { return stats_of(counts); }

ByteHistogram byte_histogram(Bytes bytes) { return histogram_of(bytes); }

// One window per 64 bytes, at most MAX_WINDOWS and at least one: 1000 bytes give 15 windows, 10
// bytes one.
std::uint64_t window_count(std::uint64_t length) {
  const std::uint64_t n = length / 64 < MAX_WINDOWS ? length / 64 : MAX_WINDOWS;
  return n < 1 ? 1 : n;
}

// The start scales index by the fractional width through a saturating conversion; the end is at
// least start + 1 and otherwise capped at length, so that one-byte minimum can reach past length
// and callers clip it.
std::pair<std::uint64_t, std::uint64_t> window_bounds(std::uint64_t index, double width,
                                                      std::uint64_t length) {
  const std::uint64_t s = fmath::sat_u64(static_cast<double>(index) * width);
  const std::uint64_t e = fmath::sat_u64(width * static_cast<double>(index + 1));
  const std::uint64_t end = e < s + 1 ? s + 1 : (e < length ? e : length);
  return {s, end};
}

WindowContext window_context(Bytes bytes) {
  WindowContext ctx;
  ctx.bytes = bytes;
  // Fractional width spreads windows evenly: 1000 bytes over 15 windows is about 66.67 bytes each.
  ctx.window_size =
      static_cast<double>(bytes.size()) / static_cast<double>(window_count(bytes.size()));
  for (unsigned b = 0; b < 256; ++b) {
    const double theta = (static_cast<double>(b) * 6.283185307179586) * 0.00390625;
    ctx.angles[b] = {fmath::cos(theta), fmath::sin(theta)};
  }
  return ctx;
}

WindowSample window_stats(std::uint64_t index, const WindowContext& ctx) {
  const std::uint64_t length = ctx.bytes.size();
  auto [s, end] = window_bounds(index, ctx.window_size, length);
  // Short windows of larger inputs see 256 bytes around their centre, kept inside the input.
  if (length >= 257 && end - s <= 255) {
    const std::uint64_t c = (s + end) / 2;
    const std::uint64_t t = std::min<std::uint64_t>((c > 128 ? c - 128 : 0) + 256, length);
    s = t - 256;
    end = t;
  }
  // Windows never reach past the input: guards a hand-made context as well.
  if (end > length) end = length;
  if (s > end) s = end;

  std::array<std::uint32_t, 256> c{};
  count_bytes(ctx.bytes.data() + s, end - s, c.data());
  return window_from_counts(c, ctx);
}

WindowSample window_from_counts(std::span<const std::uint32_t, 256> c, const WindowContext& ctx) {
  const ByteStats st = stats_of(c);
  WindowSample out;
  out.entropy = st.entropy;
  out.zero_ratio = st.zero_ratio;
  out.printable_ratio = st.printable_ratio;
  out.high_ratio = st.high_ratio;
  const std::uint64_t n = total_of(c);
  if (n > 0) {
    std::uint64_t weighted = 0;
    for (unsigned b = 0; b < 256; ++b) weighted += static_cast<std::uint64_t>(b) * c[b];
    out.mean_byte =
        static_cast<float>((static_cast<double>(weighted) / static_cast<double>(n)) / 255.0);
  }
  double x = 0.0;
  double y = 0.0;
  double weight = 0.0;
  // Circular mean of byte values 1 to 254 on a 256-step circle: angle is the direction of the
  // summed unit vectors and coherence their length over the count, 1 when all counted bytes share
  // one value, near 0 when spread evenly. Bytes 0 and 255 do not count; a window of only those
  // leaves both fields as WindowSample initialises them.
  for (unsigned b = 1; b <= 254; ++b) {
    if (c[b] == 0) continue;
    const double k = static_cast<double>(c[b]);
    x = x + k * ctx.angles[b].first;
    y = y + k * ctx.angles[b].second;
    weight = weight + k;
  }
  if (weight > 0.0) {
    out.angle = static_cast<float>(fmath::atan2(y, x));
    out.coherence = static_cast<float>(fmath::sqrt(x * x + y * y) / weight);
  }
  out.region = 0;
  return out;
}

WindowScan window_samples(Bytes bytes) {
  const WindowContext ctx = window_context(bytes);
  WindowScan scan;
  scan.window_size = ctx.window_size;
  // The context is built once and read by reference from the pool tasks; window_count here matches
  // the one that set window_size.
  scan.samples = platform::pool::parallel_map(window_count(bytes.size()),
                                              [&](std::size_t i) { return window_stats(i, ctx); });
  return scan;
}

namespace {

// Adds the counts of profile window `index` of `windows` to c.
void count_profile_window(std::uint64_t index, std::uint64_t windows, Bytes bytes,
                          ProfileCounts& c) {
  // Guards the division by the window count below.
  if (windows == 0) return;
  const double width = static_cast<double>(bytes.size()) / static_cast<double>(windows);
  auto [s, end] = window_bounds(index, width, bytes.size());
  if (end > bytes.size()) end = bytes.size();
  if (s > end) s = end;
  count_bytes(bytes.data() + s, end - s, c.data());
}

}  // namespace

ProfileCounts profile_windows(std::uint64_t index, std::uint64_t windows, Bytes bytes) {
  ProfileCounts c{};
  count_profile_window(index, windows, bytes, c);
  return c;
}

namespace {
constexpr std::uint64_t SERIAL_PROFILE_BELOW = 256 * 1024;
}  // namespace

std::vector<ProfileCounts> byte_profile(Bytes bytes) {
  // A 100-byte input gets 100 one-byte windows, an empty one none. Both branches give the same
  // counts per window.
  const std::uint64_t p = bytes.size() < MAX_PROFILE_WINDOWS ? bytes.size() : MAX_PROFILE_WINDOWS;
  if (bytes.size() >= SERIAL_PROFILE_BELOW) {
    return platform::pool::parallel_map(
        p, [&](std::size_t i) { return profile_windows(i, p, bytes); });
  }
  // A small input's windows are counted in one pass straight into place: the pool's
  // zero-filled result vector would cost more than the counting.
  std::vector<ProfileCounts> out;
  out.reserve(static_cast<std::size_t>(p));
  for (std::uint64_t i = 0; i < p; ++i) count_profile_window(i, p, bytes, out.emplace_back());
  return out;
}

namespace {

Region region_of(const RegionSpan& span, const ByteHistogram& h) {
  Region r;
  r.name = span.name;
  r.offset = span.offset;
  r.size = span.size;
  r.kind = span.kind;
  const ByteStats st = stats_of(std::span<const std::uint64_t, 256>(h));
  r.entropy = st.entropy;
  r.zero_ratio = st.zero_ratio;
  r.printable_ratio = st.printable_ratio;
  r.high_ratio = st.high_ratio;
  return r;
}

// The part of [offset, offset + size) inside the input.
std::pair<std::uint64_t, std::uint64_t> clipped(const RegionSpan& span, std::uint64_t length) {
  const std::uint64_t from = std::min(span.offset, length);
  const std::uint64_t to = from + std::min(span.size, length - from);
  return {from, to};
}

}  // namespace

Region region_stats(const RegionSpan& span, Bytes bytes) {
  const auto [from, to] = clipped(span, bytes.size());
  return region_of(span, histogram_of(bytes.subspan(from, to - from)));
}

// Rebuilds the profile window bounds with the width byte_profile used, length over profile size,
// and keeps them only when windows follow on without gaps, none is empty and the last ends at the
// input's end; otherwise every count reads the bytes. The profile vector is held by reference and
// must outlive this object.
ProfileIndex::ProfileIndex(Bytes bytes, const std::vector<ProfileCounts>& profile)
    : bytes_(bytes), profile_(profile) {
  const std::uint64_t p = profile.size();
  if (p == 0) return;
  const double width = static_cast<double>(bytes.size()) / static_cast<double>(p);
  std::vector<std::uint64_t> bounds;
  bounds.reserve(p + 1);
  bounds.push_back(0);
  for (std::uint64_t i = 0; i < p; ++i) {
    const auto [s, e] = window_bounds(i, width, bytes.size());
    if (s != bounds.back() || e <= s) return;  // not an exact tiling: keep bounds_ empty
    bounds.push_back(e);
  }
  if (bounds.back() != bytes.size()) return;
  bounds_ = std::move(bounds);
}

ByteHistogram ProfileIndex::whole() const { return count(0, bytes_.size()); }

ByteHistogram ProfileIndex::count(std::uint64_t from, std::uint64_t to) const {
  to = std::min<std::uint64_t>(to, bytes_.size());
  from = std::min(from, to);
  if (!tiles()) return histogram_of(bytes_.subspan(from, to - from));
  // Whole windows [first, last) lie inside [from, to).
  const auto first = static_cast<std::size_t>(
      std::lower_bound(bounds_.begin(), bounds_.end(), from) - bounds_.begin());
  // Bounds 0, 10, 20, 30, 40 and range [5, 33) give first 1 and last 3: whole windows [10, 30),
  // partial ends [5, 10) and [30, 33), though 20 bytes under 2 × 256 sends it to a direct read
  // below. bounds_[0] is 0, so last cannot underflow.
  const auto upper = std::upper_bound(bounds_.begin(), bounds_.end(), to);
  const auto last = static_cast<std::size_t>(upper - bounds_.begin()) - 1;
  // Windows narrower than a count array are cheaper to read again than to add up (tiny inputs
  // have one-byte windows); both give the same integer counts.
  if (first >= last || bounds_[last] - bounds_[first] < (last - first) * 256) {
    return histogram_of(bytes_.subspan(from, to - from));
  }
  ByteHistogram h = histogram_of(bytes_.subspan(from, bounds_[first] - from));
  const ByteHistogram tail = histogram_of(bytes_.subspan(bounds_[last], to - bounds_[last]));
  for (int v = 0; v < 256; ++v) h[v] += tail[v];
  for (std::size_t i = first; i < last; ++i) {
    for (int v = 0; v < 256; ++v) h[v] += profile_[i][v];
  }
  return h;
}

// Clips exactly as region_stats does, so both give the same region.
Region ProfileIndex::region(const RegionSpan& span) const {
  const auto [from, to] = clipped(span, bytes_.size());
  return region_of(span, count(from, to));
}

}  // namespace morvale::analysis
