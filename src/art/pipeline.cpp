// The pipeline's steps around the style painter: the plan, the prepared background and the
// finish (bloom, mat and caption, paper, vignette).
#include "art/pipeline.hpp"

#include <array>

#include "art/auto_style.hpp"
#include "art/curves.hpp"
#include "art/mat.hpp"
#include "platform/hash.hpp"
#include "render/fill.hpp"
#include "render/post.hpp"

namespace morvale::art {

namespace {

constexpr double BLOOM_RADIUS = 0.012;
constexpr float BLOOM_STRENGTH = 0.55f, BLOOM_THRESHOLD = 0.45f;
constexpr std::uint64_t PAPER_SALT = 0x9A9E;

// The canvas size for the settings; a side that integer division makes 0 (long sides 0 and 1)
// is raised to one pixel, so that the scale and the extents stay finite.
PixelSize canvas_size(Aspect aspect, std::uint64_t long_side) {
  PixelSize size = pixel_size(aspect, long_side);
  if (size.width == 0) size.width = 1;
  if (size.height == 0) size.height = 1;
  return size;
}

// The background gradient depends on the row alone: each row's colour is computed once and
// reused across the row (the same values as asking the gradient for every pixel).
struct RowGradient {
  LinearGradientPaint gradient;
  double row = -1.0;
  render::PaintSample sample{};
  render::PaintSample operator()(double x, double y) {
    if (y != row) {
      row = y;
      sample = gradient(x, y);
    }
    return sample;
  }
};

// Style, variation and bytes seed the master generator; Auto never reaches it.
seeds::ArtRng master_rng(Style style, std::uint32_t variation, std::uint64_t data_seed) {
  const std::uint64_t art_seed = platform::mix_seed(
      platform::mix_seed(static_cast<std::uint64_t>(style), variation), data_seed);
  return seeds::ArtRng::from_seed(art_seed);
}

}  // namespace

// Paper grain is softer on a dark palette without the mat.
float paper_amount(bool frame, bool dark) { return frame || !dark ? 0.05f : 0.035f; }
float vignette_strength(bool dark) { return dark ? 0.18f : 0.06f; }

ArtworkPlan plan_artwork(const analysis::Analysis& analysis, ArtSettings settings,
                         std::uint64_t long_side) {
  ArtworkPlan plan;
  plan.settings = settings;
  plan.style = resolve_style(analysis, settings.style);
  plan.palette = build_palette(analysis, settings.palette, settings.variation);
  plan.size = canvas_size(settings.aspect, long_side);
  const AspectExtents extents = aspect_extents(settings.aspect);
  plan.w = extents.w;
  plan.h = extents.h;
  // The short side is the scale, so one coverage extent is exactly 1.
  const auto scale =
      static_cast<double>(plan.size.width < plan.size.height ? plan.size.width : plan.size.height);
  plan.pw = static_cast<double>(plan.size.width) / scale;
  plan.ph = static_cast<double>(plan.size.height) / scale;
  plan.rect = art_rect(plan.w, plan.h, settings.frame);
  plan.rng = master_rng(plan.style, settings.variation, analysis.data_seed);
  return plan;
}

render::Canvas prepared_canvas(const ArtworkPlan& plan, const analysis::Analysis& analysis) {
  const Palette& palette = plan.palette;
  render::Canvas canvas(plan.size.width, plan.size.height,
                        plan.settings.frame ? mat_colour() : palette.background);
  canvas.seed = analysis.data_seed;
  const ArtRect& r = plan.rect;
  // Framed, the gradient fills the art rectangle on the mat colour; bare, it covers the whole
  // canvas out to its last pixel, while still running from the art rectangle's top to bottom.
  const ArtRect area = plan.settings.frame ? r : ArtRect{0.0, 0.0, plan.pw, plan.ph};
  const std::array<render::Point, 4> corners{
      render::Point{area.x0, area.y0}, render::Point{area.x1, area.y0},
      render::Point{area.x1, area.y1}, render::Point{area.x0, area.y1}};
  RowGradient gradient{
      linear_gradient_paint(canvas.scale, r.y0, r.y1, palette.background, palette.background_end)};
  render::fill_polygon(canvas, corners, render::BlendMode::Normal, gradient, 0.0f);
  return canvas;
}

void finish_artwork(render::Canvas& canvas, const ArtworkPlan& plan, const render::Fonts& fonts,
                    const analysis::Analysis& analysis) {
  const bool dark = plan.palette.dark;
  const ArtRect& r = plan.rect;
  // Before the mat, so the mat itself is never bloomed.
  if (dark) render::bloom(canvas, BLOOM_RADIUS, BLOOM_STRENGTH, BLOOM_THRESHOLD);
  if (plan.settings.frame) {
    draw_mat(canvas, MatExtents{plan.w, plan.h, plan.pw, plan.ph});
    draw_caption(
        canvas, fonts, analysis,
        CaptionInputs{plan.style, &plan.palette, plan.settings.variation, plan.w, plan.h, r});
  }
  // No primitive runs after this: the finished canvas carries only its colour plane.
  canvas.release_scratch();
  // Bare, the canvas's last partial pixels beyond the art rectangle darken with their
  // neighbours; framed, the mat around the art stays as it is.
  const render::CanvasRect reach = plan.settings.frame
                                       ? render::CanvasRect{r.x0, r.y0, r.x1, r.y1}
                                       : render::CanvasRect{0.0, 0.0, plan.pw, plan.ph};
  render::paper_and_vignette(
      canvas, paper_amount(plan.settings.frame, dark), analysis.data_seed ^ PAPER_SALT,
      render::CanvasRect{r.x0, r.y0, r.x1, r.y1}, vignette_strength(dark), reach);
}

}  // namespace morvale::art
