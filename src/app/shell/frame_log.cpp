/*
 * Writes one tab-separated line per frame to the file named by MORVALE_FRAME_LOG. Each line holds
 * the start time on the monotonic clock and the frame's wall and thread CPU time. Each end
 * measures from the last begin.
 */
#include "app/shell/frame_log.hpp"

#include <time.h>

#include <cstdlib>

namespace morvale::app {

namespace {

long long clock_ns(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  // Seconds and nanoseconds folded into one count: 2 s and 5 ns give 2000000005.
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

}  // namespace

std::unique_ptr<FrameLog> FrameLog::from_environment() {
  const char* path = std::getenv("MORVALE_FRAME_LOG");
  if (!path || !*path) return nullptr;
  // "w" empties an existing file.
  std::FILE* file = std::fopen(path, "w");
  if (!file) return nullptr;
  return std::make_unique<FrameLog>(file);
}

FrameLog::~FrameLog() { std::fclose(file_); }

void FrameLog::begin() {
  begin_ns_ = clock_ns(CLOCK_MONOTONIC);
  begin_cpu_ns_ = clock_ns(CLOCK_THREAD_CPUTIME_ID);
}

void FrameLog::end() {
  const long long wall = clock_ns(CLOCK_MONOTONIC) - begin_ns_;
  const long long cpu = clock_ns(CLOCK_THREAD_CPUTIME_ID) - begin_cpu_ns_;
  // Durations are truncated to microseconds: 1999 ns logs as 1.
  std::fprintf(file_, "%lld\t%lld\t%lld\n", begin_ns_, wall / 1000, cpu / 1000);
  std::fflush(file_);
}

}  // namespace morvale::app
