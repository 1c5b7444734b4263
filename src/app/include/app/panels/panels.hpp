#pragma once
// The contents of the two panels that update() lays out each frame, the parts they share with
// the drop overlay, and the dialogs they open.
#include <imgui.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/state/app_state.hpp"
#include "app/host.hpp"
#include "art/settings.hpp"

namespace morvale::app {

// Inside the side panel "controls" (a fixed ImGui window), below its frame margins: a vertical
// scroll area holding controls_panel.
void controls_scroll_area(AppState& state, Host& host);
// Header, drop zone, open buttons, file state, the settings sections, export and footer.
void controls_panel(AppState& state, Host& host);
// The Export button's rule: an analysis to export and no export running.
bool export_enabled(const AppState& state);

// Inside the central panel (a fixed ImGui window without padding), filling it.
inline constexpr const char* CENTRAL_PANEL_ID = "central";  // the central panel's window
void central_view(AppState& state, Host& host);
// Whether the central panel shows a button this frame ("Choose an application…" on the welcome
// view, "Show in folder" on a saved file's toast): Tab reaches it after the side panel's last
// widget.
bool central_has_button(const AppState& state);

// The opened file's name, kind, byte map and grid, inside the card of the controls panel.
void facts_section(const analysis::Analysis& analysis, art::PaletteChoice palette,
                   std::uint32_t variation, Host& host);
void facts_grid(const analysis::Analysis& analysis, Host& host);
// "Copy preview": the preview onto the clipboard and a toast saying so.
void copy_preview_button(AppState& state, Host& host);
// What the button does, when a preview exists: at once, or when a repaint is pending or running,
// once the preview that matches the settings has landed.
void copy_preview(AppState& state, Host& host);

// Dashes 7 long every 12, 1.2 wide, clockwise from the top-left corner.
void draw_dashed_rect(ImDrawList* painter, ImVec2 min, ImVec2 max, ImU32 colour);
// A muted monospace text on a pill of the card fill, centred on the point.
void small_centred_text(ImDrawList* painter, Host& host, ImVec2 centre, std::string_view text);

// The dialogs run after the frame (never inside it): these only schedule them.
void choose_application_dialog(AppState& state, Host& host);
void choose_folder_dialog(AppState& state, Host& host);
// Proposes the file name, asks for the path and starts the export when one comes back.
void request_export(AppState& state, Host& host);

// The save dialog itself (call it only outside a frame): the chosen path with ".png" added when
// it has no extension, nothing when cancelled.
std::optional<std::filesystem::path> choose_export_path(
    Host& host, const std::string& proposed_name,
    const std::optional<std::filesystem::path>& start_folder);

// Where the save dialog starts: beside the source when that folder can be written to, else in
// the folder of this run's last successful export, the user's Pictures folder or home.
std::optional<std::filesystem::path> export_start_folder(const AppState& state, const Host& host);

}  // namespace morvale::app