/*
 * Runs the window. Qt events become InputEvents in input_, and each paintGL applies them to ImGui,
 * runs the application's update over AppState and hands the draw data to UiRenderer. Frames come
 * only from update(): a few settle frames follow input, and layout frames follow a size or ratio
 * change while the renderer reports changed pixels; delayed and cross-thread requests arrive
 * through a timer and WindowRepainter. initializeGL must succeed before paintGL draws anything,
 * since it creates the ImGui context, fonts, renderer and AppState. Clipboard images, deferred
 * work and window closing are handled outside the frame.
 */
#include "app/shell/shell_window.hpp"

#include <QClipboard>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QPointer>
#include <QProcess>
#include <QUrl>
#include <QWheelEvent>

#include <imgui.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "app/make_app.hpp"
#include "app/shell/reveal_file.hpp"
#include "app/shell/file_dialog.hpp"
#include "app/shell/frame_log.hpp"
#include "app/shell/gl_textures.hpp"
#include "app/shell/key_input.hpp"
#include "app/shell/qt_paths.hpp"
#include "app/shell/ui_renderer.hpp"
#include "app/theme.hpp"
#include "app/update.hpp"

namespace morvale::app {

// Wakes the UI thread from any thread with a queued call; dropped once the window is gone.
class WindowRepainter final : public Repainter {
 public:
  explicit WindowRepainter(QOpenGLWindow* window) : window_(window) {}
  // The mutex is held for the whole call, so detach cannot clear the pointer between the check and
  // the queued call. The window is the call's context object, so the lambda runs on the window's
  // thread.
  void request_repaint() const override {
    std::lock_guard lock(mutex_);
    if (!window_) return;
    QOpenGLWindow* window = window_;
    QMetaObject::invokeMethod(
        window, [window] { window->update(); }, Qt::QueuedConnection);
  }
  // Called from release; after it, requests from any thread do nothing.
  void detach() {
    std::lock_guard lock(mutex_);
    window_ = nullptr;
  }

 private:
  mutable std::mutex mutex_;
  QOpenGLWindow* window_;
};

namespace {

// Frames drawn after the last input, so that hover and active states ImGui settles a frame late
// still reach the screen.
constexpr int SETTLE_FRAMES = 3;
constexpr int LAYOUT_FRAMES = 3;  // frames after a new size, at most
// Lower bound for DeltaTime: ImGui needs a positive delta, and two frames in quick succession can
// measure close to zero.
constexpr float MIN_DELTA_SECONDS = 1.0f / 1000.0f;

// Buttons with no mapping are still queued, as button events with index -1.
int imgui_button(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton: return 0;
    case Qt::RightButton: return 1;
    case Qt::MiddleButton: return 2;
    case Qt::BackButton: return 3;
    case Qt::ForwardButton: return 4;
    default: return -1;
  }
}

// Shapes with no match, ImGui's None among them, fall back to the arrow.
Qt::CursorShape cursor_shape(ImGuiMouseCursor cursor) {
  switch (cursor) {
    case ImGuiMouseCursor_TextInput: return Qt::IBeamCursor;
    case ImGuiMouseCursor_ResizeAll: return Qt::SizeAllCursor;
    case ImGuiMouseCursor_ResizeNS: return Qt::SizeVerCursor;
    case ImGuiMouseCursor_ResizeEW: return Qt::SizeHorCursor;
    case ImGuiMouseCursor_ResizeNESW: return Qt::SizeBDiagCursor;
    case ImGuiMouseCursor_ResizeNWSE: return Qt::SizeFDiagCursor;
    case ImGuiMouseCursor_Hand: return Qt::PointingHandCursor;
    case ImGuiMouseCursor_NotAllowed: return Qt::ForbiddenCursor;
    default: return Qt::ArrowCursor;
  }
}

// One entry per URL, in order; a non-local URL gives an empty path instead of being skipped, so
// the count matches what was dragged.
std::vector<DroppedFile> dropped_entries(const QMimeData& data) {
  std::vector<DroppedFile> entries;
  for (const QUrl& url : data.urls())
    entries.push_back(
        DroppedFile{url.isLocalFile() ? to_path(url.toLocalFile()) : std::filesystem::path()});
  return entries;
}

// The clipboard text callbacks of ImGui (copying from widgets that offer it).
std::string clipboard_text;
// The returned pointer stays valid until the next call replaces clipboard_text.
const char* get_clipboard_text(void*) {
  clipboard_text = QGuiApplication::clipboard()->text().toStdString();
  return clipboard_text.c_str();
}
void set_clipboard_text(void*, const char* text) {
  QGuiApplication::clipboard()->setText(QString::fromUtf8(text));
}

}  // namespace

