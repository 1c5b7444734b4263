#pragma once
// The floating-point RGB surface of one painting and the single routine that changes a pixel.
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "platform/hash.hpp"
#include "render/large_buffer.hpp"

namespace morvale::render {

struct Rgb {
  float r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

enum class BlendMode : std::uint8_t { Normal = 0, Multiply = 1, Screen = 2, Add = 3 };

struct Paint {
  Rgb colour;
  float alpha = 1;
  float grain = 0;
  BlendMode mode = BlendMode::Normal;
};

namespace detail {

struct CanvasScratch;

}  // namespace detail

class Canvas {
 public:
  LargeBuffer<Rgb> colour;
  std::uint64_t width = 1;
  std::uint64_t height = 1;
  double scale = 1;
  std::uint64_t seed = 0x5EED;

  Canvas(std::uint64_t width, std::uint64_t height, Rgb background);

  std::uint64_t pixel_count() const { return width * height; }
  // A disc of radius r, all in canvas units; marks thinner than a pixel become splats.
  void dot(double x, double y, double r, Paint paint);
  // A ring between the two radii (canvas units); a ring thinner than a pixel is drawn one
  // pixel wide with its alpha reduced in proportion.
  void ring(double x, double y, double inner, double outer, Paint paint);
  // Drops the primitives' scratch planes once all drawing is done.
  void release_scratch();
  // The bytes of storage the scratch planes hold: 0 once they are released.
  std::size_t scratch_bytes() const;

