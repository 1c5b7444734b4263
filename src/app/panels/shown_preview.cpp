#include "app/panels/shown_preview.hpp"

#include <vector>

#include "platform/fmath.hpp"
#include "platform/pool.hpp"

namespace morvale {

namespace {

struct Tap {
  std::uint64_t source = 0;
  std::uint64_t weight = 0;
};

// For each of `out` pixels over `in` source pixels, the source pixels it covers with the length
// covered, in units of 1 / out of a source pixel: exact integers, summing to `in` per output.
std::vector<std::vector<Tap>> axis_taps(std::uint64_t in, std::uint64_t out) {
  std::vector<std::vector<Tap>> taps(out);
  for (std::uint64_t i = 0; i < out; ++i) {
    const std::uint64_t lo = i * in;
    const std::uint64_t hi = lo + in;
    for (std::uint64_t j = lo / out; j * out < hi; ++j) {
      const std::uint64_t start = j * out > lo ? j * out : lo;
      const std::uint64_t end = (j + 1) * out < hi ? (j + 1) * out : hi;
      taps[i].push_back({j, end - start});
    }
  }
  return taps;
}

std::uint64_t rounded_quotient(std::uint64_t num, std::uint64_t den) {
  return (num + den / 2) / den;
}

}  // namespace

PixelBox pixel_box(const Box& points, float pixels_per_point) {
  const auto pixels = [pixels_per_point](float v) {
    return static_cast<double>(v) * static_cast<double>(pixels_per_point);
  };
  PixelBox box;
  box.x = fmath::sat_i64(fmath::round(pixels(points.min.x)));
  box.y = fmath::sat_i64(fmath::round(pixels(points.min.y)));
  box.width = fmath::sat_u64(fmath::round(pixels(points.width())));
  box.height = fmath::sat_u64(fmath::round(pixels(points.height())));
  return box;
}

Box points_box(const PixelBox& pixels, float pixels_per_point) {
  const float ratio = pixels_per_point > 0 ? pixels_per_point : 1.0f;
  const float x = static_cast<float>(pixels.x) / ratio;
  const float y = static_cast<float>(pixels.y) / ratio;
  return {{x, y},
          {static_cast<float>(pixels.x + static_cast<std::int64_t>(pixels.width)) / ratio,
           static_cast<float>(pixels.y + static_cast<std::int64_t>(pixels.height)) / ratio}};
}

RgbaImage area_resample(const RgbaImage& image, std::uint64_t width, std::uint64_t height) {
  RgbaImage out{width, height, {}};
  if (width == 0 || height == 0 || image.width == 0 || image.height == 0 ||
      image.pixels.size() < image.width * image.height * 4) {
    return RgbaImage{};
  }
  out.pixels.resize(width * height * 4);
  const auto columns = axis_taps(image.width, width);
  const auto rows = axis_taps(image.height, height);
  const std::uint64_t total = image.width * image.height;  // the weights of one output pixel
  pool::parallel_rows(height, [&](std::size_t y) {
    // Premultiplied sums: colour × alpha × weight, and alpha × weight.
    std::vector<std::uint64_t> sums(width * 4, 0);
    for (const Tap& row : rows[y]) {
      const std::uint8_t* line = image.pixels.data() + row.source * image.width * 4;
      for (std::uint64_t x = 0; x < width; ++x) {
        std::uint64_t* sum = sums.data() + x * 4;
        for (const Tap& column : columns[x]) {
          const std::uint8_t* p = line + column.source * 4;
          const std::uint64_t weight = row.weight * column.weight * p[3];
          sum[0] += weight * p[0];
          sum[1] += weight * p[1];
          sum[2] += weight * p[2];
          sum[3] += weight;
        }
      }
    }
    std::uint8_t* dst = out.pixels.data() + y * width * 4;
    for (std::uint64_t x = 0; x < width; ++x) {
      const std::uint64_t* sum = sums.data() + x * 4;
      const std::uint64_t alpha = sum[3];
      for (int c = 0; c < 3; ++c)
        dst[x * 4 + c] = static_cast<std::uint8_t>(alpha ? rounded_quotient(sum[c], alpha) : 0);
      dst[x * 4 + 3] = static_cast<std::uint8_t>(rounded_quotient(alpha, total));
    }
  });
  return out;
}

}  // namespace morvale
