#pragma once
// The one painting entry: an analysis, the user's settings and a long side give the finished
// artwork canvas, or nothing when the job was cancelled.
#include <atomic>
#include <cstdint>
#include <optional>

#include "analysis/types.hpp"
#include "art/paint_context.hpp"
#include "art/settings.hpp"
#include "render/canvas.hpp"

namespace morvale::art {

// A pure function of its inputs: same analysis, settings and long side, same pixels, for any
// number of pool workers. Reports 0.93 after the style painter and 1.0 at the end.
std::optional<render::Canvas> paint_artwork(const analysis::Analysis& analysis,
                                            ArtSettings settings, std::uint64_t long_side,
                                            const std::atomic<bool>& cancel,
                                            const PaintProgress& progress);

}  // namespace morvale::art