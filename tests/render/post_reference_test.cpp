// The passes against plain transcriptions of their arithmetic: the optimised forms (cell-wise
// bright pass, column sums advancing together, row-wise noise) must give the same bits.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <span>
#include <vector>

#include "seeds/seeds.hpp"
#include "fmath/fmath.hpp"
#include "platform/hash.hpp"
#include "render/post.hpp"
#include "detail/row_noise.hpp"

namespace morvale::render {
namespace {

// Each channel comes from a separate 10-bit field of a splitmix64 hash of the pixel index, so
// values run from 0 up to 1023/700, 1023/800 and 1023/900. Some pixels are therefore brighter than
// 1 and clear any threshold, and every call gives the same canvas.
Canvas lively_canvas(std::uint64_t w, std::uint64_t h) {
  Canvas c(w, h, Rgb{});
  for (std::uint64_t i = 0; i < c.pixel_count(); ++i) {
    const std::uint64_t k = platform::splitmix64(i * 7 + 3);
    c.colour[i] = {static_cast<float>(k & 0x3FF) / 700.0f,
                   static_cast<float>((k >> 10) & 0x3FF) / 800.0f,
                   static_cast<float>((k >> 20) & 0x3FF) / 900.0f};
  }
  return c;
}

// Compares bit patterns rather than values, so identical NaNs count as equal and a rounding
// difference of one bit is caught.
bool same_bits(std::span<const Rgb> a, std::span<const Rgb> b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Rgb)) == 0;
}

using Grid = std::vector<std::vector<Rgb>>;  // [row][column]

