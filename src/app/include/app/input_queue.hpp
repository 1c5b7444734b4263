#pragma once
// Window input queued for ImGui 1.86, which has no input queue of its own: a press and release
// inside one frame would be lost. Each frame applies at most one change per mouse button and per
// key (later changes wait for the next frame); position and wheel are folded. A key press brings
// the modifiers it was pressed with, and they stay for its frame.
#include <cstdint>
#include <deque>
#include <string>

#include <imgui.h>

namespace morvale::app {

// Keys the panels' keyboard navigation uses, as ImGui's KeysDown indices.
enum class AppKey : std::uint8_t {
  Tab,
  Left,
  Right,
  Up,
  Down,
  PageUp,
  PageDown,
  Home,
  End,
  Delete,
  Backspace,
  Space,
  Enter,
  Escape,
  A,
  C,
  V,
  X,
  E,  // the letters of the shortcuts that ImGui has no name for
  O,
  Q,
  W,
  Count
};

struct InputEvent {
  enum class Kind : std::uint8_t {
    MouseMove,
    MouseButton,
    Wheel,
    Key,
    Modifiers,
    Text,
    MouseLeave,
    ReleaseAll  // every key, button and modifier let go (focus lost, a modal dialog opened)
  };
  Kind kind = Kind::MouseMove;
  float x = 0, y = 0;  // position in points, or wheel steps (x horizontal, y vertical)
  int index = 0;       // button 0..4 or AppKey
  bool down = false;
  // Modifiers events: the new set; key presses: the set held when the key went down.
  bool ctrl = false, shift = false, alt = false, super = false;
  std::string text;  // UTF-8
};

class InputQueue {
 public:
  void push(InputEvent event) { events_.push_back(std::move(event)); }
  // Lets go of everything the UI believes held, after what is queued: a release that went to
  // another window (a modal dialog) never reaches this one.
  void release_all() {
    InputEvent e;
    e.kind = InputEvent::Kind::ReleaseAll;
    events_.push_back(std::move(e));
  }
  bool empty() const { return events_.empty(); }
  // Applies what one frame may take; true while events wait for later frames.
  bool apply(ImGuiIO& io);

  // Maps ImGuiKey_* to our key indices; once per context.
  static void map_keys(ImGuiIO& io);

 private:
  std::deque<InputEvent> events_;
};

}  // namespace morvale::app