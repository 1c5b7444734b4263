#pragma once
// The one painting entry: an analysis, the user's settings and a long side give the finished
// artwork canvas, or nothing when the job was cancelled.
#include <atomic>
#include <cstdint>
#include <expected>
#include <string>

#include "analysis/types.hpp"
#include "art/paint_context.hpp"
#include "art/settings.hpp"
#include "render/canvas.hpp"

namespace morvale::art {

// Why paint_artwork gave no canvas.
enum class PaintStop : std::uint8_t {
  Cancelled,    // the job's flag was seen set: not an error, nothing to show
  OutOfMemory,  // the painting's storage could not be had; the message says how much it needs
};

struct PaintFailure {
  PaintStop stop = PaintStop::Cancelled;
  std::string message;  // empty when cancelled
};

using PaintResult = std::expected<render::Canvas, PaintFailure>;

// The most storage one painting of this pixel size holds at once: the colour plane, and beside it
// the larger of the band planes its fills and strokes use and the 8-bit pixels or encoded file
// that follow once those are released.
std::uint64_t painting_bytes(PixelSize size);

// A pure function of its inputs: same analysis, settings and long side, same pixels, for any
// number of pool workers. Reports 0.93 after the style painter and 1.0 at the end. Before the
// canvas is made it checks that painting_bytes can be had, so that a size the machine cannot
// hold fails at once with "not enough memory …" instead of part-way through.
PaintResult paint_artwork(const analysis::Analysis& analysis, ArtSettings settings,
                          std::uint64_t long_side, const std::atomic<bool>& cancel,
                          const PaintProgress& progress);

}  // namespace morvale::art