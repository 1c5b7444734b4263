#pragma once
// Qt ends the process (abort, status 134) when its platform plugin cannot reach the display.
// These checks run before Qt starts, so that an unreachable display ends the program with our
// own message and status instead.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvale::app {

// The platform plugins Qt will try, in order: those named in QT_QPA_PLATFORM (separated by
// ";", each without its ":options"), or "xcb", this Qt's default on Linux.
std::vector<std::string> platforms_to_try(std::string_view qt_qpa_platform);

// Why no window can be opened, or nothing when at least one of the platforms Qt will try can
// reach its display. Platforms other than X11 and Wayland (offscreen, vnc, eglfs…) are taken
// as reachable: they need no display server.
std::optional<std::string> unreachable_display();

}  // namespace morvale::app