#include "app/shell/ui_renderer.hpp"

#include <QOpenGLContext>

#include <imgui.h>

#include <cstddef>

#include "app/shell/gl_textures.hpp"

namespace morvale {

namespace {

constexpr const char* VERTEX_SOURCE = R"(#version 330 core
layout (location = 0) in vec2 Position;
layout (location = 1) in vec2 UV;
layout (location = 2) in vec4 Color;
uniform mat4 ProjMtx;
out vec2 Frag_UV;
out vec4 Frag_Color;
void main() {
  Frag_UV = UV;
  Frag_Color = Color;
  gl_Position = ProjMtx * vec4(Position.xy, 0, 1);
}
)";

constexpr const char* TEXTURED_SOURCE = R"(#version 330 core
in vec2 Frag_UV;
in vec4 Frag_Color;
uniform sampler2D Texture;
layout (location = 0) out vec4 Out_Color;
void main() { Out_Color = Frag_Color * texture(Texture, Frag_UV.st); }
)";

constexpr const char* SOLID_SOURCE = R"(#version 330 core
in vec2 Frag_UV;
in vec4 Frag_Color;
layout (location = 0) out vec4 Out_Color;
void main() { Out_Color = Frag_Color; }
)";

// The copy has no colour to interpolate: a plain texture read is what the software rasteriser
// recognises as a blit.
constexpr const char* COPY_VERTEX_SOURCE = R"(#version 330 core
layout (location = 0) in vec2 Position;
layout (location = 1) in vec2 UV;
uniform mat4 ProjMtx;
out vec2 Frag_UV;
void main() {
  Frag_UV = UV;
  gl_Position = ProjMtx * vec4(Position.xy, 0, 1);
}
)";

constexpr const char* COPY_SOURCE = R"(#version 330 core
in vec2 Frag_UV;
uniform sampler2D Texture;
layout (location = 0) out vec4 Out_Color;
void main() { Out_Color = texture(Texture, Frag_UV.st); }
)";

GLuint compile(QOpenGLExtraFunctions& gl, GLenum kind, const char* source) {
  const GLuint shader = gl.glCreateShader(kind);
  gl.glShaderSource(shader, 1, &source, nullptr);
  gl.glCompileShader(shader);
  GLint ok = 0;
  gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok) return shader;
  gl.glDeleteShader(shader);
  return 0;
}

}  // namespace

UiRenderer::UiRenderer(std::shared_ptr<const GlTextureStore> textures)
    : textures_(std::move(textures)) {}

UiRenderer::~UiRenderer() = default;

bool UiRenderer::make_program(Program& program, const char* vertex_source,
                              const char* fragment_source) {
  QOpenGLExtraFunctions& gl = *gl_;
  const GLuint vertex = compile(gl, GL_VERTEX_SHADER, vertex_source);
  const GLuint fragment = compile(gl, GL_FRAGMENT_SHADER, fragment_source);
  GLint linked = 0;
  if (vertex && fragment) {
    program.id = gl.glCreateProgram();
    gl.glAttachShader(program.id, vertex);
    gl.glAttachShader(program.id, fragment);
    gl.glLinkProgram(program.id);
    gl.glGetProgramiv(program.id, GL_LINK_STATUS, &linked);
  }
  if (vertex) gl.glDeleteShader(vertex);
  if (fragment) gl.glDeleteShader(fragment);
  if (!linked) return false;
  program.projection = gl.glGetUniformLocation(program.id, "ProjMtx");
  program.texture = gl.glGetUniformLocation(program.id, "Texture");
  return true;
}

