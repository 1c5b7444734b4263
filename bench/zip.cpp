// Reading a ZIP with the largest number of entries the reader accepts.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/detail/formats/detect.hpp"
#include "analysis/detail/formats/readers.hpp"
#include "analysis/detail/formats/zip.hpp"

namespace {

using ByteVec = std::vector<std::uint8_t>;

void put(ByteVec& out, std::uint64_t v, unsigned width) {
  for (unsigned i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

enum class Names { EightExtensions, UniqueExtensions };

std::string entry_name(std::size_t i, Names names) {
  static const char* const EXTENSIONS[] = {".class", ".png", ".xml", ".bin", ".so", ".MF", ".json", ""};
  const std::string stem = "com/example/pkg" + std::to_string(i % 97) + "/Entry";
  if (names == Names::UniqueExtensions) return stem + "." + std::to_string(i);
  return stem + std::to_string(i) + EXTENSIONS[i % 8];
}

// A ZIP of count stored entries of 16 bytes each, in central-directory order, as an archiver writes it.
ByteVec many_entry_zip(std::size_t count, Names names) {
  ByteVec out;
  std::vector<std::uint64_t> offsets;
  offsets.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string name = entry_name(i, names);
    offsets.push_back(out.size());
    put(out, 0x04034B50, 4);
    put(out, 20, 2);
    put(out, 0, 2);
    put(out, i % 3 == 0 ? 8 : 0, 2);
    put(out, 0, 8);
    put(out, 16, 4);
    put(out, 16, 4);
    put(out, name.size(), 2);
    put(out, 0, 2);
    out.insert(out.end(), name.begin(), name.end());
    out.insert(out.end(), 16, static_cast<std::uint8_t>(i));
  }
  const std::uint64_t cd_offset = out.size();
  for (std::size_t i = 0; i < count; ++i) {
    const std::string name = entry_name(i, names);
    put(out, 0x02014B50, 4);
    put(out, 20, 2);
    put(out, 20, 2);
    put(out, 0, 2);
    put(out, i % 3 == 0 ? 8 : 0, 2);
    put(out, 0, 8);
    put(out, 16, 4);
    put(out, 16, 4);
    put(out, name.size(), 2);
    put(out, 0, 2);
    put(out, 0, 2);
    put(out, 0, 4);
    put(out, 0, 4);
    put(out, offsets[i], 4);
    out.insert(out.end(), name.begin(), name.end());
  }
  const std::uint64_t cd_size = out.size() - cd_offset;
  const std::uint64_t zip64_at = out.size();
  put(out, 0x06064B50, 4);
  put(out, 44, 8);
  put(out, 45, 2);
  put(out, 45, 2);
  put(out, 0, 8);
  put(out, count, 8);
  put(out, count, 8);
  put(out, cd_size, 8);
  put(out, cd_offset, 8);
  put(out, 0x07064B50, 4);
  put(out, 0, 4);
  put(out, zip64_at, 8);
  put(out, 1, 4);
  put(out, 0x06054B50, 4);
  put(out, 0, 4);
  put(out, 0xFFFF, 2);
  put(out, 0xFFFF, 2);
  put(out, 0xFFFFFFFF, 4);
  put(out, 0xFFFFFFFF, 4);
  put(out, 0, 2);
  return out;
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
    auto dir = morvale::read_zip_directory(bytes);
    benchmark::DoNotOptimize(dir);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ReadZipDirectory200k)->Unit(benchmark::kMillisecond);

// The whole ZIP test: directory, package label, and one region per entry with its kind.
void BM_ReadZip200k(benchmark::State& state) {
  const ByteVec& bytes = big_zip();
  for (auto _ : state) {
    auto info = morvale::read_zip(bytes, "jar");
    benchmark::DoNotOptimize(info);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ReadZip200k)->Unit(benchmark::kMillisecond);

void BM_ReadZip200kUniqueExtensions(benchmark::State& state) {
  const ByteVec& bytes = big_zip_unique_extensions();
  for (auto _ : state) {
    auto info = morvale::read_zip(bytes, "zip");
    benchmark::DoNotOptimize(info);
  }
}
BENCHMARK(BM_ReadZip200kUniqueExtensions)->Unit(benchmark::kMillisecond);

// The same through the recognition chain, which tries the executable formats first.
void BM_DetectStructureZip200k(benchmark::State& state) {
  const ByteVec& bytes = big_zip();
  for (auto _ : state) {
    auto info = morvale::detect_structure(bytes, "big.jar");
    benchmark::DoNotOptimize(info);
  }
}
BENCHMARK(BM_DetectStructureZip200k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
