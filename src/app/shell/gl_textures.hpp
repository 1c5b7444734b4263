#pragma once
// The texture store on GL textures of the window's context. Every call runs on the UI thread
// with that context current (inside a frame, or while the window makes it current).
#include "app/host.hpp"

namespace morvale {

class GlTextureStore : public TextureStore {
 public:
  std::uintptr_t create(std::string_view name, const RgbaImage& image) override;
  void replace(std::uintptr_t id, const RgbaImage& image) override;
  // Without a current context (the window is gone) the texture went with the context.
  void destroy(std::uintptr_t id) override;
};

}  // namespace morvale
