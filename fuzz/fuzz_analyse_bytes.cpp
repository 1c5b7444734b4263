// Fuzzes the whole pipeline over one buffer; every Analysis it returns must keep its invariants.
#include <cstdio>
#include <cstdlib>

#include <tbb/task_arena.h>

#include "analysis/analysis.hpp"
#include "support/analysis_invariants.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One worker: results do not depend on the worker count, and tiny inputs fuzz much faster
  // without the pool's scheduling overhead.
  static tbb::task_arena single_worker(1);
  std::expected<morvale::analysis::Analysis, std::string> result = std::unexpected(std::string());
  single_worker.execute([&] {
    result = morvale::analysis::analyse_bytes(
        "input.bin", std::span<const std::uint8_t>(data, size), std::nullopt);
  });
  if (!result) {
    if (size != 0) {
      std::fprintf(stderr, "a non-empty buffer failed: %s\n", result.error().c_str());
      std::abort();
    }
    return 0;
  }
  if (const auto err = morvale::testing::check_analysis(*result); !err.empty()) {
    std::fprintf(stderr, "invariant failed: %s\n", err.c_str());
    std::abort();
  }
  return 0;
}
