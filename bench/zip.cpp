// Reading a ZIP with the largest number of entries the reader accepts.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "detail/formats/detect.hpp"
#include "detail/formats/readers.hpp"
#include "detail/formats/zip.hpp"
#include "support/zip_builder.hpp"

namespace {

using morvale::testing::ByteVec;

enum class Names { EightExtensions, UniqueExtensions };

std::string entry_name(std::size_t i, Names names) {
  static const char* const EXTENSIONS[] = {".class", ".png", ".xml",  ".bin",
                                           ".so",    ".MF",  ".json", ""};
  const std::string stem = "com/example/pkg" + std::to_string(i % 97) + "/Entry";
  if (names == Names::UniqueExtensions) return stem + "." + std::to_string(i);
  return stem + std::to_string(i) + EXTENSIONS[i % 8];
}

// A ZIP64 of count stored entries of 16 bytes each, in central-directory order, as an archiver
// writes it; every third one claims deflate.
ByteVec many_entry_zip(std::size_t count, Names names) {
  morvale::testing::ZipBuilder zip;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string data(16, static_cast<char>(i));
    zip.add(entry_name(i, names), data, i % 3 == 0 ? 8 : 0);
  }
  return zip.finish({.zip64 = true});
}

const ByteVec& big_zip() {
  static const ByteVec bytes = many_entry_zip(200'000, Names::EightExtensions);
  return bytes;
}

// No two entries share an extension: the worst case for the per-entry kind lookup.
const ByteVec& big_zip_unique_extensions() {
  static const ByteVec bytes = many_entry_zip(200'000, Names::UniqueExtensions);
  return bytes;
}

void BM_ReadZipDirectory200k(benchmark::State& state) {
  const ByteVec& bytes = big_zip();
  for (auto _ : state) {
    auto dir = morvale::analysis::read_zip_directory(bytes);
    benchmark::DoNotOptimize(dir);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ReadZipDirectory200k)->Unit(benchmark::kMillisecond);

// The whole ZIP test: directory, package label, and one region per entry with its kind.
void BM_ReadZip200k(benchmark::State& state) {
  const ByteVec& bytes = big_zip();
  for (auto _ : state) {
    auto info = morvale::analysis::read_zip(bytes, "jar");
    benchmark::DoNotOptimize(info);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ReadZip200k)->Unit(benchmark::kMillisecond);

void BM_ReadZip200kUniqueExtensions(benchmark::State& state) {
  const ByteVec& bytes = big_zip_unique_extensions();
  for (auto _ : state) {
    auto info = morvale::analysis::read_zip(bytes, "zip");
    benchmark::DoNotOptimize(info);
  }
}
BENCHMARK(BM_ReadZip200kUniqueExtensions)->Unit(benchmark::kMillisecond);

// The same through the recognition chain, which tries the executable formats first.
void BM_DetectStructureZip200k(benchmark::State& state) {
  const ByteVec& bytes = big_zip();
  for (auto _ : state) {
    auto info = morvale::analysis::detect_structure(bytes, "big.jar");
    benchmark::DoNotOptimize(info);
  }
}
BENCHMARK(BM_DetectStructureZip200k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
