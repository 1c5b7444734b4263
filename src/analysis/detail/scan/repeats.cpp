// Recurring sequences. The rolling window hash, the position sampling and the variety test
// depend on the bytes alone, so they run in parallel over fixed chunks of positions; the map
// updates that link matches into growing entries then run in position order, as one pass would.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "detail/scan/hash_index.hpp"
#include "detail/scan/repeats.hpp"
#include "detail/scan/window_index.hpp"
#include "fmath/fmath.hpp"
#include "platform/hash.hpp"
#include "platform/pool.hpp"

namespace morvale::analysis {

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
constexpr std::uint64_t BATCH_EXAMINED = 64 * 1024;
constexpr std::size_t PREFETCH_AHEAD = 8;

struct ByteTables {
  std::array<std::uint64_t, 256> in{};   // T[b]
  std::array<std::uint64_t, 256> out{};  // rotl(T[b], 32): a byte leaving the window
};

constexpr ByteTables BYTE_TABLES = [] {
  ByteTables t;
  for (std::uint64_t b = 0; b < 256; ++b) {
    t.in[b] = platform::splitmix64(b ^ 0xB1A72026u);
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

constexpr std::uint32_t NO_MATCH = 0xFFFFFFFF;

// One examined position: its tag (the top 32 bits of its mixed hash, which pick the shard and
// slot of the last-position map) and, once the shards have run, the verified earlier position
// with the same bytes, or NO_MATCH.
struct Examined {
  std::uint32_t position;
  std::uint32_t tag;
  std::uint32_t match = NO_MATCH;
};

std::uint32_t window_tag(std::uint64_t h) {
  return static_cast<std::uint32_t>(platform::splitmix_mix(h) >> 32);
}

// Window hashes of the n positions from first on, rolled along four independent stretches at
// once so that the one-step dependency of the roll does not serialise the loop.
void window_hashes(const std::uint8_t* bytes, std::uint64_t first, std::size_t n,
                   std::uint64_t* out) {
  const auto roll = [](std::uint64_t h,
                       const std::uint8_t* p) {  // the hash at p from the one at p - 1
    return std::rotl(h, 1) ^ BYTE_TABLES.out[p[-1]] ^ BYTE_TABLES.in[p[WINDOW - 1]];
  };
  const std::uint8_t* p = bytes + first;
  const std::size_t lane = n / 4;
  std::size_t done = 1;
  out[0] = window_hash(p);
  if (lane >= 2 * WINDOW) {
    std::uint64_t h0 = out[0];
    std::uint64_t h1 = out[lane] = window_hash(p + lane);
    std::uint64_t h2 = out[2 * lane] = window_hash(p + 2 * lane);
    std::uint64_t h3 = out[3 * lane] = window_hash(p + 3 * lane);
    for (std::size_t j = 1; j < lane; ++j) {
      out[j] = h0 = roll(h0, p + j);
      out[lane + j] = h1 = roll(h1, p + lane + j);
      out[2 * lane + j] = h2 = roll(h2, p + 2 * lane + j);
      out[3 * lane + j] = h3 = roll(h3, p + 3 * lane + j);
    }
    done = 4 * lane;
  }
  for (; done < n; ++done) out[done] = roll(out[done - 1], p + done);
}

constexpr std::size_t BLOCK = 2048;

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
// The sampling test is pure 64-bit multiply work: let the compiler use the widest vector unit
// the processor offers (the result is the same integer arithmetic on every path).
#define MORVALE_VECTOR_CLONES                         \
  __attribute__((optimize("vect-cost-model=dynamic"), \
                 target_clones("default", "arch=x86-64-v3", "arch=x86-64-v4")))
#else
#define MORVALE_VECTOR_CLONES
#endif

// flags[j] = 1 when the window with hash hashes[j] is examined: the top e bits of
// splitmix64(hash) are zero, that is the value is below limit = 2^(64 - e). The finaliser's
// last step (z xor z >> 31) leaves the top 31 bits alone and is skipped.
MORVALE_VECTOR_CLONES
void sampling_flags(const std::uint64_t* hashes, std::uint64_t limit, std::uint8_t* flags) {
  for (std::size_t j = 0; j < BLOCK; ++j) {
    std::uint64_t z = hashes[j] + platform::SPLITMIX_GAMMA;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    flags[j] = static_cast<std::uint8_t>(z < limit);
  }
}

// The positions of [first, last) that pass the sampling and the variety test, in order.
void examine_positions(const std::uint8_t* bytes, std::uint64_t first, std::uint64_t last, int e,
                       std::vector<Examined>& out) {
  out.clear();
  std::array<std::uint64_t, BLOCK> hashes{};
  std::array<std::uint8_t, BLOCK> flags{};
  if (e == 0) flags.fill(1);
  for (std::uint64_t at = first; at < last; at += BLOCK) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(BLOCK, last - at));
    window_hashes(bytes, at, n, hashes.data());
    if (e > 0) sampling_flags(hashes.data(), std::uint64_t{1} << (64 - e), flags.data());
    for (std::size_t j = 0; j < n; j += 8) {
      std::uint64_t word;
      std::memcpy(&word, flags.data() + j, sizeof word);
      if (word == 0) continue;
      for (std::size_t k = j; k < std::min(n, j + 8); ++k) {
        if (flags[k] != 0 && varied_window(bytes + at + k)) {
          out.push_back(
              Examined{static_cast<std::uint32_t>(at + k), window_tag(hashes[k]), NO_MATCH});
        }
      }
    }
  }
}

// Offsets stay below 2^28 + 32, so 32 bits hold them.
struct Entry {
  std::uint32_t source;
  std::uint32_t target;
  std::uint32_t end;
};

// The last-position map, split into shards by hash. A key's previous value depends only on the
// earlier positions with the same key, so each shard takes its keys in position order on its
// own, and the shards run in parallel. The shard count is fixed, not the worker count.
class LastPositions {
 public:
  static constexpr std::size_t SHARDS = 16;

