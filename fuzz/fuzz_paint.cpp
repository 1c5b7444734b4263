// Fuzzes the painters: the input becomes an Analysis, which is painted in every style with the
// mat on and off at a small size. No NaN or infinity may reach the canvas.
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include <tbb/task_arena.h>

#include "analysis/analysis.hpp"
#include "art/paint.hpp"
#include "platform/fmath.hpp"

namespace {

// Small inputs keep each run fast under the sanitizers; the painters see every kind of record.
constexpr std::size_t LARGEST_INPUT = 4096;
constexpr std::uint64_t LONG_SIDE = 96;

void check_finite(const morvale::Canvas& canvas, morvale::Style style, bool frame) {
  for (std::size_t i = 0; i < canvas.colour.size(); ++i) {
    const morvale::Rgb& c = canvas.colour[i];
    if (morvale::fmath::is_finite(c.r) && morvale::fmath::is_finite(c.g) &&
        morvale::fmath::is_finite(c.b)) {
      continue;
    }
    std::fprintf(stderr, "style %d frame %d: pixel %zu is (%g, %g, %g)\n", static_cast<int>(style),
                 frame ? 1 : 0, i, c.r, c.g, c.b);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > LARGEST_INPUT) return 0;
  static tbb::task_arena single_worker(1);
  single_worker.execute([&] {
    auto analysis = morvale::analyse_bytes("input.bin", std::span<const std::uint8_t>(data, size),
                                           std::nullopt);
    if (!analysis) std::abort();
    const std::atomic<bool> cancel{false};
    const morvale::PaintProgress progress;
    using morvale::Style;
    for (Style style : {Style::Flux, Style::Orbit, Style::Strata, Style::Mosaic}) {
      for (bool frame : {true, false}) {
        morvale::ArtSettings settings;
        settings.style = style;
        settings.frame = frame;
        settings.aspect = static_cast<morvale::Aspect>(data[0] % 3);
        settings.palette = static_cast<morvale::PaletteChoice>(data[size - 1] % 7);
        auto canvas = morvale::paint_artwork(*analysis, settings, LONG_SIDE, cancel, progress);
        if (!canvas) std::abort();
        check_finite(*canvas, style, frame);
      }
    }
  });
  return 0;
}
