#pragma once
// The per-frame operation: take in the workers' results, start the debounced repaint, open a
// dropped file, lay out both panels and the drop overlay, schedule the next frame.
#include <chrono>
#include <filesystem>
#include <span>
#include <vector>

#include "app/state/app_state.hpp"
#include "app/host.hpp"

namespace morvale::app {

inline constexpr std::chrono::milliseconds SETTINGS_DEBOUNCE{90};
inline constexpr std::chrono::milliseconds BUSY_REPAINT_DELAY{60};
inline constexpr std::chrono::milliseconds TOAST_REPAINT_DELAY{250};
inline constexpr std::chrono::seconds TOAST_LIFETIME{9};
inline constexpr float SIDE_PANEL_WIDTH = 352.0f;

// Runs between ImGui::NewFrame and ImGui::Render; the display size is the window's content.
void update(AppState& state, Host& host);

// The paths of the dropped entries in their order, leaving out empty ones.
std::vector<std::filesystem::path> dropped_file_paths(std::span<const DroppedFile> dropped);

}  // namespace morvale::app