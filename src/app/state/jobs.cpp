/*
 * Shares a job's progress between its worker thread and the UI thread: the fraction travels as
 * float bits in an atomic, and the stage text is guarded by the mutex.
 */
#include "app/state/jobs.hpp"

#include <bit>
#include <mutex>

namespace morvale::app {

void set_progress(JobProgress& progress, float fraction, std::string_view stage) {
  // The float is stored through its bit pattern so that one atomic integer can hold it without a
  // lock.
  progress.fraction_bits.store(std::bit_cast<std::uint32_t>(fraction), std::memory_order_relaxed);
  std::lock_guard lock(progress.stage_mutex);
  if (progress.stage != stage) progress.stage.assign(stage);
}

ProgressReading read_progress(JobProgress& progress) {
  ProgressReading reading;
  reading.fraction = std::bit_cast<float>(progress.fraction_bits.load(std::memory_order_relaxed));
  std::lock_guard lock(progress.stage_mutex);
  reading.stage = progress.stage;
  return reading;
}

}  // namespace morvale::app
