#include "render/post.hpp"

#include <cstdlib>
#include <span>
#include <vector>

#include "fmath/fmath.hpp"
#include "platform/pool.hpp"

namespace morvale::render {

namespace {

std::span<Rgb> canvas_row(Canvas& canvas, std::uint64_t y) {
  return std::span<Rgb>(canvas.colour).subspan(y * canvas.width, canvas.width);
}

// Row split of a canvas with no row length would never end; it is a programming error.
void require_rows(const Canvas& canvas) {
  if (canvas.width == 0 || canvas.colour.size() != canvas.width * canvas.height) std::abort();
}

// ---- bloom ---------------------------------------------------------------------------------

// A pixel's three channels and a spare lane: GCC's vectors do lane-wise IEEE operations, so each
// channel takes the bits of its scalar expression.
using Channels = float __attribute__((vector_size(16)));

Channels channels_of(const Rgb& p) {
  Channels v{};
  __builtin_memcpy(&v, &p, sizeof(Rgb));
  return v;
}

void store_channels(Rgb& p, Channels v) {
  __builtin_memcpy(static_cast<void*>(&p), &v, sizeof(Rgb));
}

Channels splat(float v) { return Channels{v, v, v, v}; }

// The cells' three channels side by side, each summed, blurred and read as its own scalar.
struct BloomGrid {
  std::vector<Channels> cells;
  std::uint64_t cell = 1;  // E: pixels per cell side
  std::uint64_t gw = 0, gh = 0;
};

std::uint64_t bloom_cell_size(double pixel_radius) {
  const std::uint64_t e = fmath::sat_u64(pixel_radius / 6.0);
  if (e == 0) return 1;
  return e < 16 ? e : 16;
}

std::uint64_t bloom_blur_radius(double pixel_radius, std::uint64_t cell) {
  const std::uint64_t m = fmath::sat_u64(pixel_radius / static_cast<double>(cell));
  return m < 1 ? 1 : m;
}

// Mean of k x colour over each cell, where k is how far the luminance exceeds the threshold.
// Cells are independent, so walking the pixels row by row keeps each cell's order of sums (its
// rows top to bottom, each left to right) while reading memory in order, and grid rows can be
// summed on separate workers with the same result. A cell's pixel counter, one added per pixel,
// is its pixel count exactly.
void bright_pass_row(const Canvas& canvas, float threshold, std::uint64_t gy, BloomGrid& grid) {
  const float knee = fmath::max(1.0f - threshold, 0.001f);
  const std::uint64_t y_begin = gy * grid.cell;
  const std::uint64_t y_end =
      y_begin + grid.cell < canvas.height ? y_begin + grid.cell : canvas.height;
  Channels* cells = grid.cells.data() + gy * grid.gw;
  for (std::uint64_t y = y_begin; y < y_end; ++y) {
    const Rgb* row = canvas.colour.data() + y * canvas.width;
    for (std::uint64_t gx = 0; gx < grid.gw; ++gx) {
      const std::uint64_t x_begin = gx * grid.cell;
      const std::uint64_t x_end =
          x_begin + grid.cell < canvas.width ? x_begin + grid.cell : canvas.width;
      // Per channel, sum = sum + k × channel.
      Channels sum = cells[gx];
      for (std::uint64_t x = x_begin; x < x_end; ++x) {
        const Rgb& p = row[x];
        const float lum = (0.2126f * p.r + 0.7152f * p.g) + 0.0722f * p.b;
        const float over = (lum - threshold) / knee;
        const float k = over > 0.0f ? over : 0.0f;  // max(over, 0), a NaN giving 0
        sum = sum + splat(k) * channels_of(p);
      }
      cells[gx] = sum;
    }
  }
  for (std::uint64_t gx = 0; gx < grid.gw; ++gx) {
    const std::uint64_t x_begin = gx * grid.cell;
    const std::uint64_t x_end =
        x_begin + grid.cell < canvas.width ? x_begin + grid.cell : canvas.width;
    const auto count = static_cast<float>((y_end - y_begin) * (x_end - x_begin));
    cells[gx] = cells[gx] / splat(count);
  }
}

void bright_pass(const Canvas& canvas, float threshold, BloomGrid& grid) {
  platform::pool::parallel_rows(
      grid.gh, [&](std::size_t gy) { bright_pass_row(canvas, threshold, gy, grid); });
}

std::int64_t clamp_index(std::int64_t i, std::int64_t last) {
  return i < 0 ? 0 : (i > last ? last : i);
}

void add_into(Channels& sum, Channels v) { sum = sum + v; }

Channels scaled(float inv, Channels sum) { return splat(inv) * sum; }

void slide(Channels& sum, Channels entering, Channels leaving) { sum = sum + (entering - leaving); }

// Box filter of 2m + 1 taps along each grid row, clamped at the ends, with a running sum.
void blur_rows(const BloomGrid& in, BloomGrid& out, std::int64_t m, float inv) {
  const auto last = static_cast<std::int64_t>(in.gw) - 1;
  for (std::uint64_t gy = 0; gy < in.gh; ++gy) {
    const Channels* src = in.cells.data() + gy * in.gw;
    Channels* dst = out.cells.data() + gy * in.gw;
    Channels sum{};
    for (std::int64_t k = 0; k <= 2 * m; ++k) add_into(sum, src[clamp_index(k - m, last)]);
    for (std::int64_t c = 0; c <= last; ++c) {
      dst[c] = scaled(inv, sum);
      slide(sum, src[clamp_index(c + m + 1, last)], src[clamp_index(c - m, last)]);
    }
  }
}

// The same filter down each grid column. All columns advance together, row by row, so the grid
// is read in memory order; each column's own sequence of sums is unchanged.
void blur_columns(const BloomGrid& in, BloomGrid& out, std::int64_t m, float inv,
                  std::vector<Channels>& sums) {
  const auto last = static_cast<std::int64_t>(in.gh) - 1;
  const std::uint64_t gw = in.gw;
  sums.assign(gw, Channels{});
  for (std::int64_t k = 0; k <= 2 * m; ++k) {
    const Channels* src =
        in.cells.data() + static_cast<std::uint64_t>(clamp_index(k - m, last)) * gw;
    for (std::uint64_t c = 0; c < gw; ++c) add_into(sums[c], src[c]);
  }
  for (std::int64_t r = 0; r <= last; ++r) {
    Channels* dst = out.cells.data() + static_cast<std::uint64_t>(r) * gw;
    const Channels* entering =
        in.cells.data() + static_cast<std::uint64_t>(clamp_index(r + m + 1, last)) * gw;
    const Channels* leaving =
        in.cells.data() + static_cast<std::uint64_t>(clamp_index(r - m, last)) * gw;
    for (std::uint64_t c = 0; c < gw; ++c) {
      dst[c] = scaled(inv, sums[c]);
      slide(sums[c], entering[c], leaving[c]);
    }
  }
}

// Where a pixel centre falls between two grid cells along one axis.
struct BilinearTap {
  std::uint64_t i0 = 0, i1 = 0;
  float t = 0;
};

BilinearTap bilinear_tap(std::uint64_t pixel, std::uint64_t cell, std::uint64_t cells) {
  const float last = static_cast<float>(cells - 1);
  const float f = fmath::clamp((static_cast<float>(pixel) + 0.5f) / static_cast<float>(cell) - 0.5f,
                               0.0f, last);
  const float fl = fmath::floor(f);
  const std::uint64_t i0 = fmath::sat<std::uint64_t>(fl);
  const std::uint64_t i1 = i0 + 1 < cells - 1 ? i0 + 1 : cells - 1;
  return {i0, i1, f - fl};
}

// Bilinear read of the blurred grid, screen-blended onto every pixel of one row: per channel,
// top = c[i1] t + c[i0] (1 - t) on each grid row, v = min((bottom wy + top (1 - wy)) strength,
// 1) (a NaN giving 1), and the channel becomes 1 - (1 - v)(1 - c).
void bloom_add_rows(std::span<Rgb> row, std::uint64_t y, const BloomGrid& grid,
                    std::span<const BilinearTap> columns, float strength) {
  const BilinearTap ty = bilinear_tap(y, grid.cell, grid.gh);
  const Channels* top_row = grid.cells.data() + ty.i0 * grid.gw;
  const Channels* bottom_row = grid.cells.data() + ty.i1 * grid.gw;
  const Channels wy = splat(ty.t);
  const Channels wy0 = splat(1.0f - ty.t);
  const Channels gain = splat(strength);
  const Channels one = splat(1.0f);
  for (std::size_t x = 0; x < row.size(); ++x) {
    const BilinearTap& tx = columns[x];
    const Channels t = splat(tx.t);
    const Channels wx0 = splat(1.0f - tx.t);
    const Channels top = top_row[tx.i1] * t + top_row[tx.i0] * wx0;
    const Channels bottom = bottom_row[tx.i1] * t + bottom_row[tx.i0] * wx0;
    const Channels lit = (bottom * wy + top * wy0) * gain;
    const Channels v = lit < one ? lit : one;
    Rgb& p = row[x];
    store_channels(p, one - (one - v) * (one - channels_of(p)));
  }
}

}  // namespace

BloomLayout bloom_layout(const Canvas& canvas, double radius) {
  const double pixel_radius = radius * canvas.scale;
  BloomLayout layout;
  layout.cell = bloom_cell_size(pixel_radius);
  layout.grid_width = (canvas.width + layout.cell - 1) / layout.cell;
  layout.grid_height = (canvas.height + layout.cell - 1) / layout.cell;
  layout.blur_radius = bloom_blur_radius(pixel_radius, layout.cell);
  return layout;
}

void bloom(Canvas& canvas, double radius, float strength, float threshold) {
  require_rows(canvas);
  const BloomLayout layout = bloom_layout(canvas, radius);
  BloomGrid grid;
  grid.cell = layout.cell;
  grid.gw = layout.grid_width;
  grid.gh = layout.grid_height;
  grid.cells.assign(grid.gw * grid.gh, Channels{});
  bright_pass(canvas, threshold, grid);

  const auto m = static_cast<std::int64_t>(layout.blur_radius);
  const float inv = 1.0f / static_cast<float>(2 * m + 1);
  BloomGrid spare = grid;
  std::vector<Channels> column_sums;
  for (int iteration = 0; iteration < 3; ++iteration) {
    blur_rows(grid, spare, m, inv);
    blur_columns(spare, grid, m, inv, column_sums);
  }

  std::vector<BilinearTap> columns(canvas.width);
  for (std::uint64_t x = 0; x < canvas.width; ++x) columns[x] = bilinear_tap(x, grid.cell, grid.gw);
  platform::pool::parallel_rows(canvas.height, [&](std::size_t y) {
    bloom_add_rows(canvas_row(canvas, y), y, grid, columns, strength);
  });
}

}  // namespace morvale::render