// textures_ and repainter_ exist before any GL context, so that the renderer and AppState can
// share them later. The single-shot timer clears delayed_deadline_ when it fires, so the next
// request_repaint_after can set a new deadline.
ShellWindow::ShellWindow(std::optional<std::filesystem::path> start_path)
    : start_path_(std::move(start_path)),
      textures_(std::make_shared<GlTextureStore>()),
      repainter_(std::make_shared<WindowRepainter>(this)) {
  delayed_frame_.setSingleShot(true);
  QObject::connect(&delayed_frame_, &QTimer::timeout, [this] {
    delayed_deadline_.reset();
    update();
  });
  frame_clock_.start();
  // probe_ and probe_file_ are set together, so draw_frame can use probe_file_ whenever probe_
  // exists.
  if (const char* probe = std::getenv("MORVALE_PROBE_FILE"); probe && *probe) {
    probe_file_ = std::filesystem::path(probe);
    probe_ = std::make_unique<WidgetProbe>();
  }
  frame_log_ = FrameLog::from_environment();
}

ShellWindow::~ShellWindow() {
  // release runs while the window still exists; imgui_ is null when initializeGL failed before
  // creating it.
  release();
  if (imgui_) ImGui::DestroyContext(imgui_);
}

// The application goes while the window and its context still exist: AppState in its own order
// (channel first, textures freed in the store), then the renderer's GL objects.
void ShellWindow::release() {
  // Detached even when nothing else needs freeing, so that later repaint requests from workers are
  // no longer queued.
  repainter_->detach();
  // Both Close and the destructor call release, so the second call finds nothing left to free and
  // returns here, without making the context current.
  if (!state_ && !renderer_ready_) return;
  makeCurrent();
  state_.reset();
  if (renderer_ready_) {
    renderer_->stop();
    renderer_ready_ = false;
  }
  doneCurrent();
}

