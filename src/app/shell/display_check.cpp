/*
 * On Linux, checks before Qt starts whether a display server that Qt's platform will need can be
 * reached. It returns nullopt when one can, or a message naming each failure. The platforms come
 * from QT_QPA_PLATFORM, defaulting to xcb, and are tried in order. Elsewhere the check always
 * passes.
 */
#include "app/shell/display_check.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>
#endif

namespace morvale::app {

#if defined(__linux__)
namespace {

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

bool x11_reachable(const std::string& display) {
  if (display.empty()) return false;
  // The test is a full xcb connection handshake, closed again at once.
  xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
  const bool reached = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);  // also frees a connection in error
  return reached;
}

// The compositor's socket, found as libwayland-client finds it: WAYLAND_DISPLAY (default
// "wayland-0") is a path of its own when absolute, else a name in XDG_RUNTIME_DIR.
std::string wayland_socket_path() {
  std::string name = environment("WAYLAND_DISPLAY");
  if (name.empty()) name = "wayland-0";
  if (name.front() == '/') return name;
  const std::string runtime = environment("XDG_RUNTIME_DIR");
  if (runtime.empty()) return {};
  return runtime + "/" + name;
}

bool wayland_reachable(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path plus its terminating null must fit in sun_path, which is why a path of exactly
  // sizeof(sun_path) characters is refused. The memcpy below copies that null too.
  if (path.empty() || path.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  // SOCK_CLOEXEC keeps the probe's descriptor from passing into any program started meanwhile.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool reached =
      ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  ::close(fd);
  return reached;
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

#endif

// Splits on ';' and keeps the part of each entry before ':'. "wayland:opt;xcb" gives {"wayland",
// "xcb"}, and an empty or all-empty value gives {"xcb"}.
std::vector<std::string> platforms_to_try(std::string_view qt_qpa_platform) {
  std::vector<std::string> platforms;
  std::size_t start = 0;
  // The <= lets a last entry with no ';' after it be read.
  while (start <= qt_qpa_platform.size()) {
    const std::size_t end = std::min(qt_qpa_platform.find(';', start), qt_qpa_platform.size());
    const std::string_view entry = qt_qpa_platform.substr(start, end - start);
    const std::string_view name = entry.substr(0, entry.find(':'));
    if (!name.empty()) platforms.emplace_back(name);
    // At the last entry, end equals size(), so start passes it and the loop ends.
    start = end + 1;
  }
  if (platforms.empty()) platforms.emplace_back("xcb");
  return platforms;
}

#if !defined(__linux__)
// Elsewhere Qt's platform needs no display server to be reached first.
std::optional<std::string> unreachable_display() { return std::nullopt; }
#else
std::optional<std::string> unreachable_display() {
  const std::string x11 = environment("DISPLAY");
  const std::string wayland = environment("WAYLAND_DISPLAY");
  const std::vector<std::string> platforms = platforms_to_try(environment("QT_QPA_PLATFORM"));
  std::vector<std::string> reasons;
  // The first platform found reachable ends the check. Failures only add a reason and go on to the
  // next platform.
  for (const std::string& platform : platforms) {
    if (platform == "xcb") {
      if (x11.empty()) {
        reasons.push_back("no X display (DISPLAY is not set)");
      } else if (x11_reachable(x11)) {
        return std::nullopt;
      } else {
        reasons.push_back("cannot connect to the X display " + quoted(x11));
      }
    } else if (platform.starts_with("wayland")) {
      const std::string path = wayland_socket_path();
      if (wayland_reachable(path)) return std::nullopt;
      // The path is named when one could be built; without XDG_RUNTIME_DIR, the WAYLAND_DISPLAY
      // value is named instead.
      reasons.push_back("cannot connect to the Wayland display " +
                        quoted(path.empty() ? wayland : path));
    } else {
      // A platform that is neither X11 nor Wayland is not checked here, and the check passes.
      return std::nullopt;
    }
  }
  // The message the program gave before for a session without any display.
  if (platforms.size() == 1 && platforms.front() == "xcb" && x11.empty() && wayland.empty())
    return "cannot open the window: no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
  std::string message = "cannot open the window: ";
  // Reasons are joined with "; " in platform order after the common prefix.
  for (std::size_t i = 0; i < reasons.size(); ++i) message += (i ? "; " : "") + reasons[i];
  return message;
}
#endif

}  // namespace morvale::app
