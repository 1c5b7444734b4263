#pragma once
// The texture store on GL textures of the window's context. Every call runs on the UI thread
// with that context current (inside a frame, or while the window makes it current).
#include <unordered_map>

#include "app/host.hpp"

namespace morvale {

class GlTextureStore : public TextureStore {
 public:
  std::uintptr_t create(std::string_view name, const RgbaImage& image,
                        TextureFilter filter) override;
  void replace(std::uintptr_t id, const RgbaImage& image) override;
  // Without a current context (the window is gone) the texture went with the context.
  void destroy(std::uintptr_t id) override;

  // Whether every texel of the texture is fully opaque, so that drawing it needs no blending.
  bool is_opaque(std::uintptr_t id) const;
  // A number that changes whenever the texture's pixels do: at every upload, also when a
  // replacement keeps the id or a new texture gets a freed one's GL name. 0 for unknown ids.
  std::uint64_t generation(std::uintptr_t id) const;

 private:
  struct Kept {
    TextureFilter filter = TextureFilter::Linear;
    bool opaque = false;
    std::uint64_t generation = 0;
  };
  std::unordered_map<std::uintptr_t, Kept> kept_;
  std::uint64_t uploads_ = 0;
};

}  // namespace morvale
