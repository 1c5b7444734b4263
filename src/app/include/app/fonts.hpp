#pragma once
// The two bundled faces in ImGui, one atlas font per text size the panels use. Each is
// rasterised at size × device pixel ratio and drawn back at its size in points (the host sets
// ImGuiIO::FontGlobalScale to 1 / ratio), so text stays sharp at fractional ratios.
#include <vector>

#include <imgui.h>

#include "app/host.hpp"

namespace morvale::app {

class UiFonts {
 public:
  // Clears the atlas and adds every size of both families; the caller builds the atlas.
  void load(ImFontAtlas& atlas, float pixel_ratio);
  // The font of that size, or the nearest loaded size of the family; null before load.
  ImFont* get(FontFamily family, float size) const;
  // The body text style: proportional 14, the atlas's default font.
  ImFont* body() const { return get(FontFamily::Proportional, BODY_SIZE); }

  static constexpr float BODY_SIZE = 14.0f;

 private:
  struct Entry {
    FontFamily family;
    float size;
    ImFont* font;
  };
  std::vector<Entry> entries_;
};

}  // namespace morvale::app