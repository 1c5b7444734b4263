#include "app/shell/ui_renderer.hpp"

#include <QOpenGLContext>

#include <imgui.h>

#include <cstddef>

#include "app/shell/gl_textures.hpp"

namespace morvale::app {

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

// glClipControl's values (OpenGL 4.5, ARB_clip_control), not in the 3.3 headers.
constexpr GLenum GL_LOWER_LEFT_ORIGIN = 0x8CA1;
constexpr GLenum GL_UPPER_LEFT_ORIGIN = 0x8CA2;
constexpr GLenum GL_NEGATIVE_ONE_TO_ONE_DEPTH = 0x935E;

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
    : textures_(std::move(textures)),
      damage_([this](ImTextureID texture) { return texture_generation(texture); }) {}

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
  if (context->format().version() >= qMakePair(4, 5) ||
      context->hasExtension(QByteArrayLiteral("GL_ARB_clip_control"))) {
    clip_control_ = reinterpret_cast<ClipControl>(context->getProcAddress("glClipControl"));
  }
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
  damage_.invalidate();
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

void UiRenderer::scissor(const PixelRect& r, int fb_height) {
  gl_->glScissor(r.x0, top_down_ ? r.y0 : fb_height - r.y1, r.x1 - r.x0, r.y1 - r.y0);
}

void UiRenderer::clear_rect(const PixelRect& rect, const std::array<float, 4>& colour,
                            int fb_height) {
  const PixelRect r = intersect(rect, redrawn_);
  if (r.empty()) return;
  scissor(r, fb_height);
  // Mesa's software rasteriser converts a clear colour to bytes one way for the 64 × 64 tiles a
  // clear covers whole and another way for the rest, which can differ by one where the colour
  // falls between two bytes: cleared as the byte nearest it, every tile gets the same value,
  // and a partial frame the bytes of a whole one.
  std::array<float, 4> exact{};
  for (int i = 0; i < 4; ++i) {
    const float c = colour[static_cast<std::size_t>(i)];
    const float unit = c > 0.0f ? (c < 1.0f ? c : 1.0f) : 0.0f;  // NaN clears to 0
    exact[static_cast<std::size_t>(i)] =
        static_cast<float>(static_cast<int>(unit * 255.0f + 0.5f)) / 255.0f;
  }
  gl_->glClearColor(exact[0], exact[1], exact[2], exact[3]);
  gl_->glClear(GL_COLOR_BUFFER_BIT);
}

void UiRenderer::clear(const std::array<float, 4>& colour, int fb_width, int fb_height) {
  gl_->glEnable(GL_SCISSOR_TEST);
  if (!fold_) {
    clear_rect({0, 0, fb_width, fb_height}, colour, fb_height);
    return;
  }
  const ImVec4 panel = ImGui::ColorConvertU32ToFloat4(fold_->colour);
  clear_rect({fold_->x0, fold_->y0, fold_->x1, fold_->y1}, {panel.x, panel.y, panel.z, panel.w},
             fb_height);
  // The rest of the framebuffer: above, below, left and right of the panel (y down).
  const int x0 = fold_->x0 > 0 ? fold_->x0 : 0, y0 = fold_->y0 > 0 ? fold_->y0 : 0;
  const int x1 = fold_->x1 < fb_width ? fold_->x1 : fb_width;
  const int y1 = fold_->y1 < fb_height ? fold_->y1 : fb_height;
  const PixelRect rest[4] = {
      {0, 0, fb_width, y0}, {0, y1, fb_width, fb_height}, {0, y0, x0, y1}, {x1, y0, fb_width, y1}};
  for (const PixelRect& r : rest) clear_rect(r, colour, fb_height);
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
    if (copy_image(list, cmd, texture)) return;
    bool white = true;
    const ImDrawIdx* indices = list.IdxBuffer.Data + cmd.IdxOffset;
    const ImDrawVert* vertices = list.VtxBuffer.Data + cmd.VtxOffset;
    for (std::uint32_t i = 0; i < cmd.ElemCount && white; ++i)
      white = vertices[indices[i]].col == IM_COL32_WHITE;
    if (white) run.stroke = UiStroke::OpaqueImage;
  }
  draw_run(cmd, run);
}

