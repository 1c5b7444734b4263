// Fuzzes the painters: the input's first bytes choose the settings and the size, the rest becomes
// an Analysis, which is painted once. No NaN or infinity may reach the canvas.
//
// Input layout: style, palette, aspect-frame-size, variation (4 bytes, little-endian), then the
// bytes to analyse. One painting at a long side of 48 to 64 pixels per input keeps the target
// fast enough under the sanitizers to cover many records, settings and sizes in a short run.
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include <tbb/task_arena.h>

#include "analysis/analysis.hpp"
#include "art/paint.hpp"
#include "art/settings.hpp"
#include "fmath/fmath.hpp"

namespace {

constexpr std::size_t SETTINGS_BYTES = 7;
constexpr std::size_t LARGEST_INPUT = SETTINGS_BYTES + 4096;  // records of up to 4 KiB
constexpr std::uint64_t SMALLEST_LONG_SIDE = 48;
constexpr std::uint64_t LONG_SIDES = 17;  // 48 to 64

struct Choice {
  morvale::art::ArtSettings settings;
  std::uint64_t long_side = SMALLEST_LONG_SIDE;
};

template <typename T, std::size_t N>
T pick(const morvale::art::SettingTable<T, N>& table, std::uint8_t byte) {
  return table.choices[byte % N].value;
}

Choice choose(const std::uint8_t* head) {
  Choice c;
  c.settings.style = pick(morvale::art::STYLE_SETTING, head[0]);  // Auto included
  c.settings.palette = pick(morvale::art::PALETTE_SETTING, head[1]);
  constexpr std::size_t ASPECTS = morvale::art::ASPECT_SETTING.choices.size();
  c.settings.aspect = pick(morvale::art::ASPECT_SETTING, head[2]);
  c.settings.frame = (head[2] / ASPECTS) % 2 == 0;
  c.long_side = SMALLEST_LONG_SIDE + (head[2] / (2 * ASPECTS)) % LONG_SIDES;
  c.settings.variation =
      static_cast<std::uint32_t>(head[3]) | static_cast<std::uint32_t>(head[4]) << 8 |
      static_cast<std::uint32_t>(head[5]) << 16 | static_cast<std::uint32_t>(head[6]) << 24;
  return c;
}

void check_finite(const morvale::render::Canvas& canvas, const Choice& c) {
  for (std::size_t i = 0; i < canvas.colour.size(); ++i) {
    const morvale::render::Rgb& px = canvas.colour[i];
    if (morvale::fmath::is_finite(px.r) && morvale::fmath::is_finite(px.g) &&
        morvale::fmath::is_finite(px.b)) {
      continue;
    }
    std::fprintf(stderr,
                 "style %d palette %d aspect %d frame %d long side %llu: pixel %zu is "
                 "(%g, %g, %g)\n",
                 static_cast<int>(c.settings.style), static_cast<int>(c.settings.palette),
                 static_cast<int>(c.settings.aspect), c.settings.frame ? 1 : 0,
                 static_cast<unsigned long long>(c.long_side), i, px.r, px.g, px.b);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size <= SETTINGS_BYTES || size > LARGEST_INPUT) return 0;
  static tbb::task_arena single_worker(1);
  single_worker.execute([&] {
    const Choice choice = choose(data);
    const std::span<const std::uint8_t> bytes(data + SETTINGS_BYTES, size - SETTINGS_BYTES);
    auto analysis = morvale::analysis::analyse_bytes("input.bin", bytes, std::nullopt);
    if (!analysis) std::abort();
    const std::atomic<bool> cancel{false};
    const morvale::art::PaintProgress progress;
    auto canvas =
        morvale::art::paint_artwork(*analysis, choice.settings, choice.long_side, cancel, progress);
    if (!canvas) std::abort();
    check_finite(*canvas, choice);
  });
  return 0;
}
