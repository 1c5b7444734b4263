#include "render/post.hpp"

#include <array>
#include <cstdlib>
#include <span>
#include <vector>

#include "seeds/seeds.hpp"
#include "fmath/fmath.hpp"
#include "platform/pool.hpp"
#include "detail/row_noise.hpp"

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

struct BloomGrid {
  std::vector<Rgb> cells;
  std::uint64_t cell = 1;  // E: pixels per cell side
  std::uint64_t gw = 0, gh = 0;

  Rgb& at(std::uint64_t gx, std::uint64_t gy) { return cells[gy * gw + gx]; }
  const Rgb& at(std::uint64_t gx, std::uint64_t gy) const { return cells[gy * gw + gx]; }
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
  Rgb* cells = grid.cells.data() + gy * grid.gw;
  for (std::uint64_t y = y_begin; y < y_end; ++y) {
    const Rgb* row = canvas.colour.data() + y * canvas.width;
    for (std::uint64_t gx = 0; gx < grid.gw; ++gx) {
      const std::uint64_t x_begin = gx * grid.cell;
      const std::uint64_t x_end =
          x_begin + grid.cell < canvas.width ? x_begin + grid.cell : canvas.width;
      Rgb sum = cells[gx];
      for (std::uint64_t x = x_begin; x < x_end; ++x) {
        const Rgb& p = row[x];
        const float lum = (0.2126f * p.r + 0.7152f * p.g) + 0.0722f * p.b;
        const float over = (lum - threshold) / knee;
        const float k = over > 0.0f ? over : 0.0f;  // max(over, 0), a NaN giving 0
        sum.r = sum.r + k * p.r;
        sum.g = sum.g + k * p.g;
        sum.b = sum.b + k * p.b;
      }
      cells[gx] = sum;
    }
  }
  for (std::uint64_t gx = 0; gx < grid.gw; ++gx) {
    const std::uint64_t x_begin = gx * grid.cell;
    const std::uint64_t x_end =
        x_begin + grid.cell < canvas.width ? x_begin + grid.cell : canvas.width;
    const auto count = static_cast<float>((y_end - y_begin) * (x_end - x_begin));
    Rgb& cell = cells[gx];
    cell = {cell.r / count, cell.g / count, cell.b / count};
  }
}

void bright_pass(const Canvas& canvas, float threshold, BloomGrid& grid) {
  platform::pool::parallel_rows(
      grid.gh, [&](std::size_t gy) { bright_pass_row(canvas, threshold, gy, grid); });
}

std::int64_t clamp_index(std::int64_t i, std::int64_t last) {
  return i < 0 ? 0 : (i > last ? last : i);
}

void add_into(Rgb& sum, const Rgb& v) {
  sum.r = sum.r + v.r;
  sum.g = sum.g + v.g;
  sum.b = sum.b + v.b;
}

Rgb scaled(float inv, const Rgb& sum) { return {inv * sum.r, inv * sum.g, inv * sum.b}; }

void slide(Rgb& sum, const Rgb& entering, const Rgb& leaving) {
  sum.r = sum.r + (entering.r - leaving.r);
  sum.g = sum.g + (entering.g - leaving.g);
  sum.b = sum.b + (entering.b - leaving.b);
}