bool UiRenderer::start() {
  QOpenGLContext* context = QOpenGLContext::currentContext();
  if (!context) return false;
  gl_ = context->extraFunctions();
  if (!make_program(textured_, VERTEX_SOURCE, TEXTURED_SOURCE) ||
      !make_program(solid_, VERTEX_SOURCE, SOLID_SOURCE) ||
      !make_program(copy_, COPY_VERTEX_SOURCE, COPY_SOURCE)) {
    return false;
  }
  gl_->glGenVertexArrays(1, &vao_);
  gl_->glGenBuffers(1, &vbo_);
  gl_->glGenBuffers(1, &ebo_);
  gl_->glBindVertexArray(vao_);
  gl_->glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  gl_->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo_);
  gl_->glEnableVertexAttribArray(0);
  gl_->glEnableVertexAttribArray(1);
  gl_->glEnableVertexAttribArray(2);
  const auto offset = [](std::size_t bytes) { return reinterpret_cast<const void*>(bytes); };
  gl_->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert),
                             offset(offsetof(ImDrawVert, pos)));
  gl_->glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert),
                             offset(offsetof(ImDrawVert, uv)));
  gl_->glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ImDrawVert),
                             offset(offsetof(ImDrawVert, col)));
  gl_->glBindVertexArray(0);
  ImGuiIO& io = ImGui::GetIO();
  io.BackendRendererName = "morvale-gl3";
  io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  return true;
}

void UiRenderer::upload_fonts(ImFontAtlas& atlas) {
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  atlas.GetTexDataAsAlpha8(&pixels, &width, &height);
  if (!font_texture_) gl_->glGenTextures(1, &font_texture_);
  gl_->glBindTexture(GL_TEXTURE_2D, font_texture_);
  gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  // One byte a texel read as white with that coverage: the same texels as an RGBA atlas.
  const GLint swizzle[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
  gl_->glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
  gl_->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl_->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  gl_->glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
  gl_->glBindTexture(GL_TEXTURE_2D, 0);
  atlas.SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(font_texture_)));
  white_u_ = atlas.TexUvWhitePixel.x;
  white_v_ = atlas.TexUvWhitePixel.y;
}

void UiRenderer::set_up_state(const ImDrawData& data, int fb_width, int fb_height) {
  QOpenGLExtraFunctions& gl = *gl_;
  gl.glEnable(GL_BLEND);
  gl.glBlendEquation(GL_FUNC_ADD);
  gl.glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  blending_ = true;
  gl.glDisable(GL_CULL_FACE);
  gl.glDisable(GL_DEPTH_TEST);
  gl.glDisable(GL_STENCIL_TEST);
  gl.glEnable(GL_SCISSOR_TEST);
  gl.glViewport(0, 0, fb_width, fb_height);
  const float l = data.DisplayPos.x;
  const float r = data.DisplayPos.x + data.DisplaySize.x;
  const float t = data.DisplayPos.y;
  const float b = data.DisplayPos.y + data.DisplaySize.y;
  // Orthographic, column by column, as ImGui's own renderer sets it.
  const float projection[4][4] = {{2.0f / (r - l), 0.0f, 0.0f, 0.0f},
                                  {0.0f, 2.0f / (t - b), 0.0f, 0.0f},
                                  {0.0f, 0.0f, -1.0f, 0.0f},
                                  {(r + l) / (l - r), (t + b) / (b - t), 0.0f, 1.0f}};
  for (int i = 0; i < 16; ++i) projection_[i] = projection[i / 4][i % 4];
  for (const Program* program : {&textured_, &solid_, &copy_}) {
    gl.glUseProgram(program->id);
    gl.glUniformMatrix4fv(program->projection, 1, GL_FALSE, projection_);
    if (program->texture >= 0) gl.glUniform1i(program->texture, 0);
  }
  gl.glUseProgram(textured_.id);
  current_ = &textured_;
  gl.glActiveTexture(GL_TEXTURE0);
  gl.glBindSampler(0, 0);
  gl.glBindVertexArray(vao_);
}

void UiRenderer::use(UiStroke stroke) {
  const Program* program = &textured_;
  if (stroke == UiStroke::Solid || stroke == UiStroke::Opaque) program = &solid_;
  if (stroke == UiStroke::OpaqueImage) program = &copy_;
  if (program != current_) {
    gl_->glUseProgram(program->id);
    current_ = program;
  }
  const bool blend = stroke == UiStroke::Textured || stroke == UiStroke::Solid;
  if (blend != blending_) {
    if (blend) {
      gl_->glEnable(GL_BLEND);
    } else {
      gl_->glDisable(GL_BLEND);
    }
    blending_ = blend;
  }
}