// An opaque image drawn texel for texel into the kept frame is copied instead: the software
// rasteriser copies memory where the draw would shade every pixel. It does so only for a copy
// without scissor and without turning rows over, so the copy is cut to the scissor by hand and
// taken only where the frame is stored top row first, as the texture is.
bool UiRenderer::copy_image(const ImDrawList& list, const ImDrawCmd& cmd, GLuint texture) {
  if (!top_down_) return false;
  const std::optional<CopySource> source = textures_->copy_source(texture);
  if (!source) return false;
  const std::optional<PixelRect> to =
      texel_for_texel_rect(list, cmd, display_pos_, scale_, source->width, source->height);
  if (!to) return false;
  const PixelRect shown = intersect(*to, scissor_);
  if (shown.empty()) return true;
  make_pending_copy();  // an earlier one lands first, as drawn in order
  pending_copy_ =
      PendingCopy{source->read_fbo,
                  {shown.x0 - to->x0, shown.y0 - to->y0, shown.x1 - to->x0, shown.y1 - to->y0},
                  shown};
  return true;
}

void UiRenderer::make_pending_copy() {
  if (!pending_copy_) return;
  const PendingCopy copy = *pending_copy_;
  pending_copy_.reset();
  gl_->glBindFramebuffer(GL_READ_FRAMEBUFFER, copy.read_fbo);
  gl_->glDisable(GL_SCISSOR_TEST);
  gl_->glBlitFramebuffer(copy.from.x0, copy.from.y0, copy.from.x1, copy.from.y1, copy.to.x0,
                         copy.to.y0, copy.to.x1, copy.to.y1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  gl_->glEnable(GL_SCISSOR_TEST);
  gl_->glBindFramebuffer(GL_READ_FRAMEBUFFER, drawn_fbo_);
}

// Whether a draw may touch the pending copy's pixels: its triangles' reach within its scissor.
bool UiRenderer::meets_pending_copy(const ImDrawList& list, const ImDrawCmd& cmd) const {
  const PixelRect reach = intersect(scissor_, pending_copy_->to);
  if (reach.empty() || cmd.ElemCount == 0) return false;
  const ImDrawIdx* indices = list.IdxBuffer.Data + cmd.IdxOffset;
  const ImDrawVert* vertices = list.VtxBuffer.Data + cmd.VtxOffset;
  ImVec2 lo = vertices[indices[0]].pos, hi = lo;
  for (std::uint32_t i = 0; i < cmd.ElemCount; ++i) {
    const ImVec2 p = vertices[indices[i]].pos;
    if (!(p.x == p.x && p.y == p.y)) return true;  // a NaN corner may reach anywhere
    lo = ImVec2(p.x < lo.x ? p.x : lo.x, p.y < lo.y ? p.y : lo.y);
    hi = ImVec2(p.x > hi.x ? p.x : hi.x, p.y > hi.y ? p.y : hi.y);
  }
  return !intersect(reach_of_points(lo, hi, display_pos_, scale_), reach).empty();
}

std::uint64_t UiRenderer::texture_generation(ImTextureID texture) const {
  const auto id = static_cast<std::uintptr_t>(reinterpret_cast<std::intptr_t>(texture));
  // The atlas changes only in upload_fonts, which redraws everything.
  if (id == font_texture_ || !textures_) return 0;
  return textures_->generation(id);
}

bool UiRenderer::keep_frame(int fb_width, int fb_height) {
  if (frame_width_ == fb_width && frame_height_ == fb_height) return frame_fbo_ != 0;
  free_frame();
  QOpenGLExtraFunctions& gl = *gl_;
  gl.glGenTextures(1, &frame_texture_);
  gl.glBindTexture(GL_TEXTURE_2D, frame_texture_);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  // Stored as BGRA, the layout of an X window's framebuffer: with the unsized format the driver
  // keeps the upload's layout, and the final copy is a plain copy of memory for the software
  // rasteriser (a sized RGBA8 or RGB8 store made it a shaded draw, 5 ms of CPU a frame).
  gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, fb_width, fb_height, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                  nullptr);
  gl.glBindTexture(GL_TEXTURE_2D, 0);
  gl.glGenFramebuffers(1, &frame_fbo_);
  gl.glBindFramebuffer(GL_FRAMEBUFFER, frame_fbo_);
  gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, frame_texture_, 0);
  const bool complete = gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (!complete) free_frame();  // not asked again at this size
  frame_width_ = fb_width;
  frame_height_ = fb_height;
  damage_.invalidate();
  return complete;
}

void UiRenderer::free_frame() {
  if (frame_fbo_) gl_->glDeleteFramebuffers(1, &frame_fbo_);
  if (frame_texture_) gl_->glDeleteTextures(1, &frame_texture_);
  frame_fbo_ = frame_texture_ = 0;
  frame_width_ = frame_height_ = 0;
}

