#include "app/shell/gl_textures.hpp"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>

namespace morvale {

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

void upload(QOpenGLExtraFunctions& f, GLuint id, const RgbaImage& image, TextureFilter filter) {
  const GLint sampling = filter == TextureFilter::Nearest ? GL_NEAREST : GL_LINEAR;
  f.glBindTexture(GL_TEXTURE_2D, id);
  f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, sampling);
  f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, sampling);
  f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);  // no mipmaps
  f.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  f.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  f.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(image.width),
                 static_cast<GLsizei>(image.height), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 image.pixels.data());
  f.glBindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace

std::uintptr_t GlTextureStore::create(std::string_view, const RgbaImage& image,
                                      TextureFilter filter) {
  QOpenGLExtraFunctions* f = gl();
  if (!f) return 0;
  GLuint id = 0;
  f->glGenTextures(1, &id);
  upload(*f, id, image, filter);
  kept_[id] = {filter, all_opaque(image), ++uploads_};
  return id;
}

void GlTextureStore::replace(std::uintptr_t id, const RgbaImage& image) {
  QOpenGLExtraFunctions* f = gl();
  const auto kept = kept_.find(id);
  if (!f || id == 0 || kept == kept_.end()) return;
  upload(*f, static_cast<GLuint>(id), image, kept->second.filter);
  kept->second.opaque = all_opaque(image);
  kept->second.generation = ++uploads_;
}

void GlTextureStore::destroy(std::uintptr_t id) {
  kept_.erase(id);
  QOpenGLExtraFunctions* f = gl();
  if (!f || id == 0) return;
  const auto name = static_cast<GLuint>(id);
  f->glDeleteTextures(1, &name);
}

bool GlTextureStore::is_opaque(std::uintptr_t id) const {
  const auto kept = kept_.find(id);
  return kept != kept_.end() && kept->second.opaque;
}

std::uint64_t GlTextureStore::generation(std::uintptr_t id) const {
  const auto kept = kept_.find(id);
  return kept != kept_.end() ? kept->second.generation : 0;
}

}  // namespace morvale
