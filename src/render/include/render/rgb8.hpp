#pragma once
// The finished canvas as 8-bit RGB, the form the preview and the PNG encoder take.
#include <cstdint>
#include <span>

#include "render/canvas.hpp"
#include "render/large_buffer.hpp"

namespace morvale::render {

// An 8-bit RGB image: 3 bytes per pixel, rows packed with no padding.
struct Rgb8Image {
  LargeBuffer<std::uint8_t> bytes;
  std::uint64_t width, height;
};

// The grain both callers of to_rgb8 use, and the salt XORed into the data seed for it.
inline constexpr float OUTPUT_GRAIN = 0.018f;
inline constexpr std::uint64_t OUTPUT_GRAIN_SALT = 0x6A41;

// Clamps and quantises the canvas to bytes, adding a per-pixel grain (the same on all three
// channels) and a triangular dither of one step; rows run in parallel.
Rgb8Image to_rgb8(const Canvas& canvas, float amount, std::uint64_t seed);

// Row y of to_rgb8's bytes (3 x width of them) into `out`, for a caller that takes the rows one
// at a time.
void quantise_rows(std::span<std::uint8_t> out, std::uint64_t y, const Canvas& canvas, float amount,
                   std::uint64_t seed);

}  // namespace morvale::render