// Averages thresholded light into E by E cells, box-blurs the cell grid three times across and
// then down, then spreads it back over the pixels bilinearly and screens it on. Each sum is
// written in the order of operations that bloom must match bit for bit.
void reference_bloom(Canvas& canvas, double radius, float strength, float threshold) {
  const double R = radius * canvas.scale;
  std::uint64_t E = fmath::sat_u64(R / 6.0);
  // Cell size is a sixth of the pixel radius, kept within 1..16: R = 26.2 gives E = 4, any R below
  // 12 gives 1 or 0 and then 1, and R of 96 or more gives 16.
  E = E == 0 ? 1 : (E < 16 ? E : 16);
  // Rounded up so a partial last cell exists: 173 columns with E = 4 give 44 cells, the last
  // holding one column.
  const std::uint64_t gw = (canvas.width + E - 1) / E, gh = (canvas.height + E - 1) / E;
  Grid grid(gh, std::vector<Rgb>(gw));
  for (std::uint64_t gy = 0; gy < gh; ++gy) {
    for (std::uint64_t gx = 0; gx < gw; ++gx) {
      Rgb sum{};
      float count = 0;
      // The min bounds let a partial cell average only the pixels it really covers, which count
      // tallies.
      for (std::uint64_t y = gy * E; y < std::min((gy + 1) * E, canvas.height); ++y) {
        for (std::uint64_t x = gx * E; x < std::min((gx + 1) * E, canvas.width); ++x) {
          const Rgb p = canvas.colour[y * canvas.width + x];
          const float lum = (0.2126f * p.r + 0.7152f * p.g) + 0.0722f * p.b;
          // Light above the threshold is scaled by 1 / (1 - threshold). The 0.001 floor keeps
          // threshold 1 from dividing by zero, and the max with 0 drops everything below the
          // threshold.
          const float k =
              fmath::max((lum - threshold) / fmath::max(1.0f - threshold, 0.001f), 0.0f);
          sum = {sum.r + k * p.r, sum.g + k * p.g, sum.b + k * p.b};
          count = count + 1.0f;
        }
      }
      grid[gy][gx] = {sum.r / count, sum.g / count, sum.b / count};
    }
  }
  // Blur radius in cells, at least 1: R = 26.2 with E = 4 gives M = 6 and a window of 13 cells.
  std::uint64_t M = fmath::sat_u64(R / static_cast<double>(E));
  M = M < 1 ? 1 : M;
  const float inv = 1.0f / static_cast<float>(2 * M + 1);
  const auto m = static_cast<std::int64_t>(M);
  // Clamps a window index to 0..n-1, so a window running past an edge repeats the edge cell.
  auto cl = [](std::int64_t i, std::uint64_t n) {
    return static_cast<std::uint64_t>(
        i < 0 ? 0 : (i > static_cast<std::int64_t>(n) - 1 ? static_cast<std::int64_t>(n) - 1 : i));
  };
  for (int it = 0; it < 3; ++it) {
    Grid tmp = grid;
    for (std::uint64_t r = 0; r < gh; ++r) {
      for (float Rgb::*ch : {&Rgb::r, &Rgb::g, &Rgb::b}) {
        float sum = 0;
        // The first window spans -m..m around index 0, with edge cells repeated.
        for (std::int64_t k = 0; k <= 2 * m; ++k) sum = sum + grid[r][cl(k - m, gw)].*ch;
        for (std::int64_t c = 0; c < static_cast<std::int64_t>(gw); ++c) {
          tmp[r][static_cast<std::uint64_t>(c)].*ch = inv * sum;
          // Running sum: the difference between the entering cell c+m+1 and the leaving cell c-m
          // is formed first and then added, an order that affects rounding.
          sum = sum + (grid[r][cl(c + m + 1, gw)].*ch - grid[r][cl(c - m, gw)].*ch);
        }
      }
    }
    // The vertical pass reads tmp and writes grid, so grid holds the finished blur after each of
    // the three iterations.
    for (std::uint64_t c = 0; c < gw; ++c) {
      for (float Rgb::*ch : {&Rgb::r, &Rgb::g, &Rgb::b}) {
        float sum = 0;
        for (std::int64_t k = 0; k <= 2 * m; ++k) sum = sum + tmp[cl(k - m, gh)][c].*ch;
        for (std::int64_t r = 0; r < static_cast<std::int64_t>(gh); ++r) {
          grid[static_cast<std::uint64_t>(r)][c].*ch = inv * sum;
          sum = sum + (tmp[cl(r + m + 1, gh)][c].*ch - tmp[cl(r - m, gh)][c].*ch);
        }
      }
    }
  }
  // Maps a pixel to a position between cell centres. With E = 4 and p = 5: f = 5.5/4 - 0.5 =
  // 0.875, giving i0 = 0, i1 = 1 and t = 0.875. Edge pixels clamp onto the first or last cell.
  auto tap = [&](std::uint64_t p, std::uint64_t n, std::uint64_t& i0, std::uint64_t& i1, float& t) {
    float f = (static_cast<float>(p) + 0.5f) / static_cast<float>(E) - 0.5f;
    f = fmath::clamp(f, 0.0f, static_cast<float>(n - 1));
    i0 = static_cast<std::uint64_t>(fmath::floor(f));
    i1 = std::min(i0 + 1, n - 1);
    t = f - static_cast<float>(i0);
  };
  for (std::uint64_t y = 0; y < canvas.height; ++y) {
    std::uint64_t iy0, iy1, ix0, ix1;
    float ty, tx;
    tap(y, gh, iy0, iy1, ty);
    for (std::uint64_t x = 0; x < canvas.width; ++x) {
      tap(x, gw, ix0, ix1, tx);
      Rgb& p = canvas.colour[y * canvas.width + x];
      for (float Rgb::*ch : {&Rgb::r, &Rgb::g, &Rgb::b}) {
        const float top = grid[iy0][ix1].*ch * tx + grid[iy0][ix0].*ch * (1 - tx);
        const float bottom = grid[iy1][ix1].*ch * tx + grid[iy1][ix0].*ch * (1 - tx);
        // The light is capped at 1 before the screen, so 1 - (1 - v)(1 - p) never goes below p
        // when p is at most 1.
        const float v = fmath::min((bottom * ty + top * (1 - ty)) * strength, 1.0f);
        p.*ch = 1 - (1 - v) * (1 - p.*ch);
      }
    }
  }
}

struct BloomCase {
  std::uint64_t w, h;
  double radius;
  float strength, threshold;
};

TEST(PostReference, BloomMatchesItsPlainArithmetic) {
  const BloomCase cases[] = {
      {173, 131, 0.02, 0.8f, 0.3f},  // one-pixel cells
      {173, 131, 0.2, 0.6f, 0.4f},   // 4-pixel cells, partial last cells
      {300, 211, 0.9, 1.5f, 0.1f},   // 16-pixel cells, wide blur
      {97, 45, 0.5, 0.7f, 1.0f},     // threshold 1
  };
  for (const BloomCase& k : cases) {
    Canvas got = lively_canvas(k.w, k.h);
    Canvas want = got;
    bloom(got, k.radius, k.strength, k.threshold);
    reference_bloom(want, k.radius, k.strength, k.threshold);
    EXPECT_TRUE(same_bits(got.colour, want.colour)) << k.w << "x" << k.h << " r " << k.radius;
  }
}

