#pragma once
// What the application needs from the window it lives in. The Qt window implements it for the
// program and a scripted double implements it for the tests, so every frame rule runs headless.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct ImFont;

namespace morvale::app {

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;

// An image in the GUI's form: width × height pixels of RGBA, 8 bits each, rows packed.
struct RgbaImage {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::vector<std::uint8_t> pixels;
  bool operator==(const RgbaImage&) const = default;
};

// How a texture is sampled: smoothly (drawn scaled), or texel by texel (drawn at its own pixel
// size, where smoothing would only cost time).
enum class TextureFilter : std::uint8_t { Linear, Nearest };

// The GPU texture store. Ids are opaque; the Qt store hands out GL texture names.
class TextureStore {
 public:
  virtual ~TextureStore() = default;
  // The filter both ways, clamp to edge, no mipmaps.
  virtual std::uintptr_t create(std::string_view name, const RgbaImage& image,
                                TextureFilter filter) = 0;
  // New pixels (and size) for an existing texture, keeping its id and filter.
  virtual void replace(std::uintptr_t id, const RgbaImage& image) = 0;
  virtual void destroy(std::uintptr_t id) = 0;
};

// One texture in the store, freed there when the handle goes. Move-only.
class Texture {
 public:
  Texture(std::shared_ptr<TextureStore> store, std::uintptr_t id, std::uint64_t width,
          std::uint64_t height)
      : store_(std::move(store)), id_(id), width_(width), height_(height) {}
  Texture(Texture&& other) noexcept
      : store_(std::move(other.store_)),
        id_(other.id_),
        width_(other.width_),
        height_(other.height_) {}
  Texture& operator=(Texture&& other) noexcept {
    if (this != &other) {
      release();
      store_ = std::move(other.store_);
      id_ = other.id_;
      width_ = other.width_;
      height_ = other.height_;
    }
    return *this;
  }
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;
  ~Texture() { release(); }

  std::uintptr_t id() const { return id_; }
  // For ImGui::Image and ImDrawList::AddImage.
  void* imgui_id() const { return reinterpret_cast<void*>(id_); }
  std::uint64_t width() const { return width_; }
  std::uint64_t height() const { return height_; }

  void replace(const RgbaImage& image) {
    if (!store_) return;
    store_->replace(id_, image);
    width_ = image.width;
    height_ = image.height;
  }

 private:
  void release() {
    if (store_) store_->destroy(id_);
    store_.reset();
  }
  std::shared_ptr<TextureStore> store_;
  std::uintptr_t id_ = 0;
  std::uint64_t width_ = 0, height_ = 0;
};

// The one part of the GUI a worker thread may use: asking for a frame soon. Safe from any
// thread and after the window has gone (the request is then dropped).
class Repainter {
 public:
  virtual ~Repainter() = default;
  virtual void request_repaint() const = 0;
};
using RepaintHandle = std::shared_ptr<const Repainter>;

enum class FontFamily : std::uint8_t { Proportional, Monospace };

// A native file dialog: title, named filters (extensions without dots, "*" for any), an
// optional start folder and proposed file name. The answer is absent when cancelled.
enum class DialogKind : std::uint8_t { OpenFile, PickFolder, SaveFile };
struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions;
};
struct FileDialog {
  DialogKind kind = DialogKind::OpenFile;
  std::string title;
  std::vector<DialogFilter> filters;
  std::optional<std::filesystem::path> start_folder;
  std::optional<std::string> proposed_name;
};

// The user's folders where a save dialog may start when the opened file's cannot be written to.
enum class UserFolder : std::uint8_t { Pictures, Home };

// Files dragged over or dropped onto the window in this frame, in the order the window reported.
struct DroppedFile {
  std::filesystem::path path;
};
struct FrameFiles {
  bool hovering = false;
  std::vector<DroppedFile> dropped;
};

class Host {
 public:
  virtual ~Host() = default;

  // The monotonic clock of every time rule.
  virtual Instant now() const = 0;

  // Frame scheduling: a frame soon, or one no later than the delay from now (UI thread).
  virtual void request_repaint() = 0;
  virtual void request_repaint_after(std::chrono::milliseconds delay) = 0;
  // A clone of the repaint request for a worker thread.
  virtual RepaintHandle repainter() = 0;

  // Texture upload (UI thread, inside or outside a frame).
  virtual Texture upload_texture(std::string_view name, const RgbaImage& image,
                                 TextureFilter filter) = 0;

  // Fonts rasterised at the size (in points) × the device pixel ratio; every size the panels
  // use is preloaded, any other size gives the nearest loaded one.
  virtual ImFont* font(FontFamily family, float size) = 0;
  // Physical pixels per point.
  virtual float pixels_per_point() const = 0;

  // Hovered and dropped files of the current frame.
  virtual const FrameFiles& frame_files() const = 0;

  // Puts a copy of the image on the system clipboard at the end of the frame.
  virtual void copy_image_to_clipboard(RgbaImage image) = 0;
  // Runs `work` after the current frame has ended, outside any ImGui frame: modal dialogs go
  // here, since they run their own event loop.
  virtual void run_after_frame(std::function<void()> work) = 0;
  // Shows a modal native dialog (call it only from run_after_frame work).
  virtual std::optional<std::filesystem::path> run_dialog(const FileDialog& dialog) = 0;
  // The desktop's folder of that kind for this user, when it has one.
  virtual std::optional<std::filesystem::path> user_folder(UserFolder folder) const = 0;
  // Whether a file can be made in the folder: it exists and this user may write there.
  virtual bool can_write_into(const std::filesystem::path& folder) const = 0;
  // Shows the file selected in the desktop's file manager; never waits. When no file manager
  // could be asked, `on_failure` runs later on the UI thread, outside any frame, and only while
  // the application lives; the host draws a frame after it.
  virtual void show_in_folder(const std::filesystem::path& file,
                              std::function<void()> on_failure) = 0;
  // Closes the window after the current frame, as its close button does.
  virtual void close_window() = 0;
  // Starts a program without waiting for it; false when it could not be started.
  virtual bool start_process(const std::string& program, const std::vector<std::string>& args) = 0;
};

}  // namespace morvale::app