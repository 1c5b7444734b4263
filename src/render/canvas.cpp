#include "render/canvas.hpp"

#include <cstdlib>

namespace morvale::render {

Canvas::Canvas(std::uint64_t w, std::uint64_t h, Rgb background) : width(w), height(h) {
  // Pixel indices are held in 32 bits by the stroke scratch list.
  if (w == 0 || h == 0 || w > (1ull << 32) / h) std::abort();  // a programming error, not input
  const std::uint64_t n = w * h;
  colour = LargeBuffer<Rgb>(n, background);
  stroke_cov_ = LargeBuffer<float>(detail::stroke_plane_rows(w, h) * w, 0.0f);
  scale = static_cast<double>(w < h ? w : h);
}

void Canvas::release_scratch() {
  LargeBuffer<float>().swap(stroke_cov_);
  stroke_first_row_ = 0;
  std::vector<std::uint32_t>().swap(stroke_touched_);
  LargeBuffer<float>().swap(fill_acc_);
}

std::size_t Canvas::scratch_bytes() const {
  return stroke_cov_.capacity() * sizeof(float) +
         stroke_touched_.capacity() * sizeof(std::uint32_t) + fill_acc_.capacity() * sizeof(float);
}

namespace detail {

void index_outside_canvas() { std::abort(); }

}  // namespace detail

}  // namespace morvale::render