  // The shard maps are built by their own tasks, so their memory is first touched in parallel.
  LastPositions(const std::uint8_t* bytes, std::uint64_t expected)
      : bytes_(bytes),
        expected_per_shard_(static_cast<std::size_t>(expected / SHARDS + 16)),
        shards_(SHARDS) {}

  // Sets match on every examined position: the previous window with the same hash when it lies at
  // least a window back and holds the same bytes, else NO_MATCH.
  void find_matches(std::span<std::vector<Examined>> lists) {
    platform::pool::parallel_rows(SHARDS, [&](std::size_t shard) {
      if (!shards_[shard]) shards_[shard].emplace(bytes_, expected_per_shard_);
      WindowIndex& map = *shards_[shard];
      for (std::vector<Examined>& list : lists) {
        for (Examined& x : list) {
          if ((x.tag >> 28) != shard) continue;
          const auto prev = map.insert(x.tag, x.position);
          const bool same = prev && x.position >= *prev + WINDOW &&
                            std::memcmp(bytes_ + *prev, bytes_ + x.position, WINDOW) == 0;
          x.match = same ? *prev : NO_MATCH;
        }
      }
    });
  }

 private:
  const std::uint8_t* bytes_;
  std::size_t expected_per_shard_;
  std::vector<std::optional<WindowIndex>> shards_;
};

// The sequential half: links verified matches, in position order, into entries that grow
// while further matches at the same distance follow.
class MatchLinker {
 public:
  MatchLinker(std::uint64_t scanned, int e)
      : gap_allowance_(6 * (std::uint64_t{1} << e) + WINDOW),
        newest_at_distance_(
            static_cast<std::size_t>(std::min<std::uint64_t>(1024, (scanned >> e) / 16 + 16))) {
    // The distance map grows as needed; a small input starts it small, so a call on a few
    // kilobytes clears no table it will never fill.
    // Every entry comes from an examined position. Reserving the bound up front costs address
    // space only; pages are touched as entries arrive, and the list never moves.
    entries_.reserve(
        static_cast<std::size_t>(std::min<std::uint64_t>(MAX_ENTRIES, (scanned >> e) + 16)));
  }

  void add(const std::vector<Examined>& examined) {
    matches_.clear();
    for (const Examined& x : examined) {
      if (x.match != NO_MATCH) matches_.push_back(x);
    }
    for (std::size_t j = 0; j < matches_.size(); ++j) {
      if (j + PREFETCH_AHEAD < matches_.size()) {
        const Examined& ahead = matches_[j + PREFETCH_AHEAD];
        newest_at_distance_.prefetch(ahead.position - ahead.match);
      }
      link(matches_[j].match, matches_[j].position);
    }
  }

