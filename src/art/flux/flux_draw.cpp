#include "flux/flux_draw.hpp"

#include "fmath/fmath.hpp"
#include "platform/pool.hpp"
#include "render/stroke.hpp"

namespace morvale::art {

namespace {

constexpr std::uint64_t DRAW_CADENCE = 128;
constexpr std::uint64_t BAND_ROWS = 32;
// Bands are drawn in this many interleaved groups, each on one worker at a time with a coverage
// plane of one band: the planes together stay far below a canvas's, and which group or worker
// draws a band changes none of its pixels.
constexpr std::uint64_t BAND_GROUPS = 24;

// A layer with the rows its pixels can reach.
struct PlacedLayer {
  StrokeLayer layer;
  render::RowBand rows;
};

render::RowBand layer_rows(const StrokeLayer& layer, const render::Canvas& canvas) {
  double lo = 0.0, hi = 0.0;
  bool first = true;
  for (const render::Point& p : layer.points) {
    const double y = p.y * canvas.scale;
    if (!fmath::is_finite(y)) return {0, canvas.height};
    lo = first ? y : fmath::min(lo, y);
    hi = first ? y : fmath::max(hi, y);
    first = false;
  }
  // The stroker's own padding (radius at least half a pixel, plus one) and a pixel to spare.
  const double pad = fmath::max(layer.half_width, 0.5) + 3.0;
  if (!fmath::is_finite(pad)) return {0, canvas.height};
  const double top = fmath::max(fmath::floor(lo - pad), 0.0);
  const double bottom = fmath::min(fmath::ceil(hi + pad) + 1.0, static_cast<double>(canvas.height));
  if (!(top < bottom)) return {0, 0};
  return {fmath::sat_u64(top), fmath::sat_u64(bottom)};
}

struct DrawScratch {
  std::vector<StrokeLayer> layers;
  std::vector<PlacedLayer> placed;
  std::vector<std::vector<render::Point>> fibres;
  std::vector<render::BandPlane> planes;  // one per group of bands
};

void draw_chunk(render::Canvas& canvas, const FluxPlan& plan, const OutlineSetting& outline,
                std::uint64_t begin, std::uint64_t end, FluxDrawing drawing, DrawScratch& s) {
  s.layers.clear();
  s.fibres.clear();
  s.fibres.reserve(3 * (end - begin));
  for (std::uint64_t k = begin; k < end; ++k)
    append_stroke_layers(plan.strokes[k], k < plan.main_count, outline, canvas.scale, s.layers,
                         s.fibres);
  if (drawing == FluxDrawing::Sequential) {
    for (const StrokeLayer& l : s.layers)
      render::stroke_polyline(canvas, l.points, render::constant_width(l.half_width), l.paint);
    return;
  }
  s.placed.clear();
  for (const StrokeLayer& l : s.layers) s.placed.push_back({l, layer_rows(l, canvas)});
  const std::uint64_t bands = (canvas.height + BAND_ROWS - 1) / BAND_ROWS;
  const std::uint64_t groups = bands < BAND_GROUPS ? bands : BAND_GROUPS;
  if (s.planes.size() < groups) s.planes.resize(groups);
  platform::pool::parallel_rows(groups, [&](std::size_t g) {
    for (std::uint64_t b = g; b < bands; b += groups) {
      const std::uint64_t top = b * BAND_ROWS;
      const render::RowBand band{top,
                                 top + BAND_ROWS < canvas.height ? top + BAND_ROWS : canvas.height};
      for (const PlacedLayer& p : s.placed) {
        if (p.rows.end <= band.begin || p.rows.begin >= band.end) continue;
        render::stroke_polyline_rows(canvas, p.layer.points,
                                     render::constant_width(p.layer.half_width), p.layer.paint,
                                     band, s.planes[g]);
      }
    }
  });
}

}  // namespace

bool draw_flux_plan(render::Canvas& canvas, const PaintContext& ctx, const FluxPlan& plan,
                    FluxDrawing drawing) {
  const OutlineSetting outline = outline_setting(ctx.palette, plan.outline);
  const std::uint64_t n = plan.strokes.size();
  DrawScratch scratch;
  for (std::uint64_t k = 0; k < n; k += DRAW_CADENCE) {
    if (ctx.cancelled()) return false;
    ctx.report(loop_progress(k, n, 0.28f, 0.65f));
    draw_chunk(canvas, plan, outline, k, k + DRAW_CADENCE < n ? k + DRAW_CADENCE : n, drawing,
               scratch);
  }
  return true;
}

}  // namespace morvale::art