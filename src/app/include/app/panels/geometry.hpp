#pragma once
// The measured shapes and number texts of the panels, apart from the drawing: what the preview,
// its shadow, the toast card, the status pill, the dashes and the swatches occupy.
#include <imgui.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "render/canvas.hpp"

namespace morvale::app {

struct Box {
  ImVec2 min;
  ImVec2 max;
  float width() const { return max.x - min.x; }
  float height() const { return max.y - min.y; }
  ImVec2 centre() const { return {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f}; }
  Box shrunk(float dx, float dy) const {
    return {{min.x + dx, min.y + dy}, {max.x - dx, max.y - dy}};
  }
};

// "repainting  NN%": the fraction as a whole percentage, right-aligned in three characters.
std::string repainting_text(float fraction);

// Length of the progress bar on its 260-point track: never below 2 %, never beyond the track.
float progress_bar_length(float fraction);

// The preview's rectangle in the area: fitted inside the area less 40 and 34 on each side, and
// never larger than 1.6 physical pixels per texture pixel.
Box preview_box(const Box& area, float texture_width, float texture_height, float pixels_per_point);

struct ShadowLayer {
  Box box;
  float radius = 0;
  std::uint8_t alpha = 0;
};
// The fourteen layers of the preview's drop shadow, outermost first.
std::array<ShadowLayer, 14> preview_shadow(const Box& image);

// The four strips that cover the shadow layers' bounds outside a hole inside the opaque image:
// top and bottom across the full width, left and right between them. Their shared edges lie on
// whole framebuffer pixels (at the given points-to-pixels scales), so scissors cut them without
// a gap or an overlap. Nothing when the image is too small to hold the hole.
std::optional<std::array<Box, 4>> shadow_strips(const Box& bounds, const Box& image, float scale_x,
                                                float scale_y);

struct ToastLayout {
  Box card;
  ImVec2 text_pos;  // left edge, vertical centre
  Box button;       // "Show in folder", when there is a saved path
};
ToastLayout toast_layout(const Box& area, float text_width, bool has_saved_path);

// The status pill around a text of the given width centred on (x, y).
Box pill_box(ImVec2 centre, float text_width);

struct Segment {
  ImVec2 a;
  ImVec2 b;
  bool operator==(const Segment& o) const {
    return a.x == o.a.x && a.y == o.a.y && b.x == o.b.x && b.y == o.b.y;
  }
};
// Dashes 7 long every 12 along top, right, bottom and left, each edge starting at its corner.
std::vector<Segment> dashed_rect_segments(const Box& rect);

// The eight palette swatches of a strip: slot-wide cells less a 3-point gap.
std::array<Box, 8> swatch_boxes(const Box& strip);

// A palette colour as an opaque 8-bit colour.
ImU32 colour_u32(render::Rgb colour);

}  // namespace morvale::app