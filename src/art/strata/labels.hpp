#pragma once
// The labels of the Strata regions that own at least three slices: a dot in the region's
// colour, its name, its offset and its size.
#include <cstdint>
#include <span>
#include <string>

#include "art/paint_context.hpp"
#include "strata/slices.hpp"
#include "render/canvas.hpp"

namespace morvale::art {

// "0x" and at least eight lower-case hexadecimal digits: 255 gives "0x000000ff".
std::string offset_text(std::uint64_t offset);
// "1,234,567 B".
std::string size_text(std::uint64_t size);

void paint_labels(render::Canvas& canvas, const PaintContext& ctx,
                  std::span<const StrataSlice> slices, double step);

}  // namespace morvale::art