#pragma once
// The renderer of ImGui's draw data on OpenGL 3.3 core. It draws what ImGui's own OpenGL 3
// renderer draws, pixel for pixel, but spends less fragment work on a software rasteriser:
// large solid areas skip the font atlas fetch, opaque ones skip blending, and opaque images
// drawn with white vertices are plain copies. The finished frame is kept in a framebuffer of the
// renderer's own, and each frame redraws only the pixels whose draws changed, then copies the
// whole frame to the target. Every call runs with the window's context current.
#include <QOpenGLExtraFunctions>

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "app/shell/draw_runs.hpp"
#include "app/shell/frame_damage.hpp"

struct ImDrawData;
struct ImDrawList;
struct ImDrawCmd;
struct ImFontAtlas;

namespace morvale::app {

class GlTextureStore;

class UiRenderer {
 public:
  explicit UiRenderer(std::shared_ptr<const GlTextureStore> textures);
  ~UiRenderer();
  UiRenderer(const UiRenderer&) = delete;
  UiRenderer& operator=(const UiRenderer&) = delete;

  // Compiles the programs and makes the buffers; false when the driver refuses them.
  bool start();
  // The font atlas as an alpha texture (set as the atlas' texture id); again after a rebuild.
  void upload_fonts(ImFontAtlas& atlas);
  // Draws the frame into the framebuffer bound when called, as if cleared to `clear` (RGBA, 0
  // to 1) and drawn whole. Where a panel's opaque background covers part of the framebuffer,
  // that part is cleared to its colour instead and the background is not drawn: the same
  // pixels, without shading them.
  void render(const ImDrawData& data, const std::array<float, 4>& clear);
  // Whether the last frame's pixels differ from the frame before (or it was drawn whole).
  bool last_frame_changed() const { return !redrawn_.empty(); }
  // The next frame is drawn whole (the kept frame is not trusted).
  void redraw_all() { damage_.invalidate(); }
  // Frees every GL object; the context must be current.
  void stop();

 private:
  struct Program {
    GLuint id = 0;
    GLint projection = -1;
    GLint texture = -1;
  };
  bool make_program(Program& program, const char* vertex_source, const char* fragment_source);
  void set_up_state(const ImDrawData& data, int fb_width, int fb_height);
  void use(UiStroke stroke);
  void clear(const std::array<float, 4>& colour, int fb_width, int fb_height);
  void scissor(const PixelRect& rect, int fb_height);
  void clear_rect(const PixelRect& rect, const std::array<float, 4>& colour, int fb_height);
  bool keep_frame(int fb_width, int fb_height);
  void free_frame();
  void draw(const ImDrawData& data, int fb_width, int fb_height);
  std::uint64_t texture_generation(ImTextureID texture) const;
  void draw_command(const ImDrawList& list, const ImDrawCmd& cmd, float scale, bool skip_fold);
  void draw_run(const ImDrawCmd& cmd, const UiRun& run);
  bool copy_image(const ImDrawList& list, const ImDrawCmd& cmd, GLuint texture);
  void make_pending_copy();
  bool meets_pending_copy(const ImDrawList& list, const ImDrawCmd& cmd) const;

  std::shared_ptr<const GlTextureStore> textures_;
  QOpenGLExtraFunctions* gl_ = nullptr;
  Program textured_, solid_, copy_;
  GLuint vao_ = 0, vbo_ = 0, ebo_ = 0;
  GLsizeiptr vbo_bytes_ = 0, ebo_bytes_ = 0;
  GLuint font_texture_ = 0;
  float white_u_ = 0, white_v_ = 0;
  float projection_[16] = {};
  const Program* current_ = nullptr;
  bool blending_ = true;
  std::vector<UiRun> runs_;             // scratch of draw_command
  std::optional<BackgroundFold> fold_;  // of the frame being drawn
  FrameDamage damage_;
  PixelRect redrawn_;  // the pixels the frame being drawn redraws
  // The kept frame: a colour texture at the framebuffer's size and its framebuffer.
  GLuint frame_fbo_ = 0, frame_texture_ = 0;
  int frame_width_ = 0, frame_height_ = 0;
  GLuint drawn_fbo_ = 0;  // the framebuffer the frame is drawn into
  ImVec2 display_pos_, scale_;
  PixelRect scissor_;  // of the command being drawn, y down
  // An image copy put off until a later draw reaches its pixels, or the frame's end: copying
  // makes the software rasteriser finish every draw queued before it, so one made at once would
  // cut the frame's work in two.
  struct PendingCopy {
    GLuint read_fbo = 0;
    PixelRect from, to;  // texels, and the pixels they land on (y down)
  };
  std::optional<PendingCopy> pending_copy_;
  bool top_down_ = false;  // the kept frame is stored top row first (for a window's framebuffer)
  using ClipControl = void (*)(GLenum origin, GLenum depth);
  ClipControl clip_control_ = nullptr;  // glClipControl, where the driver has it
};

}  // namespace morvale::app