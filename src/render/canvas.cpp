#include "render/canvas.hpp"

#include <bit>
#include <cstdlib>

namespace morvale {

namespace {

bool is_positive_zero(float v) { return std::bit_cast<std::uint32_t>(v) == 0; }

}  // namespace

Canvas::Canvas(std::uint64_t w, std::uint64_t h, Rgb background) : width(w), height(h) {
  // Pixel indices are held in 32 bits by the stroke scratch list.
  if (w == 0 || h == 0 || w > (1ull << 32) / h) std::abort();  // a programming error, not input
  const std::uint64_t n = w * h;
  if (is_positive_zero(background.r) && is_positive_zero(background.g) &&
      is_positive_zero(background.b)) {
    colour.resize(n);
  } else {
    colour.assign(n, background);
  }
  stroke_cov.resize(n);
  scale = static_cast<double>(w < h ? w : h);
}

void Canvas::release_scratch() {
  std::vector<float>().swap(stroke_cov);
  std::vector<std::uint32_t>().swap(stroke_touched);
  std::vector<float>().swap(fill_acc);
}

namespace canvas_detail {

void index_outside_canvas() { std::abort(); }

}  // namespace canvas_detail

}  // namespace morvale
