// Recurring sequences. The rolling window hash, the position sampling and the variety test
// depend on the bytes alone, so they run in parallel over fixed chunks of positions; the map
// updates that link matches into growing entries then run in position order, as one pass would.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "analysis/scan/hash_index.hpp"
#include "analysis/scan/repeats.hpp"
#include "platform/fmath.hpp"
#include "platform/hash.hpp"
#include "platform/pool.hpp"

namespace morvale {

namespace {

constexpr std::uint64_t MIN_INPUT = 128;
constexpr std::uint64_t MAX_SCANNED = 268'435'456;  // only the first 256 MiB take part
constexpr std::uint64_t TARGET_POSITIONS = 700'000;
constexpr std::uint64_t WINDOW = 32;
constexpr std::uint64_t MIN_LENGTH = 48;
constexpr int MIN_DISTINCT = 7;
constexpr std::size_t MAX_ENTRIES = 3'000'000;
constexpr std::size_t MAX_REPEATS = 6'000;
constexpr std::size_t DEFAULT_CHUNK_POSITIONS = 256 * 1024;
constexpr std::size_t CHUNKS_PER_BATCH = 16;
constexpr std::size_t PREFETCH_AHEAD = 8;

struct ByteTables {
  std::array<std::uint64_t, 256> in{};   // T[b]
  std::array<std::uint64_t, 256> out{};  // rotl(T[b], 32): a byte leaving the window
};

constexpr ByteTables BYTE_TABLES = [] {
  ByteTables t;
  for (std::uint64_t b = 0; b < 256; ++b) {
    t.in[b] = splitmix64(b ^ 0xB1A72026u);
    t.out[b] = std::rotl(t.in[b], 32);
  }
  return t;
}();

std::uint64_t window_hash(const std::uint8_t* p) {
  std::uint64_t h = 0;
  for (int k = 0; k < static_cast<int>(WINDOW); ++k) h ^= std::rotl(BYTE_TABLES.in[p[k]], 31 - k);
  return h;
}

// Whether the 32 bytes at p hold at least 7 distinct values.
bool varied_window(const std::uint8_t* p) {
  std::array<std::uint64_t, 4> seen{};
  int distinct = 0;
  for (std::uint64_t k = 0; k < WINDOW; ++k) {
    const std::uint64_t bit = std::uint64_t{1} << (p[k] & 63);
    std::uint64_t& word = seen[p[k] >> 6];
    if ((word & bit) == 0) {
      word |= bit;
      if (++distinct >= MIN_DISTINCT) return true;
    }
  }
  return false;
}

int sampling_exponent(std::uint64_t scanned) {
  int e = 0;
  while ((scanned >> e) > TARGET_POSITIONS) ++e;
  return e;
}

struct Examined {
  std::uint32_t position;
  std::uint64_t hash;
};

// The positions of [first, last) that pass the sampling and the variety test, in order.
void examine_positions(const std::uint8_t* bytes, std::uint64_t first, std::uint64_t last, int e,
                       std::vector<Examined>& out) {
  out.clear();
  if (first >= last) return;
  std::uint64_t h = window_hash(bytes + first);
  for (std::uint64_t i = first;;) {
    const bool sampled = e == 0 || (splitmix64(h) >> (64 - e)) == 0;
    if (sampled && varied_window(bytes + i)) out.push_back(Examined{static_cast<std::uint32_t>(i), h});
    if (++i == last) break;
    h = std::rotl(h, 1) ^ BYTE_TABLES.out[bytes[i - 1]] ^ BYTE_TABLES.in[bytes[i + WINDOW - 1]];
  }
}

struct Entry {
  std::uint64_t source;
  std::uint64_t target;
  std::uint64_t end;
};

// The sequential half: links verified matches into entries that grow at a fixed distance.
class MatchLinker {
 public:
  MatchLinker(const std::uint8_t* bytes, std::uint64_t scanned, int e)
      : bytes_(bytes),
        gap_allowance_(6 * (std::uint64_t{1} << e) + WINDOW),
        last_position_((scanned >> e) + 16),
        newest_at_distance_(1024) {}

