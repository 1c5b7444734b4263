// One frame of the window as the program draws it: update (both panels with a file open and its
// preview showing) and the window's own renderer, at 1360 × 880 points, on the machine's GL (Mesa's
// software rasteriser under Xvfb). Needs a display; without one the benchmark is skipped.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QSurfaceFormat>
#include <QWindow>

#include <imgui.h>

#include <cstdlib>
#include <memory>

#include "analysis/analysis.hpp"
#include "app/fonts.hpp"
#include "app/make_app.hpp"
#include "app/panels/probe.hpp"
#include "app/shell/gl_textures.hpp"
#include "app/shell/ui_renderer.hpp"
#include "app/state/workers.hpp"
#include "app/theme.hpp"
#include "app/update.hpp"

namespace morvale {
namespace {

class NullRepainter : public app::Repainter {
 public:
  void request_repaint() const override {}
};

class BenchHost : public app::Host {
 public:
  app::Instant now() const override { return app::Clock::now(); }
  void request_repaint() override {}
  void request_repaint_after(std::chrono::milliseconds) override {}
  app::RepaintHandle repainter() override { return std::make_shared<NullRepainter>(); }
  app::Texture upload_texture(std::string_view name, const app::RgbaImage& image,
                              app::TextureFilter filter) override {
    return app::Texture(store, store->create(name, image, filter), image.width, image.height);
  }
  ImFont* font(app::FontFamily family, float size) override { return fonts.get(family, size); }
  float pixels_per_point() const override { return 1.0f; }
  const app::FrameFiles& frame_files() const override { return files; }
  void copy_image_to_clipboard(app::RgbaImage) override {}
  void run_after_frame(std::function<void()>) override {}
  std::optional<std::filesystem::path> run_dialog(const app::FileDialog&) override { return {}; }
  std::optional<std::filesystem::path> user_folder(app::UserFolder) const override { return {}; }
  bool can_write_into(const std::filesystem::path&) const override { return false; }
  void show_in_folder(const std::filesystem::path&, std::function<void()>) override {}
  void close_window() override {}
  bool start_process(const std::string&, const std::vector<std::string>&) override { return false; }

  std::shared_ptr<app::GlTextureStore> store = std::make_shared<app::GlTextureStore>();
  app::UiFonts fonts;
  app::FrameFiles files;
};

// What the frame shows and what changed since the last one. The window redraws only the pixels
// whose draws changed; the first two draw everything, as the first frame does.
enum class Scene : int {
  UpdateOnly = 0,     // update alone: the UI thread's layout work, nothing drawn
  Full = 1,           // the whole frame with the preview showing
  FullNoPreview = 2,  // the whole frame, the file open but no preview yet
  Hover = 3,          // the pointer moved from one style chip to the other
  ScrollDrag = 4,     // the controls panel's scroll bar dragged (the panel's one drag control)
  Painting = 5,       // a painting under way: its percentage under the preview moved on
  Unchanged = 6,      // nothing changed (a frame requested to settle hover states)
  Toast = 7,          // a toast card put up or taken down under the preview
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
  // A window of the program's size: the frame ends in its framebuffer, as the program's does.
  QWindow window;
  window.setSurfaceType(QSurface::OpenGLSurface);
  window.resize(1360, 880);
  window.show();
  if (!context.create() || !context.makeCurrent(&window)) {
    bench.SkipWithError("cannot create an OpenGL 3.3 context");
    return;
  }