  const std::vector<Entry>& entries() const { return entries_; }

 private:
  void link(std::uint32_t prev, std::uint32_t i) {
    const std::uint32_t d = i - prev;
    const auto k = newest_at_distance_.find(d);
    if (k && i <= entries_[*k].end + gap_allowance_) {
      entries_[*k].end = i + static_cast<std::uint32_t>(WINDOW);
    } else if (entries_.size() < MAX_ENTRIES) {
      hash_index_insert(newest_at_distance_, d, static_cast<std::uint32_t>(entries_.size()));
      entries_.push_back(Entry{prev, i, i + static_cast<std::uint32_t>(WINDOW)});
    }
  }

  std::uint64_t gap_allowance_;
  HashIndex<std::uint32_t, std::uint32_t> newest_at_distance_;  // distances stay below 2^28
  std::vector<Entry> entries_;
  std::vector<Examined> matches_;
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
    std::nth_element(out.repeats.begin(), out.repeats.begin() + MAX_REPEATS, out.repeats.end(),
                     longer_first);
    out.repeats.resize(MAX_REPEATS);
  }
  std::sort(out.repeats.begin(), out.repeats.end(), longer_first);
  return out;
}

}  // namespace

std::uint64_t repeat_window_hash(const std::uint8_t* p) { return window_hash(p); }

namespace detail {

RepeatScan find_repeats_in_chunks(std::span<const std::uint8_t> bytes, std::size_t chunk_positions,
                                  const platform::StopRequest& stop) {
  if (bytes.size() < MIN_INPUT) return {};
  const std::uint64_t scanned = std::min<std::uint64_t>(bytes.size(), MAX_SCANNED);
  const int e = sampling_exponent(scanned);
  const std::uint64_t positions = scanned - WINDOW + 1;
  chunk_positions = std::max<std::size_t>(chunk_positions, 1);
  const std::uint64_t chunks = (positions + chunk_positions - 1) / chunk_positions;

  LastPositions last_positions(bytes.data(), (scanned >> e) + 16);
  MatchLinker linker(scanned, e);
  // Batches hold about BATCH_EXAMINED examined positions, so the lists stay small whatever the
  // input size while each parallel pass still has plenty of chunks to share out. While the
  // linker takes one batch in order, the pool already examines and matches the next one.
  const std::uint64_t batch_chunks =
      std::max<std::uint64_t>(1, (BATCH_EXAMINED << e) / chunk_positions);
  const auto list_count = static_cast<std::size_t>(std::min(batch_chunks, chunks));
  std::array<std::vector<std::vector<Examined>>, 2> lists{
      std::vector<std::vector<Examined>>(list_count),
      std::vector<std::vector<Examined>>(list_count)};
  const auto prepare = [&](std::uint64_t batch, std::vector<std::vector<Examined>>& out) {
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(batch_chunks, chunks - batch));
    platform::pool::parallel_rows(count, [&](std::size_t row) {
      const std::uint64_t first = (batch + row) * chunk_positions;
      examine_positions(bytes.data(), first,
                        std::min<std::uint64_t>(first + chunk_positions, positions), e, out[row]);
    });
    last_positions.find_matches(std::span(out).first(count));
    return count;
  };
  std::size_t count = prepare(0, lists[0]);
  for (std::uint64_t batch = 0, side = 0; batch < chunks; batch += batch_chunks, side ^= 1) {
    if (stop.requested()) return {};
    const auto& current = lists[side];
    const auto link_current = [&] {
      for (std::size_t row = 0; row < count; ++row) linker.add(current[row]);
    };
    std::size_t next_count = 0;
    if (batch + batch_chunks < chunks) {
      platform::pool::run_beside(
          [&] { next_count = prepare(batch + batch_chunks, lists[side ^ 1]); }, link_current);
    } else {
      link_current();
    }
    count = next_count;
  }
  return collect_repeats(linker.entries(), scanned);
}

}  // namespace detail

RepeatScan find_repeats(std::span<const std::uint8_t> bytes, const platform::StopRequest& stop) {
  return detail::find_repeats_in_chunks(bytes, DEFAULT_CHUNK_POSITIONS, stop);
}

}  // namespace morvale::analysis