/*
 * Checks that SpeculativeTracer, which traces a run of seed requests ahead of time on the worker
 * pool, yields exactly the streamlines of tracing each request in strict order. trace_all feeds
 * requests in runs: begin(part) starts a run, and resolve(j) gives the j-th result in order. Each
 * accepted line is registered at half its width before the next resolve, so later requests must
 * respect it. The shortened() count is read once all runs are done.
 */
#include "flux/speculative_tracer.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "platform/pool.hpp"

namespace morvale::art {
namespace {

// A 64 × 64 field of blurred random angles with ridge values between 0.6 and 1.0, over a rectangle
// slightly inside 0–1 wide and 0–1.25 tall.
FlowField swirling_field(std::uint64_t seed) {
  FlowField f;
  f.rect = {0.05, 0.05, 0.95, 1.2};
  f.side = 64;
  seeds::ArtRng rng = seeds::ArtRng::from_seed(seed);
  ScalarGrid raw(64 * 64), ridge(64 * 64);
  for (std::uint64_t i = 0; i < raw.size(); ++i) {
    raw[i] = rng.next_f64();
    ridge[i] = rng.range(0.6, 1.0);
  }
  f.angle_grid = blur_grid(raw, 64, 2.6);
  f.ridge_grid = blur_grid(ridge, 64, 1.2);
  f.swirl = 1.6;
  f.phase = 0.3;
  f.wander = 0.4;
  f.noise_seed = seed;
  return f;
}

// Seeds in random order with widths of both passes: many lines cross the same ground.
std::vector<TraceRequest> requests(std::uint64_t seed, std::uint64_t n) {
  seeds::ArtRng rng = seeds::ArtRng::from_seed(seed);
  std::vector<TraceRequest> out;
  for (std::uint64_t k = 0; k < n; ++k) {
    // About 60 % of requests are fine, with widths 0.0015–0.0027 and smaller following values; the
    // rest are 0.0026–0.03 wide; the last field is true for about 5 %.
    const bool fine = rng.next_f64() < 0.6;
    out.push_back({rng.range(0.06, 0.94), rng.range(0.06, 1.19),
                   fine ? rng.range(0.0015, 0.0027) : rng.range(0.0026, 0.03),
                   fine ? 0.0014 : 0.0022, fine ? 0.45 : 0.7, rng.next_f64() < 0.05});
  }
  return out;
}

std::vector<std::optional<Streamline>> trace_all(const FlowField& field,
                                                 const std::vector<TraceRequest>& all,
                                                 std::uint64_t run, bool parallel,
                                                 std::uint64_t* shortened = nullptr) {
  const FlowSampler flow(field);
  const FlowRect& r = field.rect;
  OccupancyGrid occupancy = make_occupancy(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
  SpeculativeTracer tracer(flow, occupancy, parallel);
  std::vector<std::optional<Streamline>> out;
  for (std::uint64_t begin = 0; begin < all.size(); begin += run) {
    // The last run takes whatever requests remain, so it may be shorter than run.
    const std::uint64_t n = begin + run < all.size() ? run : all.size() - begin;
    const std::span<const TraceRequest> part(all.data() + begin, n);
    tracer.begin(part);
    for (std::uint64_t j = 0; j < n; ++j) {
      out.push_back(tracer.resolve(j));
      // Accepting straight after resolving, in request order, is what the strict-order result
      // depends on; absent results register nothing.
      if (out.back()) tracer.accept(*out.back(), part[j].width * 0.5);
    }
  }
  if (shortened) *shortened = tracer.shortened();
  return out;
}

TEST(SpeculativeTracer, GivesTheLinesOfStrictSeedOrder) {
  for (std::uint64_t seed : {1u, 2u}) {
    const FlowField field = swirling_field(seed);
    const std::vector<TraceRequest> all = requests(seed + 10, 3000);
    // The reference is traced without parallelism in runs of 64.
    const auto strict = trace_all(field, all, 64, false);
    std::uint64_t accepted = 0;
    for (const auto& l : strict) accepted += l.has_value();
    EXPECT_GT(accepted, 100u);
    // Runs of 1, 64 and 700 on eight workers must each match the reference entry by entry, absent
    // lines included.
    for (std::uint64_t run : {1u, 64u, 700u}) {
      std::uint64_t shortened = 0;
      std::vector<std::optional<Streamline>> fast;
      platform::pool::with_workers(8, [&] { fast = trace_all(field, all, run, true, &shortened); });
      ASSERT_EQ(fast.size(), strict.size());
      for (std::size_t k = 0; k < strict.size(); ++k) ASSERT_EQ(fast[k], strict[k]) << k;
      // Long runs trace against old grids: the cut must have been needed.
      if (run == 700) {
        EXPECT_GT(shortened, 10u);
      }
    }
  }
}

}  // namespace
}  // namespace morvale::art
