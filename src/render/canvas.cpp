#include "render/canvas.hpp"

#include <cstdlib>

namespace morvale::render {

Canvas::Canvas(std::uint64_t w, std::uint64_t h, Rgb background) : width(w), height(h) {
  // Pixel indices are held in 32 bits by the stroke scratch list.
  if (w == 0 || h == 0 || w > (1ull << 32) / h) std::abort();  // a programming error, not input
  const std::uint64_t n = w * h;
  colour = Plane<Rgb>(n, background);
  stroke_cov = Plane<float>(n, 0.0f);
  scale = static_cast<double>(w < h ? w : h);
}

void Canvas::release_scratch() {
  Plane<float>().swap(stroke_cov);
  std::vector<std::uint32_t>().swap(stroke_touched);
  ScratchVector<float>().swap(fill_acc);
}

namespace detail {

void index_outside_canvas() { std::abort(); }

}  // namespace detail

}  // namespace morvale::render