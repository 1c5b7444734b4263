#pragma once
// Where the panels' widgets landed in the frame, for tests and tools that drive the UI without
// seeing it. Active only while ImGuiIO::UserData points to a WidgetProbe; the program leaves it
// null unless asked for a probe file, and pays one pointer test per widget.
#include <imgui.h>

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace morvale::app {

struct ProbedWidget {
  ImVec2 min;
  ImVec2 max;
  bool enabled = true;
  std::string text;  // what a non-interactive entry (the toast) says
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

inline WidgetProbe* active_probe() {
  if (ImGui::GetCurrentContext() == nullptr) return nullptr;
  return static_cast<WidgetProbe*>(ImGui::GetIO().UserData);
}

// The recording itself, out of line: a call site passes its key as a pointer and a length and
// builds no string of its own.
void record_widget(WidgetProbe& probe, std::string_view key, ProbedWidget widget);

// Records the last submitted item under the key, and under "focused" (with the key as its
// text) when it holds the keyboard focus. Out of line, as record_widget is: inlined, a call site
// would build its key's text from a constant of its own.
void probe_last_item(std::string_view key, bool enabled = true);

// Records a drawn shape with its text under the key.
void probe_shape(std::string_view key, ImVec2 min, ImVec2 max, std::string_view text);

// Replaces `file` with one line per entry: key, min x, min y, max x, max y (points), enabled
// (1 or 0) and text, separated by tabs. Written beside and renamed, so a reader never sees half a
// frame. Failures are ignored: the probe is a testing aid.
void write_probe_file(const WidgetProbe& probe, const std::filesystem::path& file);

}  // namespace morvale::app