#pragma once
// How the window's renderer cuts ImGui's draw commands into runs that a software rasteriser
// fills cheaply, drawing the same pixels as one textured, blended draw per command.
#include <imgui.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "app/shell/frame_damage.hpp"

namespace morvale::app {

// How one stretch of a draw command's triangles is drawn.
enum class UiStroke : std::uint8_t {
  Textured,     // colour × texture, blended: what ImGui's renderer does for everything
  Solid,        // colour alone, blended: the triangles sample only the atlas' white pixel
  Opaque,       // colour alone, no blending: solid and every vertex fully opaque
  OpaqueImage,  // texture alone, no blending: an opaque texture under white vertices
};

struct UiRun {
  UiStroke stroke = UiStroke::Textured;
  std::uint32_t first = 0;  // index offset inside the command
  std::uint32_t count = 0;  // indices
  float area = 0;           // in points, the sum of its triangles'
};

// Below this many pixels a stretch of solid triangles stays in the surrounding textured draw:
// one more draw call costs more than the fetches it saves.
inline constexpr float UI_RUN_MIN_PIXELS = 4096.0f;

// Splits one command of the font atlas into runs. `white` is the atlas' white pixel; areas are
// measured in framebuffer pixels (positions × scale). Consecutive runs differ in stroke.
void split_atlas_command(const ImDrawList& list, const ImDrawCmd& cmd, float white_u, float white_v,
                         float scale, std::vector<UiRun>& runs);

// A panel's background that the frame's clear can paint instead: the first two triangles of a
// list, one opaque rectangle of one colour over the whole of its command's clip rectangle (on
// whole framebuffer pixels), where nothing drawn earlier reaches. Clearing the framebuffer to
// its colour, and only the rest to the clear colour, leaves the same pixels at far less cost.
struct BackgroundFold {
  int list = 0;  // index into CmdLists; its first command's first 6 indices are the rectangle
  ImU32 colour = 0;
  // The clip rectangle in framebuffer pixels, y down.
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The largest such background of the frame, if any. `atlas` is the font atlas texture.
std::optional<BackgroundFold> find_background_fold(const ImDrawData& data, ImTextureID atlas,
                                                   float white_u, float white_v);

// Where a command draws its texture texel for texel: one rectangle of two triangles under white
// vertices, texture coordinates (0, 0) at its top left and (1, 1) at its bottom right, on whole
// framebuffer pixels and exactly `width` × `height` of them. Such a draw of an opaque texture
// with nearest sampling is a copy of it. The pixels, y down, or nothing.
std::optional<PixelRect> texel_for_texel_rect(const ImDrawList& list, const ImDrawCmd& cmd,
                                              ImVec2 display_pos, ImVec2 scale, std::uint64_t width,
                                              std::uint64_t height);

}  // namespace morvale::app