#pragma once
// The keyboard shortcuts of a desktop program, and the texts that name them in the tooltips.
#include <string_view>

#include "app/state/app_state.hpp"
#include "app/host.hpp"

namespace morvale::app {

inline constexpr std::string_view CHOOSE_FILE_SHORTCUT = "Ctrl+O";
inline constexpr std::string_view CHOOSE_FOLDER_SHORTCUT = "Ctrl+Shift+O";
inline constexpr std::string_view EXPORT_SHORTCUT = "Ctrl+E";
inline constexpr std::string_view COPY_PREVIEW_SHORTCUT = "Ctrl+C";

// Within a frame, before the panels: Ctrl+O and Ctrl+Shift+O open the dialogs, Ctrl+E starts
// an export when the button would, Ctrl+C copies the preview when there is one, Ctrl+Q and
// Ctrl+W close the window. Keys held down do not repeat them.
void apply_shortcuts(AppState& state, Host& host);

}  // namespace morvale::app