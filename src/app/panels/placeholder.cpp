// Stand-ins until the real panels land: enough to show that a file was read.
#include "app/panels/panels.hpp"

namespace morvale {

void controls_scroll_area(AppState& state, Host&) {
  ImGui::TextUnformatted("morvale");
  if (state.current_analysis) ImGui::TextUnformatted("file read");
}

void central_view(AppState& state, Host&) {
  if (!state.preview_texture) return;
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const auto& texture = *state.preview_texture;
  ImGui::GetWindowDrawList()->AddImage(
      texture.imgui_id(), origin,
      ImVec2(origin.x + static_cast<float>(texture.width()) * 0.4f,
             origin.y + static_cast<float>(texture.height()) * 0.4f));
}

void draw_dashed_rect(ImDrawList* painter, ImVec2 min, ImVec2 max, ImU32 colour) {
  painter->AddRect(min, max, colour, 0.0f, 0, 1.2f);
}

}  // namespace morvale
