// morvale-render PATH [options] -o OUT.png: analyses a file or folder, paints it and writes the
// export PNG, headless. For tests, benchmarks and reference images.
//
//   --style auto|flux|orbit|strata|mosaic      (default auto)
//   --palette auto|paper|nocturne|terra|graphite|ember|tide   (default auto)
//   --aspect square|portrait|landscape         (default portrait)
//   --frame on|off                             (default on)
//   --variation N                              (0 .. 4294967295, default 0)
//   --long-side PIXELS                         (16 .. 16384, default 1500)
//   --timings                                  print the time of each phase on standard error
//   --help, --version                          print the usage or the version and exit
//
// Progress is a single updating line on standard error when it is a terminal, and silent
// otherwise, so that a failure is always exactly one line there. A bad option, an unreadable
// input or an unwritable output prints one line and exits 1 without creating OUT. The PNG is
// written to a temporary file beside OUT and renamed into place, so neither a failure nor an
// interrupt leaves a truncated PNG or destroys an existing file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/analysis.hpp"
#include "art/paint.hpp"
#include "art/settings.hpp"
#include "platform/program.hpp"

namespace {

using morvale::ArtSettings;

constexpr std::string_view USAGE =
    "usage: morvale-render PATH [--style auto|flux|orbit|strata|mosaic] [--palette "
    "auto|paper|nocturne|terra|graphite|ember|tide] [--aspect square|portrait|landscape] "
    "[--frame on|off] [--variation N] [--long-side PIXELS] [--timings] -o OUT.png";

constexpr std::uint64_t MIN_LONG_SIDE = 16;
constexpr std::uint64_t MAX_LONG_SIDE = 16384;

struct Options {
  std::filesystem::path input;
  std::filesystem::path output;
  ArtSettings settings;
  std::uint64_t long_side = 1500;
  bool timings = false;
  bool help = false;
  bool version = false;
};

template <typename T>
struct Choice {
  std::string_view text;
  T value;
};

template <typename T, std::size_t N>
std::optional<T> choose(std::string_view text, const Choice<T> (&choices)[N]) {
  for (const auto& c : choices) {
    if (c.text == text) return c.value;
  }
  return std::nullopt;
}

constexpr Choice<morvale::Style> STYLES[] = {
    {"auto", morvale::Style::Auto},     {"flux", morvale::Style::Flux},
    {"orbit", morvale::Style::Orbit},   {"strata", morvale::Style::Strata},
    {"mosaic", morvale::Style::Mosaic},
};
constexpr Choice<morvale::PaletteChoice> PALETTES[] = {
    {"auto", morvale::PaletteChoice::Auto},         {"paper", morvale::PaletteChoice::Paper},
    {"nocturne", morvale::PaletteChoice::Nocturne}, {"terra", morvale::PaletteChoice::Terra},
    {"graphite", morvale::PaletteChoice::Graphite}, {"ember", morvale::PaletteChoice::Ember},
    {"tide", morvale::PaletteChoice::Tide},
};
constexpr Choice<morvale::Aspect> ASPECTS[] = {
    {"square", morvale::Aspect::Square},
    {"portrait", morvale::Aspect::Portrait},
    {"landscape", morvale::Aspect::Landscape},
};
constexpr Choice<bool> FRAMES[] = {{"on", true}, {"off", false}};

// Decimal digits only (no sign, no spaces), within [lo, hi].
std::optional<std::uint64_t> parse_number(std::string_view text, std::uint64_t lo,
                                          std::uint64_t hi) {
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end || value < lo || value > hi) {
    return std::nullopt;
  }
  return value;
}

std::string bad_value(std::string_view option, std::string_view value, std::string_view allowed) {
  return "invalid value '" + std::string(value) + "' for " + std::string(option) + " (expected " +
         std::string(allowed) + ")";
}

// Applies one option and its value; the message names what was wrong.
std::expected<void, std::string> apply_option(Options& o, std::string_view name,
                                              std::string_view value) {
  if (name == "--style") {
    const auto v = choose(value, STYLES);
    if (!v) return std::unexpected(bad_value(name, value, "auto|flux|orbit|strata|mosaic"));
    o.settings.style = *v;
  } else if (name == "--palette") {
    const auto v = choose(value, PALETTES);
    if (!v) {
      return std::unexpected(
          bad_value(name, value, "auto|paper|nocturne|terra|graphite|ember|tide"));
    }
    o.settings.palette = *v;
  } else if (name == "--aspect") {
    const auto v = choose(value, ASPECTS);
    if (!v) return std::unexpected(bad_value(name, value, "square|portrait|landscape"));
    o.settings.aspect = *v;
  } else if (name == "--frame") {
    const auto v = choose(value, FRAMES);
    if (!v) return std::unexpected(bad_value(name, value, "on|off"));
    o.settings.frame = *v;
  } else if (name == "--variation") {
    const auto v = parse_number(value, 0, 0xFFFFFFFFull);
    if (!v) return std::unexpected(bad_value(name, value, "a whole number 0 to 4294967295"));
    o.settings.variation = static_cast<std::uint32_t>(*v);
  } else if (name == "--long-side") {
    const auto v = parse_number(value, MIN_LONG_SIDE, MAX_LONG_SIDE);
    if (!v) return std::unexpected(bad_value(name, value, "a whole number 16 to 16384"));
    o.long_side = *v;
  } else if (name == "-o" || name == "--output") {
    if (value.empty()) return std::unexpected(std::string("empty output path"));
    o.output = std::filesystem::path(std::string(value));
  } else {
    return std::unexpected("unknown option '" + std::string(name) + "'");
  }
  return {};
}

