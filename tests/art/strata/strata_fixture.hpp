#pragma once
// Hand-built inputs for the Strata tests: regions over bytes of known values, with a byte
// profile and window samples the way the analysis lays them out.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/types.hpp"
#include "art/paint_context.hpp"
#include "art/palette.hpp"
#include "fmath/fmath.hpp"
#include "render/canvas.hpp"
#include "render/fonts.hpp"

namespace morvale::testing {

inline analysis::Region region(std::string name, std::uint64_t offset, std::uint64_t size,
                               analysis::RegionKind kind = analysis::RegionKind::Code) {
  analysis::Region r;
  r.name = std::move(name);
  r.offset = offset;
  r.size = size;
  r.kind = kind;
  return r;
}

// Regions laid end to end from offset 0 with the given sizes.
inline std::vector<analysis::Region> regions_of(const std::vector<std::uint64_t>& sizes) {
  std::vector<analysis::Region> out;
  std::uint64_t at = 0;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    out.push_back(
        region("r" + std::to_string(i), at, sizes[i], static_cast<analysis::RegionKind>(i % 13)));
    at += sizes[i];
  }
  return out;
}

// An input of `size` bytes all equal to `byte`, described by `windows` profile windows and
// window samples of entropy `entropy`.
inline analysis::Analysis uniform_input(std::vector<analysis::Region> regions, std::uint8_t byte,
                                        std::uint64_t windows = 64, float entropy = 0.5f) {
  analysis::Analysis a;
  for (const analysis::Region& r : regions) a.size += r.size;
  a.regions = std::move(regions);
  if (a.size == 0) return a;
  if (windows > a.size) windows = a.size;
  a.window_size = static_cast<double>(a.size) / static_cast<double>(windows);
  a.byte_profile.assign(windows, analysis::ProfileCounts{});
  for (std::uint64_t w = 0; w < windows; ++w) {
    const std::uint64_t from = (a.size * w) / windows;
    const std::uint64_t to = (a.size * (w + 1)) / windows;
    a.byte_profile[w][byte] = static_cast<std::uint32_t>(to - from);
  }
  analysis::WindowSample s;
  s.entropy = entropy;
  a.samples.assign(windows, s);
  a.histogram[byte] = a.size;
  a.entropy_spread = 0.3;
  a.size_score = 0.5;
  return a;
}

// The embedded faces, parsed once for all Strata tests.
inline const render::Fonts& shared_fonts() {
  static const render::Fonts fonts = render::load_fonts();
  return fonts;
}

inline bool has_nan(const render::Canvas& canvas) {
  for (const render::Rgb& c : canvas.colour) {
    if (fmath::is_nan(c.r) || fmath::is_nan(c.g) || fmath::is_nan(c.b)) return true;
  }
  return false;
}

// Everything a painter call needs besides the canvas, owned in one place.
struct PainterInputs {
  art::Palette palette;
  std::atomic<bool> cancel{false};
  art::PaintProgress progress;
  std::vector<float> seen;  // progress values, in order

  PainterInputs() {
    progress = [this](float f) { seen.push_back(f); };
  }
  art::PaintContext context(const analysis::Analysis& a, const render::Fonts& fonts, double w,
                            double h, bool frame) {
    const art::ArtRect r = art::art_rect(w, h, frame);
    return art::PaintContext{a,    palette, fonts, cancel, progress,
                             r.x0, r.y0,    r.x1,  r.y1,   seeds::ArtRng::from_seed(7)};
  }
};

}  // namespace morvale::testing
