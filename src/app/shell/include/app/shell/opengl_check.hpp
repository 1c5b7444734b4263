#pragma once
// Qt's OpenGL window dies (SIGSEGV) when no OpenGL context can be made for it: a platform
// without OpenGL (offscreen, minimal) or X11 with its GL integration turned off. This check
// makes a context the way the window will, before the window exists.
#include <optional>
#include <string>

namespace morvale::app {

// Why the window cannot have an OpenGL context, or nothing when one can be made with the
// default surface format. Needs the QGuiApplication; Qt's own warnings of the attempt are kept
// off standard error, so that the caller's one line is all the user reads.
std::optional<std::string> missing_opengl();

}  // namespace morvale::app