void ShellWindow::fail(std::string message) {
  // The exit is queued because this runs inside initializeGL; run_shell reads startup_error_ after
  // exec returns, and state_ stays null, so paintGL draws nothing meanwhile.
  startup_error_ = std::move(message);
  QMetaObject::invokeMethod(
      qApp, [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
}

void ShellWindow::initializeGL() {
  QOpenGLContext* gl_context = context();
  if (!gl_context || !gl_context->isValid()) return fail("cannot create an OpenGL context");
  const auto* version =
      reinterpret_cast<const char*>(gl_context->functions()->glGetString(GL_VERSION));
  int major = 0, minor = 0;
  // The version string begins with major.minor and is compared as major*10+minor: 4.6 gives 46 and
  // passes, 3.2 gives 32 and fails, and a string that does not parse also fails.
  if (!version || std::sscanf(version, "%d.%d", &major, &minor) != 2 || major * 10 + minor < 33) {
    return fail(std::string("OpenGL 3.3 is needed, the driver offers ") +
                (version ? version : "none"));
  }
  imgui_ = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // nothing is saved or restored
  io.BackendPlatformName = "morvale-qt";
  io.BackendFlags |= ImGuiBackendFlags_HasMouseCursors;
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  io.GetClipboardTextFn = get_clipboard_text;
  io.SetClipboardTextFn = set_clipboard_text;
  InputQueue::map_keys(io);
  // The renderer is not ready yet, so this loads the fonts without an upload; the upload_fonts
  // call below sends the atlas once.
  reload_fonts_if_needed();
  renderer_ = std::make_unique<UiRenderer>(textures_);
  if (!renderer_->start()) return fail("cannot start the GPU renderer");
  renderer_->upload_fonts(*io.Fonts);
  renderer_ready_ = true;
  // start_path_ is moved out here. A non-null state_ is what lets paintGL draw.
  state_ = make_app(*this, std::move(start_path_));
}

// Rebuilds the atlas only when the device pixel ratio changes. For example, at ratio 2 the fonts
// are rasterised at twice the size and a FontGlobalScale of 0.5 keeps them the same size in
// points. The texture is uploaded again only if an earlier one exists.
void ShellWindow::reload_fonts_if_needed() {
  const auto ratio = static_cast<float>(devicePixelRatio());
  if (ratio == font_ratio_) return;
  ImGuiIO& io = ImGui::GetIO();
  const bool had_texture = font_ratio_ != 0 && renderer_ready_;
  font_ratio_ = ratio;
  fonts_.load(*io.Fonts, ratio);
  io.FontGlobalScale = 1.0f / ratio;
  if (had_texture) renderer_->upload_fonts(*io.Fonts);
}

void ShellWindow::paintGL() {
  if (!state_) return;  // start-up failed
  if (frame_log_) frame_log_->begin();
  draw_frame();
  after_frame();
  if (frame_log_) frame_log_->end();
}

void ShellWindow::draw_frame() {
  ImGui::SetCurrentContext(imgui_);
  reload_fonts_if_needed();
  ImGuiIO& io = ImGui::GetIO();
  const auto ratio = static_cast<float>(devicePixelRatio());
  io.DisplaySize = ImVec2(static_cast<float>(width()), static_cast<float>(height()));
  io.DisplayFramebufferScale = ImVec2(ratio, ratio);
  // Measures the time since the last frame drawn; frames come only on demand, so one delta can
  // span a long idle stretch.
  const float delta = static_cast<float>(frame_clock_.nsecsElapsed()) * 1e-9f;
  frame_clock_.restart();
  io.DeltaTime = delta > MIN_DELTA_SECONDS ? delta : MIN_DELTA_SECONDS;
  // When apply returns true, the settle count restarts and another frame is requested, further
  // down.
  const bool more_input = input_.apply(io);
  // A change of size or pixel ratio restarts the layout count.
  if (io.DisplaySize.x != last_display_size_.x || io.DisplaySize.y != last_display_size_.y ||
      ratio != last_ratio_) {
    last_display_size_ = io.DisplaySize;
    last_ratio_ = ratio;
    layout_frames_ = LAYOUT_FRAMES;
  }
  // Drops gathered since the last frame reach this frame's update and are cleared after rendering,
  // so no later frame sees them again.
  frame_files_.dropped = std::move(pending_drops_);
  pending_drops_.clear();

  if (probe_) {
    probe_->widgets.clear();
    // Widget code reaches the probe through ImGui's UserData.
    io.UserData = probe_.get();
  }
  ImGui::NewFrame();
  morvale::app::update(*state_, *this);
  ImGui::Render();
  if (probe_) {
    // The name of the analysis shown, so that a script can tell which file was read.
    if (state_->current_analysis)
      probe_->widgets["analysis"] = {ImVec2(0, 0), ImVec2(0, 0), true,
                                     state_->current_analysis->name};
    // Written after Render, once every widget of the frame has recorded where it landed.
    write_probe_file(*probe_, *probe_file_);
  }

  QOpenGLExtraFunctions* f = context()->extraFunctions();
  // Framebuffer size in device pixels: a 1360×880 window at ratio 1.5 gives 2040×1320.
  const auto fb_w = static_cast<GLsizei>(static_cast<float>(width()) * ratio);
  const auto fb_h = static_cast<GLsizei>(static_cast<float>(height()) * ratio);
  f->glViewport(0, 0, fb_w, fb_h);
  renderer_->render(*ImGui::GetDrawData(), clear_colour());
  frame_files_.dropped.clear();

  const Qt::CursorShape shape = cursor_shape(ImGui::GetMouseCursor());
  if (cursor().shape() != shape) setCursor(shape);
  // With a count of 3, the frames after the last busy one take it from 3 to 2, 2 to 1 and 1 to 0,
  // and each asks for another, so four more frames are drawn before requests stop.
  if (more_input) settle_frames_ = SETTLE_FRAMES;
  if (more_input || settle_frames_ > 0) {
    if (!more_input) --settle_frames_;
    update();
  }
  // Layout frames go on only while the renderer reports changed pixels; the first unchanged frame
  // ends them, and at most three follow a resize.
  if (layout_frames_ > 0 && renderer_->last_frame_changed()) {
    --layout_frames_;
    update();
  } else {
    layout_frames_ = 0;
  }
}

void ShellWindow::after_frame() {
  if (clipboard_image_) {
    const RgbaImage& image = *clipboard_image_;
    // A view over the image's pixels at 4 bytes each; copy() makes Qt's own image before reset
    // frees the buffer.
    const QImage view(image.pixels.data(), static_cast<int>(image.width),
                      static_cast<int>(image.height), static_cast<qsizetype>(image.width * 4),
                      QImage::Format_RGBA8888);
    QGuiApplication::clipboard()->setImage(view.copy());
    clipboard_image_.reset();
  }
  // Modal dialogs run their own event loop: start them from the event loop, never inside a frame.
  for (auto& work : after_frame_work_) QTimer::singleShot(0, this, std::move(work));
  after_frame_work_.clear();
}

void ShellWindow::request_repaint_after(std::chrono::milliseconds delay) {
  const Instant deadline = Clock::now() + delay;
  // Only the earliest deadline is kept: asking for 500 ms while 100 ms is pending does nothing,
  // while asking for 50 ms restarts the timer sooner.
  if (delayed_deadline_ && *delayed_deadline_ <= deadline) return;
  delayed_deadline_ = deadline;
  delayed_frame_.start(static_cast<int>(delay.count()));
}

RepaintHandle ShellWindow::repainter() { return repainter_; }

Texture ShellWindow::upload_texture(std::string_view name, const RgbaImage& image,
                                    TextureFilter filter) {
  return Texture(textures_, textures_->create(name, image, filter), image.width, image.height);
}

void ShellWindow::run_after_frame(std::function<void()> work) {
  // after_frame posts the queued work to the event loop once the frame is done.
  after_frame_work_.push_back(std::move(work));
}

std::optional<std::filesystem::path> ShellWindow::run_dialog(const FileDialog& request) {
  const std::unique_ptr<QFileDialog> made = make_file_dialog(request);
  QFileDialog& dialog = *made;
  dialog.winId();  // creates the native window, so that it can get its transient parent
  if (QWindow* handle = dialog.windowHandle()) handle->setTransientParent(this);
  release_held_input();  // the shortcut's own release goes to the dialog
  const bool accepted = dialog.exec() == QDialog::Accepted;
  // The window redraws once the dialog's modal loop has ended.
  update();
  // A cancelled dialog and an accepted one with no selection both give nothing; otherwise only the
  // first selected file is returned.
  if (!accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return to_path(dialog.selectedFiles().constFirst());
}

void ShellWindow::show_in_folder(const std::filesystem::path& file,
                                 std::function<void()> on_failure) {
  // The failure may come at once or from the bus later; either way it is run from the event
  // loop, never inside a frame, and not at all once the window (and the state) has gone.
  QPointer<ShellWindow> self(this);
  reveal_in_file_manager(file, [self, on_failure = std::move(on_failure)] {
    if (!self) return;
    QTimer::singleShot(0, self.data(), [self, on_failure] {
      // Checked again here, since the window may go between the post and the run; a null state_
      // means release has already run.
      if (!self || !self->state_) return;
      on_failure();
      self->update();
    });
  });
}

void ShellWindow::close_window() {
  // From the event loop, as the window manager's close would: never inside a frame.
  QTimer::singleShot(0, this, [this] { close(); });
}

bool ShellWindow::start_process(const std::string& program, const std::vector<std::string>& args) {
  QStringList list;
  for (const std::string& arg : args) list << QString::fromStdString(arg);
  // The arguments go to startDetached as a list, with no shell; the result tells only whether the
  // process started.
  return QProcess::startDetached(QString::fromStdString(program), list);
}

void ShellWindow::queue_modifiers(Qt::KeyboardModifiers modifiers) {
  // Queued only on a change, so that every mouse or key event does not add the same Modifiers
  // event again.
  if (modifiers == modifiers_) return;
  modifiers_ = modifiers;
  queue_input(modifiers_event(modifiers));
}

// The releases of what is held now go to another window (or nowhere): a key the UI still
// believed down would not be pressed again by its next press.
void ShellWindow::release_held_input() {
  // Reset to no modifiers, so that the next event carrying any is queued as a change.
  modifiers_ = Qt::NoModifier;
  input_.release_all();
  update();
}

void ShellWindow::queue_input(InputEvent input) {
  input_.push(std::move(input));
  update();
}

bool ShellWindow::handle_drag(QEvent* event) {
  switch (event->type()) {
    case QEvent::DragEnter: {
      auto* e = static_cast<QDragEnterEvent*>(event);
      // Drags without URLs are not accepted here and go on to QOpenGLWindow::event.
      if (!e->mimeData()->hasUrls()) return false;
      hovered_drops_ = dropped_entries(*e->mimeData());
      e->acceptProposedAction();
      frame_files_.hovering = true;
      update();
      return true;
    }
    // Every move is accepted, so the drop stays allowed wherever the cursor goes.
    case QEvent::DragMove: static_cast<QDragMoveEvent*>(event)->acceptProposedAction(); return true;
    case QEvent::DragLeave:
      frame_files_.hovering = false;
      hovered_drops_.clear();
      update();
      return true;
    case QEvent::Drop: {
      auto* e = static_cast<QDropEvent*>(event);
      frame_files_.hovering = false;
      // Under X the drop's own data can arrive empty when the source is slow to answer the
      // selection request; the list read when the drag entered is the same drag's.
      std::vector<DroppedFile> entries = dropped_entries(*e->mimeData());
      // The list kept from the enter is used only when the drop's own list is empty.
      if (entries.empty()) entries = std::move(hovered_drops_);
      hovered_drops_.clear();
      // Appended rather than replaced, so several drops before the next frame all reach it.
      for (DroppedFile& entry : entries) pending_drops_.push_back(std::move(entry));
      e->acceptProposedAction();
      update();
      return true;
    }
    default: return false;
  }
}

bool ShellWindow::event(QEvent* event) {
  if (handle_drag(event)) return true;
  switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease: {
      auto* e = static_cast<QMouseEvent*>(event);
      queue_modifiers(e->modifiers());
      InputEvent input;
      input.x = static_cast<float>(e->position().x());
      input.y = static_cast<float>(e->position().y());
      if (event->type() == QEvent::MouseMove) {
        input.kind = InputEvent::Kind::MouseMove;
      } else {
        input.kind = InputEvent::Kind::MouseButton;
        input.index = imgui_button(e->button());
        input.down = event->type() != QEvent::MouseButtonRelease;
        // A move to the click's position is queued before the button, so ImGui sees the click
        // where it happened even with no earlier move.
        InputEvent move = input;
        move.kind = InputEvent::Kind::MouseMove;
        queue_input(move);
      }
      queue_input(std::move(input));
      return true;
    }
    case QEvent::Wheel: {
      auto* e = static_cast<QWheelEvent*>(event);
      InputEvent input;
      input.kind = InputEvent::Kind::Wheel;
      // Qt's angleDelta counts 120 per wheel notch, so one notch becomes 1.0 and a fine-grained
      // step of 40 becomes about 0.33.
      input.x = static_cast<float>(e->angleDelta().x()) / 120.0f;
      input.y = static_cast<float>(e->angleDelta().y()) / 120.0f;
      queue_input(std::move(input));
      return true;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      auto* e = static_cast<QKeyEvent*>(event);
      queue_modifiers(e->modifiers());
      if (auto input = key_input(e->key(), e->modifiers(), event->type() == QEvent::KeyPress,
                                 e->isAutoRepeat()))
        queue_input(std::move(*input));
      // Only the first character is tested, so control text such as Enter's or Backspace's reaches
      // the UI as a key event alone.
      if (event->type() == QEvent::KeyPress && !e->text().isEmpty() && e->text()[0].isPrint()) {
        InputEvent input;
        input.kind = InputEvent::Kind::Text;
        input.text = e->text().toStdString();
        queue_input(std::move(input));
      }
      return true;
    }
    case QEvent::Leave: {
      InputEvent input;
      input.kind = InputEvent::Kind::MouseLeave;
      queue_input(std::move(input));
      // break rather than return: Leave, Close and FocusOut still reach QOpenGLWindow::event.
      break;
    }
    // Close frees AppState and the renderer while the context still exists; the destructor's later
    // release then finds nothing left.
    case QEvent::Close: release(); break;
    case QEvent::FocusOut: release_held_input(); break;
    default: break;
  }
  return QOpenGLWindow::event(event);
}

}  // namespace morvale::app
