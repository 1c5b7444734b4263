#pragma once
// The texture store on GL textures of the window's context. Every call runs on the UI thread
// with that context current (inside a frame, or while the window makes it current).
#include <QOpenGLFunctions>

#include <cstdint>
#include <optional>
#include <unordered_map>

#include "app/host.hpp"

namespace morvale::app {

// An opaque texture stored in the window framebuffer's layout, with a framebuffer to copy from.
struct CopySource {
  GLuint read_fbo = 0;
  std::uint64_t width = 0, height = 0;
};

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
  // For an opaque texture sampled texel by texel: where a 1:1 draw of it can be copied from.
  std::optional<CopySource> copy_source(std::uintptr_t id) const;

 private:
  struct Kept {
    TextureFilter filter = TextureFilter::Linear;
    bool opaque = false;
    std::uint64_t generation = 0;
    GLuint read_fbo = 0;  // Nearest textures only
    std::uint64_t width = 0, height = 0;
  };
  std::unordered_map<std::uintptr_t, Kept> kept_;
  std::uint64_t uploads_ = 0;
};

}  // namespace morvale::app