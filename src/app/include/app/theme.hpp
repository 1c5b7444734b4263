#pragma once
// The program's dark theme on ImGui's style, and the colour the window is cleared with.
#include <array>

#include <imgui.h>

namespace morvale::app {

// The dark preset with the program's colours and corner radii; applied whatever the desktop's
// light or dark setting.
void apply_app_visuals(ImGuiStyle& style);
// Button padding, the minimum widget height and the window padding.
void apply_app_style(ImGuiStyle& style);

// [8/255, 8/255, 8/255, 180/255], whatever the visuals.
std::array<float, 4> clear_colour();

}  // namespace morvale::app