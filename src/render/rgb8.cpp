#include "render/rgb8.hpp"

#include <cstdlib>
#include <span>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "fmath/fmath.hpp"
#include "platform/hash.hpp"
#include "platform/pool.hpp"
#include "render/large_buffer.hpp"
#include "render/post.hpp"

namespace morvale::render {

namespace {

// hash_uniform, narrowed straight from the integer: h >> 11 is below 2^53, so the formula's double
// holds it exactly, scaling by 2^-53 is exact in either width, and either way the value is
// rounded to 32 bits once. A signed conversion is one instruction.
float unit_of(std::uint64_t h) {
  return static_cast<float>(static_cast<std::int64_t>(h >> 11)) * 0x1.0p-53f;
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

#if defined(__SSE2__)
// quantise on four channels: max(0, q) and min(1, q) in this operand order return q when it is a
// NaN, as the comparisons above do, and the NaN lanes are zeroed before the conversion.
__m128i quantise_4(__m128 q) {
  q = _mm_min_ps(_mm_set1_ps(1.0f), _mm_max_ps(_mm_setzero_ps(), q));
  q = _mm_add_ps(_mm_mul_ps(q, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f));
  q = _mm_min_ps(_mm_set1_ps(255.0f), _mm_max_ps(_mm_setzero_ps(), q));
  q = _mm_and_ps(q, _mm_cmpord_ps(q, q));
  return _mm_cvttps_epi32(q);
}
#endif

// bytes[k] = quantise((c[k] + grain[k]) + dither[k]), sixteen channels at a time where the
// processor has the vector instructions (the same 32-bit operations in the same order).
void quantise_channels(const float* c, const float* grain, const float* dither, std::uint64_t n,
                       std::uint8_t* bytes) {
  std::uint64_t k = 0;
#if defined(__SSE2__)
  const auto offset = [&](std::uint64_t at) {
    return _mm_add_ps(_mm_add_ps(_mm_loadu_ps(c + at), _mm_loadu_ps(grain + at)),
                      _mm_loadu_ps(dither + at));
  };
  for (; k + 16 <= n; k += 16) {
    const __m128i low = _mm_packs_epi32(quantise_4(offset(k)), quantise_4(offset(k + 4)));
    const __m128i high = _mm_packs_epi32(quantise_4(offset(k + 8)), quantise_4(offset(k + 12)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + k), _mm_packus_epi16(low, high));
  }
#endif
  for (; k < n; ++k) bytes[k] = quantise((c[k] + grain[k]) + dither[k]);
}

// Pixels per pass: the offsets of a run of pixels are drawn first, then added to its channels.
constexpr std::uint64_t RUN = 256;

}  // namespace

// One canvas row to 3 x width bytes. The grain and the dither are drawn once per pixel from
// hashes of its position and added to all three channels alike: first for a run of pixels, one
// copy per channel, then channel by channel in one plain loop.
void quantise_rows(std::span<std::uint8_t> out, std::uint64_t y, const Canvas& canvas, float amount,
                   std::uint64_t seed) {
  static_assert(sizeof(Rgb) == 3 * sizeof(float), "a row is its channels, packed");
  const float* row = reinterpret_cast<const float*>(canvas.colour.data() + y * canvas.width);
  std::uint8_t* o = out.data();
  float grain[3 * RUN];
  float dither[3 * RUN];
  for (std::uint64_t start = 0; start < canvas.width; start += RUN) {
    const std::uint64_t count = canvas.width - start < RUN ? canvas.width - start : RUN;
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::uint64_t u = pixel_hash(start + i, y, seed);
      const float g = (unit_of(u) - 0.5f) * amount;
      const float d =
          ((unit_of(platform::splitmix64(u ^ 0xD17E)) + unit_of(platform::splitmix64(u))) - 1.0f) /
          255.0f;
      grain[3 * i] = grain[3 * i + 1] = grain[3 * i + 2] = g;
      dither[3 * i] = dither[3 * i + 1] = dither[3 * i + 2] = d;
    }
    quantise_channels(row + 3 * start, grain, dither, 3 * count, o + 3 * start);
  }
}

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