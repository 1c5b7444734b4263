#pragma once
// The one record behind the window, owned by the shell and touched only on the UI thread.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/host.hpp"
#include "app/state/channel.hpp"
#include "app/state/jobs.hpp"
#include "app/state/spawn.hpp"
#include "art/settings.hpp"

namespace morvale::app {

// The status card at the bottom of the central view.
struct Toast {
  std::string text;
  std::optional<std::filesystem::path> saved_path;  // only after a successful export
  Instant shown_at;
  bool is_error = false;
};

struct AppState {
  // Fields owning resources; released in this order by the destructor.
  Sender<WorkerMessage> message_tx;  // every worker gets its own clone
  Receiver<WorkerMessage> message_rx;
  std::optional<Job> analysis_job;
  std::optional<Job> painting_job;
  std::optional<Job> export_job;
  std::optional<std::filesystem::path> source_path;  // as passed to open_path
  SharedAnalysis current_analysis;                   // null when none
  std::optional<Texture> preview_texture;            // "preview": the last accepted preview
  std::optional<RgbaImage> preview_image;            // kept for "Copy preview"
  // "preview shown": preview_image resampled to its size on screen, made by the central view;
  // emptied whenever the preview changes.
  std::optional<Texture> shown_preview;
  // "preview shadow": the preview's drop shadow for its size on screen, made by the central view.
  std::optional<Texture> shown_shadow;
  std::optional<Texture> logo_texture;  // "logo", 192 × 192; set by make_app
  std::optional<std::string> error;     // the last failed reading
  std::optional<Toast> toast;

  // Plain fields.
  Instant last_change;  // the last settings change: start of the repaint debounce
  art::ArtSettings settings;
  std::uint64_t next_job_id = 1;
  std::uint64_t export_long_side = art::DEFAULT_EXPORT_LONG_SIDE;  // one of art::EXPORT_LONG_SIDES
  bool repaint_pending = false;  // set with last_change by the controls panel
  // "Copy preview" asked while the preview on screen was being replaced: the copy (and its
  // toast) waits for the preview that matches the settings.
  bool copy_when_painted = false;
  // Tab's way between the panels (ImGui tabs inside one window only): the central panel's
  // button takes the focus in this frame, or the controls' first (+1) or last (-1) widget in
  // the next one.
  bool focus_central_button = false;
  int focus_controls = 0;
  WorkerTally workers;  // every worker started for this state; waited for on release
  // Set only on release: every analysis still reading gives up at its next check, so that
  // closing the window never waits for a long read. Superseding an analysis does not set it.
  std::shared_ptr<std::atomic<bool>> stop_reading = std::make_shared<std::atomic<bool>>(false);
  // The folder of this run's last successful export: where the save dialog starts when the
  // source's folder cannot be written to. Never kept beyond the run.
  std::optional<std::filesystem::path> last_export_folder;

  // A new channel, the defaults above, last_change = created_at. No logo yet.
  explicit AppState(Instant created_at);
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;
  ~AppState();
};

// A new job with the next id (one counter for all three kinds; the first id of a run is 1).
Job new_job(AppState& state);

}  // namespace morvale::app