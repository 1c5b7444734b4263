// morvale-render PATH [options] -o OUT.png: analyses a file or folder, paints it and writes the
// export PNG, headless. For tests, benchmarks and reference images.
//
//   --style, --palette, --aspect, --frame KEY  a key of the setting's table in art/settings.hpp,
//                                              listed by --help (default auto, auto, portrait, on)
//   --variation N                              (0 .. 4294967295, default 0)
//   --long-side PIXELS                         (16 .. 16384, default 1500)
//   --timings                                  print the time of each phase on standard error
//   --help, --version                          print the usage or the version and exit
//   --                                         ends the options: the next argument is PATH,
//                                              even when it starts with a dash
//
// Progress is a single updating line on standard error when it is a terminal, and silent
// otherwise, so that a failure is always exactly one line there (paths and values from the
// command line are shown escaped). A bad option, an unreadable input or an unwritable output
// prints one line and exits 1 without creating OUT. OUT is written as a file without a name that
// replaces the earlier one only once complete, so neither a failure nor the end of the process,
// however it comes, leaves a part of a PNG behind or destroys an existing file. A link at OUT
// is followed; anything else that is not a regular file is refused.
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/analysis.hpp"
#include "art/export.hpp"
#include "art/paint.hpp"
#include "art/settings.hpp"
#include "platform/file_write.hpp"
#include "platform/message_text.hpp"
#include "platform/pool.hpp"
#include "platform/program.hpp"

namespace {

using morvale::art::ArtSettings;
using morvale::platform::escape_for_message;

constexpr std::uint64_t MIN_LONG_SIDE = 16;
constexpr std::uint64_t MAX_LONG_SIDE = 16384;

struct Options {
  std::filesystem::path input;
  std::filesystem::path output;
  ArtSettings settings;
  std::uint64_t long_side = morvale::art::PREVIEW_LONG_SIDE;
  bool timings = false;
  bool help = false;
  bool version = false;
};

// "auto|flux|orbit|strata|mosaic": the keys a setting's option takes.
template <typename T, std::size_t N>
std::string keys_of(const morvale::art::SettingTable<T, N>& table) {
  std::string keys;
  for (const morvale::art::SettingChoice<T>& choice : table) {
    if (!keys.empty()) keys += '|';
    keys += choice.key;
  }
  return keys;
}

std::string usage() {
  std::string text = "usage: morvale-render PATH";
  const auto add = [&](const auto& table) {
    text += " [--" + std::string(table.key) + " " + keys_of(table) + "]";
  };
  add(morvale::art::STYLE_SETTING);
  add(morvale::art::PALETTE_SETTING);
  add(morvale::art::ASPECT_SETTING);
  add(morvale::art::FRAME_SETTING);
  return text + " [--variation N] [--long-side PIXELS] [--timings] -o OUT.png\n" +
         "       morvale-render [OPTIONS] -o OUT.png -- PATH  (a PATH that starts with '-')";
}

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
  return "invalid value '" + escape_for_message(value) + "' for " + escape_for_message(option) +
         " (expected " + std::string(allowed) + ")";
}

// Sets `field` when `name` is the table's option and `value` one of its keys. Nothing when the
// option is another's; the message when the value is no key.
template <typename T, std::size_t N>
std::optional<std::expected<void, std::string>> apply_choice(
    const morvale::art::SettingTable<T, N>& table, std::string_view name, std::string_view value,
    T& field) {
  if (!name.starts_with("--") || name.substr(2) != table.key) return std::nullopt;
  const std::optional<T> parsed = table.parse(value);
  if (!parsed) return std::unexpected(bad_value(name, value, keys_of(table)));
  field = *parsed;
  return std::expected<void, std::string>{};
}

// Applies one option and its value; the message names what was wrong.
std::expected<void, std::string> apply_option(Options& o, std::string_view name,
                                              std::string_view value) {
  ArtSettings& s = o.settings;
  if (auto r = apply_choice(morvale::art::STYLE_SETTING, name, value, s.style)) return *r;
  if (auto r = apply_choice(morvale::art::PALETTE_SETTING, name, value, s.palette)) return *r;
  if (auto r = apply_choice(morvale::art::ASPECT_SETTING, name, value, s.aspect)) return *r;
  if (auto r = apply_choice(morvale::art::FRAME_SETTING, name, value, s.frame)) return *r;
  if (name == "--variation") {
    const auto v = parse_number(value, 0, 0xFFFFFFFFull);
    if (!v) return std::unexpected(bad_value(name, value, "a whole number 0 to 4294967295"));
    s.variation = static_cast<std::uint32_t>(*v);
  } else if (name == "--long-side") {
    const auto v = parse_number(value, MIN_LONG_SIDE, MAX_LONG_SIDE);
    if (!v) return std::unexpected(bad_value(name, value, "a whole number 16 to 16384"));
    o.long_side = *v;
  } else if (name == "-o" || name == "--output") {
    if (value.empty()) return std::unexpected(std::string("empty output path"));
    o.output = std::filesystem::path(std::string(value));
  } else {
    return std::unexpected("unknown option '" + escape_for_message(name) + "'");
  }
  return {};
}

