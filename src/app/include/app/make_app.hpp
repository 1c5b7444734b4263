#pragma once
// Building the application before the first frame: theme, logo texture, state, start path.
#include <filesystem>
#include <memory>
#include <optional>

#include "app/state/app_state.hpp"
#include "app/host.hpp"

namespace morvale::app {

inline constexpr std::uint32_t LOGO_TEXTURE_SIZE = 192;
inline constexpr std::uint32_t WINDOW_ICON_SIZE = 256;

// Themes the current ImGui context, uploads the logo, makes AppState with its defaults and, when
// a start path is given, starts reading it. Never fails.
std::unique_ptr<AppState> make_app(Host& host, std::optional<std::filesystem::path> start_path);

// The logo at n × n as a GUI image (straight alpha).
RgbaImage logo_image(std::uint32_t n);

}  // namespace morvale::app