#pragma once
// The contents of the two panels that update() lays out each frame, and the dashed outline the
// drop overlay shares with them.
#include <imgui.h>

#include "app/app_state.hpp"
#include "app/host.hpp"

namespace morvale {

// Inside the side panel "controls" (a fixed ImGui window), below its frame margins.
void controls_scroll_area(AppState& state, Host& host);
// Inside the central panel (a fixed ImGui window without padding), filling it.
void central_view(AppState& state, Host& host);

// Dashes 7 long every 12, 1.2 wide, clockwise from the top-left corner.
void draw_dashed_rect(ImDrawList* painter, ImVec2 min, ImVec2 max, ImU32 colour);

}  // namespace morvale
