/*
 * Maps Ctrl key combinations to app actions, checked once per frame. Nothing fires if Ctrl is up
 * or Alt or Super is held; Ctrl+O and Ctrl+Shift+O open the two choosers, and the other shortcuts
 * act only without Shift.
 */
#include "app/shortcuts.hpp"

#include <imgui.h>

#include "app/input_queue.hpp"
#include "app/panels/panels.hpp"

namespace morvale::app {

namespace {

// With repeat off, a held key fires only on the frame it goes down.
bool pressed(AppKey key) { return ImGui::IsKeyPressed(static_cast<int>(key), false); }

}  // namespace

void apply_shortcuts(AppState& state, Host& host) {
  const ImGuiIO& io = ImGui::GetIO();
  if (!io.KeyCtrl || io.KeyAlt || io.KeySuper) return;
  if (pressed(AppKey::O)) {
    if (io.KeyShift) {
      choose_folder_dialog(state, host);
    } else {
      choose_application_dialog(state, host);
    }
  }
  if (io.KeyShift) return;
  if (pressed(AppKey::E) && export_enabled(state)) request_export(state, host);
  if (pressed(AppKey::C) && state.preview_image) copy_preview(state, host);
  if (pressed(AppKey::Q) || pressed(AppKey::W)) host.close_window();
}

}  // namespace morvale::app
