#pragma once
// Which pixels of a frame can differ from the frame before, found by comparing ImGui's draw data
// with the last frame's. The window keeps its finished frame and redraws only those pixels.
#include <imgui.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace morvale::app {

// Framebuffer pixels [x0, x1) × [y0, y1), y down.
struct PixelRect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;

  bool empty() const { return x1 <= x0 || y1 <= y0; }
  bool operator==(const PixelRect&) const = default;
};

// The smallest rectangle holding both (an empty one adds nothing).
PixelRect unite(const PixelRect& a, const PixelRect& b);
PixelRect intersect(const PixelRect& a, const PixelRect& b);

// The pixels a command's scissor lets through: its clip rectangle in framebuffer pixels,
// truncated as ImGui's OpenGL renderer truncates it. Empty when the renderer skips the command.
// Every pixel whose centre a shape within [lo, hi] (points) can cover, a pixel to spare on each
// side, in framebuffer pixels, y down.
PixelRect reach_of_points(ImVec2 lo, ImVec2 hi, ImVec2 display_pos, ImVec2 scale);
PixelRect scissor_rect(const ImDrawCmd& cmd, ImVec2 display_pos, ImVec2 scale, int fb_height);

class FrameDamage {
 public:
  // The content generation of a texture: it changes whenever the texture's pixels do, also when
  // they are replaced under the same id.
  using Generation = std::function<std::uint64_t(ImTextureID)>;
  explicit FrameDamage(Generation generation);

  // The next frame is drawn whole: first frame, new framebuffer, contents lost or rebuilt.
  void invalidate() { valid_ = false; }

  // Records the frame and returns the rectangle outside which its pixels equal the last
  // recorded frame's: the union of the reach of every triangle that differs between the two
  // (in draw order, per draw list) and of every list added or removed, or the whole
  // framebuffer. Empty when nothing changed.
  PixelRect measure(const ImDrawData& data, const std::array<float, 4>& clear);

 private:
  struct State {
    PixelRect scissor;
    ImTextureID texture = nullptr;
    std::uint64_t generation = 0;
    bool operator==(const State&) const = default;
  };
  struct Triangle {
    ImDrawVert v[3];
    std::uint32_t state = 0;
  };
  struct List {
    const ImDrawList* source = nullptr;
    std::vector<Triangle> triangles;
    std::vector<State> states;
  };
  struct Frame {
    std::vector<List> lists;
    std::size_t count = 0;  // lists in use; the rest keep their storage
    ImVec2 display_pos, display_size, scale;
    std::array<float, 4> clear{};
    bool bounded = true;  // false when a callback may draw anywhere
  };

  void record(const ImDrawData& data, const std::array<float, 4>& clear, Frame& frame) const;
  PixelRect compare(const Frame& old_frame, const Frame& new_frame);
  PixelRect list_difference(const List& before, const List& after) const;
  PixelRect triangle_box(const List& list, const Triangle& triangle) const;
  PixelRect reach(const List& list) const;  // every pixel the list can draw

  Generation generation_;
  Frame frames_[2];
  int current_ = 0;  // index of the last recorded frame
  bool valid_ = false;
  ImVec2 offset_, scale_;      // of the frame being compared
  std::vector<char> matched_;  // scratch of compare: which of the last frame's lists remain
};

}  // namespace morvale::app