// One frame of the window as the program draws it: update (both panels with a file open and its
// preview showing) and the window's own renderer, at 1360 × 880 points, on the machine's GL (Mesa's
// software rasteriser under Xvfb). Needs a display; without one the benchmark is skipped.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QSurfaceFormat>

#include <imgui.h>

#include <cstdlib>
#include <memory>

#include "analysis/analysis.hpp"
#include "app/fonts.hpp"
#include "app/make_app.hpp"
#include "app/shell/gl_textures.hpp"
#include "app/shell/ui_renderer.hpp"
#include "app/state/workers.hpp"
#include "app/theme.hpp"
#include "app/update.hpp"

namespace morvale {
namespace {

class NullRepainter : public Repainter {
 public:
  void request_repaint() const override {}
};

class BenchHost : public Host {
 public:
  Instant now() const override { return Clock::now(); }
  void request_repaint() override {}
  void request_repaint_after(std::chrono::milliseconds) override {}
  RepaintHandle repainter() override { return std::make_shared<NullRepainter>(); }
  Texture upload_texture(std::string_view name, const RgbaImage& image,
                         TextureFilter filter) override {
    return Texture(store, store->create(name, image, filter), image.width, image.height);
  }
  ImFont* font(FontFamily family, float size) override { return fonts.get(family, size); }
  float pixels_per_point() const override { return 1.0f; }
  const FrameFiles& frame_files() const override { return files; }
  void copy_image_to_clipboard(RgbaImage) override {}
  void run_after_frame(std::function<void()>) override {}
  std::optional<std::filesystem::path> run_dialog(const FileDialog&) override { return {}; }
  void show_in_folder(const std::filesystem::path&) override {}
  bool start_process(const std::string&, const std::vector<std::string>&) override { return false; }

  std::shared_ptr<GlTextureStore> store = std::make_shared<GlTextureStore>();
  UiFonts fonts;
  FrameFiles files;
};

void BM_WindowFrame(benchmark::State& bench) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    bench.SkipWithError("no DISPLAY: run under Xvfb (xvfb-run) to measure the window frame");
    return;
  }
  int argc = 1;
  char name[] = "bench_app_frame";
  char* argv[] = {name, nullptr};
  QSurfaceFormat format;
  format.setVersion(3, 3);
  format.setProfile(QSurfaceFormat::CoreProfile);
  QSurfaceFormat::setDefaultFormat(format);
  QGuiApplication app(argc, argv);
  QOpenGLContext context;
  QOffscreenSurface surface;
  surface.create();
  if (!context.create() || !context.makeCurrent(&surface)) {
    bench.SkipWithError("cannot create an OpenGL 3.3 context");
    return;
  }
  QOpenGLFramebufferObject target(1360, 880);
  target.bind();

  ImGuiContext* imgui = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(1360, 880);
  io.DeltaTime = 1.0f / 60.0f;
  BenchHost host;
  host.fonts.load(*io.Fonts, 1.0f);
  UiRenderer renderer(host.store);
  if (!renderer.start()) {
    bench.SkipWithError("cannot start the renderer");
    return;
  }
  renderer.upload_fonts(*io.Fonts);
  {
    auto state = make_app(host, std::nullopt);
    auto analysis = analyse_path("/bin/ls");
    if (!analysis) {
      bench.SkipWithError("cannot read /bin/ls");
      return;
    }
    state->current_analysis = std::make_shared<const Analysis>(std::move(*analysis));
    // Previews are painted opaque (the painter's RGB with alpha 255).
    RgbaImage preview{1200, 1500, std::vector<std::uint8_t>(1200u * 1500u * 4u, 128)};
    for (std::size_t i = 3; i < preview.pixels.size(); i += 4) preview.pixels[i] = 255;
    const bool with_preview = bench.range(0) != 2;
    if (with_preview)
      state->preview_texture = host.upload_texture("preview", preview, TextureFilter::Linear);
    state->preview_image = std::move(preview);
    QOpenGLExtraFunctions* gl = context.extraFunctions();
    const bool draw = bench.range(0) != 0;
    for (auto _ : bench) {
      ImGui::NewFrame();
      update(*state, host);
      ImGui::Render();
      if (!draw) continue;
      renderer.render(*ImGui::GetDrawData(), clear_colour());
      gl->glFinish();  // the software rasteriser's work belongs to the frame
    }
  }
  renderer.stop();
  ImGui::DestroyContext(imgui);
  target.release();
  context.doneCurrent();
}

// Argument 1: update and renderer (the frame); 0: update alone (the UI thread's layout work);
// 2: the frame with the file open but no preview yet (what the preview itself costs).
BENCHMARK(BM_WindowFrame)
    ->Arg(1)
    ->Arg(0)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

}  // namespace
}  // namespace morvale

BENCHMARK_MAIN();
