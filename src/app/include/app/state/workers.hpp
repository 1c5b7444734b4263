#pragma once
// Starting the background work from the UI thread: reading a path, painting the preview,
// exporting a PNG. Each worker runs on its own detached thread and reports through the channel.
#include <filesystem>

#include "app/state/app_state.hpp"
#include "app/host.hpp"
#include "art/settings.hpp"

namespace morvale::app {

// Cancels the current analysis and painting, forgets the shown file and starts reading `path`.
void open_path(AppState& state, Host& host, std::filesystem::path path);
// Paints the preview of the current analysis with the current settings (nothing without one).
void start_painting(AppState& state, Host& host);
// The export start once the save dialog returned `path`: nothing without an analysis.
void start_export(AppState& state, Host& host, std::filesystem::path path);

}  // namespace morvale::app