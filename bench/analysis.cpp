// The whole byte analysis of a 256 MiB input of mixed content next to SHA-256 alone over the same
// bytes: the digest covers every byte once, so it is the floor the analysis is measured against.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "analysis/analysis.hpp"
#include "platform/hash.hpp"
#include "platform/pool.hpp"
#include "platform/sha256.hpp"

namespace {

constexpr std::size_t SIZE = 256u << 20;

// Blocks of text, zeros, random bytes and repeated blocks, decided by a seeded generator.
const std::vector<std::uint8_t>& mixed_input() {
  static const std::vector<std::uint8_t> bytes = [] {
    std::vector<std::uint8_t> out(SIZE);
    static constexpr char words[] =
        "analysis of bytes into art: sections, strings, entropy and regions\n";
    std::uint64_t state = 0x5EED;
    std::size_t at = 0;
    std::size_t block_index = 0;
    while (at < SIZE) {
      state = morvale::platform::splitmix64(state);
      const std::size_t len = std::min<std::size_t>(SIZE - at, 4096 + (state >> 40) % (256 * 1024));
      switch ((state >> 8) % 4) {
        case 0:
          for (std::size_t i = 0; i < len; ++i)
            out[at + i] = static_cast<std::uint8_t>(words[(i + block_index) % (sizeof words - 1)]);
          break;
        case 1: break;  // zeros
        case 2: {
          std::uint64_t x = state;
          for (std::size_t i = 0; i < len; i += 8) {
            x = morvale::platform::splitmix64(x);
            for (std::size_t k = 0; k < 8 && i + k < len; ++k)
              out[at + i + k] = static_cast<std::uint8_t>(x >> (8 * k));
          }
          break;
        }
        default:
          // A copy of an earlier stretch, as a repeated block.
          if (at > len) {
            const std::size_t from = (state >> 16) % (at - len);
            std::copy_n(out.begin() + static_cast<std::ptrdiff_t>(from), len,
                        out.begin() + static_cast<std::ptrdiff_t>(at));
          }
          break;
      }
      at += len;
      ++block_index;
    }
    return out;
  }();
  return bytes;
}

void BM_Sha256(benchmark::State& state) {
  const auto& bytes = mixed_input();
  for (auto _ : state) benchmark::DoNotOptimize(morvale::platform::sha256(bytes));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes.size()));
}

void BM_AnalyseBytes(benchmark::State& state) {
  const auto& bytes = mixed_input();
  for (auto _ : state) {
    auto a = morvale::analysis::analyse_bytes("mixed.bin", bytes, std::nullopt);
    benchmark::DoNotOptimize(a);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes.size()));
}

// A small input of the size the fuzzer feeds: text, random bytes and a copied stretch, so every
// scan has something to find. The per-call cost must stay proportional to the input.
std::vector<std::uint8_t> small_input(std::size_t size) {
  static constexpr char words[] = "GetProcAddress kernel32.dll section .text entropy ";
  std::vector<std::uint8_t> out(size);
  std::uint64_t state = 0x5A11;
  for (std::size_t i = 0; i < size; ++i) {
    state = morvale::platform::splitmix64(state);
    out[i] = (i / 256) % 2 == 0 ? static_cast<std::uint8_t>(words[i % (sizeof words - 1)])
                                : static_cast<std::uint8_t>(state);
  }
  if (size >= 600) std::copy_n(out.begin() + 256, 300, out.end() - 300);
  return out;
}

void BM_AnalyseSmall(benchmark::State& state) {
  const auto bytes = small_input(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto a = morvale::analysis::analyse_bytes("small.bin", bytes, std::nullopt);
    benchmark::DoNotOptimize(a);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes.size()));
}

// The same on one worker, as the fuzzer runs it: the work itself, without the pool's hand-offs.
void BM_AnalyseSmallOneWorker(benchmark::State& state) {
  const auto bytes = small_input(static_cast<std::size_t>(state.range(0)));
  morvale::platform::pool::with_workers(1, [&] {
    for (auto _ : state) {
      auto a = morvale::analysis::analyse_bytes("small.bin", bytes, std::nullopt);
      benchmark::DoNotOptimize(a);
    }
  });
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes.size()));
}

BENCHMARK(BM_AnalyseSmall)->Arg(1000)->Arg(20000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_AnalyseSmallOneWorker)
    ->Arg(1000)
    ->Arg(20000)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_Sha256)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_AnalyseBytes)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Keeps the wall time per iteration of each run so the ratio can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Iteration && r.iterations > 0) {
        times_[r.run_name.function_name] =
            r.real_accumulated_time / static_cast<double>(r.iterations);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void print_ratio() const {
    const auto sha = times_.find("BM_Sha256");
    const auto all = times_.find("BM_AnalyseBytes");
    if (sha == times_.end() || all == times_.end() || sha->second <= 0) return;
    std::printf("analyse_bytes %.1f ms, SHA-256 alone %.1f ms: ratio %.2f (target <= 2)\n",
                all->second * 1e3, sha->second * 1e3, all->second / sha->second);
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  mixed_input();
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratio();
  benchmark::Shutdown();
  return 0;
}
