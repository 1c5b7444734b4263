/*
 * Converts preview boxes between points and framebuffer pixels, and renders pixel data for the
 * preview. shadow_pixels rasterises the 14 layers from preview_shadow at pixel scale into a black
 * image with only alpha set. That image covers every layer plus one pixel of margin and skips the
 * middle the picture will cover. area_resample scales an RGBA image by exact box filtering with
 * integer weights, averaging colour weighted by alpha. Both functions split their work by output
 * row through platform::pool::parallel_rows.
 */
#include "app/panels/shown_preview.hpp"

#include <array>
#include <vector>

#include "fmath/fmath.hpp"
#include "platform/pool.hpp"

namespace morvale::app {

namespace {

// One source pixel, and how much of it one output pixel covers.
struct Tap {
  std::uint64_t source = 0;
  std::uint64_t weight = 0;
};

// For each of `out` pixels over `in` source pixels, the source pixels it covers with the length
// covered, in units of 1 / out of a source pixel: exact integers, summing to `in` per output.
std::vector<std::vector<Tap>> axis_taps(std::uint64_t in, std::uint64_t out) {
  std::vector<std::vector<Tap>> taps(out);
  for (std::uint64_t i = 0; i < out; ++i) {
    // Output i covers [i·in, (i+1)·in) in units of 1/out of a source pixel. With in 3 and out 2,
    // output 0 takes source 0 at weight 2 and source 1 at weight 1, and output 1 takes source 1 at
    // weight 1 and source 2 at weight 2.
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

// Signed distance from (x, y) to the rounded rectangle, negative inside.
float rounded_box_distance(float x, float y, const Box& box, float radius) {
  const float half_w = box.width() * 0.5f;
  const float half_h = box.height() * 0.5f;
  // The radius is clamped between 0 and half the shorter side, so the distance formula holds for
  // any radius passed in.
  const float r = fmath::max(fmath::min(radius, fmath::min(half_w, half_h)), 0.0f);
  const float qx = fmath::abs(x - box.centre().x) - (half_w - r);
  const float qy = fmath::abs(y - box.centre().y) - (half_h - r);
  const float ox = fmath::max(qx, 0.0f);
  const float oy = fmath::max(qy, 0.0f);
  // Outside a corner this is the distance to the corner's circle. Inside, it is the larger of the
  // two negative distances to the edges.
  return fmath::sqrt(ox * ox + oy * oy) + fmath::min(fmath::max(qx, qy), 0.0f) - r;
}

// The layers in framebuffer pixels.
std::array<ShadowLayer, 14> pixel_layers(const PixelBox& image, float pixels_per_point) {
  // A non-positive scale is treated as 1.
  const float ratio = pixels_per_point > 0 ? pixels_per_point : 1.0f;
  std::array<ShadowLayer, 14> layers = preview_shadow(points_box(image, ratio));
  for (ShadowLayer& layer : layers) {
    layer.box = {{layer.box.min.x * ratio, layer.box.min.y * ratio},
                 {layer.box.max.x * ratio, layer.box.max.y * ratio}};
    layer.radius *= ratio;
  }
  return layers;
}

std::uint64_t rounded_quotient(std::uint64_t num, std::uint64_t den) {
  // Rounds halves upward, so 7 / 2 gives 4.
  return (num + den / 2) / den;
}

}  // namespace

PixelBox pixel_box(const Box& points, float pixels_per_point) {
  const auto pixels = [pixels_per_point](float v) {
    return static_cast<double>(v) * static_cast<double>(pixels_per_point);
  };
  PixelBox box;
  // The origin and the size are rounded separately. At 1 pixel per point, min.x 10.3 and width
  // 20.4 give x 10 and width 20.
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

PixelBox shadow_box(const PixelBox& image, float pixels_per_point) {
  const auto layers = pixel_layers(image, pixels_per_point);
  float x0 = layers[0].box.min.x, y0 = layers[0].box.min.y;
  float x1 = layers[0].box.max.x, y1 = layers[0].box.max.y;
  for (const ShadowLayer& layer : layers) {
    x0 = fmath::min(x0, layer.box.min.x);
    y0 = fmath::min(y0, layer.box.min.y);
    x1 = fmath::max(x1, layer.box.max.x);
    y1 = fmath::max(y1, layer.box.max.y);
  }
  PixelBox box;
  // Floor and ceil add at least one whole pixel beyond the outermost layer on each side, so the
  // anti-aliased edges fit inside the box.
  box.x = fmath::sat_i64(fmath::floor(x0 - 1.0f));
  box.y = fmath::sat_i64(fmath::floor(y0 - 1.0f));
  box.width = fmath::sat_u64(fmath::ceil(x1 + 1.0f) - static_cast<float>(box.x));
  box.height = fmath::sat_u64(fmath::ceil(y1 + 1.0f) - static_cast<float>(box.y));
  return box;
}

RgbaImage shadow_pixels(const PixelBox& image, float pixels_per_point) {
  const auto layers = pixel_layers(image, pixels_per_point);
  const PixelBox box = shadow_box(image, pixels_per_point);
  RgbaImage out{box.width, box.height, std::vector<std::uint8_t>(box.width * box.height * 4, 0)};
  // The hidden middle, relative to the texture.
  constexpr std::int64_t HIDDEN_INSET = 4;
  // The hidden middle is the image inset by 4 pixels on each side, in texture coordinates. Nothing
  // is written there, so those pixels stay transparent.
  const std::int64_t hx0 = image.x - box.x + HIDDEN_INSET;
  const std::int64_t hy0 = image.y - box.y + HIDDEN_INSET;
  const std::int64_t hx1 = image.x - box.x + static_cast<std::int64_t>(image.width) - HIDDEN_INSET;
  const std::int64_t hy1 = image.y - box.y + static_cast<std::int64_t>(image.height) - HIDDEN_INSET;
  platform::pool::parallel_rows(box.height, [&](std::size_t row) {
    const auto y = static_cast<std::int64_t>(row);
    std::uint8_t* line = out.pixels.data() + row * box.width * 4;
    for (std::int64_t x = 0; x < static_cast<std::int64_t>(box.width); ++x) {
      if (x >= hx0 && x < hx1 && y >= hy0 && y < hy1) {
        // Setting x to hx1 − 1 lets the loop's increment resume at the first pixel right of the
        // middle.
        x = hx1 - 1;  // on to the right of the hidden middle
        continue;
      }
      // Each layer leaves (1 - coverage × alpha) of what lies beneath; an anti-aliased edge
      // covers a pixel linearly over the pixel that straddles it.
      const float px = static_cast<float>(box.x + x) + 0.5f;
      const float py = static_cast<float>(box.y + y) + 0.5f;
      float kept = 1.0f;
      for (const ShadowLayer& layer : layers) {
        const float d = rounded_box_distance(px, py, layer.box, layer.radius);
        // Coverage runs from 1 at half a pixel inside an edge to 0 at half a pixel outside it; a
        // pixel centre exactly on the edge, where d is 0, gets 0.5.
        const float coverage = fmath::clamp(0.5f - d, 0.0f, 1.0f);
        // For example, two layers that each fully cover a pixel at alpha 51 leave kept at 0.8 ×
        // 0.8 = 0.64, so the pixel's alpha is round(0.36 × 255) = 92.
        kept *= 1.0f - coverage * static_cast<float>(layer.alpha) / 255.0f;
      }
      // Only alpha is written; the colour channels keep the 0 they were created with.
      line[x * 4 + 3] = fmath::sat_u8(fmath::round((1.0f - kept) * 255.0f));
    }
  });
  return out;
}

RgbaImage area_resample(const RgbaImage& image, std::uint64_t width, std::uint64_t height) {
  RgbaImage out{width, height, {}};
  // Any zero size, or a pixel buffer shorter than width × height × 4, gives an empty image.
  if (width == 0 || height == 0 || image.width == 0 || image.height == 0 ||
      image.pixels.size() < image.width * image.height * 4) {
    return RgbaImage{};
  }
  out.pixels.resize(width * height * 4);
  const auto columns = axis_taps(image.width, width);
  const auto rows = axis_taps(image.height, height);
  // For each output pixel, the row weights sum to image.height and the column weights to
  // image.width. Dividing the summed alpha by width × height therefore gives the mean alpha.
  const std::uint64_t total = image.width * image.height;  // the weights of one output pixel
  platform::pool::parallel_rows(height, [&](std::size_t y) {
    // Premultiplied sums: colour × alpha × weight, and alpha × weight.
    std::vector<std::uint64_t> sums(width * 4, 0);
    for (const Tap& row : rows[y]) {
      const std::uint8_t* line = image.pixels.data() + row.source * image.width * 4;
      for (std::uint64_t x = 0; x < width; ++x) {
        std::uint64_t* sum = sums.data() + x * 4;
        for (const Tap& column : columns[x]) {
          const std::uint8_t* p = line + column.source * 4;
          // Source alpha is part of the weight, so transparent pixels add nothing, and the colour
          // is the alpha-weighted mean.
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

}  // namespace morvale::app
