// Laying out and drawing one caption line of 60 characters on a 1500-pixel-wide canvas.
#include <benchmark/benchmark.h>

#include <string>

#include "render/text.hpp"

namespace morvale {
namespace {

// Both benchmarks cut this to its first 60 characters; substr would keep the whole text were it
// shorter.
const std::string CAPTION =
    "libcrypto.so.3  ELF x86-64 shared object  4.6 MB  entropy 6.1";  // 60+ chars

const render::Fonts& fonts() {
  // Loaded once on the first call; every later call returns the same fonts.
  static const render::Fonts f = render::load_fonts();
  return f;
}

render::Canvas& caption_canvas() {
  // Shared by both draw benchmarks and never cleared, so each draw paints over the earlier ones.
  static render::Canvas c(1500, 1875, render::Rgb{0.95f, 0.94f, 0.9f});
  return c;
}

void BM_LayoutCaption(benchmark::State& state) {
  const std::string text = CAPTION.substr(0, 60);
  for (auto _ : state) {
    render::TextRun run = render::layout_text(fonts().mono, text, 0.02);
    // Keeping the width stops the layout call from being dropped as unused.
    benchmark::DoNotOptimize(run.width);
  }
}

// Sizes and trackings of the caption's fact line (mono) and title (sans).
void draw_caption(benchmark::State& state, const render::FontFace& face, double size,
                  double tracking) {
  const std::string text = CAPTION.substr(0, 60);
  render::Canvas& c = caption_canvas();
  const render::Paint ink{render::Rgb{0.1f, 0.1f, 0.12f}, 0.6f, 0.0f, render::BlendMode::Normal};
  for (auto _ : state) {
    const double w =
        render::draw_text(c, face, text, 0.068, 1.18, size, tracking, render::TextAlign::Left, ink);
    benchmark::DoNotOptimize(w);
  }
}

// The mono face is drawn untracked at size 0.0118, the sans at 0.03 with tracking 0.01.
void BM_DrawCaptionMono(benchmark::State& state) { draw_caption(state, fonts().mono, 0.0118, 0.0); }
void BM_DrawCaptionSans(benchmark::State& state) { draw_caption(state, fonts().sans, 0.03, 0.01); }

// Times are reported in microseconds.
BENCHMARK(BM_LayoutCaption)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawCaptionMono)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawCaptionSans)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace morvale

BENCHMARK_MAIN();
