#pragma once
// Qt's keyboard events as the input queue's events: which of our keys, and the modifiers that
// were down when it was pressed.
#include <Qt>

#include <optional>

#include "app/input_queue.hpp"

namespace morvale::app {

// The modifiers held, as a Modifiers event.
InputEvent modifiers_event(Qt::KeyboardModifiers modifiers);

// The key event for a Qt key press or release, or nothing for keys the panels do not use and
// for auto-repeats. A press carries the modifiers Qt gave it (Shift+Tab comes as Backtab, whose
// Shift it keeps even when the modifiers no longer say so).
std::optional<InputEvent> key_input(int qt_key, Qt::KeyboardModifiers modifiers, bool press,
                                    bool auto_repeat);

}  // namespace morvale::app
