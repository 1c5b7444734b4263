/*
 * Implements the app's Host for tests so that app::update can run whole frames without a window or
 * renderer. The clock moves only when a test calls advance. Repaint requests, dialogs, clipboard
 * copies, show-in-folder calls, close requests and started processes are recorded in public fields
 * for the test to read. Dialog answers, user folders and unwritable folders are scripted the same
 * way before a frame. Textures go to a shared MemoryTextureStore. frame() runs one ImGui frame in
 * the order a real host would and then runs the work queued for after it.
 */
#pragma once
// A scripted stand-in for the window: a clock the test moves, recorded repaint requests, an
// in-memory texture store, and ImGui running without a renderer.
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <imgui.h>

#include "app/state/app_state.hpp"
#include "app/fonts.hpp"
#include "app/host.hpp"
#include "app/update.hpp"

namespace morvale::testing {

// Keeps textures in maps keyed by ids counted up from 1; an id is never given out twice. The
// counters and the `created` and `replaced` lists keep their records after a texture is destroyed.
class MemoryTextureStore : public app::TextureStore {
 public:
  std::uintptr_t create(std::string_view name, const app::RgbaImage& image,
                        app::TextureFilter filter) override {
    const std::uintptr_t id = next_id++;
    textures[id] = {std::string(name), image};
    filters[id] = filter;
    created.emplace_back(name);
    ++creates;
    return id;
  }
  void replace(std::uintptr_t id, const app::RgbaImage& image) override {
    // at() throws std::out_of_range for an id that was never created or was already destroyed.
    textures.at(id).second = image;
    replaced.push_back(id);
    ++replaces;
  }
  // Only the texture is erased; its entry in `filters` stays.
  void destroy(std::uintptr_t id) override { textures.erase(id); }

  std::map<std::uintptr_t, std::pair<std::string, app::RgbaImage>> textures;
  std::map<std::uintptr_t, app::TextureFilter> filters;
  std::uintptr_t next_id = 1;
  int creates = 0;
  int replaces = 0;
  std::vector<std::string> created;      // the names, in order
  std::vector<std::uintptr_t> replaced;  // the ids, in order
};

// Counts the workers' repaint requests (from any thread).
class CountingRepainter : public app::Repainter {
 public:
  // const with mutable members to match the interface. The mutex is there because workers call
  // this from their own threads while the test reads `requests()` on the main thread.
  void request_repaint() const override {
    std::lock_guard lock(mutex);
    ++count;
  }
  int requests() const {
    std::lock_guard lock(mutex);
    return count;
  }

 private:
  mutable std::mutex mutex;
  mutable int count = 0;
};

class TestHost : public app::Host {
 public:
  // IniFilename is null so no settings file is read or written. The 1360×880 display size is where
  // the panel tests' coordinates come from, such as the centre height 440. A fixed delta time
  // makes each frame's timing the same.
  TestHost() {
    context_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1360, 880);
    io.DeltaTime = 1.0f / 60.0f;
    fonts_.load(*io.Fonts, 1.0f);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    // Builds the font atlas. ImGui's NewFrame expects a built atlas, and with no renderer nothing
    // else would build it. The pixels are not used.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }
  // Copying is deleted because two copies would destroy the same ImGui context.
  ~TestHost() override { ImGui::DestroyContext(context_); }
  TestHost(const TestHost&) = delete;
  TestHost& operator=(const TestHost&) = delete;

