#pragma once
// Where the panels' widgets landed in the frame, for tests and tools that drive the UI without
// seeing it. Active only while ImGuiIO::UserData points to a WidgetProbe; the program leaves it
// null and pays one pointer test per widget.
#include <imgui.h>

#include <map>
#include <string>
#include <string_view>

namespace morvale {

struct ProbedWidget {
  ImVec2 min;
  ImVec2 max;
  bool enabled = true;
  ImVec2 centre() const { return {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f}; }
};

struct WidgetProbe {
  // Keyed by the widget's text (or its id for unlabelled ones), rebuilt every frame.
  std::map<std::string, ProbedWidget, std::less<>> widgets;
  const ProbedWidget* find(std::string_view key) const {
    const auto it = widgets.find(key);
    return it == widgets.end() ? nullptr : &it->second;
  }
};

// Records the last submitted item under the key.
inline void probe_last_item(std::string_view key, bool enabled = true) {
  if (ImGui::GetCurrentContext() == nullptr) return;
  auto* probe = static_cast<WidgetProbe*>(ImGui::GetIO().UserData);
  if (probe == nullptr) return;
  probe->widgets[std::string(key)] = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), enabled};
}

}  // namespace morvale