void UiRenderer::render(const ImDrawData& data, const std::array<float, 4>& clear_colour) {
  const ImVec2 scale = data.FramebufferScale;
  const auto fb_width = static_cast<int>(data.DisplaySize.x * scale.x);
  const auto fb_height = static_cast<int>(data.DisplaySize.y * scale.y);
  if (fb_width <= 0 || fb_height <= 0 || !gl_) return;
  QOpenGLExtraFunctions& gl = *gl_;
  GLint target = 0;
  gl.glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
  const bool kept = keep_frame(fb_width, fb_height);
  // The window system's framebuffer (0) holds its top row first, framebuffer objects their
  // bottom row: the kept frame takes the target's order, so that the copy is a plain one.
  const bool top_down = kept && target == 0 && clip_control_;
  if (top_down != top_down_) damage_.invalidate();
  top_down_ = top_down;
  // Without a kept frame (the driver refused it) every frame is drawn whole into the target.
  if (!kept) damage_.invalidate();
  redrawn_ = damage_.measure(data, clear_colour);
  const auto atlas = reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(font_texture_));
  drawn_fbo_ = kept ? frame_fbo_ : static_cast<GLuint>(target);
  display_pos_ = data.DisplayPos;
  scale_ = data.FramebufferScale;
  gl.glBindFramebuffer(GL_FRAMEBUFFER, drawn_fbo_);
  gl.glViewport(0, 0, fb_width, fb_height);
  if (!redrawn_.empty()) {
    // Drawn top row first with the upper-left origin: the software rasteriser then sees the
    // very coordinates and edge rule of a frame drawn straight into the window.
    if (top_down_) clip_control_(GL_UPPER_LEFT_ORIGIN, GL_NEGATIVE_ONE_TO_ONE_DEPTH);
    fold_ = find_background_fold(data, atlas, white_u_, white_v_);
    clear(clear_colour, fb_width, fb_height);
    set_up_state(data, fb_width, fb_height);
    draw(data, fb_width, fb_height);
    if (top_down_) clip_control_(GL_LOWER_LEFT_ORIGIN, GL_NEGATIVE_ONE_TO_ONE_DEPTH);
  }
  // Leave the context as Qt expects it.
  gl.glDisable(GL_BLEND);
  gl.glDisable(GL_SCISSOR_TEST);
  gl.glBindVertexArray(0);
  gl.glUseProgram(0);
  gl.glBindTexture(GL_TEXTURE_2D, 0);
  current_ = nullptr;
  if (kept) {
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, frame_fbo_);
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(target));
    gl.glBlitFramebuffer(0, 0, fb_width, fb_height, 0, top_down_ ? fb_height : 0, fb_width,
                         top_down_ ? 0 : fb_height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
  gl.glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target));
}

void UiRenderer::draw(const ImDrawData& data, int fb_width, int fb_height) {
  QOpenGLExtraFunctions& gl = *gl_;
  gl.glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  const ImVec2 clip_off = data.DisplayPos;
  const ImVec2 scale = data.FramebufferScale;
  for (int n = 0; n < data.CmdListsCount; ++n) {
    const ImDrawList& list = *data.CmdLists[n];
    // Lists that draw nothing inside the redrawn pixels are left out, buffers and all.
    bool reaches = false;
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      reaches =
          reaches || (!cmd.UserCallback &&
                      !intersect(scissor_rect(cmd, clip_off, scale, fb_height), redrawn_).empty());
    }
    if (!reaches) continue;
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
        make_pending_copy();  // a callback may draw anywhere
        if (cmd.UserCallback == ImDrawCallback_ResetRenderState) {
          set_up_state(data, fb_width, fb_height);
        } else {
          cmd.UserCallback(&list, &cmd);
        }
        continue;
      }
      // The command's scissor, within the pixels redrawn.
      const PixelRect r = intersect(scissor_rect(cmd, clip_off, scale, fb_height), redrawn_);
      if (r.empty()) continue;
      scissor_ = r;
      if (pending_copy_ && meets_pending_copy(list, cmd)) make_pending_copy();
      scissor(r, fb_height);
      draw_command(list, cmd, scale.x, fold_ && fold_->list == n && c == 0);
    }
  }
  make_pending_copy();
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
  free_frame();
  damage_.invalidate();
  vbo_bytes_ = ebo_bytes_ = 0;
  clip_control_ = nullptr;
  gl_ = nullptr;
}

}  // namespace morvale::app