void UiRenderer::draw_run(const ImDrawCmd& cmd, const UiRun& run) {
  use(run.stroke);
  const auto offset = static_cast<std::uintptr_t>(cmd.IdxOffset + run.first) * sizeof(ImDrawIdx);
  gl_->glDrawElementsBaseVertex(GL_TRIANGLES, static_cast<GLsizei>(run.count),
                                sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                                reinterpret_cast<const void*>(offset),
                                static_cast<GLint>(cmd.VtxOffset));
}

void UiRenderer::clear(const std::array<float, 4>& colour, int fb_width, int fb_height) {
  QOpenGLExtraFunctions& gl = *gl_;
  gl.glDisable(GL_SCISSOR_TEST);
  if (!fold_) {
    gl.glClearColor(colour[0], colour[1], colour[2], colour[3]);
    gl.glClear(GL_COLOR_BUFFER_BIT);
    return;
  }
  const ImVec4 panel = ImGui::ColorConvertU32ToFloat4(fold_->colour);
  gl.glClearColor(panel.x, panel.y, panel.z, panel.w);
  gl.glClear(GL_COLOR_BUFFER_BIT);
  // The rest of the framebuffer: above, below, left and right of the panel (y down).
  const int x0 = fold_->x0 > 0 ? fold_->x0 : 0, y0 = fold_->y0 > 0 ? fold_->y0 : 0;
  const int x1 = fold_->x1 < fb_width ? fold_->x1 : fb_width;
  const int y1 = fold_->y1 < fb_height ? fold_->y1 : fb_height;
  const int rest[4][4] = {
      {0, 0, fb_width, y0}, {0, y1, fb_width, fb_height}, {0, y0, x0, y1}, {x1, y0, fb_width, y1}};
  gl.glEnable(GL_SCISSOR_TEST);
  gl.glClearColor(colour[0], colour[1], colour[2], colour[3]);
  for (const auto& r : rest) {
    if (r[2] <= r[0] || r[3] <= r[1]) continue;
    gl.glScissor(r[0], fb_height - r[3], r[2] - r[0], r[3] - r[1]);
    gl.glClear(GL_COLOR_BUFFER_BIT);
  }
}

void UiRenderer::draw_command(const ImDrawList& list, const ImDrawCmd& cmd, float scale,
                              bool skip_fold) {
  const auto texture = static_cast<GLuint>(reinterpret_cast<std::intptr_t>(cmd.GetTexID()));
  gl_->glBindTexture(GL_TEXTURE_2D, texture);
  if (texture == font_texture_) {
    split_atlas_command(list, cmd, white_u_, white_v_, scale, runs_);
    for (UiRun run : runs_) {
      if (skip_fold && run.first == 0) {
        // The background rectangle, painted by the clear.
        run.first = 6;
        run.count -= 6;
        if (run.count == 0) continue;
      }
      draw_run(cmd, run);
    }
    return;
  }
  UiRun run{UiStroke::Textured, 0, cmd.ElemCount, 0.0f};
  if (textures_ && textures_->is_opaque(texture)) {
    bool white = true;
    const ImDrawIdx* indices = list.IdxBuffer.Data + cmd.IdxOffset;
    const ImDrawVert* vertices = list.VtxBuffer.Data + cmd.VtxOffset;
    for (std::uint32_t i = 0; i < cmd.ElemCount && white; ++i)
      white = vertices[indices[i]].col == IM_COL32_WHITE;
    if (white) run.stroke = UiStroke::OpaqueImage;
  }
  draw_run(cmd, run);
}

