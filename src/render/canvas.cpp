#include "render/canvas.hpp"

#include <bit>
#include <cstdlib>

#include "platform/fmath.hpp"

namespace morvale {

namespace {

bool is_positive_zero(float v) { return std::bit_cast<std::uint32_t>(v) == 0; }

}  // namespace

Canvas::Canvas(std::uint64_t w, std::uint64_t h, Rgb background) : width(w), height(h) {
  // Pixel indices are held in 32 bits by the stroke scratch list.
  if (w == 0 || h == 0 || w > (1ull << 32) / h) std::abort();  // a programming error, not input
  const std::uint64_t n = w * h;
  if (is_positive_zero(background.r) && is_positive_zero(background.g) && is_positive_zero(background.b)) {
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

void blend_pixel(Canvas& canvas, std::uint64_t index, const Paint& paint, float coverage) {
  if (index >= canvas.colour.size()) std::abort();
  float t = coverage * paint.alpha;
  if (paint.grain > 0.0f) {
    const std::uint64_t x = index % canvas.width;
    const std::uint64_t y = index / canvas.width;
    const float u1 = hash_uniform(pixel_hash(x, y, canvas.seed));
    const float u2 = hash_uniform(pixel_hash(x >> 1, y >> 1, canvas.seed ^ 0xA5A5));
    const float n = 0.45f * u2 + 0.55f * u1;
    t = t * (1.0f - paint.grain * n);
  }
  if (t <= 0.0f) return;
  Rgb& d = canvas.colour[index];
  const Rgb& s = paint.colour;
  auto blend = [&](float sc, float dc) -> float {
    switch (paint.mode) {
      case BlendMode::Normal: return (sc - dc) * t + dc;
      case BlendMode::Multiply: return (sc * dc - dc) * t + dc;
      case BlendMode::Screen: return ((1.0f - (1.0f - sc) * (1.0f - dc)) - dc) * t + dc;
      case BlendMode::Add: {
        const float sum = dc + t * sc;
        return fmath::is_nan(sum) ? 1.0f : (sum < 1.0f ? sum : 1.0f);
      }
    }
    return dc;
  };
  d.r = blend(s.r, d.r);
  d.g = blend(s.g, d.g);
  d.b = blend(s.b, d.b);
}

}  // namespace morvale