 private:
  // The primitives' scratch state, reached only by the rasteriser (detail/canvas_scratch.hpp).
  friend struct detail::CanvasScratch;
  LargeBuffer<float> stroke_cov_;  // the rows from stroke_first_row_ on
  std::uint64_t stroke_first_row_ = 0;
  std::vector<std::uint32_t> stroke_touched_;
  LargeBuffer<float> fill_acc_;
};

constexpr std::uint64_t pixel_hash(std::uint64_t x, std::uint64_t y, std::uint64_t seed) {
  return platform::splitmix64((x * platform::SPLITMIX_GAMMA) ^ seed ^
                              (y * platform::LATTICE_Y_MULTIPLIER));
}

// (h >> 11) * 2^-53 in 64-bit floats, then narrowed to 32 bits.
constexpr float hash_uniform(std::uint64_t h) {
  return static_cast<float>(static_cast<double>(h >> 11) * 0x1.0p-53);
}

namespace detail {

// The rows of a canvas's stroke coverage plane: all of a canvas up to a preview's size, a band of
// a larger one (strokes are covered and blended band by band).
inline std::uint64_t stroke_plane_rows(std::uint64_t width, std::uint64_t height) {
  constexpr std::uint64_t PLANE_CELLS = std::uint64_t{3} << 20;
  constexpr std::uint64_t MIN_ROWS = 64;
  std::uint64_t rows = PLANE_CELLS / width;
  if (rows < MIN_ROWS) rows = MIN_ROWS;
  return rows < height ? rows : height;
}

[[noreturn]] void index_outside_canvas();

// The column and row of a pixel index; 32-bit division whenever the sizes allow (same result).
inline void split_index(std::uint64_t index, std::uint64_t width, std::uint64_t& x,
                        std::uint64_t& y) {
  if ((index | width) <= 0xFFFFFFFFull) {
    const auto i = static_cast<std::uint32_t>(index);
    const auto w = static_cast<std::uint32_t>(width);
    x = i % w;
    y = i / w;
  } else {
    x = index % width;
    y = index / width;
  }
}

// 1 − grain × n, n mixing per-pixel noise with noise shared by each aligned 2×2 block.
inline float grain_factor(std::uint64_t x, std::uint64_t y, std::uint64_t seed, float grain) {
  const float u1 = hash_uniform(pixel_hash(x, y, seed));
  const float u2 = hash_uniform(pixel_hash(x >> 1, y >> 1, seed ^ 0xA5A5));
  const float n = 0.45f * u2 + 0.55f * u1;
  return 1.0f - grain * n;
}

inline float add_capped(float d, float t, float s) {
  const float sum = d + t * s;
  return sum < 1.0f ? sum : 1.0f;  // a NaN sum fails the test and gives 1
}

// The blend of one mode; each operation rounded to 32 bits in the order written.
template <BlendMode M>
inline void blend_channels(Rgb& d, const Rgb& s, float t) {
  if constexpr (M == BlendMode::Normal) {
    d = Rgb{(s.r - d.r) * t + d.r, (s.g - d.g) * t + d.g, (s.b - d.b) * t + d.b};
  } else if constexpr (M == BlendMode::Multiply) {
    d = Rgb{(s.r * d.r - d.r) * t + d.r, (s.g * d.g - d.g) * t + d.g, (s.b * d.b - d.b) * t + d.b};
  } else if constexpr (M == BlendMode::Screen) {
    d = Rgb{((1.0f - (1.0f - s.r) * (1.0f - d.r)) - d.r) * t + d.r,
            ((1.0f - (1.0f - s.g) * (1.0f - d.g)) - d.g) * t + d.g,
            ((1.0f - (1.0f - s.b) * (1.0f - d.b)) - d.b) * t + d.b};
  } else {
    d = Rgb{add_capped(d.r, t, s.r), add_capped(d.g, t, s.g), add_capped(d.b, t, s.b)};
  }
}

}  // namespace detail

// blend_pixel for a pixel whose column x and row y the caller already knows (index = y ×
// width + x) and a mode fixed at compile time; the primitives' inner loops use it.
template <BlendMode M>
inline void blend_pixel_as(Canvas& canvas, std::uint64_t index, std::uint64_t x, std::uint64_t y,
                           const Paint& paint, float coverage) {
  if (index >= canvas.colour.size()) detail::index_outside_canvas();
  float t = coverage * paint.alpha;
  if (paint.grain > 0.0f) t = t * detail::grain_factor(x, y, canvas.seed, paint.grain);
  if (t <= 0.0f) return;  // a NaN t goes on to the blend
  detail::blend_channels<M>(canvas.colour[index], paint.colour, t);
}

// blend_pixel with the mode chosen at run time, for a pixel whose column and row are known.
inline void blend_pixel_at(Canvas& canvas, std::uint64_t index, std::uint64_t x, std::uint64_t y,
                           const Paint& paint, float coverage) {
  switch (paint.mode) {
    case BlendMode::Normal:
      return blend_pixel_as<BlendMode::Normal>(canvas, index, x, y, paint, coverage);
    case BlendMode::Multiply:
      return blend_pixel_as<BlendMode::Multiply>(canvas, index, x, y, paint, coverage);
    case BlendMode::Screen:
      return blend_pixel_as<BlendMode::Screen>(canvas, index, x, y, paint, coverage);
    case BlendMode::Add:
      return blend_pixel_as<BlendMode::Add>(canvas, index, x, y, paint, coverage);
  }
}

// The one routine that changes a pixel: coverage × alpha, reduced by the ink grain, blended in
// 32-bit floats in the order written for each mode.
inline void blend_pixel(Canvas& canvas, std::uint64_t index, const Paint& paint, float coverage) {
  std::uint64_t x = 0, y = 0;
  if (paint.grain > 0.0f) detail::split_index(index, canvas.width, x, y);
  blend_pixel_at(canvas, index, x, y, paint, coverage);
}

// Calls f(std::integral_constant<BlendMode, M>{}) for the run-time mode, so that loops over
// many pixels choose their blend once.
template <typename F>
inline decltype(auto) with_blend_mode(BlendMode mode, F&& f) {
  switch (mode) {
    case BlendMode::Multiply: return f(std::integral_constant<BlendMode, BlendMode::Multiply>{});
    case BlendMode::Screen: return f(std::integral_constant<BlendMode, BlendMode::Screen>{});
    case BlendMode::Add: return f(std::integral_constant<BlendMode, BlendMode::Add>{});
    case BlendMode::Normal: break;
  }
  return f(std::integral_constant<BlendMode, BlendMode::Normal>{});
}

}  // namespace morvale::render
