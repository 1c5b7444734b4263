#pragma once
// The rasteriser's way into a canvas's scratch planes. Painters draw through the primitives and
// never see these planes; only the primitives (and their tests) include this header.
#include <cstdint>
#include <vector>

#include "render/canvas.hpp"
#include "render/large_buffer.hpp"

namespace morvale::render::detail {

struct CanvasScratch {
  // Per-pixel maximum coverage of the stroke being drawn, for the rows the plane holds; all zero
  // between strokes.
  static LargeBuffer<float>& stroke_cov(Canvas& canvas) { return canvas.stroke_cov_; }
  static const LargeBuffer<float>& stroke_cov(const Canvas& canvas) { return canvas.stroke_cov_; }
  // The canvas row of the plane's first row.
  static std::uint64_t& stroke_first_row(Canvas& canvas) { return canvas.stroke_first_row_; }
  static std::uint64_t stroke_first_row(const Canvas& canvas) { return canvas.stroke_first_row_; }
  // Pixels first covered by the stroke being drawn; empty between strokes, storage kept.
  static std::vector<std::uint32_t>& stroke_touched(Canvas& canvas) {
    return canvas.stroke_touched_;
  }
  static const std::vector<std::uint32_t>& stroke_touched(const Canvas& canvas) {
    return canvas.stroke_touched_;
  }
  // The polygon filler's area accumulation buffer, kept from fill to fill.
  static LargeBuffer<float>& fill_acc(Canvas& canvas) { return canvas.fill_acc_; }
  static const LargeBuffer<float>& fill_acc(const Canvas& canvas) { return canvas.fill_acc_; }
};

}  // namespace morvale::render::detail
