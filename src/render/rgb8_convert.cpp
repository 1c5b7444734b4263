#include <cstdlib>
#include <span>

#include "platform/fmath.hpp"
#include "platform/hash.hpp"
#include "platform/pool.hpp"
#include "render/large_buffer.hpp"
#include "render/post.hpp"

namespace morvale {

namespace {

// One canvas row to 3 x width bytes. The grain and the dither are drawn once per pixel from
// hashes of its position and added to all three channels alike.
void quantise_rows(std::span<std::uint8_t> out, std::uint64_t y, const Canvas& canvas, float amount,
                   std::uint64_t seed) {
  const Rgb* row = canvas.colour.data() + y * canvas.width;
  for (std::uint64_t x = 0; x < canvas.width; ++x) {
    const std::uint64_t u = pixel_hash(x, y, seed);
    const float grain = (hash_uniform(u) - 0.5f) * amount;
    const float dither = ((hash_uniform(splitmix64(u ^ 0xD17E)) + hash_uniform(splitmix64(u))) - 1.0f) / 255.0f;
    auto byte = [&](float c) -> std::uint8_t {
      float q = (c + grain) + dither;
      q = fmath::clamp(q, 0.0f, 1.0f);
      q = q * 255.0f + 0.5f;
      q = fmath::clamp(q, 0.0f, 255.0f);
      return fmath::sat<std::uint8_t>(q);  // a NaN channel gives 0
    };
    const Rgb& p = row[x];
    std::uint8_t* o = out.data() + 3 * x;
    o[0] = byte(p.r);
    o[1] = byte(p.g);
    o[2] = byte(p.b);
  }
}

}  // namespace

Rgb8Image to_rgb8(const Canvas& canvas, float amount, std::uint64_t seed) {
  // A canvas without a row length would never split into rows: a programming error.
  if (canvas.width == 0 || canvas.colour.size() != canvas.width * canvas.height) std::abort();
  Rgb8Image image{zeroed_large_buffer(canvas.width * canvas.height * 3), canvas.width, canvas.height};
  const std::uint64_t stride = canvas.width * 3;
  pool::parallel_rows(canvas.height, [&](std::size_t y) {
    quantise_rows(std::span<std::uint8_t>(image.bytes).subspan(y * stride, stride), y, canvas, amount, seed);
  });
  return image;
}

}  // namespace morvale
