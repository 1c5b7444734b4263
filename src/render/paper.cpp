// The paper texture and the vignette. Both multiply a pixel by a factor of their own, the paper's
// first; run together, each pixel takes the two products in that order in one visit, the same
// bits as two passes over the canvas.
#include <array>
#include <cstdlib>
#include <span>
#include <vector>

#include "detail/row_noise.hpp"
#include "fmath/fmath.hpp"
#include "platform/hash.hpp"
#include "platform/pool.hpp"
#include "render/post.hpp"
#include "seeds/seeds.hpp"

namespace morvale::render {

namespace {

constexpr double SECOND_OCTAVE = 2.03;
constexpr double THIRD_OCTAVE = 4.120899999999999;  // 2.03 x 2.03 in 64-bit floats
constexpr std::size_t PAPER_LAYERS = 5;  // three octaves of the base pattern, fibres, fine grain

// Rows a worker takes at a time; neighbouring rows share most noise lattice rows.
constexpr std::uint64_t ROW_BLOCK = 16;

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

float paper_factor(double n0, double n1, double n2, double n3, double n4, float amount) {
  const double fbm = ((0.5 * n0 + 0.25 * n1) + 0.125 * n2) / 0.875;
  const float mix = (0.55f * static_cast<float>(fbm) + 0.22f * static_cast<float>(n3)) +
                    0.12f * static_cast<float>(n4);
  return mix * amount + 1.0f;
}

// Two doubles side by side: GCC's vectors do lane-wise IEEE operations, so each lane computes
// the bits of the scalar expression.
using Lanes = double __attribute__((vector_size(16)));

Lanes load_lanes(const double* p) {
  Lanes v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}

void store_lanes(double* p, Lanes v) { __builtin_memcpy(p, &v, sizeof v); }

// One noise layer along a canvas row, the same for every row: per pixel its lattice column,
// counted from that of pixel 0, and its offset and fade in that column (as noise_column).
struct LayerColumns {
  std::uint64_t first_ix = 0;
  std::size_t lattice = 0;  // lattice columns reached, the right corner of the last included
  std::vector<std::uint32_t> cell;
  std::vector<double> u, u1, fu;
};

// A lattice column's corners on the two lattice rows around a canvas row: the x components of
// the gradients and their y components times v (top) and v - 1 (bottom), as RowNoise holds them.
struct CornerPair {
  double top_x, top_yv, bottom_x, bottom_yv1;
};

// The raw gradients of one lattice row at the lattice columns of a layer.
using LatticeRow = std::vector<seeds::NoiseDirection>;

struct PaperParams {
  double scale = 1;
  float amount = 0;
  std::array<std::uint64_t, PAPER_LAYERS> seeds{};
  // Empty when some x input has no lattice column (then every value comes from gradient_noise).
  std::array<LayerColumns, PAPER_LAYERS> layers;
  bool tabled = false;
};

// The vignette's reach and falloff; off when it changes nothing.
struct VignetteParams {
  bool on = false;
  double y0 = 0, y1 = 0;                 // the rows it reaches, in pixels
  double cy = 0, rad = 0;                // centre row and half-diagonal of its rectangle
  std::uint64_t x_begin = 0, x_end = 0;  // the columns it reaches
  std::vector<double> dx2;               // per reached column, (x + 0.5 - centre)²
  float strength = 0;
};

bool tabulate_layers(std::uint64_t width, double scale,
                     std::array<LayerColumns, PAPER_LAYERS>& layers) {
  for (LayerColumns& l : layers) {
    l.cell.resize(width);
    l.u.resize(width + 1);  // one spare, so the pair loop may read past an odd end
    l.u1.resize(width + 1);
    l.fu.resize(width + 1);
  }
  for (std::uint64_t x = 0; x < width; ++x) {
    const auto xs = paper_inputs_x(static_cast<double>(x) / scale);
    for (std::size_t k = 0; k < PAPER_LAYERS; ++k) {
      if (!has_noise_column(xs[k])) return false;
      const NoiseColumn c = noise_column(xs[k]);
      LayerColumns& l = layers[k];
      if (x == 0) l.first_ix = c.ix;
      const std::uint64_t offset = c.ix - l.first_ix;  // columns grow with x
      if (offset >= 0xFFFFFFFEull) return false;
      l.cell[x] = static_cast<std::uint32_t>(offset);
      l.u[x] = c.u;
      l.u1[x] = c.u1;
      l.fu[x] = c.fu;
    }
  }
  for (LayerColumns& l : layers) {
    l.lattice = static_cast<std::size_t>(l.cell[width - 1]) + 2;
    l.cell.push_back(l.cell[width - 1]);  // the spare pixel reads a real cell
  }
  return true;
}

PaperParams paper_params(const Canvas& canvas, float amount, std::uint64_t seed) {
  PaperParams p;
  p.scale = canvas.scale;
  p.amount = amount;
  p.seeds = paper_seeds(seed);
  p.tabled = tabulate_layers(canvas.width, canvas.scale, p.layers);
  return p;
}

// What one worker keeps from row to row of its block: per layer, the lattice rows last built.
struct LayerState {
  bool valid = false;
  std::uint64_t iy = 0;
  LatticeRow top, bottom;
  std::vector<CornerPair> corners;
};

struct RowScratch {
  std::array<LayerState, PAPER_LAYERS> layers;
  std::array<std::vector<double>, PAPER_LAYERS> noise;
  std::vector<float> factor;
};

// corner() of RowNoise: the gradient of lattice corner (i, j) from i * GAMMA and seed ^ j *
// LATTICE_Y.
void lattice_row(std::uint64_t first_ix, std::size_t count, std::uint64_t row_key,
                 LatticeRow& out) {
  out.resize(count);
  std::uint64_t column_key = first_ix * platform::SPLITMIX_GAMMA;
  for (std::size_t i = 0; i < count; ++i, column_key += platform::SPLITMIX_GAMMA) {
    const std::uint64_t h = platform::splitmix64(column_key ^ row_key);
    out[i] = seeds::NOISE_DIRECTIONS[h >> 60];
  }
}

std::uint64_t row_key(std::uint64_t seed, std::uint64_t iy) {
  return seed ^ (iy * platform::LATTICE_Y_MULTIPLIER);
}

// The lattice rows iy and iy + 1 of a layer; the previous row's bottom becomes the new top when
// the canvas row moves one lattice row down.
void load_lattice_rows(LayerState& s, const LayerColumns& l, std::uint64_t seed, std::uint64_t iy) {
  if (s.valid && s.iy == iy) return;
  if (s.valid && s.iy + 1 == iy) {
    s.top.swap(s.bottom);
  } else {
    lattice_row(l.first_ix, l.lattice, row_key(seed, iy), s.top);
  }
  lattice_row(l.first_ix, l.lattice, row_key(seed, iy + 1), s.bottom);
  s.valid = true;
  s.iy = iy;
}

// gradient_noise of one layer at every pixel of a row whose lattice input is y (finite, not
// negative), in RowNoise's operations and order.
void layer_row(const LayerColumns& l, LayerState& s, std::uint64_t seed, double y,
               std::uint64_t width, double* out) {
  const double fy = fmath::floor(y);
  const auto iy = static_cast<std::uint64_t>(fmath::sat_i64(fy));
  const double v = y - fy;
  const double v1 = v - 1.0;
  const double fv = noise_fade(v);
  load_lattice_rows(s, l, seed, iy);
  s.corners.resize(l.lattice);
  for (std::size_t i = 0; i < l.lattice; ++i) {
    s.corners[i] = {s.top[i].x, s.top[i].y * v, s.bottom[i].x, s.bottom[i].y * v1};
  }
  const CornerPair* c = s.corners.data();
  const Lanes fv2 = {fv, fv};
  const Lanes root2 = {1.414, 1.414};
  // Pixels in pairs; an odd last pixel pairs with the spare column, whose value is dropped.
  for (std::uint64_t x = 0; x < width; x += 2) {
    const CornerPair& l0 = c[l.cell[x]];
    const CornerPair& r0 = c[l.cell[x] + 1];
    const CornerPair& l1 = c[l.cell[x + 1]];
    const CornerPair& r1 = c[l.cell[x + 1] + 1];
    const Lanes u = load_lanes(&l.u[x]);
    const Lanes u1 = load_lanes(&l.u1[x]);
    const Lanes fu = load_lanes(&l.fu[x]);
    const Lanes a = Lanes{l0.top_x, l1.top_x} * u + Lanes{l0.top_yv, l1.top_yv};
    const Lanes b = Lanes{r0.top_x, r1.top_x} * u1 + Lanes{r0.top_yv, r1.top_yv};
    const Lanes cc = Lanes{l0.bottom_x, l1.bottom_x} * u + Lanes{l0.bottom_yv1, l1.bottom_yv1};
    const Lanes d = Lanes{r0.bottom_x, r1.bottom_x} * u1 + Lanes{r0.bottom_yv1, r1.bottom_yv1};
    const Lanes e = a + fu * (b - a);
    const Lanes f = cc + fu * (d - cc);
    store_lanes(out + x, (e + fv2 * (f - e)) * root2);
  }
}

// The paper factor of every pixel of row y.
void paper_factors(const PaperParams& p, std::uint64_t y, std::uint64_t width, RowScratch& s) {
  const auto ys = paper_inputs_y(static_cast<double>(y) / p.scale);
  bool finite_row = true;
  for (double v : ys) finite_row = finite_row && fmath::is_finite(v);
  s.factor.resize(width);
  if (p.tabled && finite_row) {
    for (std::size_t k = 0; k < PAPER_LAYERS; ++k) {
      s.noise[k].resize(width + 1);
      layer_row(p.layers[k], s.layers[k], p.seeds[k], ys[k], width, s.noise[k].data());
    }
    for (std::uint64_t x = 0; x < width; ++x) {
      s.factor[x] = paper_factor(s.noise[0][x], s.noise[1][x], s.noise[2][x], s.noise[3][x],
                                 s.noise[4][x], p.amount);
    }
    return;
  }
  for (std::uint64_t x = 0; x < width; ++x) {
    const auto xs = paper_inputs_x(static_cast<double>(x) / p.scale);
    std::array<double, PAPER_LAYERS> n{};
    for (std::size_t k = 0; k < PAPER_LAYERS; ++k)
      n[k] = seeds::gradient_noise(xs[k], ys[k], p.seeds[k]);
    s.factor[x] = paper_factor(n[0], n[1], n[2], n[3], n[4], p.amount);
  }
}

float vignette_factor(const VignetteParams& v, double dx2, double dy2) {
  const double d = fmath::sqrt(dx2 + dy2);
  const double t = fmath::clamp((d / v.rad - 0.45) / 0.65, 0.0, 1.0);
  const double s = (3.0 - 2.0 * t) * (t * t);
  return 1.0f - static_cast<float>(s) * v.strength;
}

void scale_pixel(Rgb& p, float f) { p = {p.r * f, p.g * f, p.b * f}; }

void vignette_row(std::span<Rgb> row, std::uint64_t y, const VignetteParams& v) {
  const double py = static_cast<double>(y) + 0.5;
  if (!v.on || !(v.y0 <= py && py <= v.y1)) return;
  const double dy = py - v.cy;
  const double dy2 = dy * dy;
  for (std::uint64_t x = v.x_begin; x < v.x_end; ++x)
    scale_pixel(row[x], vignette_factor(v, v.dx2[x - v.x_begin], dy2));
}

// Paper (when given), then vignette, on every row of the canvas.
void finish_rows(Canvas& canvas, const PaperParams* paper, const VignetteParams& vignette) {
  const std::uint64_t width = canvas.width;
  const std::uint64_t blocks = (canvas.height + ROW_BLOCK - 1) / ROW_BLOCK;
  platform::pool::parallel_rows(blocks, [&](std::size_t b) {
    RowScratch scratch;
    const std::uint64_t begin = b * ROW_BLOCK;
    const std::uint64_t end = begin + ROW_BLOCK < canvas.height ? begin + ROW_BLOCK : canvas.height;
    for (std::uint64_t y = begin; y < end; ++y) {
      const std::span<Rgb> row = std::span<Rgb>(canvas.colour).subspan(y * width, width);
      if (paper != nullptr) {
        paper_factors(*paper, y, width, scratch);
        for (std::uint64_t x = 0; x < width; ++x) scale_pixel(row[x], scratch.factor[x]);
      }
      vignette_row(row, y, vignette);
    }
  });
}

// Row split of a canvas with no row length would never end; it is a programming error.
void require_rows(const Canvas& canvas) {
  if (canvas.width == 0 || canvas.colour.size() != canvas.width * canvas.height) std::abort();
}

VignetteParams vignette_params(const Canvas& canvas, const CanvasRect& rect, float strength,
                               const CanvasRect& reach) {
  VignetteParams v;
  const double x0 = rect.x0 * canvas.scale;
  const double y0 = rect.y0 * canvas.scale;
  const double x1 = rect.x1 * canvas.scale;
  const double y1 = rect.y1 * canvas.scale;
  const double cx = (x0 + x1) * 0.5;
  v.cy = (y1 + y0) * 0.5;
  const double h = y1 - y0;
  const double w = x1 - x0;
  v.rad = fmath::sqrt(h * h + w * w) * 0.5;
  v.y0 = reach.y0 * canvas.scale;
  v.y1 = reach.y1 * canvas.scale;
  v.strength = strength;
  // A rectangle of no extent has no corners to darken (its half-diagonal would divide by zero).
  if (!(v.rad > 0.0)) return v;
  const double rx0 = reach.x0 * canvas.scale;
  const double rx1 = reach.x1 * canvas.scale;
  // The reached columns: pixel centres within [rx0, rx1], a run since the centres increase.
  std::uint64_t x = 0;
  while (x < canvas.width && !(rx0 <= static_cast<double>(x) + 0.5)) ++x;
  v.x_begin = x;
  while (x < canvas.width && static_cast<double>(x) + 0.5 <= rx1) {
    const double dx = (static_cast<double>(x) + 0.5) - cx;
    v.dx2.push_back(dx * dx);
    ++x;
  }
  v.x_end = x;
  v.on = v.x_end > v.x_begin;
  return v;
}

}  // namespace

void paper_texture(Canvas& canvas, float amount, std::uint64_t seed) {
  require_rows(canvas);
  const PaperParams paper = paper_params(canvas, amount, seed);
  finish_rows(canvas, &paper, VignetteParams{});
}

void vignette(Canvas& canvas, const CanvasRect& rect, float strength) {
  vignette(canvas, rect, strength, rect);
}

void vignette(Canvas& canvas, const CanvasRect& rect, float strength, const CanvasRect& reach) {
  require_rows(canvas);
  const VignetteParams v = vignette_params(canvas, rect, strength, reach);
  if (v.on) finish_rows(canvas, nullptr, v);
}

void paper_and_vignette(Canvas& canvas, float amount, std::uint64_t seed, const CanvasRect& rect,
                        float strength, const CanvasRect& reach) {
  require_rows(canvas);
  const PaperParams paper = paper_params(canvas, amount, seed);
  finish_rows(canvas, &paper, vignette_params(canvas, rect, strength, reach));
}

}  // namespace morvale::render
