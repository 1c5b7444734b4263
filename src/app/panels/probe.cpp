/*
 * Records where widgets landed in the frame into the active WidgetProbe, and writes the record out
 * as tab-separated lines. probe_last_item and probe_shape do nothing without an active probe. An
 * item that has focus is also stored under "focused", with its own key as the text.
 * write_probe_file writes a ".partial" sibling first and renames it onto the target only after a
 * clean write.
 */
#include "app/panels/probe.hpp"

#include <fstream>
#include <system_error>
#include <utility>

namespace morvale::app {

void record_widget(WidgetProbe& probe, std::string_view key, ProbedWidget widget) {
  probe.widgets[std::string(key)] = std::move(widget);
}

void probe_last_item(std::string_view key, bool enabled) {
  if (WidgetProbe* probe = active_probe()) {
    record_widget(*probe, key, {ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), enabled, {}});
    if (ImGui::IsItemFocused()) {
      record_widget(*probe, "focused",
                    {ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), enabled, std::string(key)});
    }
  }
}

void probe_shape(std::string_view key, ImVec2 min, ImVec2 max, std::string_view text) {
  if (WidgetProbe* probe = active_probe()) {
    record_widget(*probe, key, {min, max, true, std::string(text)});
  }
}

void write_probe_file(const WidgetProbe& probe, const std::filesystem::path& file) {
  std::filesystem::path partial = file;
  partial += ".partial";
  {
    std::ofstream out(partial, std::ios::trunc);
    if (!out) return;
    for (const auto& [key, widget] : probe.widgets) {
      std::string text = widget.text;
      for (char& c : text) {
        // Tabs and newlines in the text become spaces, so each widget stays on one line of seven
        // fields.
        if (c == '\t' || c == '\n') c = ' ';
      }
      out << key << '\t' << widget.min.x << '\t' << widget.min.y << '\t' << widget.max.x << '\t'
          << widget.max.y << '\t' << (widget.enabled ? 1 : 0) << '\t' << text << '\n';
    }
    // A failed write returns before the rename, so the target file is left untouched.
    if (!out) return;
  }
  std::error_code ignored;
  // A failed rename is ignored, and the partial file stays behind.
  std::filesystem::rename(partial, file, ignored);
}

}  // namespace morvale::app
