/*
 * Supplies Orbit tests with hand-built records, a harness that owns a palette, canvas and paint
 * context for one record, a suite fixture that loads fonts once, and a check that every pixel is
 * finite. The harness keeps only a reference to the record, so the record must outlive it. Its
 * members initialise in declaration order: cancel and progress, then palette, then the canvas
 * filled with the palette's background, then the context referring to all of them.
 */
#pragma once
// Hand-built records and a painting harness for the Orbit tests.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include "analysis/types.hpp"
#include "orbit/geometry.hpp"
#include "art/paint_context.hpp"
#include "art/palette.hpp"
#include "render/canvas.hpp"
#include "render/fonts.hpp"

namespace morvale::testing {

// Regions laid end to end from offset 0 with the given sizes; one window sample per
// `window` bytes, all of the given entropy.
inline analysis::Analysis orbit_record(const std::vector<std::uint64_t>& sizes, double window = 256,
                                       float entropy = 0.5f) {
  analysis::Analysis a;
  std::uint64_t at = 0;
  for (std::uint64_t s : sizes) {
    analysis::Region r;
    r.name = "r";
    r.offset = at;
    r.size = s;
    r.kind = analysis::RegionKind::Code;
    a.regions.push_back(r);
    at += s;
  }
  a.size = at;
  a.window_size = window;
  // One sample more than whole windows, so a partial last window and an empty record each get one:
  // 5000 bytes at 256 gives 19 + 1 = 20.
  const auto windows = static_cast<std::uint64_t>(static_cast<double>(at) / window) + 1;
  for (std::uint64_t w = 0; w < windows; ++w) {
    analysis::WindowSample s;
    s.entropy = entropy;
    a.samples.push_back(s);
  }
  // Every byte is counted under 0x41, so the histogram's total equals the record size.
  a.histogram[0x41] = at;
  return a;
}

// One painting's context around a record; the canvas is w × h pixels, frame off.
class OrbitHarness {
 public:
  OrbitHarness(const analysis::Analysis& analysis, const render::Fonts& fonts,
               art::PaletteChoice choice, std::uint64_t w = 400, std::uint64_t h = 400)
      : analysis_(analysis),
        palette_(art::build_palette(analysis, choice, 0)),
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
             seeds::ArtRng::from_seed(7)} {}

  std::atomic<bool> cancel{false};
  art::PaintProgress progress;

  render::Canvas& canvas() { return canvas_; }
  const art::PaintContext& ctx() const { return ctx_; }
  const art::Palette& palette() const { return palette_; }
  art::OrbitGeometry geometry() const { return orbit_geometry(ctx_); }
  render::Rgb pixel_at(render::Point p) const {
    // Truncation picks the pixel whose square holds the point; the point must lie inside the
    // canvas.
    const auto x = static_cast<std::uint64_t>(p.x * canvas_.scale);
    const auto y = static_cast<std::uint64_t>(p.y * canvas_.scale);
    return canvas_.colour[y * canvas_.width + x];
  }

 private:
  const analysis::Analysis& analysis_;
  art::Palette palette_;
  render::Canvas canvas_;
  art::PaintContext ctx_;
};

// The embedded faces, loaded once per suite.
class WithOrbitFonts : public ::testing::Test {
 protected:
  // fonts_ is created once per suite and freed in TearDownTestSuite, so fonts() may only be called
  // between the two.
  static void SetUpTestSuite() { fonts_ = new render::Fonts(render::load_fonts()); }
  static void TearDownTestSuite() {
    delete fonts_;
    fonts_ = nullptr;
  }
  static const render::Fonts& fonts() { return *fonts_; }

 private:
  static inline render::Fonts* fonts_ = nullptr;
};

inline bool all_finite(const render::Canvas& c) {
  for (const render::Rgb& p : c.colour) {
    if (!(p.r == p.r && p.g == p.g && p.b == p.b)) return false;
    // Infinity is caught by magnitude: above 1e30 on any channel, or below −1e30 on red.
    if (p.r > 1e30f || p.g > 1e30f || p.b > 1e30f || p.r < -1e30f) return false;
  }
  return true;
}

}  // namespace morvale::testing