std::expected<Options, std::string> parse_options(std::span<char*> args) {
  Options o;
  bool have_input = false, have_output = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (arg == "--help" || arg == "-h") {
      o.help = true;
      return o;
    }
    if (arg == "--version") {
      o.version = true;
      return o;
    }
    if (arg == "--timings") {
      o.timings = true;
      continue;
    }
    if (arg.size() > 1 && arg[0] == '-') {
      std::string_view name = arg, value;
      if (const auto eq = arg.find('='); eq != std::string_view::npos && arg.starts_with("--")) {
        name = arg.substr(0, eq);
        value = arg.substr(eq + 1);
      } else {
        if (i + 1 >= args.size()) return std::unexpected("missing value for " + std::string(arg));
        value = args[++i];
      }
      if (auto applied = apply_option(o, name, value); !applied) {
        return std::unexpected(applied.error());
      }
      have_output = have_output || name == "-o" || name == "--output";
      continue;
    }
    if (have_input) return std::unexpected("more than one input path ('" + std::string(arg) + "')");
    o.input = std::filesystem::path(std::string(arg));
    have_input = true;
  }
  if (!have_input) return std::unexpected(std::string("no input path given"));
  if (!have_output) return std::unexpected(std::string("no output file given (-o OUT.png)"));
  return o;
}

constexpr int INTERRUPT_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

// The temporary file's name, for the interrupt handler: it may only call async-signal-safe
// functions, so the path is kept in a fixed buffer.
char g_temp_path[4096];
volatile std::sig_atomic_t g_temp_armed = 0;

extern "C" void remove_temp_and_exit(int signal_number) {
  if (g_temp_armed) ::unlink(g_temp_path);
  ::_exit(128 + signal_number);
}

// The output PNG while it is being written: a temporary file in the target folder, renamed over
// the target only once every byte is on disk, and removed on any other way out.
class PendingOutput {
 public:
  static std::expected<PendingOutput, std::string> create(const std::filesystem::path& target) {
    std::error_code ec;
    if (std::filesystem::is_directory(target, ec)) {
      return std::unexpected("cannot write " + target.string() + ": it is a folder");
    }
    const std::filesystem::path folder =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    if (pattern.size() >= sizeof(g_temp_path)) {
      return std::unexpected("cannot write " + target.string() + ": path too long");
    }
    // An interrupt between creating the file and arming its removal would leave it behind:
    // hold the signals until both are done.
    sigset_t interrupts, previous;
    sigemptyset(&interrupts);
    for (const int s : INTERRUPT_SIGNALS) sigaddset(&interrupts, s);
    sigprocmask(SIG_BLOCK, &interrupts, &previous);
    const int fd = ::mkstemp(pattern.data());
    const int create_error = errno;
    if (fd >= 0) {
      std::memcpy(g_temp_path, pattern.c_str(), pattern.size() + 1);
      g_temp_armed = 1;
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (fd < 0) {
      return std::unexpected("cannot write " + target.string() + ": " +
                             std::strerror(create_error));
    }
    return PendingOutput(fd, std::move(pattern), target);
  }

  PendingOutput(PendingOutput&& other) noexcept
      : fd_(other.fd_), temp_(std::move(other.temp_)), target_(std::move(other.target_)) {
    other.fd_ = -1;
    other.temp_.clear();
  }
  PendingOutput(const PendingOutput&) = delete;
  PendingOutput& operator=(const PendingOutput&) = delete;
  PendingOutput& operator=(PendingOutput&&) = delete;
  ~PendingOutput() { discard(); }

  // Writes the bytes, gives the file ordinary permissions and renames it over the target.
  std::expected<void, std::string> commit(std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return failure();
      done += static_cast<std::size_t>(n);
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd_, 0666 & ~mask) != 0 || ::fsync(fd_) != 0) return failure();
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return failure();
    if (::rename(temp_.c_str(), target_.c_str()) != 0) return failure();
    g_temp_armed = 0;
    temp_.clear();
    return {};
  }

 private:
  PendingOutput(int fd, std::string temp, std::filesystem::path target)
      : fd_(fd), temp_(std::move(temp)), target_(std::move(target)) {}

  static std::string errno_text() { return std::strerror(errno); }

  std::unexpected<std::string> failure() {
    const std::string reason = errno_text();
    discard();
    return std::unexpected("cannot write " + target_.string() + ": " + reason);
  }

  void discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) {
      g_temp_armed = 0;
      ::unlink(temp_.c_str());
      temp_.clear();
    }
  }

  int fd_ = -1;
  std::string temp_;
  std::filesystem::path target_;
};

