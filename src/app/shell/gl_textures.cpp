#include "app/shell/gl_textures.hpp"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>

namespace morvale {

namespace {

QOpenGLExtraFunctions* gl() {
  QOpenGLContext* context = QOpenGLContext::currentContext();
  return context ? context->extraFunctions() : nullptr;
}

void upload(QOpenGLExtraFunctions& f, GLuint id, const RgbaImage& image) {
  f.glBindTexture(GL_TEXTURE_2D, id);
  f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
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

std::uintptr_t GlTextureStore::create(std::string_view, const RgbaImage& image) {
  QOpenGLExtraFunctions* f = gl();
  if (!f) return 0;
  GLuint id = 0;
  f->glGenTextures(1, &id);
  upload(*f, id, image);
  return id;
}

void GlTextureStore::replace(std::uintptr_t id, const RgbaImage& image) {
  if (QOpenGLExtraFunctions* f = gl(); f && id != 0) upload(*f, static_cast<GLuint>(id), image);
}

void GlTextureStore::destroy(std::uintptr_t id) {
  QOpenGLExtraFunctions* f = gl();
  if (!f || id == 0) return;
  const auto name = static_cast<GLuint>(id);
  f->glDeleteTextures(1, &name);
}

}  // namespace morvale
