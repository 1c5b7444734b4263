/*
 * Builds the app's starting state: it applies the ImGui visuals and style, uploads a painted logo
 * texture, and opens the start path when one is given.
 */
#include "app/make_app.hpp"

#include "app/state/workers.hpp"
#include "app/theme.hpp"
#include "logo/logo.hpp"

namespace morvale::app {

// Square logo, n by n pixels, painted at the size it is uploaded.
RgbaImage logo_image(std::uint32_t n) {
  return RgbaImage{.width = n, .height = n, .pixels = logo::paint_logo(n)};
}

std::unique_ptr<AppState> make_app(Host& host, std::optional<std::filesystem::path> start_path) {
  ImGuiStyle& style = ImGui::GetStyle();
  apply_app_visuals(style);
  apply_app_style(style);
  auto state = std::make_unique<AppState>(host.now());
  state->logo_texture =
      host.upload_texture("logo", logo_image(LOGO_TEXTURE_SIZE), TextureFilter::Linear);
  if (start_path) open_path(*state, host, std::move(*start_path));
  return state;
}

}  // namespace morvale::app