// One updating progress line on a terminal; nothing otherwise.
class ProgressLine {
 public:
  ProgressLine() : enabled_(::isatty(STDERR_FILENO) == 1) {}
  ~ProgressLine() { clear(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void show(std::string_view phase, float fraction, std::string_view detail = {}) {
    if (!enabled_) return;
    const int percent = fraction >= 0.0f && fraction <= 1.0f ? static_cast<int>(fraction * 100) : 0;
    if (percent == last_percent_ && phase == last_phase_ && detail == last_detail_) return;
    last_percent_ = percent;
    last_phase_ = phase;
    last_detail_ = detail;
    std::string text = "\r\x1b[K" + last_phase_ + " " + std::to_string(percent) + "%";
    if (!detail.empty()) text += "  " + last_detail_;
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
    shown_ = true;
  }
  void clear() {
    if (!shown_) return;
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
    shown_ = false;
  }

 private:
  bool enabled_ = false;
  bool shown_ = false;
  int last_percent_ = -1;
  std::string last_phase_, last_detail_;
};

class PhaseClock {
 public:
  double lap_ms() {
    const auto now = std::chrono::steady_clock::now();
    const double ms = std::chrono::duration<double, std::milli>(now - start_).count();
    start_ = now;
    return ms;
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

int fail(ProgressLine& line, const std::string& message) {
  line.clear();
  std::fprintf(stderr, "morvale-render: %s\n", message.c_str());
  return 1;
}

int run(const Options& o) {
  ProgressLine line;
  auto pending = PendingOutput::create(o.output);
  if (!pending) return fail(line, pending.error());

  PhaseClock clock;
  const auto analysis = morvale::analyse_path(
      o.input, [&](float f, std::string_view stage) { line.show("analysing", f, stage); });
  if (!analysis) return fail(line, o.input.string() + ": " + analysis.error());
  const double analysis_ms = clock.lap_ms();

  const std::atomic<bool> cancel{false};
  const morvale::PaintProgress progress = [&](float f) { line.show("painting", f); };
  const auto canvas = morvale::paint_artwork(*analysis, o.settings, o.long_side, cancel, progress);
  if (!canvas) return fail(line, "painting was cancelled");
  const double painting_ms = clock.lap_ms();

  line.show("encoding PNG", 0.0f);
  const auto png = morvale::export_png(*canvas, *analysis, o.settings);
  if (!png) return fail(line, "cannot encode PNG: " + png.error());
  const double encoding_ms = clock.lap_ms();

  line.show("writing", 0.0f);
  if (auto written = pending->commit(*png); !written) return fail(line, written.error());
  const double writing_ms = clock.lap_ms();
  line.clear();

  if (o.timings) {
    std::fprintf(stderr,
                 "timings: analysis %.1f ms, painting %.1f ms, encoding %.1f ms, writing %.1f ms "
                 "(%llu x %llu)\n",
                 analysis_ms, painting_ms, encoding_ms, writing_ms,
                 static_cast<unsigned long long>(canvas->width),
                 static_cast<unsigned long long>(canvas->height));
  }
  return 0;
}

void install_interrupt_handlers() {
  struct sigaction action {};
  action.sa_handler = remove_temp_and_exit;
  sigemptyset(&action.sa_mask);
  for (const int s : INTERRUPT_SIGNALS) sigaction(s, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = parse_options(std::span<char*>(argv + 1, argv + argc));
  if (!options) {
    std::fprintf(stderr, "morvale-render: %s (try --help)\n", options.error().c_str());
    return 1;
  }
  if (options->help) {
    std::printf("%.*s\n", static_cast<int>(USAGE.size()), USAGE.data());
    return 0;
  }
  if (options->version) {
    std::printf("morvale-render %.*s\n", static_cast<int>(morvale::PROGRAM_VERSION.size()),
                morvale::PROGRAM_VERSION.data());
    return 0;
  }
  install_interrupt_handlers();
  return run(*options);
}
