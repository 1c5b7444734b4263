#include "app/state/app_state.hpp"

namespace morvale::app {

AppState::AppState(Instant created_at) : last_change(created_at) {
  auto [tx, rx] = make_channel<WorkerMessage>();
  message_tx = std::move(tx);
  message_rx = std::move(rx);
}

// The running jobs are told to stop, and so is every analysis still reading, superseded ones
// included (they are of no use once the window is gone). The channel goes first, so a worker
// finishing now finds its send refused; then the jobs, the path, the analysis, the textures (freed
// in the store) and the rest. Last, the workers still running are waited for: the process must not
// tear down what they use (the data-parallel pool, the fonts) under them.
AppState::~AppState() {
  for (const std::optional<Job>* job : {&analysis_job, &painting_job, &export_job}) {
    if (*job) (*job)->cancel->store(true, std::memory_order_relaxed);
  }
  stop_reading->store(true, std::memory_order_relaxed);
  message_tx.reset();
  message_rx.reset();
  analysis_job.reset();
  painting_job.reset();
  export_job.reset();
  source_path.reset();
  current_analysis.reset();
  preview_texture.reset();
  shown_preview.reset();
  shown_shadow.reset();
  preview_image.reset();
  logo_texture.reset();
  error.reset();
  toast.reset();
  workers.wait_until_idle();
}

Job new_job(AppState& state) {
  const std::uint64_t id = state.next_job_id;
  state.next_job_id = id + 1;
  return Job{std::make_shared<std::atomic<bool>>(false), std::make_shared<JobProgress>(), id};
}

}  // namespace morvale::app