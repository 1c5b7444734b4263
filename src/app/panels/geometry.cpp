/*
 * Pure layout arithmetic for the panels: progress text and bar length, the fitted preview box and
 * its layered drop shadow, the strips that frame the image, toast and pill boxes, dashed outlines,
 * swatch slots and colour packing. Everything works in ImGui points, and callers pass a scale
 * where framebuffer pixels matter. No function reads or changes ImGui state, so each can be
 * checked with plain numbers.
 */
#include "app/panels/geometry.hpp"

#include "art/numbers.hpp"
#include "fmath/fmath.hpp"

namespace morvale::app {

std::string repainting_text(float fraction) {
  const float percent = fraction * 100.0f;
  std::string number = art::fixed_decimals(static_cast<double>(percent), 0);
  // Pads the number to three characters, so 7 becomes "  7" and the text keeps its width as digits
  // are added.
  if (number.size() < 3) number.insert(0, 3 - number.size(), ' ');
  return "repainting  " + number + "%";
}

float progress_bar_length(float fraction) {
  // Clamped to between 2% and 100% of 260, so a job that has just started still shows a sliver 5.2
  // long.
  return 260.0f * fmath::min(1.0f, fmath::max(0.02f, fraction));
}

Box preview_box(const Box& area, float texture_width, float texture_height,
                float pixels_per_point) {
  const Box inner = area.shrunk(40.0f, 34.0f);
  // Fits the texture inside the shrunk area while keeping its aspect ratio. The scale is then
  // capped at 1.6 / pixels_per_point, so one texel covers at most 1.6 framebuffer pixels; at 2
  // pixels per point the cap is 0.8.
  float scale = fmath::min(inner.width() / texture_width, inner.height() / texture_height);
  scale = fmath::min(scale, 1.6f / fmath::max(pixels_per_point, 0.5f));
  // A window squeezed below the margins shows nothing rather than a mirrored preview.
  scale = fmath::max(scale, 0.0f);
  const ImVec2 c = inner.centre();
  const float half_w = texture_width * scale * 0.5f;
  const float half_h = texture_height * scale * 0.5f;
  return {{c.x - half_w, c.y - half_h}, {c.x + half_w, c.y + half_h}};
}

std::array<ShadowLayer, 14> preview_shadow(const Box& image) {
  std::array<ShadowLayer, 14> layers;
  // Layer i drops by 6 + 0.6i, grows by 1.6i on every side, has radius i + 3 and alpha 2(14 − i).
  // Layer 0 is the tightest, at alpha 28; layer 13 is the widest, at alpha 2.
  for (int i = 0; i < 14; ++i) {
    const float f = static_cast<float>(i);
    const float down = 6.0f + 0.6f * f;
    const float grow = 1.6f * f;
    layers[i] = {{{image.min.x - grow, image.min.y + down - grow},
                  {image.max.x + grow, image.max.y + down + grow}},
                 f + 3.0f,
                 static_cast<std::uint8_t>(2 * (14 - i))};
  }
  return layers;
}

namespace {

// The nearest point coordinate at or above `points` that maps exactly onto a whole pixel.
float pixel_boundary(float points, float scale) {
  const float first = fmath::ceil(points * scale);
  // Tries up to eight whole pixels from the first candidate, because k / scale times scale may not
  // return exactly k in floating point. If none matches, it falls back to the first candidate.
  for (float k = first; k < first + 8.0f; k += 1.0f) {
    const float p = k / scale;
    if (p * scale == k) return p;
  }
  return first / scale;
}

}  // namespace

std::optional<std::array<Box, 4>> shadow_strips(const Box& bounds, const Box& image, float scale_x,
                                                float scale_y) {
  constexpr float INSET = 2.0f;  // the hole's edges stay this far inside the image
  if (!(scale_x > 0.0f) || !(scale_y > 0.0f)) return std::nullopt;
  // The image must be more than 10 points in each direction, so the hole inset from its edges
  // keeps a positive size.
  if (!(image.width() > 4.0f * INSET + 2.0f) || !(image.height() > 4.0f * INSET + 2.0f)) {
    return std::nullopt;
  }
  const float t = pixel_boundary(image.min.y + INSET, scale_y);
  const float b = pixel_boundary(image.max.y - INSET - 1.0f, scale_y);
  const float l = pixel_boundary(image.min.x + INSET, scale_x);
  const float r = pixel_boundary(image.max.x - INSET - 1.0f, scale_x);
  // If rounding collapses the hole, no strips are returned.
  if (!(t < b) || !(l < r)) return std::nullopt;
  // The strips frame the hole from t to b and from l to r. The top and bottom strips span the full
  // width of bounds, and the side strips only the hole's height, so no two strips overlap.
  return std::array<Box, 4>{Box{{bounds.min.x, bounds.min.y}, {bounds.max.x, t}},
                            Box{{bounds.min.x, b}, {bounds.max.x, bounds.max.y}},
                            Box{{bounds.min.x, t}, {l, b}}, Box{{r, t}, {bounds.max.x, b}}};
}

ToastLayout toast_layout(const Box& area, float text_width, bool has_saved_path) {
  // The card is the text width plus 40, plus 120 for the button when a saved path is shown. It is
  // 38 tall and centred 34 above the area's bottom.
  const float w = text_width + 40.0f + (has_saved_path ? 120.0f : 0.0f);
  const float cx = area.centre().x;
  const float yb = area.max.y - 34.0f;
  ToastLayout layout;
  layout.card = {{cx - w / 2.0f, yb - 19.0f}, {cx + w / 2.0f, yb + 19.0f}};
  layout.text_pos = {layout.card.min.x + 20.0f, yb};
  // The button is 110 by 28 and sits 10 in from the card's right edge.
  layout.button = {{layout.card.max.x - 120.0f, layout.card.min.y + 5.0f},
                   {layout.card.max.x - 10.0f, layout.card.min.y + 33.0f}};
  return layout;
}

Box pill_box(ImVec2 centre, float text_width) {
  // The pill is the text width plus 12 on each side, and 22 tall.
  const float half = (text_width + 24.0f) * 0.5f;
  return {{centre.x - half, centre.y - 11.0f}, {centre.x + half, centre.y + 11.0f}};
}

namespace {
constexpr float MAX_DASHED_EDGE = 1.0e6f;
}  // namespace

std::vector<Segment> dashed_rect_segments(const Box& rect) {
  const ImVec2 corners[4][2] = {{{rect.min.x, rect.min.y}, {rect.max.x, rect.min.y}},
                                {{rect.max.x, rect.min.y}, {rect.max.x, rect.max.y}},
                                {{rect.max.x, rect.max.y}, {rect.min.x, rect.max.y}},
                                {{rect.min.x, rect.max.y}, {rect.min.x, rect.min.y}}};
  std::vector<Segment> segments;
  for (const auto& edge : corners) {
    const ImVec2 a = edge[0];
    const ImVec2 b = edge[1];
    const float len = fmath::hypot(b.x - a.x, b.y - a.y);
    // Refuses NaN edges and edges so long that adding 12 no longer moves along them.
    if (!(len > 0.0f) || !(len <= MAX_DASHED_EDGE)) continue;
    const float inv = fmath::max(len, 1.0f);
    const ImVec2 dir = {(b.x - a.x) / inv, (b.y - a.y) / inv};
    float t = 0.0f;
    // The do-while always emits at least one dash per edge. An edge of length 30 gives dashes at
    // 0–7, 12–19 and 24–30.
    do {
      const float end = fmath::min(t + 7.0f, len);
      segments.push_back(
          {{a.x + dir.x * t, a.y + dir.y * t}, {a.x + dir.x * end, a.y + dir.y * end}});
      t += 12.0f;
    } while (t < len);
  }
  return segments;
}

std::array<Box, 8> swatch_boxes(const Box& strip) {
  // Eight equal slots, each followed by a gap of 3 units, the last one included.
  const float slot = strip.width() / 8.0f;
  std::array<Box, 8> boxes;
  for (int i = 0; i < 8; ++i) {
    const float left = strip.min.x + static_cast<float>(i) * slot;
    boxes[i] = {{left, strip.min.y}, {left + (slot - 3.0f), strip.max.y}};
  }
  return boxes;
}

ImU32 colour_u32(render::Rgb colour) {
  const auto channel = [](float c) {
    // Clamps each channel to [0, 1] and rounds to the nearest step, so 0.5 gives 0.5 × 255 + 0.5 =
    // 128.
    return static_cast<ImU32>(
        fmath::sat<std::uint8_t>(fmath::trunc(fmath::clamp(c, 0.0f, 1.0f) * 255.0f + 0.5f)));
  };
  return IM_COL32(channel(colour.r), channel(colour.g), channel(colour.b), 255);
}

}  // namespace morvale::app
