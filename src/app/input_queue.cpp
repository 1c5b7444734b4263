#include "app/input_queue.hpp"

#include <algorithm>
#include <array>
#include <cfloat>

namespace morvale::app {

namespace {

bool same_modifiers(const ImGuiIO& io, const InputEvent& e) {
  return io.KeyCtrl == e.ctrl && io.KeyShift == e.shift && io.KeyAlt == e.alt &&
         io.KeySuper == e.super;
}

void set_modifiers(ImGuiIO& io, const InputEvent& e) {
  io.KeyCtrl = e.ctrl;
  io.KeyShift = e.shift;
  io.KeyAlt = e.alt;
  io.KeySuper = e.super;
}

}  // namespace

void InputQueue::map_keys(ImGuiIO& io) {
  // Tab is not ImGui's: 1.86 tabs only between text fields (and Ctrl+Tab would switch between
  // the panels' windows); the controls panel moves through its widgets itself.
  const std::array<std::pair<ImGuiKey, AppKey>, 17> pairs = {{
      {ImGuiKey_LeftArrow, AppKey::Left},
      {ImGuiKey_RightArrow, AppKey::Right},
      {ImGuiKey_UpArrow, AppKey::Up},
      {ImGuiKey_DownArrow, AppKey::Down},
      {ImGuiKey_PageUp, AppKey::PageUp},
      {ImGuiKey_PageDown, AppKey::PageDown},
      {ImGuiKey_Home, AppKey::Home},
      {ImGuiKey_End, AppKey::End},
      {ImGuiKey_Delete, AppKey::Delete},
      {ImGuiKey_Backspace, AppKey::Backspace},
      {ImGuiKey_Space, AppKey::Space},
      {ImGuiKey_Enter, AppKey::Enter},
      {ImGuiKey_Escape, AppKey::Escape},
      {ImGuiKey_A, AppKey::A},
      {ImGuiKey_C, AppKey::C},
      {ImGuiKey_V, AppKey::V},
      {ImGuiKey_X, AppKey::X},
  }};
  for (const auto& [imgui_key, key] : pairs) io.KeyMap[imgui_key] = static_cast<int>(key);
}

bool InputQueue::apply(ImGuiIO& io) {
  // A button or key that changed this frame holds the rest of the queue back, so the order of
  // presses, releases and moves is kept.
  std::array<bool, 5> button_changed{};
  std::array<bool, static_cast<std::size_t>(AppKey::Count)> key_changed{};
  bool modifiers_changed = false;
  while (!events_.empty()) {
    InputEvent& e = events_.front();
    switch (e.kind) {
      case InputEvent::Kind::MouseMove:
        if (button_changed[0] || button_changed[1] || button_changed[2]) return true;
        io.MousePos = ImVec2(e.x, e.y);
        break;
      case InputEvent::Kind::MouseLeave:
        if (button_changed[0] || button_changed[1] || button_changed[2]) return true;
        io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
        break;
      case InputEvent::Kind::MouseButton: {
        if (e.index < 0 || e.index >= 5) break;
        auto& changed = button_changed[static_cast<std::size_t>(e.index)];
        if (changed) return true;
        io.MouseDown[e.index] = e.down;
        changed = true;
        break;
      }
      case InputEvent::Kind::Wheel:
        io.MouseWheelH += e.x;
        io.MouseWheel += e.y;
        break;
      case InputEvent::Kind::Key: {
        if (e.index < 0 || e.index >= static_cast<int>(AppKey::Count)) break;
        auto& changed = key_changed[static_cast<std::size_t>(e.index)];
        if (changed) return true;
        // A press is judged with the modifiers held when it was pressed: they hold for the
        // rest of the frame, and a modifier let go just after it waits for the next one. A
        // press after a click waits for the frame after it: shortcuts are taken before the
        // widgets, so a Ctrl+C in the click's frame would act before the click did.
        if (e.down) {
          if (std::find(button_changed.begin(), button_changed.end(), true) != button_changed.end())
            return true;
          if (!same_modifiers(io, e)) {
            if (modifiers_changed) return true;
            set_modifiers(io, e);
          }
          modifiers_changed = true;
        }
        io.KeysDown[e.index] = e.down;
        // Enter presses the focused widget as Space does: ImGui 1.86 keeps Enter for text
        // fields, and a desktop's buttons take both.
        if (e.index == static_cast<int>(AppKey::Enter))
          io.KeysDown[static_cast<int>(AppKey::Space)] = e.down;
        changed = true;
        break;
      }
      case InputEvent::Kind::Modifiers:
        if (modifiers_changed) return true;
        set_modifiers(io, e);
        modifiers_changed = true;
        break;
      case InputEvent::Kind::ReleaseAll: {
        // Whatever changed this frame shows first; the release is a change of everything.
        const auto any = [](const auto& flags) {
          return std::find(flags.begin(), flags.end(), true) != flags.end();
        };
        if (modifiers_changed || any(button_changed) || any(key_changed)) return true;
        for (bool& down : io.MouseDown) down = false;
        for (bool& down : io.KeysDown) down = false;
        set_modifiers(io, InputEvent{});
        button_changed.fill(true);
        key_changed.fill(true);
        modifiers_changed = true;
        break;
      }
      case InputEvent::Kind::Text: io.AddInputCharactersUTF8(e.text.c_str()); break;
    }
    events_.pop_front();
  }
  return false;
}

}  // namespace morvale::app