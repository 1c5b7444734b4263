#include "art/paint.hpp"

#include <new>
#include <string>

#include "art/numbers.hpp"
#include "art/pipeline.hpp"
#include "flux/flux.hpp"
#include "mosaic/mosaic.hpp"
#include "orbit/orbit.hpp"
#include "platform/memory.hpp"
#include "render/canvas.hpp"
#include "render/fonts.hpp"
#include "strata/strata.hpp"

namespace morvale::art {

namespace {

constexpr float PROGRESS_PAINTED = 0.93f;

void run_painter(Style style, render::Canvas& canvas, const PaintContext& ctx) {
  switch (style) {
    case Style::Flux: return paint_flux(canvas, ctx);
    case Style::Orbit: return paint_orbit(canvas, ctx);
    case Style::Strata: return paint_strata(canvas, ctx);
    case Style::Mosaic: return paint_mosaic(canvas, ctx);
    case Style::Auto: break;  // resolve_style never returns it
  }
}

void report(const PaintProgress& progress, float fraction) {
  if (progress) progress(fraction);
}

PaintFailure out_of_memory(PixelSize size) {
  return PaintFailure{PaintStop::OutOfMemory,
                      "not enough memory to paint " + std::to_string(size.width) + " x " +
                          std::to_string(size.height) + " pixels (it needs " +
                          human_size(painting_bytes(size)) + ")"};
}

PaintResult paint_planned(const ArtworkPlan& plan, const analysis::Analysis& analysis,
                          const std::atomic<bool>& cancel, const PaintProgress& progress) {
  const render::Fonts fonts = render::load_fonts();
  render::Canvas canvas = prepared_canvas(plan, analysis);

  const ArtRect& r = plan.rect;
  const PaintContext ctx{analysis, plan.palette, fonts, cancel, progress,
                         r.x0,     r.y0,         r.x1,  r.y1,   plan.rng};
  run_painter(plan.style, canvas, ctx);

  // The pipeline's one cancellation point: a painter that stopped early ends here too.
  if (cancel.load(std::memory_order_relaxed)) return std::unexpected(PaintFailure{});
  report(progress, PROGRESS_PAINTED);
  finish_artwork(canvas, plan, fonts, analysis);
  report(progress, 1.0f);
  return canvas;
}

}  // namespace

std::uint64_t painting_bytes(PixelSize size) {
  std::uint64_t pixels = 0;
  std::uint64_t colour = 0;
  if (__builtin_mul_overflow(size.width, size.height, &pixels) ||
      __builtin_mul_overflow(pixels, sizeof(render::Rgb), &colour)) {
    return UINT64_MAX;
  }
  // While painting: the stroke coverage band, and as much again for the band planes of the large
  // fills and of Flux's strokes. Afterwards: the 8-bit pixels (or the encoded file, which is
  // reserved at their size).
  const std::uint64_t band_cells =
      render::detail::stroke_plane_rows(size.width, size.height) * size.width;
  const std::uint64_t scratch = 2 * sizeof(float) * band_cells;
  const std::uint64_t finished = 3 * pixels;
  std::uint64_t bytes = 0;
  if (__builtin_add_overflow(colour, scratch > finished ? scratch : finished, &bytes)) {
    return UINT64_MAX;
  }
  return bytes;
}

PaintResult paint_artwork(const analysis::Analysis& analysis, ArtSettings settings,
                          std::uint64_t long_side, const std::atomic<bool>& cancel,
                          const PaintProgress& progress) {
  const ArtworkPlan plan = plan_artwork(analysis, settings, long_side);
  // Asked first, so that a size beyond the machine fails before the slow work; an allocation
  // that fails later all the same (other work took the memory meanwhile) ends the same way.
  if (!platform::can_obtain(static_cast<std::size_t>(painting_bytes(plan.size)))) {
    return std::unexpected(out_of_memory(plan.size));
  }
  try {
    return paint_planned(plan, analysis, cancel, progress);
  } catch (const std::bad_alloc&) {
    return std::unexpected(out_of_memory(plan.size));
  }
}

}  // namespace morvale::art
