/*
 * Reads Dear ImGui draw data for the renderer in three ways. find_background_fold picks, among
 * draw lists whose first command is an opaque single-colour rectangle covering its whole clip and
 * untouched by earlier lists, the one with the largest pixel area. split_atlas_command cuts an
 * atlas command's triangles into runs of one stroke kind, turning runs too small in pixels into
 * textured ones. texel_for_texel_rect recognises a command that maps a texture of the given size
 * onto the same number of whole framebuffer pixels, untinted and unflipped. All three compare
 * floats exactly, so only geometry that lands on exact values is accepted.
 */
#include "app/shell/draw_runs.hpp"

namespace morvale::app {

namespace {

// Only the alpha byte of IM_COL32's packing is set, so opaque() tests that byte for 255.
constexpr ImU32 OPAQUE_ALPHA = IM_COL32(0, 0, 0, 255);

// A vertex counts as untextured only when its uv equals the white texel exactly.
bool samples_white(const ImDrawVert& v, float u, float w) { return v.uv.x == u && v.uv.y == w; }
bool opaque(const ImDrawVert& v) { return (v.col & OPAQUE_ALPHA) == OPAQUE_ALPHA; }

// Half the absolute cross product: (0,0), (4,0), (0,3) gives |12| / 2 = 6.
float triangle_area(const ImDrawVert& a, const ImDrawVert& b, const ImDrawVert& c) {
  const float cross =
      (b.pos.x - a.pos.x) * (c.pos.y - a.pos.y) - (c.pos.x - a.pos.x) * (b.pos.y - a.pos.y);
  return (cross < 0 ? -cross : cross) * 0.5f;
}

// The clip rectangle in framebuffer pixels, truncated as the renderer's scissor is.
PixelRect clip_pixels(const ImDrawCmd& cmd, ImVec2 offset, ImVec2 scale) {
  // The casts truncate toward zero: a clip x of 10.7 with offset 0 and scale 2 gives 21.
  return {static_cast<int>((cmd.ClipRect.x - offset.x) * scale.x),
          static_cast<int>((cmd.ClipRect.y - offset.y) * scale.y),
          static_cast<int>((cmd.ClipRect.z - offset.x) * scale.x),
          static_cast<int>((cmd.ClipRect.w - offset.y) * scale.y)};
}

// True only when all four scaled edges are already integers, so clip_pixels loses nothing: 10.5 ×
// 2 = 21 passes, 10.25 × 2 = 20.5 fails.
bool whole_pixels(const ImDrawCmd& cmd, ImVec2 offset, ImVec2 scale) {
  const float edges[4] = {
      (cmd.ClipRect.x - offset.x) * scale.x, (cmd.ClipRect.y - offset.y) * scale.y,
      (cmd.ClipRect.z - offset.x) * scale.x, (cmd.ClipRect.w - offset.y) * scale.y};
  for (float e : edges)
    if (e != static_cast<float>(static_cast<int>(e))) return false;
  return true;
}

bool overlaps(const PixelRect& a, const PixelRect& b) {
  // The rectangles are half-open, so shared edges do not overlap and an empty rectangle overlaps
  // nothing.
  return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// The first two triangles of the command as one opaque, solid, single-coloured rectangle that
// covers the clip rectangle; its colour, or nothing.
std::optional<ImU32> covering_rectangle(const ImDrawList& list, const ImDrawCmd& cmd, float white_u,
                                        float white_v) {
  // Six indices, two triangles, are needed; later ones are not examined.
  if (cmd.ElemCount < 6) return std::nullopt;
  const ImDrawIdx* indices = list.IdxBuffer.Data + cmd.IdxOffset;
  const ImDrawVert* vertices = list.VtxBuffer.Data + cmd.VtxOffset;
  const ImDrawVert& first = vertices[indices[0]];
  ImVec2 lo = first.pos, hi = first.pos;
  for (int i = 0; i < 6; ++i) {
    const ImDrawVert& v = vertices[indices[i]];
    // Any gradient, translucency or texture sampling rules the command out.
    if (!samples_white(v, white_u, white_v) || !opaque(v) || v.col != first.col)
      return std::nullopt;
    lo = ImVec2(v.pos.x < lo.x ? v.pos.x : lo.x, v.pos.y < lo.y ? v.pos.y : lo.y);
    hi = ImVec2(v.pos.x > hi.x ? v.pos.x : hi.x, v.pos.y > hi.y ? v.pos.y : hi.y);
  }
  // Every corner a corner of the box, and the two triangles filling it without overlap.
  for (int i = 0; i < 6; ++i) {
    const ImVec2 p = vertices[indices[i]].pos;
    if ((p.x != lo.x && p.x != hi.x) || (p.y != lo.y && p.y != hi.y)) return std::nullopt;
  }
  const float area =
      triangle_area(vertices[indices[0]], vertices[indices[1]], vertices[indices[2]]) +
      triangle_area(vertices[indices[3]], vertices[indices[4]], vertices[indices[5]]);
  // Two triangles on a box's corners fill it without overlap only when their areas sum to the
  // box's: a 4 × 3 box cut on a diagonal gives 6 + 6 = 12. Zero-area boxes are refused.
  if (area != (hi.x - lo.x) * (hi.y - lo.y) || area <= 0) return std::nullopt;
  // The box must contain the clip rectangle, so after clipping it paints every pixel of the clip.
  if (lo.x > cmd.ClipRect.x || lo.y > cmd.ClipRect.y || hi.x < cmd.ClipRect.z ||
      hi.y < cmd.ClipRect.w) {
    return std::nullopt;
  }
  return first.col;
}

}  // namespace

std::optional<BackgroundFold> find_background_fold(const ImDrawData& data, ImTextureID atlas,
                                                   float white_u, float white_v) {
  std::optional<BackgroundFold> best;
  // Starting at 0 with a strict > means an empty clip never wins and a tie keeps the earlier list.
  long best_area = 0;
  for (int n = 0; n < data.CmdListsCount; ++n) {
    const ImDrawList& list = *data.CmdLists[n];
    if (list.CmdBuffer.empty()) continue;
    // Only each list's first command is considered.
    const ImDrawCmd& cmd = list.CmdBuffer[0];
    const PixelRect clip = clip_pixels(cmd, data.DisplayPos, data.FramebufferScale);
    // The command must have no callback, use the atlas, have clip edges on whole pixels and a
    // non-empty clip.
    bool clear = cmd.UserCallback == nullptr && cmd.GetTexID() == atlas &&
                 whole_pixels(cmd, data.DisplayPos, data.FramebufferScale) && clip.x0 < clip.x1 &&
                 clip.y0 < clip.y1;
    // Nothing drawn before may reach into it; a callback may draw anywhere.
    for (int earlier = 0; earlier < n && clear; ++earlier) {
      // Every command of every earlier list is checked, not only its first.
      for (const ImDrawCmd& before : data.CmdLists[earlier]->CmdBuffer) {
        clear = clear && before.UserCallback == nullptr &&
                !overlaps(clip_pixels(before, data.DisplayPos, data.FramebufferScale), clip);
      }
    }
    const auto colour = clear ? covering_rectangle(list, cmd, white_u, white_v) : std::nullopt;
    // The width is widened before the multiply.
    const long area = static_cast<long>(clip.x1 - clip.x0) * (clip.y1 - clip.y0);
    if (colour && area > best_area) {
      best = BackgroundFold{n, *colour, clip.x0, clip.y0, clip.x1, clip.y1};
      best_area = area;
    }
  }
  return best;
}

void split_atlas_command(const ImDrawList& list, const ImDrawCmd& cmd, float white_u, float white_v,
                         float scale, std::vector<UiRun>& runs) {
  // The caller's vector is cleared and reused. Each run holds its stroke, first index, index count
  // and area.
  runs.clear();
  const ImDrawIdx* indices = list.IdxBuffer.Data + cmd.IdxOffset;
  const ImDrawVert* vertices = list.VtxBuffer.Data + cmd.VtxOffset;
  // Indices past a whole triangle are dropped: 8 becomes 6.
  const std::uint32_t count = cmd.ElemCount - cmd.ElemCount % 3;
  // Runs of one stroke with their area, then the small solid ones folded into textured draws.
  for (std::uint32_t i = 0; i < count; i += 3) {
    const ImDrawVert& a = vertices[indices[i]];
    const ImDrawVert& b = vertices[indices[i + 1]];
    const ImDrawVert& c = vertices[indices[i + 2]];
    UiStroke stroke = UiStroke::Textured;
    if (samples_white(a, white_u, white_v) && samples_white(b, white_u, white_v) &&
        samples_white(c, white_u, white_v)) {
      // A triangle is Opaque only when all three vertices are opaque; one non-white uv makes it
      // Textured.
      stroke = opaque(a) && opaque(b) && opaque(c) ? UiStroke::Opaque : UiStroke::Solid;
    }
    // Runs are contiguous in index order, and a new one starts wherever the stroke changes.
    if (runs.empty() || runs.back().stroke != stroke) {
      runs.push_back({stroke, i, 0, 0.0f});
    }
    runs.back().count += 3;
    // The area is in ImGui units; the second pass scales it by scale² to pixels.
    runs.back().area += triangle_area(a, b, c);
  }
  std::size_t kept = 0;
  // The second pass merges in place. kept never passes r, so no run is overwritten before it is
  // read. Textured(12), a tiny Solid(6) and Textured(9) become one Textured run of 27 indices.
  for (std::size_t r = 0; r < runs.size(); ++r) {
    UiRun run = runs[r];
    if (run.stroke != UiStroke::Textured && run.area * scale * scale < UI_RUN_MIN_PIXELS)
      run.stroke = UiStroke::Textured;
    if (kept > 0 && runs[kept - 1].stroke == run.stroke) {
      runs[kept - 1].count += run.count;
      runs[kept - 1].area += run.area;
    } else {
      runs[kept++] = run;
    }
  }
  runs.resize(kept);
}

std::optional<PixelRect> texel_for_texel_rect(const ImDrawList& list, const ImDrawCmd& cmd,
                                              ImVec2 display_pos, ImVec2 scale, std::uint64_t width,
                                              std::uint64_t height) {
  // Exactly one quad is accepted, and an empty texture never matches.
  if (cmd.ElemCount != 6 || width == 0 || height == 0) return std::nullopt;
  const ImDrawIdx* indices = list.IdxBuffer.Data + cmd.IdxOffset;
  const ImDrawVert* vertices = list.VtxBuffer.Data + cmd.VtxOffset;
  ImVec2 lo = vertices[indices[0]].pos, hi = lo;
  for (int i = 0; i < 6; ++i) {
    const ImVec2 p = vertices[indices[i]].pos;
    lo = ImVec2(p.x < lo.x ? p.x : lo.x, p.y < lo.y ? p.y : lo.y);
    hi = ImVec2(p.x > hi.x ? p.x : hi.x, p.y > hi.y ? p.y : hi.y);
  }
  for (int i = 0; i < 6; ++i) {
    const ImDrawVert& v = vertices[indices[i]];
    const bool right = v.pos.x == hi.x, bottom = v.pos.y == hi.y;
    // Each vertex must sit on a box corner with uv 0 on the low side and 1 on the high side, in
    // plain white, so the texture is drawn unflipped and untinted.
    if (v.col != IM_COL32_WHITE || (!right && v.pos.x != lo.x) || (!bottom && v.pos.y != lo.y) ||
        v.uv.x != (right ? 1.0f : 0.0f) || v.uv.y != (bottom ? 1.0f : 0.0f)) {
      return std::nullopt;
    }
  }
  const float area =
      triangle_area(vertices[indices[0]], vertices[indices[1]], vertices[indices[2]]) +
      triangle_area(vertices[indices[3]], vertices[indices[4]], vertices[indices[5]]);
  // The !(area > 0) test also refuses NaN, and the sum check is the same whole-box test as in
  // covering_rectangle.
  if (!(area > 0) || area != (hi.x - lo.x) * (hi.y - lo.y)) return std::nullopt;
  const float edges[4] = {(lo.x - display_pos.x) * scale.x, (lo.y - display_pos.y) * scale.y,
                          (hi.x - display_pos.x) * scale.x, (hi.y - display_pos.y) * scale.y};
  int pixels[4] = {};
  for (int i = 0; i < 4; ++i) {
    // Whole pixels inside a range where the cast is defined.
    if (!(edges[i] > -1.0e6f && edges[i] < 1.0e6f)) return std::nullopt;
    pixels[i] = static_cast<int>(edges[i]);
    // The edge must already be a whole pixel.
    if (static_cast<float>(pixels[i]) != edges[i]) return std::nullopt;
  }
  // The pixel span must equal the texture size for one texel per pixel: a 256-wide texture from x
  // 10 to 138 at scale 2 spans 20 to 276, which is 256.
  if (static_cast<std::uint64_t>(pixels[2] - pixels[0]) != width ||
      static_cast<std::uint64_t>(pixels[3] - pixels[1]) != height) {
    return std::nullopt;
  }
  return PixelRect{pixels[0], pixels[1], pixels[2], pixels[3]};
}

}  // namespace morvale::app
