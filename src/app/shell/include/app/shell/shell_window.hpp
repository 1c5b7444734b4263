#pragma once
// The program's window: a QOpenGLWindow drawing Dear ImGui with our OpenGL 3.3 renderer, frames
// only on demand. It implements Host for the application and owns AppState.
#include <QElapsedTimer>
#include <QOpenGLWindow>
#include <QTimer>

#include <imgui.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/state/app_state.hpp"
#include "app/fonts.hpp"
#include "app/host.hpp"
#include "app/input_queue.hpp"
#include "app/panels/probe.hpp"

struct ImGuiContext;

namespace morvale::app {

class FrameLog;

class GlTextureStore;
class UiRenderer;
class WindowRepainter;

class ShellWindow final : public QOpenGLWindow, public Host {
 public:
  explicit ShellWindow(std::optional<std::filesystem::path> start_path);
  ~ShellWindow() override;
  ShellWindow(const ShellWindow&) = delete;
  ShellWindow& operator=(const ShellWindow&) = delete;

  // The start-up failure of the renderer, once initializeGL has run; empty when it started.
  const std::string& startup_error() const { return startup_error_; }

  // Host
  Instant now() const override { return Clock::now(); }
  void request_repaint() override { update(); }
  void request_repaint_after(std::chrono::milliseconds delay) override;
  RepaintHandle repainter() override;
  Texture upload_texture(std::string_view name, const RgbaImage& image,
                         TextureFilter filter) override;
  ImFont* font(FontFamily family, float size) override { return fonts_.get(family, size); }
  float pixels_per_point() const override { return static_cast<float>(devicePixelRatio()); }
  const FrameFiles& frame_files() const override { return frame_files_; }
  void copy_image_to_clipboard(RgbaImage image) override { clipboard_image_ = std::move(image); }
  void run_after_frame(std::function<void()> work) override;
  std::optional<std::filesystem::path> run_dialog(const FileDialog& dialog) override;
  std::optional<std::filesystem::path> user_folder(UserFolder folder) const override;
  bool can_write_into(const std::filesystem::path& folder) const override;
  void show_in_folder(const std::filesystem::path& file, std::function<void()> on_failure) override;
  void close_window() override;
  bool start_process(const std::string& program, const std::vector<std::string>& args) override;

 protected:
  void initializeGL() override;
  void paintGL() override;
  bool event(QEvent* event) override;

 private:
  void release();
  void draw_frame();
  void after_frame();
  void reload_fonts_if_needed();
  void queue_input(InputEvent input);
  void queue_modifiers(Qt::KeyboardModifiers modifiers);
  void release_held_input();
  bool handle_drag(QEvent* event);
  void fail(std::string message);

  std::optional<std::filesystem::path> start_path_;
  std::string startup_error_;
  ImGuiContext* imgui_ = nullptr;
  std::unique_ptr<UiRenderer> renderer_;
  bool renderer_ready_ = false;
  UiFonts fonts_;
  float font_ratio_ = 0;
  std::shared_ptr<GlTextureStore> textures_;
  std::shared_ptr<WindowRepainter> repainter_;
  std::unique_ptr<AppState> state_;
  InputQueue input_;
  Qt::KeyboardModifiers modifiers_;
  int settle_frames_ = 0;  // ImGui needs a few frames after input to settle hover and active
  // After a new size ImGui lays its windows out again over a frame or two (scroll bars, wrapped
  // rows): frames follow, a few at most, until one draws the same as the one before.
  int layout_frames_ = 0;
  ImVec2 last_display_size_;
  float last_ratio_ = 0;
  FrameFiles frame_files_;
  std::vector<DroppedFile> pending_drops_;
  std::vector<DroppedFile> hovered_drops_;  // what the drag carried when it entered
  std::optional<RgbaImage> clipboard_image_;
  std::vector<std::function<void()>> after_frame_work_;
  QTimer delayed_frame_;
  std::optional<Instant> delayed_deadline_;
  QElapsedTimer frame_clock_;
  // With MORVALE_PROBE_FILE set, where the widgets landed is written there after every frame,
  // for the scripts that drive the window.
  std::optional<std::filesystem::path> probe_file_;
  std::unique_ptr<FrameLog> frame_log_;  // MORVALE_FRAME_LOG
  std::unique_ptr<WidgetProbe> probe_;
};

}  // namespace morvale::app