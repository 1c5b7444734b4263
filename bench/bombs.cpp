// Hostile inputs that name one long string from many entries: the whole analysis of each, its
// time and the process's peak memory (resident set, in MiB, after the runs so far: run one
// bomb per process, with --benchmark_filter, for its own peak).
// `bench_bombs --write-bombs=DIR` writes the bombs as files instead, for timing the tools.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/analysis.hpp"
#include "support/bomb_builder.hpp"

namespace {

using morvale::testing::ByteVec;

struct Bomb {
  std::string name;
  std::function<ByteVec()> build;
};

const std::vector<Bomb>& bombs() {
  static const std::vector<Bomb> all{
      {"elf-needed-100k", [] { return morvale::testing::elf_needed_bomb(100'000, 4095); }},
      {"elf-needed-distinct-100k",
       [] { return morvale::testing::elf_needed_bomb(100'000, 4095, 4000); }},
      {"elf-sections-100k", [] { return morvale::testing::elf_section_bomb(100'000, 4095); }},
      {"elf-sections-800k", [] { return morvale::testing::elf_section_bomb(800'000, 4095); }},
      {"zip-names-2k", [] { return morvale::testing::zip_name_bomb(2'000, 30'000); }},
      {"archive-members-1m", [] { return morvale::testing::archive_member_bomb(1'000'000); }},
  };
  return all;
}

double peak_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_AnalyseBomb(benchmark::State& state, const Bomb* bomb) {
  const ByteVec bytes = bomb->build();
  for (auto _ : state) {
    auto a = morvale::analysis::analyse_bytes(bomb->name, bytes, std::nullopt);
    benchmark::DoNotOptimize(a);
  }
  state.counters["MiB"] = static_cast<double>(bytes.size()) / 1048576.0;
  state.counters["peak_MiB"] = peak_mib();
}

int write_bombs(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  for (const Bomb& bomb : bombs()) {
    const ByteVec bytes = bomb.build();
    std::ofstream out(dir / bomb.name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr std::string_view WRITE = "--write-bombs=";
  if (argc == 2 && std::string_view(argv[1]).starts_with(WRITE))
    return write_bombs(std::string_view(argv[1]).substr(WRITE.size()));
  for (const Bomb& bomb : bombs()) {
    benchmark::RegisterBenchmark(("BM_AnalyseBomb/" + bomb.name).c_str(), BM_AnalyseBomb, &bomb)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