  void add(const std::vector<Examined>& examined) {
    for (std::size_t j = 0; j < examined.size(); ++j) {
      if (j + PREFETCH_AHEAD < examined.size()) last_position_.prefetch(examined[j + PREFETCH_AHEAD].hash);
      link(examined[j].position, examined[j].hash);
    }
  }

  const std::vector<Entry>& entries() const { return entries_; }

 private:
  void link(std::uint64_t i, std::uint64_t h) {
    const auto prev = hash_index_insert(last_position_, h, static_cast<std::uint32_t>(i));
    if (!prev || i < *prev + WINDOW || std::memcmp(bytes_ + *prev, bytes_ + i, WINDOW) != 0) return;
    const std::uint64_t d = i - *prev;
    const auto k = newest_at_distance_.find(d);
    if (k && i <= entries_[*k].end + gap_allowance_) {
      entries_[*k].end = i + WINDOW;
    } else if (entries_.size() < MAX_ENTRIES) {
      hash_index_insert(newest_at_distance_, d, static_cast<std::uint32_t>(entries_.size()));
      entries_.push_back(Entry{*prev, i, i + WINDOW});
    }
  }

  const std::uint8_t* bytes_;
  std::uint64_t gap_allowance_;
  HashIndex<std::uint32_t> last_position_;
  HashIndex<std::uint32_t> newest_at_distance_;
  std::vector<Entry> entries_;
};

bool longer_first(const Repeat& a, const Repeat& b) {
  if (a.len != b.len) return a.len > b.len;
  if (a.source != b.source) return a.source < b.source;
  return a.target < b.target;
}

RepeatScan collect_repeats(const std::vector<Entry>& entries, std::uint64_t scanned) {
  RepeatScan out;
  std::uint64_t sum = 0;
  for (const Entry& en : entries) {
    const std::uint64_t len = en.end - en.target;
    if (len < MIN_LENGTH) continue;
    out.repeats.push_back(Repeat{en.source, en.target, static_cast<std::uint32_t>(len)});
    sum += len;
  }
  out.repeat_ratio = fmath::min(static_cast<double>(sum) / static_cast<double>(scanned), 1.0);
  // The order is total (no two entries share source and target), so selecting the first
  // 6,000 and sorting them equals sorting everything.
  if (out.repeats.size() > MAX_REPEATS) {
    std::nth_element(out.repeats.begin(), out.repeats.begin() + MAX_REPEATS, out.repeats.end(), longer_first);
    out.repeats.resize(MAX_REPEATS);
  }
  std::sort(out.repeats.begin(), out.repeats.end(), longer_first);
  return out;
}

}  // namespace

namespace detail {

RepeatScan find_repeats_in_chunks(std::span<const std::uint8_t> bytes, std::size_t chunk_positions) {
  if (bytes.size() < MIN_INPUT) return {};
  const std::uint64_t scanned = std::min<std::uint64_t>(bytes.size(), MAX_SCANNED);
  const int e = sampling_exponent(scanned);
  const std::uint64_t positions = scanned - WINDOW + 1;
  chunk_positions = std::max<std::size_t>(chunk_positions, 1);
  const std::uint64_t chunks = (positions + chunk_positions - 1) / chunk_positions;

  MatchLinker linker(bytes.data(), scanned, e);
  std::vector<std::vector<Examined>> lists(CHUNKS_PER_BATCH);
  for (std::uint64_t batch = 0; batch < chunks; batch += CHUNKS_PER_BATCH) {
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(CHUNKS_PER_BATCH, chunks - batch));
    pool::parallel_rows(count, [&](std::size_t row) {
      const std::uint64_t first = (batch + row) * chunk_positions;
      examine_positions(bytes.data(), first, std::min<std::uint64_t>(first + chunk_positions, positions), e, lists[row]);
    });
    for (std::size_t row = 0; row < count; ++row) linker.add(lists[row]);
  }
  return collect_repeats(linker.entries(), scanned);
}

}  // namespace detail

RepeatScan find_repeats(std::span<const std::uint8_t> bytes) {
  return detail::find_repeats_in_chunks(bytes, DEFAULT_CHUNK_POSITIONS);
}

}  // namespace morvale