  ImGuiContext* imgui = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(1360, 880);
  io.DeltaTime = 1.0f / 60.0f;
  BenchHost host;
  host.fonts.load(*io.Fonts, 1.0f);
  app::UiRenderer renderer(host.store);
  if (!renderer.start()) {
    bench.SkipWithError("cannot start the renderer");
    return;
  }
  renderer.upload_fonts(*io.Fonts);
  {
    auto state = app::make_app(host, std::nullopt);
    auto analysis = analysis::analyse_path("/bin/ls");
    if (!analysis) {
      bench.SkipWithError("cannot read /bin/ls");
      return;
    }
    state->current_analysis = std::make_shared<const analysis::Analysis>(std::move(*analysis));
    // Previews are painted opaque (the painter's RGB with alpha 255).
    app::RgbaImage preview{1200, 1500, std::vector<std::uint8_t>(1200u * 1500u * 4u, 128)};
    for (std::size_t i = 3; i < preview.pixels.size(); i += 4) preview.pixels[i] = 255;
    const auto scene = static_cast<Scene>(bench.range(0));
    if (scene != Scene::FullNoPreview)
      state->preview_texture = host.upload_texture("preview", preview, app::TextureFilter::Linear);
    state->preview_image = std::move(preview);
    QOpenGLExtraFunctions* gl = context.extraFunctions();
    const auto frame = [&] {
      ImGui::NewFrame();
      app::update(*state, host);
      ImGui::Render();
      if (scene == Scene::UpdateOnly) return;
      if (scene == Scene::Full || scene == Scene::FullNoPreview) renderer.redraw_all();
      renderer.render(*ImGui::GetDrawData(), app::clear_colour());
      gl->glFinish();  // the software rasteriser's work belongs to the frame
    };
    // Where the two style chips landed, for the hover frames.
    app::WidgetProbe probe;
    io.UserData = &probe;
    frame();
    io.UserData = nullptr;
    const app::ProbedWidget* flux = probe.find("Flux");
    const app::ProbedWidget* orbit = probe.find("Orbit");
    if (!flux || !orbit) {
      bench.SkipWithError("the style chips are not in the controls panel");
      return;
    }
    const ImVec2 chips[2] = {flux->centre(), orbit->centre()};
    if (scene == Scene::Painting) state->painting_job = app::new_job(*state);
    // The controls panel's scroll bar (inside the panel's margin): its grab starts at the top.
    const float bar_x = 322.0f, grab_y = 40.0f;
    io.MousePos = scene == Scene::ScrollDrag ? ImVec2(bar_x, grab_y) : ImVec2(-1, -1);
    for (int settle = 0; settle < 4; ++settle) frame();
    if (scene == Scene::ScrollDrag) io.MouseDown[0] = true;
    frame();
    std::uint64_t n = 0;
    for (auto _ : bench) {
      ++n;
      switch (scene) {
        case Scene::Hover: io.MousePos = chips[n % 2]; break;
        case Scene::ScrollDrag:
          // Down and back up the track, 3 points a frame.
          io.MousePos =
              ImVec2(bar_x, grab_y + 3.0f * static_cast<float>(n % 40 < 20 ? n % 20 : 20 - n % 20));
          break;
        case Scene::Painting:
          app::set_progress(*state->painting_job->progress, static_cast<float>(n % 100) / 100.0f,
                            "painting");
          break;
        case Scene::Toast:
          if (n % 2 != 0) {
            state->toast =
                app::Toast{"Preview copied to clipboard", std::nullopt, host.now(), false};
          } else {
            state->toast.reset();
          }
          break;
        default: break;
      }
      frame();
    }
    io.MouseDown[0] = false;
  }
  renderer.stop();
  ImGui::DestroyContext(imgui);
  context.doneCurrent();
}

BENCHMARK(BM_WindowFrame)
    ->Arg(static_cast<int>(Scene::Full))
    ->Arg(static_cast<int>(Scene::UpdateOnly))
    ->Arg(static_cast<int>(Scene::FullNoPreview))
    ->Arg(static_cast<int>(Scene::Hover))
    ->Arg(static_cast<int>(Scene::ScrollDrag))
    ->Arg(static_cast<int>(Scene::Painting))
    ->Arg(static_cast<int>(Scene::Unchanged))
    ->Arg(static_cast<int>(Scene::Toast))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

}  // namespace
}  // namespace morvale

BENCHMARK_MAIN();
