#include "app/shell/gl_textures.hpp"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>

#include <cstdint>
#include <vector>

namespace morvale::app {

namespace {

QOpenGLExtraFunctions* gl() {
  QOpenGLContext* context = QOpenGLContext::currentContext();
  return context ? context->extraFunctions() : nullptr;
}

bool all_opaque(const RgbaImage& image) {
  for (std::size_t i = 3; i < image.pixels.size(); i += 4)
    if (image.pixels[i] != 255) return false;
  return true;
}

// Opaque textures drawn texel for texel are stored as BGRA, the layout of the window's
// framebuffer, with the unsized format so that the driver keeps that layout: drawn 1:1 they are
// copied into the frame instead of shaded. Only those: Mesa's software rasteriser blends BGRA
// textures on a path of its own whose results differ by a little from the usual one.
void upload(QOpenGLExtraFunctions& f, GLuint id, const RgbaImage& image, TextureFilter filter,
            bool opaque) {
  const bool nearest = filter == TextureFilter::Nearest;
  const bool bgra = nearest && opaque;
  const GLint sampling = nearest ? GL_NEAREST : GL_LINEAR;
  f.glBindTexture(GL_TEXTURE_2D, id);
  f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, sampling);
  f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, sampling);
  f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);  // no mipmaps
  f.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  f.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  const auto width = static_cast<GLsizei>(image.width);
  const auto height = static_cast<GLsizei>(image.height);
  if (bgra) {
    std::vector<std::uint8_t> pixels(image.pixels.size());
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
      pixels[i] = image.pixels[i + 2];
      pixels[i + 1] = image.pixels[i + 1];
      pixels[i + 2] = image.pixels[i];
      pixels[i + 3] = image.pixels[i + 3];
    }
    f.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                   pixels.data());
  } else {
    f.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                   image.pixels.data());
  }
  f.glBindTexture(GL_TEXTURE_2D, 0);
}

// A framebuffer reading the texture, for copies out of it; 0 when the driver refuses it. The
// bindings of the frame being drawn are left as they were.
GLuint read_framebuffer(QOpenGLExtraFunctions& f, GLuint texture) {
  GLint draw = 0, read = 0;
  f.glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
  f.glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
  GLuint fbo = 0;
  f.glGenFramebuffers(1, &fbo);
  f.glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
  f.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  if (f.glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    f.glDeleteFramebuffers(1, &fbo);
    fbo = 0;
  }
  f.glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
  f.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw));
  return fbo;
}

}  // namespace

std::uintptr_t GlTextureStore::create(std::string_view, const RgbaImage& image,
                                      TextureFilter filter) {
  QOpenGLExtraFunctions* f = gl();
  if (!f) return 0;
  GLuint id = 0;
  f->glGenTextures(1, &id);
  const bool opaque = all_opaque(image);
  upload(*f, id, image, filter, opaque);
  Kept& kept = kept_[id];
  kept = {filter, opaque, ++uploads_, 0, image.width, image.height};
  if (filter == TextureFilter::Nearest) kept.read_fbo = read_framebuffer(*f, id);
  return id;
}

void GlTextureStore::replace(std::uintptr_t id, const RgbaImage& image) {
  QOpenGLExtraFunctions* f = gl();
  const auto kept = kept_.find(id);
  if (!f || id == 0 || kept == kept_.end()) return;
  kept->second.opaque = all_opaque(image);
  upload(*f, static_cast<GLuint>(id), image, kept->second.filter, kept->second.opaque);
  kept->second.generation = ++uploads_;
  kept->second.width = image.width;
  kept->second.height = image.height;
}

void GlTextureStore::destroy(std::uintptr_t id) {
  const auto kept = kept_.find(id);
  const GLuint fbo = kept != kept_.end() ? kept->second.read_fbo : 0;
  if (kept != kept_.end()) kept_.erase(kept);
  QOpenGLExtraFunctions* f = gl();
  if (!f || id == 0) return;
  if (fbo) f->glDeleteFramebuffers(1, &fbo);
  const auto name = static_cast<GLuint>(id);
  f->glDeleteTextures(1, &name);
}

bool GlTextureStore::is_opaque(std::uintptr_t id) const {
  const auto kept = kept_.find(id);
  return kept != kept_.end() && kept->second.opaque;
}

std::optional<CopySource> GlTextureStore::copy_source(std::uintptr_t id) const {
  const auto kept = kept_.find(id);
  if (kept == kept_.end() || !kept->second.read_fbo || !kept->second.opaque) return std::nullopt;
  return CopySource{kept->second.read_fbo, kept->second.width, kept->second.height};
}

std::uint64_t GlTextureStore::generation(std::uintptr_t id) const {
  const auto kept = kept_.find(id);
  return kept != kept_.end() ? kept->second.generation : 0;
}

}  // namespace morvale::app