std::expected<Options, std::string> parse_options(std::span<char*> args) {
  Options o;
  bool have_input = false, have_output = false, options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (!options_ended && arg == "--") {
      options_ended = true;  // what follows is the path, even when it starts with a dash
      continue;
    }
    const bool option = !options_ended && arg.size() > 1 && arg[0] == '-';
    if (option && (arg == "--help" || arg == "-h")) {
      o.help = true;
      return o;
    }
    if (option && arg == "--version") {
      o.version = true;
      return o;
    }
    if (option && arg == "--timings") {
      o.timings = true;
      continue;
    }
    if (option) {
      std::string_view name = arg, value;
      if (const auto eq = arg.find('='); eq != std::string_view::npos && arg.starts_with("--")) {
        name = arg.substr(0, eq);
        value = arg.substr(eq + 1);
      } else {
        if (i + 1 >= args.size())
          return std::unexpected("missing value for " + escape_for_message(arg));
        value = args[++i];
      }
      if (auto applied = apply_option(o, name, value); !applied) {
        return std::unexpected(applied.error());
      }
      have_output = have_output || name == "-o" || name == "--output";
      continue;
    }
    if (have_input)
      return std::unexpected("more than one input path ('" + escape_for_message(arg) + "')");
    o.input = std::filesystem::path(std::string(arg));
    have_input = true;
  }
  if (!have_input) return std::unexpected(std::string("no input path given"));
  if (!have_output) return std::unexpected(std::string("no output file given (-o OUT.png)"));
  return o;
}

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

std::string write_failure(const std::filesystem::path& output,
                          const morvale::platform::WriteError& error) {
  if (error.os_error == 0) return error.message;  // names the output itself
  return "cannot write " + escape_for_message(output.native()) + ": " + error.message;
}

int run(const Options& o) {
  ProgressLine line;
  // Checked first, so that an output that cannot be written fails before the slow work; the
  // file itself is made only once the PNG is ready.
  if (auto output = morvale::platform::check_output(o.output); !output) {
    return fail(line, write_failure(o.output, output.error()));
  }

  PhaseClock clock;
  const auto analysis = morvale::analysis::analyse_path(
      o.input, [&](float f, std::string_view stage) { line.show("analysing", f, stage); });
  if (!analysis) return fail(line, escape_for_message(o.input.native()) + ": " + analysis.error());
  const double analysis_ms = clock.lap_ms();

  const std::atomic<bool> cancel{false};
  const morvale::art::PaintProgress progress = [&](float f) { line.show("painting", f); };
  const auto canvas =
      morvale::art::paint_artwork(*analysis, o.settings, o.long_side, cancel, progress);
  if (!canvas) {
    const bool cancelled = canvas.error().stop == morvale::art::PaintStop::Cancelled;
    return fail(line, cancelled ? std::string("painting was cancelled") : canvas.error().message);
  }
  const double painting_ms = clock.lap_ms();

  line.show("encoding PNG", 0.0f);
  const auto png = morvale::art::export_png(*canvas, *analysis, o.settings);
  if (!png) return fail(line, "cannot encode PNG: " + png.error());
  const double encoding_ms = clock.lap_ms();

  line.show("writing", 0.0f);
  if (auto written = morvale::platform::write_file_replacing(o.output, *png); !written) {
    return fail(line, write_failure(o.output, written.error()));
  }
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

}  // namespace

int main(int argc, char** argv) {
  morvale::platform::report_file_size_limit_as_error();
  morvale::platform::pool::start_workers();
  const auto options = parse_options(std::span<char*>(argv + 1, argv + argc));
  if (!options) {
    std::fprintf(stderr, "morvale-render: %s (try --help)\n", options.error().c_str());
    return 1;
  }
  if (options->help) {
    std::printf("%s\n", usage().c_str());
    return 0;
  }
  if (options->version) {
    std::printf("morvale-render %.*s\n",
                static_cast<int>(morvale::platform::PROGRAM_VERSION.size()),
                morvale::platform::PROGRAM_VERSION.data());
    return 0;
  }
  return run(*options);
}
