#include "orbit/orbit.hpp"

#include "orbit/geometry.hpp"
#include "orbit/layers.hpp"

namespace morvale::art {

// No random draws: the picture depends only on the analysis, the palette and the art rectangle.
// The cancel checks and progress values sit where a superseded preview should stop soonest.
void paint_orbit(render::Canvas& canvas, const PaintContext& ctx) {
  const OrbitGeometry g = orbit_geometry(ctx);
  draw_orbit_guides(canvas, ctx, g);
  draw_orbit_ticks(canvas, ctx, g);
  if (ctx.cancelled()) return;
  ctx.report(0.1f);
  draw_orbit_spectrum(canvas, ctx, g);
  ctx.report(0.18f);
  if (!draw_orbit_chords(canvas, ctx, g)) return;
  ctx.report(0.45f);
  draw_orbit_band(canvas, ctx, g);
  if (!draw_orbit_entropy(canvas, ctx, g)) return;
  ctx.report(0.65f);
  draw_orbit_strings(canvas, ctx, g);
  ctx.report(0.75f);
  if (!ctx.analysis.libraries.empty()) draw_orbit_libraries(canvas, ctx, g);
  if (ctx.cancelled()) return;
  draw_orbit_entry(canvas, ctx, g);
  draw_orbit_core(canvas, ctx, g);
  ctx.report(0.9f);
}

}  // namespace morvale::art