// The export is the preview, larger: the same settings painted at the preview's long side and at
// the smallest export size, both cropped to the artwork's extents and box-filtered to one small
// common size, give the same picture. Drift in the layout extents with the pixel size would make
// Flux's streamlines take other paths and Mosaic's tile rows change their counts.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "art/paint.hpp"
#include "art/sample_analyses.hpp"
#include "art/settings.hpp"
#include "fmath/fmath.hpp"

namespace morvale::art {
namespace {

constexpr std::uint64_t EXPORT_LONG_SIDE = EXPORT_LONG_SIDES.front();
// A sample differs when a channel is off by more than 40 of 255 levels; at most 0.5 % may.
constexpr double LEVELS = 40.0 / 255.0;
constexpr double MAX_DIFFERING_SHARE = 0.005;

struct Crop {
  double w, h;         // canvas units: the artwork's own proportions
  std::size_t nx, ny;  // the common small size, in the same proportions
};

Crop crop_of(Aspect aspect) {
  if (aspect == Aspect::Portrait) return {1.0, 1.25, 240, 300};
  return {16.0 / 9.0, 1.0, 320, 180};
}

// One pixel's share of one output cell along an axis.
struct Tap {
  std::uint64_t pixel;
  double weight;
};

// The pixels under each of n equal cells of [0, extent) canvas units, weighted by the length
// they overlap, so that a cell edge inside a pixel splits it exactly.
std::vector<std::vector<Tap>> cell_taps(double extent, std::size_t n, double scale,
                                        std::uint64_t pixels) {
  std::vector<std::vector<Tap>> taps(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double a = extent * static_cast<double>(i) / static_cast<double>(n) * scale;
    const double b = extent * static_cast<double>(i + 1) / static_cast<double>(n) * scale;
    for (auto p = static_cast<std::uint64_t>(fmath::floor(a)); p < pixels; ++p) {
      const double lo = static_cast<double>(p);
      if (!(lo < b)) break;
      const double overlap = fmath::min(b, lo + 1.0) - fmath::max(a, lo);
      if (overlap > 0.0) taps[i].push_back({p, overlap});
    }
  }
  return taps;
}

// The canvas cropped to w × h canvas units and averaged over nx × ny cells, three channels each.
std::vector<double> box_filtered(const render::Canvas& canvas, const Crop& e) {
  const auto xs = cell_taps(e.w, e.nx, canvas.scale, canvas.width);
  const auto ys = cell_taps(e.h, e.ny, canvas.scale, canvas.height);
  std::vector<double> out(e.nx * e.ny * 3, 0.0);
  for (std::size_t j = 0; j < e.ny; ++j) {
    for (std::size_t i = 0; i < e.nx; ++i) {
      double sum[3] = {0.0, 0.0, 0.0};
      double area = 0.0;
      for (const Tap& ty : ys[j]) {
        for (const Tap& tx : xs[i]) {
          const render::Rgb& c = canvas.colour[ty.pixel * canvas.width + tx.pixel];
          const double wgt = ty.weight * tx.weight;
          sum[0] += wgt * fmath::min(fmath::max(static_cast<double>(c.r), 0.0), 1.0);
          sum[1] += wgt * fmath::min(fmath::max(static_cast<double>(c.g), 0.0), 1.0);
          sum[2] += wgt * fmath::min(fmath::max(static_cast<double>(c.b), 0.0), 1.0);
          area += wgt;
        }
      }
      for (int k = 0; k < 3; ++k)
        out[(j * e.nx + i) * 3 + static_cast<std::size_t>(k)] = sum[k] / area;
    }
  }
  return out;
}

double differing_share(const std::vector<double>& a, const std::vector<double>& b) {
  std::size_t differing = 0;
  for (std::size_t s = 0; s < a.size(); s += 3) {
    bool differs = false;
    for (std::size_t k = 0; k < 3; ++k)
      differs = differs || fmath::abs(a[s + k] - b[s + k]) > LEVELS;
    if (differs) ++differing;
  }
  return static_cast<double>(differing) / static_cast<double>(a.size() / 3);
}

struct Row {
  const char* input;
  Style style;
  Aspect aspect;
  bool frame;
};

std::string name_of(const Row& r) {
  return std::string(r.input) + " " + std::string(style_text(r.style)) + " " +
         std::string(aspect_text(r.aspect)) + (r.frame ? " framed" : " bare");
}

TEST(PreviewAndExport, ShowTheSamePicture) {
  std::vector<Row> rows;
  for (Style style : {Style::Flux, Style::Orbit, Style::Strata, Style::Mosaic}) {
    for (Aspect aspect : {Aspect::Portrait, Aspect::Landscape}) {
      for (bool frame : {true, false}) rows.push_back({"folder", style, aspect, frame});
    }
  }
  // A second input whose Mosaic blocks moved with the pixel size.
  rows.push_back({"blob", Style::Mosaic, Aspect::Portrait, false});

  const std::atomic<bool> cancel{false};
  for (const Row& r : rows) {
    const analysis::Analysis& analysis = testing::sample_analysis(r.input);
    ArtSettings settings;
    settings.style = r.style;
    settings.palette = PaletteChoice::Terra;
    settings.aspect = r.aspect;
    settings.frame = r.frame;
    const auto preview = paint_artwork(analysis, settings, PREVIEW_LONG_SIDE, cancel, {});
    const auto exported = paint_artwork(analysis, settings, EXPORT_LONG_SIDE, cancel, {});
    ASSERT_TRUE(preview && exported) << name_of(r);
    const Crop e = crop_of(r.aspect);
    EXPECT_LE(differing_share(box_filtered(*preview, e), box_filtered(*exported, e)),
              MAX_DIFFERING_SHARE)
        << name_of(r);
  }
}

}  // namespace
}  // namespace morvale::art