void UiRenderer::render(const ImDrawData& data, const std::array<float, 4>& clear_colour) {
  const ImVec2 scale = data.FramebufferScale;
  const auto fb_width = static_cast<int>(data.DisplaySize.x * scale.x);
  const auto fb_height = static_cast<int>(data.DisplaySize.y * scale.y);
  if (fb_width <= 0 || fb_height <= 0 || !gl_) return;
  QOpenGLExtraFunctions& gl = *gl_;
  const auto atlas = reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(font_texture_));
  fold_ = find_background_fold(data, atlas, white_u_, white_v_);
  gl.glViewport(0, 0, fb_width, fb_height);
  clear(clear_colour, fb_width, fb_height);
  set_up_state(data, fb_width, fb_height);
  gl.glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  const ImVec2 clip_off = data.DisplayPos;
  for (int n = 0; n < data.CmdListsCount; ++n) {
    const ImDrawList& list = *data.CmdLists[n];
    // The buffers only grow: new storage every frame would cost the driver fresh pages.
    const auto vertex_bytes =
        static_cast<GLsizeiptr>(static_cast<std::size_t>(list.VtxBuffer.Size) * sizeof(ImDrawVert));
    const auto index_bytes =
        static_cast<GLsizeiptr>(static_cast<std::size_t>(list.IdxBuffer.Size) * sizeof(ImDrawIdx));
    if (vertex_bytes > vbo_bytes_) {
      vbo_bytes_ = vertex_bytes;
      gl.glBufferData(GL_ARRAY_BUFFER, vbo_bytes_, nullptr, GL_STREAM_DRAW);
    }
    if (index_bytes > ebo_bytes_) {
      ebo_bytes_ = index_bytes;
      gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, ebo_bytes_, nullptr, GL_STREAM_DRAW);
    }
    gl.glBufferSubData(GL_ARRAY_BUFFER, 0, vertex_bytes, list.VtxBuffer.Data);
    gl.glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, index_bytes, list.IdxBuffer.Data);
    for (int c = 0; c < list.CmdBuffer.Size; ++c) {
      const ImDrawCmd& cmd = list.CmdBuffer[c];
      if (cmd.UserCallback) {
        if (cmd.UserCallback == ImDrawCallback_ResetRenderState) {
          set_up_state(data, fb_width, fb_height);
        } else {
          cmd.UserCallback(&list, &cmd);
        }
        continue;
      }
      // The clip rectangle in framebuffer pixels, y up, truncated as ImGui's renderer does.
      const ImVec2 clip_min((cmd.ClipRect.x - clip_off.x) * scale.x,
                            (cmd.ClipRect.y - clip_off.y) * scale.y);
      const ImVec2 clip_max((cmd.ClipRect.z - clip_off.x) * scale.x,
                            (cmd.ClipRect.w - clip_off.y) * scale.y);
      if (clip_max.x <= clip_min.x || clip_max.y <= clip_min.y) continue;
      gl.glScissor(static_cast<int>(clip_min.x),
                   static_cast<int>(static_cast<float>(fb_height) - clip_max.y),
                   static_cast<int>(clip_max.x - clip_min.x),
                   static_cast<int>(clip_max.y - clip_min.y));
      draw_command(list, cmd, scale.x, fold_ && fold_->list == n && c == 0);
    }
  }
  // Leave the context as Qt expects it.
  gl.glDisable(GL_BLEND);
  gl.glDisable(GL_SCISSOR_TEST);
  gl.glBindVertexArray(0);
  gl.glUseProgram(0);
  gl.glBindTexture(GL_TEXTURE_2D, 0);
  current_ = nullptr;
}

void UiRenderer::stop() {
  if (!gl_) return;
  for (Program* program : {&textured_, &solid_, &copy_}) {
    if (program->id) gl_->glDeleteProgram(program->id);
    program->id = 0;
  }
  if (vao_) gl_->glDeleteVertexArrays(1, &vao_);
  if (vbo_) gl_->glDeleteBuffers(1, &vbo_);
  if (ebo_) gl_->glDeleteBuffers(1, &ebo_);
  if (font_texture_) gl_->glDeleteTextures(1, &font_texture_);
  vao_ = vbo_ = ebo_ = font_texture_ = 0;
  vbo_bytes_ = ebo_bytes_ = 0;
  gl_ = nullptr;
}

}  // namespace morvale
