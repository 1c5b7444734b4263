#pragma once
// The window's own timing of its frames, for the scripts that check it stays responsive: with
// MORVALE_FRAME_LOG set, one line per frame (when it began on the monotonic clock, how long it
// took, and the UI thread's CPU time in it); otherwise nothing is measured or written.
#include <cstdio>
#include <filesystem>
#include <memory>

namespace morvale::app {

class FrameLog {
 public:
  // Null unless MORVALE_FRAME_LOG names a file that can be opened.
  static std::unique_ptr<FrameLog> from_environment();
  explicit FrameLog(std::FILE* file) : file_(file) {}
  FrameLog(const FrameLog&) = delete;
  FrameLog& operator=(const FrameLog&) = delete;
  ~FrameLog();

  void begin();
  // Appends "begin_ns<TAB>wall_us<TAB>cpu_us" and flushes, so a reader sees whole lines.
  void end();

 private:
  std::FILE* file_;
  long long begin_ns_ = 0;
  long long begin_cpu_ns_ = 0;
};

}  // namespace morvale::app
