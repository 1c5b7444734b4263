#pragma once
// Hand-built records and a painting harness for the Orbit tests.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include "analysis/types.hpp"
#include "art/orbit/geometry.hpp"
#include "art/paint_context.hpp"
#include "art/palette.hpp"
#include "render/canvas.hpp"
#include "render/fonts.hpp"

namespace morvale::testing {

// Regions laid end to end from offset 0 with the given sizes; one window sample per
// `window` bytes, all of the given entropy.
inline Analysis orbit_record(const std::vector<std::uint64_t>& sizes, double window = 256,
                             float entropy = 0.5f) {
  Analysis a;
  std::uint64_t at = 0;
  for (std::uint64_t s : sizes) {
    Region r;
    r.name = "r";
    r.offset = at;
    r.size = s;
    r.kind = RegionKind::Code;
    a.regions.push_back(r);
    at += s;
  }
  a.size = at;
  a.window_size = window;
  const auto windows = static_cast<std::uint64_t>(static_cast<double>(at) / window) + 1;
  for (std::uint64_t w = 0; w < windows; ++w) {
    WindowSample s;
    s.entropy = entropy;
    a.samples.push_back(s);
  }
  a.histogram[0x41] = at;
  return a;
}

// One painting's context around a record; the canvas is w × h pixels, frame off.
class OrbitHarness {
 public:
  OrbitHarness(const Analysis& analysis, const Fonts& fonts, PaletteChoice choice,
               std::uint64_t w = 400, std::uint64_t h = 400)
      : analysis_(analysis),
        palette_(build_palette(analysis, choice, 0)),
        canvas_(w, h, palette_.background),
        ctx_{analysis_,
             palette_,
             fonts,
             cancel,
             progress,
             0.0,
             0.0,
             static_cast<double>(w) / canvas_.scale,
             static_cast<double>(h) / canvas_.scale,
             ArtRng::from_seed(7)} {}

  std::atomic<bool> cancel{false};
  PaintProgress progress;

  Canvas& canvas() { return canvas_; }
  const PaintContext& ctx() const { return ctx_; }
  const Palette& palette() const { return palette_; }
  OrbitGeometry geometry() const { return orbit_geometry(ctx_); }
  Rgb pixel_at(Point p) const {
    const auto x = static_cast<std::uint64_t>(p.x * canvas_.scale);
    const auto y = static_cast<std::uint64_t>(p.y * canvas_.scale);
    return canvas_.colour[y * canvas_.width + x];
  }

 private:
  const Analysis& analysis_;
  Palette palette_;
  Canvas canvas_;
  PaintContext ctx_;
};

// The embedded faces, loaded once per suite.
class WithOrbitFonts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { fonts_ = new Fonts(load_fonts()); }
  static void TearDownTestSuite() {
    delete fonts_;
    fonts_ = nullptr;
  }
  static const Fonts& fonts() { return *fonts_; }

 private:
  static inline Fonts* fonts_ = nullptr;
};

inline bool all_finite(const Canvas& c) {
  for (const Rgb& p : c.colour) {
    if (!(p.r == p.r && p.g == p.g && p.b == p.b)) return false;
    if (p.r > 1e30f || p.g > 1e30f || p.b > 1e30f || p.r < -1e30f) return false;
  }
  return true;
}

}  // namespace morvale::testing
