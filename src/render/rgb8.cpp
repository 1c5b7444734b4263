#include "render/rgb8.hpp"

#include <cstdlib>
#include <span>

#include "fmath/fmath.hpp"
#include "platform/hash.hpp"
#include "platform/pool.hpp"
#include "render/large_buffer.hpp"
#include "render/post.hpp"

namespace morvale::render {

namespace {

// hash_uniform with a signed conversion: h >> 11 is below 2^53, so the value is the same and
// the conversion is one instruction.
float unit_of(std::uint64_t h) {
  return static_cast<float>(static_cast<double>(static_cast<std::int64_t>(h >> 11)) * 0x1.0p-53);
}

// clamp(q, 0, 1), scale to 0.5..255.5, clamp(q, 0, 255), truncate; a NaN gives 0.
std::uint8_t quantise(float q) {
  q = q < 0.0f ? 0.0f : q;
  q = q > 1.0f ? 1.0f : q;
  q = q * 255.0f + 0.5f;
  q = q < 0.0f ? 0.0f : q;
  q = q > 255.0f ? 255.0f : q;
  return q == q ? static_cast<std::uint8_t>(static_cast<std::int32_t>(q)) : 0;
}

// One canvas row to 3 x width bytes. The grain and the dither are drawn once per pixel from
// hashes of its position and added to all three channels alike.
void quantise_rows(std::span<std::uint8_t> out, std::uint64_t y, const Canvas& canvas, float amount,
                   std::uint64_t seed) {
  const Rgb* row = canvas.colour.data() + y * canvas.width;
  std::uint8_t* o = out.data();
  for (std::uint64_t x = 0; x < canvas.width; ++x, o += 3) {
    const std::uint64_t u = pixel_hash(x, y, seed);
    const float grain = (unit_of(u) - 0.5f) * amount;
    const float dither =
        ((unit_of(platform::splitmix64(u ^ 0xD17E)) + unit_of(platform::splitmix64(u))) - 1.0f) /
        255.0f;
    const Rgb& p = row[x];
    o[0] = quantise((p.r + grain) + dither);
    o[1] = quantise((p.g + grain) + dither);
    o[2] = quantise((p.b + grain) + dither);
  }
}

}  // namespace

Rgb8Image to_rgb8(const Canvas& canvas, float amount, std::uint64_t seed) {
  // A canvas without a row length would never split into rows: a programming error.
  if (canvas.width == 0 || canvas.colour.size() != canvas.width * canvas.height) std::abort();
  // Every byte is written by exactly one row below, so the storage starts uninitialised.
  Rgb8Image image{LargeBuffer<std::uint8_t>::uninitialised(canvas.width * canvas.height * 3),
                  canvas.width, canvas.height};
  const std::uint64_t stride = canvas.width * 3;
  platform::pool::parallel_rows(canvas.height, [&](std::size_t y) {
    quantise_rows(std::span<std::uint8_t>(image.bytes).subspan(y * stride, stride), y, canvas,
                  amount, seed);
  });
  return image;
}

}  // namespace morvale::render