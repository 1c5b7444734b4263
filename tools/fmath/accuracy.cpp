// Long-run accuracy report of the maths module against MPFR: per function and width, the
// number of inputs, how many are not correctly rounded and the largest error in ulps.
//   fmath-accuracy [--samples N] [--only NAME] [--exhaustive-f32 THREADS]
// --exhaustive-f32 checks every float for the one-argument functions (hours per function).
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/fmath_reference.hpp"

using namespace morvale::fmath_reference;

namespace {

Report exhaustive(const Function& f, int threads) {
  std::vector<Report> parts(threads);
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      Reference ref;
      std::vector<Sample> batch;
      // b is 64-bit so the loop can reach 1ULL << 32; a 32-bit counter would wrap to zero and
      // never stop. Thread t takes patterns t, t + threads, and so on, so with 4 threads thread 1
      // checks 1, 5, 9, and each thread writes only its own parts[t].
      for (std::uint64_t b = t; b < (1ULL << 32); b += threads) {
        float x = std::bit_cast<float>(static_cast<std::uint32_t>(b));
        batch.push_back({x, 0});
        // Full batches of 4096 go to run; the counts add up, and the largest ulp error is kept
        // together with its worst input.
        if (batch.size() == 4096) {
          Report r = run(ref, f, true, batch);
          parts[t].inputs += r.inputs;
          parts[t].not_correctly_rounded += r.not_correctly_rounded;
          if (r.max_ulps > parts[t].max_ulps)
            parts[t].max_ulps = r.max_ulps, parts[t].worst = r.worst;
          batch.clear();
        }
      }
      // Runs what is left after the loop, fewer than 4096 samples.
      Report r = run(ref, f, true, batch);
      parts[t].inputs += r.inputs;
      parts[t].not_correctly_rounded += r.not_correctly_rounded;
      if (r.max_ulps > parts[t].max_ulps) parts[t].max_ulps = r.max_ulps, parts[t].worst = r.worst;
    });
  }
  // parts is read only after every thread has joined.
  for (auto& th : pool) th.join();
  Report all;
  for (const Report& r : parts) {
    all.inputs += r.inputs;
    all.not_correctly_rounded += r.not_correctly_rounded;
    if (r.max_ulps > all.max_ulps) all.max_ulps = r.max_ulps, all.worst = r.worst;
  }
  return all;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t count = 1000000;
  std::string only;
  int exhaustive_threads = 0;
  // Options are read in pairs, so a trailing lone argument is ignored; any unknown flag prints the
  // usage and exits 2.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--samples"))
      count = std::stoull(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--only"))
      only = argv[i + 1];
    else if (!std::strcmp(argv[i], "--exhaustive-f32"))
      exhaustive_threads = std::stoi(argv[i + 1]);
    else {
      std::fprintf(stderr, "usage: %s [--samples N] [--only NAME] [--exhaustive-f32 THREADS]\n",
                   argv[0]);
      return 2;
    }
  }
  Reference ref;
  bool all_within = true;
  std::uint64_t seed = 1;
  for (const Function& f : functions()) {
    // seed grows for every function, even one that --only skips, so a function gets the same
    // samples whether it runs alone or with the others.
    ++seed;
    if (!only.empty() && only != f.name) continue;
    for (bool single : {false, true}) {
      Report r;
      // Every float is checked only for the single width of one-argument functions with a positive
      // thread count; everything else is sampled.
      if (single && exhaustive_threads > 0 && f.arity == 1) {
        r = exhaustive(f, exhaustive_threads);
      } else {
        // For example, the second function's single width uses seed 3 * 7919 + 1 = 23758.
        r = run(ref, f, single, samples(f, single, count, seed * 7919 + single));
      }
      std::printf("%s\n", format(f, single, r).c_str());
      std::fflush(stdout);
      // The exit status becomes 1 as soon as any function and width reaches more than 1 ulp;
      // results that are not correctly rounded but stay within 1 ulp still pass.
      all_within = all_within && r.max_ulps <= 1.0;
    }
  }
  return all_within ? 0 : 1;
}
