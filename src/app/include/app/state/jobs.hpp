#pragma once
// Background work: a job's shared cancel flag and progress, and the one message its worker sends
// back when it ends.
#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "analysis/types.hpp"
#include "app/host.hpp"

namespace morvale::app {

// Written by one worker, read by the UI every frame. The fraction is stored unclamped and read
// without the lock, so a reader may pair a new fraction with the previous stage.
struct JobProgress {
  std::atomic<std::uint32_t> fraction_bits{0};  // bits of a 32-bit float, 0.0 at creation
  std::mutex stage_mutex;
  std::string stage;
};

struct Job {
  std::shared_ptr<std::atomic<bool>> cancel;  // set only by the UI thread, never reset
  std::shared_ptr<JobProgress> progress;
  std::uint64_t id = 0;
};

// Records both; an unchanged stage text is left in place, so repeating it never allocates.
void set_progress(JobProgress& progress, float fraction, std::string_view stage);

struct ProgressReading {
  float fraction = 0;
  std::string stage;
};
ProgressReading read_progress(JobProgress& progress);

using SharedAnalysis = std::shared_ptr<const analysis::Analysis>;

struct AnalysisDone {
  std::expected<SharedAnalysis, std::string> result;
  std::uint64_t job_id = 0;
};
struct PreviewDone {
  std::expected<RgbaImage, std::string> result;  // or why the preview could not be painted
  std::uint64_t job_id = 0;
};
struct ExportDone {
  std::expected<std::filesystem::path, std::string> result;
  std::uint64_t job_id = 0;
};
using WorkerMessage = std::variant<AnalysisDone, PreviewDone, ExportDone>;

}  // namespace morvale::app