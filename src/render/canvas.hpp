#pragma once
// The floating-point RGB surface of one painting and the single routine that changes a pixel.
#include <cstdint>
#include <vector>

#include "platform/hash.hpp"

namespace morvale {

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

struct Canvas {
  std::vector<Rgb> colour;
  std::vector<float> stroke_cov;
  std::vector<std::uint32_t> stroke_touched;
  std::vector<float> fill_acc;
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
};

constexpr std::uint64_t pixel_hash(std::uint64_t x, std::uint64_t y, std::uint64_t seed) {
  return splitmix64((x * SPLITMIX_GAMMA) ^ seed ^ (y * LATTICE_Y_MULTIPLIER));
}

// (h >> 11) * 2^-53 in 64-bit floats, then narrowed to 32 bits.
constexpr float hash_uniform(std::uint64_t h) {
  return static_cast<float>(static_cast<double>(h >> 11) * 0x1.0p-53);
}

void blend_pixel(Canvas& canvas, std::uint64_t index, const Paint& paint, float coverage);

}  // namespace morvale
