/*
 * Maps Qt's key codes onto the AppKey indices the input queue uses, and Qt's modifier flags onto
 * Modifiers events. key_input looks the key up through app_key, drops unmapped keys and
 * auto-repeats, then builds the event through modifiers_event and marks it as a key press or
 * release.
 */
#include "app/shell/key_input.hpp"

namespace morvale::app {

namespace {

// Returns the AppKey as an int, or -1 for every other key; Tab and Backtab both give Tab, and
// Return and the keypad's Enter both give Enter.
int app_key(int qt_key) {
  switch (qt_key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return static_cast<int>(AppKey::Tab);
    case Qt::Key_Left: return static_cast<int>(AppKey::Left);
    case Qt::Key_Right: return static_cast<int>(AppKey::Right);
    case Qt::Key_Up: return static_cast<int>(AppKey::Up);
    case Qt::Key_Down: return static_cast<int>(AppKey::Down);
    case Qt::Key_PageUp: return static_cast<int>(AppKey::PageUp);
    case Qt::Key_PageDown: return static_cast<int>(AppKey::PageDown);
    case Qt::Key_Home: return static_cast<int>(AppKey::Home);
    case Qt::Key_End: return static_cast<int>(AppKey::End);
    case Qt::Key_Delete: return static_cast<int>(AppKey::Delete);
    case Qt::Key_Backspace: return static_cast<int>(AppKey::Backspace);
    case Qt::Key_Space: return static_cast<int>(AppKey::Space);
    case Qt::Key_Return:
    case Qt::Key_Enter: return static_cast<int>(AppKey::Enter);
    case Qt::Key_Escape: return static_cast<int>(AppKey::Escape);
    case Qt::Key_A: return static_cast<int>(AppKey::A);
    case Qt::Key_C: return static_cast<int>(AppKey::C);
    case Qt::Key_V: return static_cast<int>(AppKey::V);
    case Qt::Key_X: return static_cast<int>(AppKey::X);
    case Qt::Key_E: return static_cast<int>(AppKey::E);
    case Qt::Key_O: return static_cast<int>(AppKey::O);
    case Qt::Key_Q: return static_cast<int>(AppKey::Q);
    case Qt::Key_W: return static_cast<int>(AppKey::W);
    default: return -1;
  }
}

}  // namespace

// Each flag is read on its own: Ctrl+Shift gives ctrl and shift true and alt and super false, and
// Qt's Meta becomes super.
InputEvent modifiers_event(Qt::KeyboardModifiers m) {
  InputEvent e;
  e.kind = InputEvent::Kind::Modifiers;
  e.ctrl = m.testFlag(Qt::ControlModifier);
  e.shift = m.testFlag(Qt::ShiftModifier);
  e.alt = m.testFlag(Qt::AltModifier);
  e.super = m.testFlag(Qt::MetaModifier);
  return e;
}

std::optional<InputEvent> key_input(int qt_key, Qt::KeyboardModifiers modifiers, bool press,
                                    bool auto_repeat) {
  const int key = app_key(qt_key);
  // Auto-repeated presses and releases are both dropped, so a held key reaches the queue as one
  // down and, on its real release, one up.
  if (key < 0 || auto_repeat) return std::nullopt;
  if (qt_key == Qt::Key_Backtab) modifiers |= Qt::ShiftModifier;
  InputEvent e = modifiers_event(modifiers);
  e.kind = InputEvent::Kind::Key;
  // index is the AppKey value from app_key, which cannot be -1 here because that case returned
  // above.
  e.index = key;
  e.down = press;
  return e;
}

}  // namespace morvale::app
