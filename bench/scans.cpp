// The string and recurring-sequence scans over 256 MiB of mixed content, next to SHA-256 over
// the same bytes (the floor of a whole analysis: the digest reads every byte once).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "detail/scan/repeats.hpp"
#include "detail/scan/strings.hpp"
#include "platform/hash.hpp"
#include "platform/pool.hpp"

namespace {

using morvale::platform::splitmix64;

// Deterministic mixed content in 64 KiB stretches: ASCII text, UTF-16 text, random bytes,
// zeros, and copies of earlier stretches (with a few bytes changed).
const std::vector<std::uint8_t>& mixed_input() {
  // Built once and shared by all three benchmarks; its construction falls outside every timed
  // loop.
  static const std::vector<std::uint8_t> bytes = [] {
    constexpr std::size_t size = 256u << 20;
    constexpr std::size_t stretch = 64u << 10;
    constexpr std::string_view words[] = {
        "the ",  "quick ", "Brown ", "fox ",  "GetProcAddress ", "kernel32.dll ", "jumps ",
        "over ", "lazy ",  "dog\n",  "0x1f ", "Setup ",          "%s\t"};
    std::vector<std::uint8_t> b;
    // One extra stretch covers the last stretch starting just below size, and a second covers text
    // stretches running past their end by a word. Both fit inside the reserve, so filling never
    // reallocates.
    b.reserve(size + stretch * 2);
    std::uint64_t seed = 0x5ca9;
    while (b.size() < size) {
      // r % 5 picks the stretch kind, and for a copy stretch, r >> 8 also picks the source.
      const std::uint64_t r = morvale::platform::splitmix64(seed++);
      // Text stretches append whole words, so they can run a few bytes past end.
      const std::size_t end = b.size() + stretch;
      switch (r % 5) {
        case 0:
          while (b.size() < end) {
            const std::string_view w =
                words[morvale::platform::splitmix64(seed++) % std::size(words)];
            b.insert(b.end(), w.begin(), w.end());
          }
          break;
        case 1:
          // Writes UTF-16LE text: each ASCII character followed by a zero byte.
          while (b.size() < end) {
            for (char c : words[morvale::platform::splitmix64(seed++) % std::size(words)]) {
              b.push_back(static_cast<std::uint8_t>(c));
              b.push_back(0);
            }
          }
          break;
        case 2:
          while (b.size() < end) {
            const std::uint64_t v = morvale::platform::splitmix64(seed++);
            for (int k = 0; k < 8; ++k) b.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
          }
          break;
        case 3: b.resize(end, 0); break;
        default: {
          // A copy needs at least one full earlier stretch to read from; until then, the stretch
          // is filled with 0x90 instead.
          if (b.size() < stretch) {
            b.resize(end, 0x90);
            break;
          }
          // from is below b.size() - stretch, so every byte copied already existed before this
          // stretch began.
          const std::size_t from = (r >> 8) % (b.size() - stretch);
          // Changes the bytes at k = 7, 4100, ... and so on, 17 bytes in each 65536-byte copy, so
          // copies are close to but not exactly equal to their source.
          for (std::size_t k = 0; k < stretch; ++k) b.push_back(k % 4093 == 7 ? 0xcc : b[from + k]);
        }
      }
    }
    // Trims the overshoot so the input is exactly 256 MiB.
    b.resize(size);
    return b;
  }();
  return bytes;
}

void BM_Sha256(benchmark::State& state) {
  const auto& in = mixed_input();
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  for (auto _ : state) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
    // Feeds the digest in 1 MiB pieces; the min trims the last piece to the bytes that remain.
    for (std::size_t at = 0; at < in.size(); at += 1u << 20) {
      EVP_DigestUpdate(ctx, in.data() + at, std::min<std::size_t>(1u << 20, in.size() - at));
    }
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx, digest.data(), &len);
    EVP_MD_CTX_free(ctx);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

// The argument is the number of pool workers.
void BM_ExtractStrings(benchmark::State& state) {
  const auto& in = mixed_input();
  for (auto _ : state) {
    morvale::analysis::StringScan scan;
    // range(0) sets the number of pool workers the scan runs with.
    morvale::platform::pool::with_workers(static_cast<int>(state.range(0)),
                                          [&] { scan = morvale::analysis::extract_strings(in); });
    benchmark::DoNotOptimize(scan);
    // The counters are overwritten each iteration, so they show the last scan.
    state.counters["strings"] = static_cast<double>(scan.strings.size());
    state.counters["runs"] = static_cast<double>(scan.string_count);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

void BM_FindRepeats(benchmark::State& state) {
  const auto& in = mixed_input();
  for (auto _ : state) {
    morvale::analysis::RepeatScan scan;
    morvale::platform::pool::with_workers(static_cast<int>(state.range(0)),
                                          [&] { scan = morvale::analysis::find_repeats(in); });
    benchmark::DoNotOptimize(scan);
    state.counters["repeats"] = static_cast<double>(scan.repeats.size());
    state.counters["ratio"] = scan.repeat_ratio;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

BENCHMARK(BM_Sha256)->Unit(benchmark::kMillisecond)->UseRealTime();
// Each scan is run with 1 and with 8 workers, so the serial and parallel times can be compared.
BENCHMARK(BM_ExtractStrings)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FindRepeats)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
