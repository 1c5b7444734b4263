/*
 * Splits one ImGui draw command into runs of consecutive triangles by fill. Triangles whose three
 * vertices all sample the atlas's white texel are Opaque when all three have full alpha, and Solid
 * otherwise. Every other triangle is Textured. A second pass turns solid runs that cover too few
 * pixels into Textured and merges neighbours that now match. The runs stay in index order and
 * cover all the command's whole triangles.
 */
#include "app/draw_runs.hpp"

namespace morvale {

namespace {

constexpr ImU32 OPAQUE_ALPHA = IM_COL32(0, 0, 0, 255);

bool samples_white(const ImDrawVert& v, float u, float w) { return v.uv.x == u && v.uv.y == w; }
// Only the alpha byte of the packed colour is tested.
bool opaque(const ImDrawVert& v) { return (v.col & OPAQUE_ALPHA) == OPAQUE_ALPHA; }

float triangle_area(const ImDrawVert& a, const ImDrawVert& b, const ImDrawVert& c) {
  const float cross =
      (b.pos.x - a.pos.x) * (c.pos.y - a.pos.y) - (c.pos.x - a.pos.x) * (b.pos.y - a.pos.y);
  return (cross < 0 ? -cross : cross) * 0.5f;
}

}  // namespace

void split_atlas_command(const ImDrawList& list, const ImDrawCmd& cmd, float white_u, float white_v,
                         float scale, std::vector<UiRun>& runs) {
  runs.clear();
  const ImDrawIdx* indices = list.IdxBuffer.Data + cmd.IdxOffset;
  const ImDrawVert* vertices = list.VtxBuffer.Data + cmd.VtxOffset;
  // Trailing indices that do not form a full triangle are left out: 10 elements give 9.
  const std::uint32_t count = cmd.ElemCount - cmd.ElemCount % 3;
  // Runs of one stroke with their area, then the small solid ones folded into textured draws.
  for (std::uint32_t i = 0; i < count; i += 3) {
    const ImDrawVert& a = vertices[indices[i]];
    const ImDrawVert& b = vertices[indices[i + 1]];
    const ImDrawVert& c = vertices[indices[i + 2]];
    UiStroke stroke = UiStroke::Textured;
    if (samples_white(a, white_u, white_v) && samples_white(b, white_u, white_v) &&
        samples_white(c, white_u, white_v)) {
      stroke = opaque(a) && opaque(b) && opaque(c) ? UiStroke::Opaque : UiStroke::Solid;
    }
    if (runs.empty() || runs.back().stroke != stroke) {
      runs.push_back({stroke, i, 0, 0.0f});
    }
    runs.back().count += 3;
    runs.back().area += triangle_area(a, b, c);
  }
  std::size_t kept = 0;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    UiRun run = runs[r];
    // Area is in points squared, and scale squared turns it into pixels: an area of 4 at scale 2
    // is 16 pixels.
    if (run.stroke != UiStroke::Textured && run.area * scale * scale < UI_RUN_MIN_PIXELS)
      run.stroke = UiStroke::Textured;
    // Merging happens in place. kept never passes r, so writes never overtake the runs still to be
    // read.
    if (kept > 0 && runs[kept - 1].stroke == run.stroke) {
      runs[kept - 1].count += run.count;
      runs[kept - 1].area += run.area;
    } else {
      runs[kept++] = run;
    }
  }
  runs.resize(kept);
}

}  // namespace morvale