  // Starts at 1000 s and changes only through advance().
  app::Instant now() const override { return clock; }
  void request_repaint() override { ++immediate_repaints; }
  // These are cleared at the start of each frame, so they hold only the current frame's requests.
  // Immediate requests are only counted.
  void request_repaint_after(std::chrono::milliseconds delay) override {
    delayed_repaints.push_back(delay);
  }
  // The same shared CountingRepainter every time, so worker threads can keep it after the call.
  app::RepaintHandle repainter() override { return repainter_; }
  app::Texture upload_texture(std::string_view name, const app::RgbaImage& image,
                              app::TextureFilter filter) override {
    // The Texture holds the shared store together with the id that create() returned, and takes
    // its size from the image.
    return app::Texture(store, store->create(name, image, filter), image.width, image.height);
  }
  ImFont* font(app::FontFamily family, float size) override { return fonts_.get(family, size); }
  float pixels_per_point() const override { return 1.0f; }
  const app::FrameFiles& frame_files() const override { return files; }
  void copy_image_to_clipboard(app::RgbaImage image) override { clipboard = std::move(image); }
  void run_after_frame(std::function<void()> work) override {
    after_frame.push_back(std::move(work));
  }
  // Records every dialog and then answers from the front of the queue. An empty queue, or a queued
  // nullopt, reads as a cancelled dialog.
  std::optional<std::filesystem::path> run_dialog(const app::FileDialog& dialog) override {
    dialogs.push_back(dialog);
    if (dialog_answers.empty()) return std::nullopt;
    auto answer = dialog_answers.front();
    dialog_answers.pop_front();
    return answer;
  }
  std::optional<std::filesystem::path> user_folder(app::UserFolder folder) const override {
    // Pictures gets pictures_folder; any other kind of folder gets home_folder.
    return folder == app::UserFolder::Pictures ? pictures_folder : home_folder;
  }
  bool can_write_into(const std::filesystem::path& folder) const override {
    // An exact path match: a folder inside an unwritable one still counts as writable.
    return !unwritable_folders.contains(folder);
  }
  void show_in_folder(const std::filesystem::path& file,
                      std::function<void()> on_failure) override {
    // Never calls on_failure itself; a test calls the stored callback to act as a host that found
    // no file manager.
    shown_in_folder.push_back(file);
    show_in_folder_failures.push_back(std::move(on_failure));
  }
  void close_window() override { ++close_requests; }
  bool start_process(const std::string& program, const std::vector<std::string>& args) override {
    processes.emplace_back(program, args);
    // Records the call and always reports a successful start.
    return true;
  }

  // One whole frame: NewFrame, update, Render; the frame's repaint requests replace the last
  // frame's, the dropped files are consumed, then the after-frame work runs.
  void frame(app::AppState& state) {
    delayed_repaints.clear();
    ImGui::NewFrame();
    app::update(state, *this);
    ImGui::Render();
    // Dropped files are cleared after update, so each drop is seen by exactly one frame.
    files.dropped.clear();
    auto work = std::move(after_frame);
    // A moved-from vector is not guaranteed to be empty, hence the clear. Work that the callbacks
    // queue goes into the cleared vector and runs after the next frame.
    after_frame.clear();
    for (auto& w : work) w();
  }

  void advance(std::chrono::nanoseconds d) { clock += d; }
  // True if any delayed request of the last frame was due within d. Immediate requests are not
  // counted.
  bool asked_for_frame_within(std::chrono::milliseconds d) const {
    for (auto delay : delayed_repaints)
      if (delay <= d) return true;
    return false;
  }

  app::Instant clock{std::chrono::seconds(1000)};
  // Shared, because each Texture from upload_texture keeps a pointer to the store.
  std::shared_ptr<MemoryTextureStore> store = std::make_shared<MemoryTextureStore>();
  std::shared_ptr<CountingRepainter> repainter_ = std::make_shared<CountingRepainter>();
  std::vector<std::chrono::milliseconds> delayed_repaints;
  int immediate_repaints = 0;
  int close_requests = 0;
  app::FrameFiles files;
  std::optional<app::RgbaImage> clipboard;
  std::vector<std::function<void()>> after_frame;
  std::vector<app::FileDialog> dialogs;
  std::deque<std::optional<std::filesystem::path>> dialog_answers;
  std::optional<std::filesystem::path> pictures_folder, home_folder;
  std::set<std::filesystem::path> unwritable_folders;  // every other folder can be written to
  std::vector<std::filesystem::path> shown_in_folder;
  std::vector<std::function<void()>> show_in_folder_failures;  // what to run if nothing showed it
  std::vector<std::pair<std::string, std::vector<std::string>>> processes;

 private:
  // Created in the constructor and destroyed in the destructor.
  ImGuiContext* context_ = nullptr;
  app::UiFonts fonts_;
};

}  // namespace morvale::testing
