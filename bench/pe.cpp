// Reading a large PE: only headers, tables and the resource section may be touched.
#include <benchmark/benchmark.h>

#include "support/pe_builder.hpp"
#include "detail/formats/readers.hpp"
#include "platform/hash.hpp"

namespace {

using morvale::testing::ByteVec;

// Fills n bytes with splitmix64 output, least significant byte first. Any trailing n % 8 bytes
// stay zero; for example, n = 10 leaves bytes 8 and 9 at zero.
ByteVec noise(std::size_t n, std::uint64_t seed) {
  ByteVec b(n);
  std::uint64_t state = seed;
  for (std::size_t i = 0; i + 8 <= n; i += 8) {
    // The state is advanced by the gamma before each mix, so consecutive outputs come from
    // consecutive counter values.
    state += morvale::platform::SPLITMIX_GAMMA;
    const std::uint64_t v = morvale::platform::splitmix64(state);
    for (int k = 0; k < 8; ++k)
      b[i + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(v >> (8 * k));
  }
  return b;
}

// Produces 40 libraries of 100 functions each, 4000 imports in all; read_large_pe checks for
// exactly 40 libraries.
std::vector<morvale::testing::ImportLibrary> many_imports() {
  std::vector<morvale::testing::ImportLibrary> libs;
  for (int l = 0; l < 40; ++l) {
    morvale::testing::ImportLibrary lib{"library" + std::to_string(l) + ".dll", {}};
    for (int f = 0; f < 100; ++f) lib.functions.push_back({"Function" + std::to_string(f), 0});
    libs.push_back(std::move(lib));
  }
  return libs;
}

// About 100 MB: code, imports, exports, data and a resource section of resource_mb megabytes
// whose version strings sit at its very end (the search's worst case).
ByteVec large_pe(std::size_t resource_mb) {
  morvale::testing::PeBuilder pe;
  pe.is64 = true;
  pe.machine = 0x8664;
  pe.subsystem = 2;
  const std::size_t total = 100u << 20;
  const std::size_t resource = resource_mb << 20;
  // .text and .data each take total / 2 - resource / 2 bytes, so together with the resource noise
  // they add up to total. With 20 MiB of resources, that is 40 + 40 + 20 = 100 MiB.
  pe.entry_point =
      pe.add_section(".text", morvale::testing::SCN_TEXT, noise(total / 2 - resource / 2, 1));
  // The RVA is taken before the section is added, so the import tables are built for the address
  // the section will then occupy.
  const std::uint32_t idata = pe.next_rva();
  const auto imports = morvale::testing::import_section(idata, many_imports(), true);
  pe.add_section(".idata", morvale::testing::SCN_DATA, imports.bytes);
  // Records the import section in data directory slot 1 with the size the import builder reported.
  pe.set_directory(1, idata, imports.directory_size);
  std::vector<std::string> names;
  for (int i = 0; i < 2000; ++i) names.push_back("Export" + std::to_string(i));
  const std::uint32_t edata = pe.next_rva();
  const ByteVec exports = morvale::testing::export_section(edata, "big.dll", names, 2000);
  pe.add_section(".edata", morvale::testing::SCN_RDATA, exports);
  pe.set_directory(0, edata, static_cast<std::uint32_t>(exports.size()));
  pe.add_section(".data", morvale::testing::SCN_DATA, noise(total / 2 - resource / 2, 2));
  // The version resource is appended after resource_mb MiB of noise, which places it at the very
  // end of the section.
  ByteVec rsrc = noise(resource, 3);
  const ByteVec version =
      morvale::testing::version_resource({{u"CompanyName", u"Example Corp"},
                                          {u"FileDescription", u"Example Program"},
                                          {u"ProductName", u"Example"},
                                          {u"ProductVersion", u"1.2.3"}});
  rsrc.insert(rsrc.end(), version.begin(), version.end());
  pe.add_section(".rsrc", morvale::testing::SCN_RDATA, rsrc);
  return pe.build();
}

void read_large_pe(benchmark::State& state) {
  // The image is built once, outside the timed loop; only read_pe is timed.
  const ByteVec image = large_pe(static_cast<std::size_t>(state.range(0)));
  const morvale::analysis::Bytes bytes(image.data(), image.size());
  for (auto _ : state) {
    auto info = morvale::analysis::read_pe(bytes, "exe");
    // A read that misses the 40 libraries or the product string marks the run as errored, so a
    // read that did less work is not reported as a result.
    if (!info || info->libraries.size() != 40 || !info->product)
      state.SkipWithError("unexpected read");
    benchmark::DoNotOptimize(info);
  }
  // Throughput is counted against the whole image size, even though the reader is meant to touch
  // only parts of it.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(image.size()));
}

}  // namespace

// Resource sections of 1 MB (a typical program) and 20 MB (an installer with large resources).
BENCHMARK(read_large_pe)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
