/*
 * Tests the recurring-sequence scan and the two hash maps it builds on. reference_repeats restates
 * the scan rules as a direct loop over positions with standard containers, and the larger tests
 * require find_repeats and its chunked form to match it exactly, including under sampling on big
 * inputs and at any worker count. Smaller tests pin single rules: the 128-byte minimum, the
 * 48-byte minimum length, the variety check, the 6000-entry cap and the 256 MiB scan limit.
 * HashIndex and WindowIndex tests check that insert returns the previous value and that growth
 * keeps every key.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <array>
#include <utility>
#include <unordered_map>
#include <vector>

#include "detail/scan/hash_index.hpp"
#include "detail/scan/repeats.hpp"
#include "detail/scan/window_index.hpp"
#include "platform/hash.hpp"
#include "platform/pool.hpp"

namespace morvale::analysis {
namespace {

using Buffer = std::vector<std::uint8_t>;

// Each byte comes from bits 24 to 31 of splitmix64 of the next seed; seed advances, so later calls
// continue the same stream.
void append_random(Buffer& b, std::uint64_t& seed, std::size_t n) {
  for (std::size_t k = 0; k < n; ++k)
    b.push_back(static_cast<std::uint8_t>(platform::splitmix64(seed++) >> 24));
}

// The recurring-sequence rules read literally, one position after another, with standard maps.
RepeatScan reference_repeats(const Buffer& bytes) {
  RepeatScan out;
  if (bytes.size() < 128) return out;
  // Only the first 268435456 bytes are scanned; s is also the denominator of the ratio.
  const std::uint64_t s = std::min<std::uint64_t>(bytes.size(), 268435456);
  int e = 0;
  while ((s >> e) > 700000) ++e;
  // g is how far past a run's end a match at the same distance may start and still extend that
  // run; with e = 0 it is 38.
  const std::uint64_t g = 6 * (std::uint64_t{1} << e) + 32;
  std::uint64_t t[256];
  for (std::uint64_t b = 0; b < 256; ++b) t[b] = platform::splitmix64(b ^ 0xB1A72026);
  std::uint64_t h = 0;
  // Hash of the first 32-byte window: byte k is rotated by 31 - k, so the first byte has rotation
  // 31 and the last has 0.
  for (int k = 0; k < 32; ++k) h ^= std::rotl(t[bytes[static_cast<std::size_t>(k)]], 31 - k);
  std::unordered_map<std::uint64_t, std::uint64_t> last, by_distance;
  struct Entry {
    std::uint64_t source, target, end;
  };
  std::vector<Entry> entries;
  for (std::uint64_t i = 0; i + 32 <= s; ++i) {
    // Rolling update: rotating by one lifts the outgoing byte to rotation 32, which the rotl(...,
    // 32) term cancels, and the incoming byte enters at rotation 0.
    if (i > 0) h = std::rotl(h, 1) ^ std::rotl(t[bytes[i - 1]], 32) ^ t[bytes[i + 31]];
    // With e > 0 only windows whose mixed hash has its top e bits zero are kept, about one in 2^e;
    // the choice depends only on the hash, so equal windows are kept or dropped together.
    if (e > 0 && (platform::splitmix64(h) >> (64 - e)) != 0) continue;
    std::array<bool, 256> seen{};
    int distinct = 0;
    for (std::uint64_t k = i; k < i + 32; ++k) distinct += !std::exchange(seen[bytes[k]], true);
    // Windows with fewer than 7 distinct bytes are ignored, so runs of zeros or of six values
    // never match.
    if (distinct < 7) continue;
    const auto it = last.find(h);
    const bool had = it != last.end();
    const std::uint64_t prev = had ? it->second : 0;
    // last moves to the newest position even when the match below is rejected.
    last[h] = i;
    // A match needs a stored position at least 32 bytes back and truly equal bytes, so hash
    // collisions fail the memcmp. With a period of 16 the stored position is always 16 back, so
    // nothing ever matches.
    if (!had || i < prev + 32 || std::memcmp(&bytes[prev], &bytes[i], 32) != 0) continue;
    const std::uint64_t d = i - prev;
    const auto k = by_distance.find(d);
    // A match at a known distance that starts within g of that run's end extends it to i + 32;
    // otherwise a new run starts, up to 3,000,000 runs.
    if (k != by_distance.end() && i <= entries[k->second].end + g) {
      entries[k->second].end = i + 32;
    } else if (entries.size() < 3000000) {
      // by_distance always points at the newest run for each distance.
      by_distance[d] = entries.size();
      entries.push_back({prev, i, i + 32});
    }
  }
  std::uint64_t sum = 0;
  for (const Entry& en : entries) {
    // Runs shorter than 48 bytes from target to end are dropped and do not count towards the
    // ratio.
    if (en.end - en.target < 48) continue;
    out.repeats.push_back({en.source, en.target, static_cast<std::uint32_t>(en.end - en.target)});
    sum += en.end - en.target;
  }
  // Example: 64 bytes followed by the same 64 give one run {0, 64, end 128}, length 64, ratio 64 /
  // 128 = 0.5.
  out.repeat_ratio = std::min(static_cast<double>(sum) / static_cast<double>(s), 1.0);
  // Longest first, then by source, then by target; only the first 6000 are kept, after the ratio
  // has already counted them all.
  std::stable_sort(out.repeats.begin(), out.repeats.end(), [](const Repeat& a, const Repeat& b) {
    if (a.len != b.len) return a.len > b.len;
    if (a.source != b.source) return a.source < b.source;
    return a.target < b.target;
  });
  if (out.repeats.size() > 6000) out.repeats.resize(6000);
  return out;
}

TEST(HashIndex, InsertReturnsThePreviousValue) {
  HashIndex<std::uint32_t> map(4);
  EXPECT_EQ(hash_index_insert(map, 42, 1u), std::nullopt);
  EXPECT_EQ(hash_index_insert(map, 42, 2u), 1u);
  EXPECT_EQ(hash_index_insert(map, 0, 7u), std::nullopt);  // the key 0 is an ordinary key
  EXPECT_EQ(hash_index_insert(map, 0, 8u), 7u);
  EXPECT_EQ(map.find(42), 2u);
  EXPECT_EQ(map.find(0), 8u);
  EXPECT_EQ(map.find(43), std::nullopt);
}

TEST(HashIndex, GrowsPastItsFirstSizeAndKeepsEveryKey) {
  HashIndex<std::uint32_t> map(8);
  // The keys' low 16 bits are all zero, and 50000 keys far exceed the starting size of 8.
  for (std::uint32_t k = 0; k < 50000; ++k)
    EXPECT_EQ(map.insert(std::uint64_t{k} * 0x10000, k), std::nullopt);
  EXPECT_EQ(map.size(), 50000u);
  for (std::uint32_t k = 0; k < 50000; k += 97) EXPECT_EQ(map.find(std::uint64_t{k} * 0x10000), k);
  // Inserting a present key after growth still returns its stored value.
  EXPECT_EQ(map.insert(std::uint64_t{123} * 0x10000, 9u), 123u);
}

TEST(FindRepeats, ShortInputsHaveNoRepeats) {
  Buffer b;
  // 127 bytes, one short of the 128-byte minimum.
  for (int i = 0; i < 127; ++i) b.push_back(static_cast<std::uint8_t>(i % 64));
  const RepeatScan r = find_repeats(b);
  EXPECT_TRUE(r.repeats.empty());
  EXPECT_EQ(r.repeat_ratio, 0.0);
}

TEST(FindRepeats, ABlockTwiceInARowIsOneRepeat) {
  Buffer b;
  for (int twice = 0; twice < 2; ++twice) {
    for (int i = 0; i < 64; ++i) b.push_back(static_cast<std::uint8_t>(i));
  }
  const RepeatScan r = find_repeats(b);
  ASSERT_EQ(r.repeats.size(), 1u);
  EXPECT_EQ(r.repeats[0], (Repeat{0, 64, 64}));
  EXPECT_EQ(r.repeat_ratio, 0.5);
}

TEST(FindRepeats, SequencesShorterThan48BytesAreDropped) {
  std::uint64_t seed = 1;
  Buffer block;
  append_random(block, seed, 40);
  Buffer b;
  append_random(b, seed, 100);
  b.insert(b.end(), block.begin(), block.end());
  append_random(b, seed, 100);
  b.insert(b.end(), block.begin(), block.end());
  append_random(b, seed, 100);
  EXPECT_TRUE(find_repeats(b).repeats.empty());
  EXPECT_EQ(find_repeats(b).repeat_ratio, 0.0);
}

TEST(FindRepeats, LowVarietyDataNeverMatches) {
  Buffer zeros(10000, 0);
  EXPECT_TRUE(find_repeats(zeros).repeats.empty());
  Buffer six;
  // Only six byte values occur, below the seven distinct bytes a window needs.
  for (int i = 0; i < 10000; ++i) six.push_back(static_cast<std::uint8_t>((i * 7 + i / 13) % 6));
  EXPECT_TRUE(find_repeats(six).repeats.empty());
}

TEST(FindRepeats, PeriodsBelowTheWindowYieldNothingAndAWindowPeriodGrowsOverTheRun) {
  Buffer p16;
  for (int i = 0; i < 4096; ++i) p16.push_back(static_cast<std::uint8_t>((i % 16) * 11));
  EXPECT_TRUE(find_repeats(p16).repeats.empty());

  Buffer p32;
  for (int i = 0; i < 4096; ++i) p32.push_back(static_cast<std::uint8_t>((i % 32) * 7));
  const RepeatScan r = find_repeats(p32);
  ASSERT_EQ(r.repeats.size(), 1u);
  // A period of 32 makes window 32 match window 0, and each later window extends that one run to
  // the buffer's end, giving length 4096 - 32.
  EXPECT_EQ(r.repeats[0], (Repeat{0, 32, 4096 - 32}));
}

TEST(FindRepeats, KeepsThe6000LongestAndCountsAllInTheRatio) {
  // 7,000 random non-zero blocks of 48 to 51 bytes, each followed at once by its copy; a zero
  // byte between the pairs keeps a match from reaching past its block by chance.
  std::uint64_t seed = 5;
  Buffer b;
  std::uint64_t total_len = 0;
  for (int k = 0; k < 7000; ++k) {
    const std::size_t len = 48 + static_cast<std::size_t>(k % 4);
    b.push_back(0);
    const std::size_t at = b.size();
    for (std::size_t j = 0; j < len; ++j)
      b.push_back(static_cast<std::uint8_t>(platform::splitmix64(seed++) | 1));
    b.insert(b.end(), b.begin() + static_cast<std::ptrdiff_t>(at),
             b.begin() + static_cast<std::ptrdiff_t>(at + len));
    total_len += len;
  }
  // Each pair takes 1 + 2 * len bytes, 100 on average, so the buffer is 700,000 bytes and e stays
  // 0.
  ASSERT_LE(b.size(), 700000u);  // every position is examined
  const RepeatScan r = find_repeats(b);
  ASSERT_EQ(r.repeats.size(), 6000u);
  // All 7000 copies count in the ratio, though only 6000 entries are kept.
  EXPECT_EQ(r.repeat_ratio, static_cast<double>(total_len) / static_cast<double>(b.size()));
  EXPECT_EQ(r.repeats.front().len, 51u);
  EXPECT_EQ(r.repeats.back().len, 48u);
  for (std::size_t i = 1; i < r.repeats.size(); ++i) {
    const Repeat& a = r.repeats[i - 1];
    const Repeat& c = r.repeats[i];
    EXPECT_TRUE(a.len > c.len || (a.len == c.len && a.source < c.source));
  }
  const RepeatScan want = reference_repeats(b);
  EXPECT_EQ(r.repeats, want.repeats);
}

// Text-like and binary blocks copied around at many distances, with edits inside the copies.
Buffer repetitive_content(std::uint64_t seed, std::size_t size) {
  Buffer b;
  while (b.size() < size) {
    const std::uint64_t r = platform::splitmix64(seed++);
    // After the first 1000 bytes, two draws in three copy 40 to 3039 bytes from an earlier point,
    // turning about one byte in 97 into 0x55; the other draws append fresh random bytes.
    if (b.size() > 1000 && r % 3 != 0) {
      const std::size_t len = 40 + (r >> 8) % 3000;
      const std::size_t from = (r >> 24) % (b.size() - 100);
      for (std::size_t k = 0; k < len && from + k < b.size(); ++k) {
        b.push_back(platform::splitmix64(seed + k) % 97 == 0 ? 0x55 : b[from + k]);
      }
    } else {
      append_random(b, seed, 50 + (r >> 8) % 2000);
    }
  }
  b.resize(size);
  return b;
}

TEST(FindRepeats, MatchesOnePassOverThePositionsForEveryChunking) {
  // 700000 and 700001 sit on either side of the first sampling step, and 3,000,000 uses e = 3.
  for (std::size_t size : {128u, 200u, 5000u, 100000u, 700000u, 700001u, 3000000u}) {
    const Buffer b = repetitive_content(size, size);
    const RepeatScan want = reference_repeats(b);
    if (size >= 5000) {
      EXPECT_FALSE(want.repeats.empty()) << size;
    }
    for (std::size_t chunk : {1u, 7u, 1000u, 65536u, 1u << 20}) {
      if (size > 100000 && chunk < 1000) continue;  // slow and adds nothing
      // Every chunk size must give exactly the one-pass result, so runs that cross chunk borders
      // must be joined the same way.
      const RepeatScan got = detail::find_repeats_in_chunks(b, chunk);
      EXPECT_EQ(got.repeats, want.repeats) << size << " / " << chunk;
      EXPECT_EQ(got.repeat_ratio, want.repeat_ratio) << size << " / " << chunk;
    }
  }
}

TEST(FindRepeats, ResultDoesNotDependOnTheWorkerCount) {
  // 6 MiB needs e = 4, since 6,291,456 >> 3 is 786,432, still over 700,000.
  const Buffer b = repetitive_content(11, 6 << 20);
  RepeatScan one;
  RepeatScan many;
  platform::pool::with_workers(1, [&] { one = find_repeats(b); });
  platform::pool::with_workers(8, [&] { many = find_repeats(b); });
  EXPECT_FALSE(one.repeats.empty());
  EXPECT_EQ(one.repeats, many.repeats);
  EXPECT_EQ(one.repeat_ratio, many.repeat_ratio);
}

TEST(FindRepeats, BytesBeyondThe256MiBScanNeverTakePart) {
  constexpr std::size_t scanned = 268435456;
  std::uint64_t seed = 3;
  Buffer block;
  append_random(block, seed, 1 << 16);
  Buffer b(scanned + 2 * block.size(), 0);
  std::copy(block.begin(), block.end(), b.begin());
  // The copy straddles the limit: only its part inside the scan can match; the copy after the
  // limit is never seen.
  std::copy(block.begin(), block.end(), b.begin() + scanned - 32768);
  std::copy(block.begin(), block.end(), b.begin() + scanned + 100);
  const RepeatScan r = find_repeats(b);
  // The block at offset 0 still matches the part of the straddling copy inside the limit, while
  // the zero fill elsewhere lacks the variety to match.
  ASSERT_FALSE(r.repeats.empty());
  for (const Repeat& rep : r.repeats) {
    EXPECT_GE(rep.target, scanned - 32768);
    EXPECT_LE(rep.target + rep.len, scanned);
  }
}

}  // namespace
}  // namespace morvale::analysis
namespace morvale::analysis {
namespace {

TEST(WindowIndex, AgreeingTagsOfDifferentWindowsAreDifferentKeys) {
  std::vector<std::uint8_t> bytes(300);
  std::uint64_t seed = 9;
  for (auto& b : bytes) b = static_cast<std::uint8_t>(platform::splitmix64(seed++));
  std::copy(bytes.begin(), bytes.begin() + 32, bytes.begin() + 200);  // window 200 repeats window 0
  // Keys combine the tag with the bytes at the position, read from this buffer; the map starts at
  // size 4.
  WindowIndex map(bytes.data(), 4);
  EXPECT_EQ(map.insert(7, 0), std::nullopt);
  EXPECT_EQ(map.insert(7, 100), std::nullopt);  // same tag, other bytes: a new key
  EXPECT_EQ(map.insert(7, 200), 0u);            // same window as position 0
  EXPECT_EQ(map.insert(7, 100), 100u);
  // 59 more keys force growth; afterwards the window at 200 is still found under tag 7, now
  // holding 200.
  for (std::uint32_t p = 1; p < 60; ++p) EXPECT_EQ(map.insert(p * 977, p), std::nullopt);  // grows
  EXPECT_EQ(map.insert(7, 200), 200u);
}

}  // namespace
}  // namespace morvale::analysis