// Box filter of 2m + 1 taps along each grid row, clamped at the ends, with a running sum.
void blur_rows(const BloomGrid& in, BloomGrid& out, std::int64_t m, float inv) {
  const auto last = static_cast<std::int64_t>(in.gw) - 1;
  for (std::uint64_t gy = 0; gy < in.gh; ++gy) {
    const Rgb* src = in.cells.data() + gy * in.gw;
    Rgb* dst = out.cells.data() + gy * in.gw;
    Rgb sum{};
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
                  std::vector<Rgb>& sums) {
  const auto last = static_cast<std::int64_t>(in.gh) - 1;
  const std::uint64_t gw = in.gw;
  sums.assign(gw, Rgb{});
  for (std::int64_t k = 0; k <= 2 * m; ++k) {
    const Rgb* src = in.cells.data() + static_cast<std::uint64_t>(clamp_index(k - m, last)) * gw;
    for (std::uint64_t c = 0; c < gw; ++c) add_into(sums[c], src[c]);
  }
  for (std::int64_t r = 0; r <= last; ++r) {
    Rgb* dst = out.cells.data() + static_cast<std::uint64_t>(r) * gw;
    const Rgb* entering =
        in.cells.data() + static_cast<std::uint64_t>(clamp_index(r + m + 1, last)) * gw;
    const Rgb* leaving =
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

float screen_channel(float v, float c) { return 1.0f - (1.0f - v) * (1.0f - c); }

// Bilinear read of the blurred grid, screen-blended onto every pixel of one row.
void bloom_add_rows(std::span<Rgb> row, std::uint64_t y, const BloomGrid& grid,
                    std::span<const BilinearTap> columns, float strength) {
  const BilinearTap ty = bilinear_tap(y, grid.cell, grid.gh);
  const Rgb* top_row = grid.cells.data() + ty.i0 * grid.gw;
  const Rgb* bottom_row = grid.cells.data() + ty.i1 * grid.gw;
  const float wy = ty.t;
  const float wy0 = 1.0f - wy;
  for (std::size_t x = 0; x < row.size(); ++x) {
    const BilinearTap& tx = columns[x];
    const float wx0 = 1.0f - tx.t;
    auto channel = [&](float Rgb::*ch, float c) {
      const float top = top_row[tx.i1].*ch * tx.t + top_row[tx.i0].*ch * wx0;
      const float bottom = bottom_row[tx.i1].*ch * tx.t + bottom_row[tx.i0].*ch * wx0;
      const float lit = (bottom * wy + top * wy0) * strength;
      const float v = lit < 1.0f ? lit : 1.0f;  // min(lit, 1), a NaN giving 1
      return screen_channel(v, c);
    };
    Rgb& p = row[x];
    p = {channel(&Rgb::r, p.r), channel(&Rgb::g, p.g), channel(&Rgb::b, p.b)};
  }
}

// ---- paper texture --------------------------------------------------------------------------

constexpr double SECOND_OCTAVE = 2.03;
constexpr double THIRD_OCTAVE = 4.120899999999999;  // 2.03 x 2.03 in 64-bit floats
constexpr std::size_t PAPER_LAYERS = 5;  // three octaves of the base pattern, fibres, fine grain

// The x inputs of the five noise layers for canvas column x (X = x / scale).
std::array<double, PAPER_LAYERS> paper_inputs_x(double X) {
  const double bx = 7.0 * X;
  return {bx, bx * SECOND_OCTAVE, bx * THIRD_OCTAVE, 220.0 * X, 900.0 * X};
}

std::array<double, PAPER_LAYERS> paper_inputs_y(double Y) {
  const double by = 7.0 * Y;
  return {by, by * SECOND_OCTAVE, by * THIRD_OCTAVE, 26.0 * Y, 900.0 * Y};
}

std::array<std::uint64_t, PAPER_LAYERS> paper_seeds(std::uint64_t seed) {
  return {seed, seed + 40503, seed + 81006, seed ^ 0xF1B2, seed ^ 0x7007};
}

float paper_factor(const std::array<double, PAPER_LAYERS>& n, float amount) {
  const double fbm = ((0.5 * n[0] + 0.25 * n[1]) + 0.125 * n[2]) / 0.875;
  const float mix = (0.55f * static_cast<float>(fbm) + 0.22f * static_cast<float>(n[3])) +
                    0.12f * static_cast<float>(n[4]);
  return mix * amount + 1.0f;
}

struct PaperParams {
  double scale;
  float amount;
  std::uint64_t seed;
  // Per canvas column, the noise columns of the five layers; empty when some x input has no
  // column (then every value comes from gradient_noise directly).
  std::vector<NoiseColumn> columns;
};

void paper_texture_rows(std::span<Rgb> row, std::uint64_t y, const PaperParams& params) {
  const double Y = static_cast<double>(y) / params.scale;
  const auto ys = paper_inputs_y(Y);
  const auto seeds = paper_seeds(params.seed);
  std::array<RowNoise, PAPER_LAYERS> layers{RowNoise(ys[0], seeds[0]), RowNoise(ys[1], seeds[1]),
                                            RowNoise(ys[2], seeds[2]), RowNoise(ys[3], seeds[3]),
                                            RowNoise(ys[4], seeds[4])};
  bool finite_row = true;
  for (double v : ys) finite_row = finite_row && fmath::is_finite(v);
  const bool tabled = finite_row && !params.columns.empty();
  std::array<double, PAPER_LAYERS> n{};
  for (std::size_t x = 0; x < row.size(); ++x) {
    if (tabled) {
      const NoiseColumn* cols = params.columns.data() + x * PAPER_LAYERS;
      for (std::size_t k = 0; k < PAPER_LAYERS; ++k) n[k] = layers[k].at(cols[k]);
    } else {
      const auto xs = paper_inputs_x(static_cast<double>(x) / params.scale);
      for (std::size_t k = 0; k < PAPER_LAYERS; ++k)
        n[k] = seeds::gradient_noise(xs[k], ys[k], seeds[k]);
    }
    const float f = paper_factor(n, params.amount);
    Rgb& p = row[x];
    p = {p.r * f, p.g * f, p.b * f};
  }
}

std::vector<NoiseColumn> paper_columns(std::uint64_t width, double scale) {
  std::vector<NoiseColumn> columns(width * PAPER_LAYERS);
  for (std::uint64_t x = 0; x < width; ++x) {
    const auto xs = paper_inputs_x(static_cast<double>(x) / scale);
    for (std::size_t k = 0; k < PAPER_LAYERS; ++k) {
      if (!has_noise_column(xs[k])) return {};
      columns[x * PAPER_LAYERS + k] = noise_column(xs[k]);
    }
  }
  return columns;
}

// ---- vignette -------------------------------------------------------------------------------

struct VignetteParams {
  double x0, y0, x1, y1;  // the pixels it reaches, in pixels
  double cx, cy, rad;     // centre and half-diagonal of its rectangle
  float strength;
};

void vignette_rows(std::span<Rgb> row, std::uint64_t y, const VignetteParams& v) {
  const double py = static_cast<double>(y) + 0.5;
  if (!(v.y0 <= py && py <= v.y1)) return;
  const double dy = py - v.cy;
  for (std::size_t x = 0; x < row.size(); ++x) {
    const double px = static_cast<double>(x) + 0.5;
    if (!(v.x0 <= px && px <= v.x1)) continue;
    const double dx = px - v.cx;
    const double d = fmath::sqrt(dx * dx + dy * dy);
    const double t = fmath::clamp((d / v.rad - 0.45) / 0.65, 0.0, 1.0);
    const double s = (3.0 - 2.0 * t) * (t * t);
    const float f = 1.0f - static_cast<float>(s) * v.strength;
    Rgb& p = row[x];
    p = {p.r * f, p.g * f, p.b * f};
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
  grid.cells.assign(grid.gw * grid.gh, Rgb{});
  bright_pass(canvas, threshold, grid);

  const auto m = static_cast<std::int64_t>(layout.blur_radius);
  const float inv = 1.0f / static_cast<float>(2 * m + 1);
  BloomGrid spare = grid;
  std::vector<Rgb> column_sums;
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

void paper_texture(Canvas& canvas, float amount, std::uint64_t seed) {
  require_rows(canvas);
  const PaperParams params{canvas.scale, amount, seed, paper_columns(canvas.width, canvas.scale)};
  platform::pool::parallel_rows(
      canvas.height, [&](std::size_t y) { paper_texture_rows(canvas_row(canvas, y), y, params); });
}

void vignette(Canvas& canvas, const CanvasRect& rect, float strength) {
  vignette(canvas, rect, strength, rect);
}

void vignette(Canvas& canvas, const CanvasRect& rect, float strength, const CanvasRect& reach) {
  require_rows(canvas);
  VignetteParams v{};
  const double x0 = rect.x0 * canvas.scale;
  const double y0 = rect.y0 * canvas.scale;
  const double x1 = rect.x1 * canvas.scale;
  const double y1 = rect.y1 * canvas.scale;
  v.cx = (x0 + x1) * 0.5;
  v.cy = (y1 + y0) * 0.5;
  const double h = y1 - y0;
  const double w = x1 - x0;
  v.rad = fmath::sqrt(h * h + w * w) * 0.5;
  v.x0 = reach.x0 * canvas.scale;
  v.y0 = reach.y0 * canvas.scale;
  v.x1 = reach.x1 * canvas.scale;
  v.y1 = reach.y1 * canvas.scale;
  v.strength = strength;
  // A rectangle of no extent has no corners to darken (its half-diagonal would divide by zero).
  if (!(v.rad > 0.0)) return;
  platform::pool::parallel_rows(canvas.height,
                                [&](std::size_t y) { vignette_rows(canvas_row(canvas, y), y, v); });
}

}  // namespace morvale::render