TEST(PostReference, BloomCarriesANaNPixelAsItsArithmeticDoes) {
  // A NaN reaches its cell and the blur around it; there the added light counts as 1.
  Canvas got = lively_canvas(120, 90);
  // Green of pixel (60, 45) becomes NaN; red and blue stay finite.
  got.colour[45 * 120 + 60].g = std::numeric_limits<float>::quiet_NaN();
  Canvas want = got;
  bloom(got, 0.1, 0.5f, 0.2f);
  reference_bloom(want, 0.1, 0.5f, 0.2f);
  EXPECT_TRUE(same_bits(got.colour, want.colour));
  // Two columns to the right, green is exactly the 1 that a screen with v = 1 gives.
  EXPECT_EQ(got.colour[45 * 120 + 62].g, 1.0f);  // only the green sums met the NaN
}

TEST(PostReference, PaperTextureMatchesItsPlainArithmetic) {
  Canvas got = lively_canvas(211, 157);
  Canvas want = got;
  const std::uint64_t seed = 0x0123456789ABCDEFull;
  paper_texture(got, 0.04f, seed);
  for (std::uint64_t y = 0; y < want.height; ++y) {
    for (std::uint64_t x = 0; x < want.width; ++x) {
      // Positions are in canvas units at the pixel corner, with no half-pixel offset.
      const double X = static_cast<double>(x) / want.scale, Y = static_cast<double>(y) / want.scale;
      // Three octaves, each with frequency times 2.03 (4.1209 is 2.03 squared) and seed plus
      // 40503, divided by their weight sum 0.875.
      const double fbm = (0.5 * seeds::gradient_noise(7 * X, 7 * Y, seed) +
                          0.25 * seeds::gradient_noise(7 * X * 2.03, 7 * Y * 2.03, seed + 40503) +
                          0.125 * seeds::gradient_noise(7 * X * 4.120899999999999,
                                                        7 * Y * 4.120899999999999, seed + 81006)) /
                         0.875;
      // Scaled 220 across and 26 down, so this noise varies much faster along x than along y.
      const double fibre = seeds::gradient_noise(220 * X, 26 * Y, seed ^ 0xF1B2);
      const double fine = seeds::gradient_noise(900 * X, 900 * Y, seed ^ 0x7007);
      // The factor is 1 plus amount times a float-weighted mix of the three noises.
      const float f = ((0.55f * static_cast<float>(fbm) + 0.22f * static_cast<float>(fibre)) +
                       0.12f * static_cast<float>(fine)) *
                          0.04f +
                      1.0f;
      Rgb& p = want.colour[y * want.width + x];
      p = {p.r * f, p.g * f, p.b * f};
    }
  }
  EXPECT_TRUE(same_bits(got.colour, want.colour));
}

TEST(PostReference, RowNoiseIsGradientNoiseBitForBit) {
  for (std::uint64_t seed : {0ull, 1ull, 0xF1B2ull, 0xFFFFFFFFFFFFFFFFull}) {
    for (double y : {0.0, 0.37, 5.5, 1234.999, 7e6}) {
      // RowNoise fixes y and the seed once; each at(x) must equal the two-argument noise.
      RowNoise row(y, seed);
      for (double x = 0.0; x < 40.0; x += 0.173) {
        ASSERT_EQ(row.at(x), seeds::gradient_noise(x, y, seed)) << x << "," << y;
      }
      // A far x checks that large coordinates keep the same bits.
      ASSERT_EQ(row.at(3e9 + 0.25), seeds::gradient_noise(3e9 + 0.25, y, seed));
    }
  }
  // Negative and non-finite inputs take the general routine.
  RowNoise neg(-2.5, 9);
  // Negative y, with a negative and a positive x.
  EXPECT_EQ(neg.at(-3.25), seeds::gradient_noise(-3.25, -2.5, 9));
  EXPECT_EQ(neg.at(1.5), seeds::gradient_noise(1.5, -2.5, 9));
}

}  // namespace
}  // namespace morvale::render
