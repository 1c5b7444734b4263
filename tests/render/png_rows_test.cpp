#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "detail/png_rows.hpp"

namespace morvale::render {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint8_t paeth_predictor(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = p > a ? p - a : a - p, pb = p > b ? p - b : b - p, pc = p > c ? p - c : c - p;
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// The decoder's side of each filter, written from the format's definition.
Bytes unfilter(PngFilter type, const Bytes& filtered, const Bytes& prev, std::size_t bpp) {
  Bytes x(filtered.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    const int a = i >= bpp ? x[i - bpp] : 0;
    const int b = prev.empty() ? 0 : prev[i];
    const int c = i >= bpp && !prev.empty() ? prev[i - bpp] : 0;
    int predicted = 0;
    switch (type) {
      case PngFilter::None: predicted = 0; break;
      case PngFilter::Sub: predicted = a; break;
      case PngFilter::Up: predicted = b; break;
      case PngFilter::Average: predicted = (a + b) / 2; break;
      case PngFilter::Paeth: predicted = paeth_predictor(a, b, c); break;
    }
    x[i] = static_cast<std::uint8_t>(filtered[i] + predicted);
  }
  return x;
}

Bytes pseudo_random(std::size_t n, std::uint32_t seed) {
  Bytes out(n);
  for (auto& v : out) {
    seed = seed * 1664525u + 1013904223u;
    v = static_cast<std::uint8_t>(seed >> 24);
  }
  return out;
}

constexpr std::array<PngFilter, 5> ALL_FILTERS = {PngFilter::None, PngFilter::Sub, PngFilter::Up,
                                                  PngFilter::Average, PngFilter::Paeth};

TEST(FilterRow, EveryFilterUndoesExactly) {
  for (std::size_t n : {3u, 6u, 45u}) {
    const Bytes row = pseudo_random(n, 1);
    const Bytes above = pseudo_random(n, 2);
    for (const Bytes& prev : {Bytes{}, above}) {
      for (PngFilter type : ALL_FILTERS) {
        Bytes out(n);
        filter_row(type, row, prev, 3, out);
        EXPECT_EQ(unfilter(type, out, prev, 3), row)
            << "filter " << int(type) << " length " << n << (prev.empty() ? " first row" : "");
      }
    }
  }
}

// Rows built so that one filter predicts every byte exactly (its cost is 0) while the others miss.
Bytes row_predicted_by(PngFilter type, const Bytes& prev, std::size_t bpp) {
  Bytes x = pseudo_random(prev.size(), 9);
  for (std::size_t i = 0; i < x.size(); ++i) {
    const int a = i >= bpp ? x[i - bpp] : 0;
    const int b = prev[i];
    const int c = i >= bpp ? prev[i - bpp] : 0;
    switch (type) {
      case PngFilter::None: x[i] = 0; break;
      case PngFilter::Sub: x[i] = static_cast<std::uint8_t>(a + 7); break;
      case PngFilter::Up: x[i] = static_cast<std::uint8_t>(b); break;
      case PngFilter::Average: x[i] = static_cast<std::uint8_t>((a + b) / 2); break;
      case PngFilter::Paeth:
        // The first pixel has no left neighbours, where Paeth would just repeat the row above
        // and make the whole row a copy of it; start it off elsewhere.
        x[i] = i < bpp ? static_cast<std::uint8_t>(b + 60) : paeth_predictor(a, b, c);
        break;
    }
  }
  return x;
}

TEST(ChooseFilter, PicksTheFilterWithTheSmallestResidual) {
  const Bytes prev = pseudo_random(60, 4);
  for (PngFilter type : ALL_FILTERS) {
    EXPECT_EQ(choose_filter(row_predicted_by(type, prev, 3), prev, 3), type) << int(type);
  }
}

TEST(ChooseFilter, TiesGoToTheLowerFilterType) {
  // A zero row costs nothing under None, and nothing under Sub or the others either.
  const Bytes zeros(30, 0);
  EXPECT_EQ(choose_filter(zeros, zeros, 3), PngFilter::None);
  // On the first row Up equals None and Paeth equals Sub: the lower type is kept.
  const Bytes ramp = [] {
    Bytes r(30);
    for (std::size_t i = 0; i < r.size(); ++i) r[i] = static_cast<std::uint8_t>(100 + i);
    return r;
  }();
  EXPECT_EQ(choose_filter(ramp, {}, 3), PngFilter::Sub);
}

}  // namespace
}  // namespace morvale::render
