// The renderer redraws only the pixels whose draws changed: every frame of a sequence must come
// out exactly as the same frame drawn whole. Needs an X display with OpenGL (Xvfb and Mesa);
// skipped without one.
#include "app/shell/ui_renderer.hpp"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QSurfaceFormat>
#include <QWindow>

#include <imgui.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/gl_textures.hpp"
#include "app/shell/qt_application.hpp"

namespace morvale::app {
namespace {

constexpr int WIDTH = 480, HEIGHT = 320;
constexpr std::array<float, 4> CLEAR = {0.05f, 0.06f, 0.08f, 1.0f};

QGuiApplication* application() { return testing::qt_application(); }

RgbaImage filled(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  RgbaImage image{32, 32, std::vector<std::uint8_t>(32u * 32u * 4u)};
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
    image.pixels[i] = r;
    image.pixels[i + 1] = g;
    image.pixels[i + 2] = b;
    image.pixels[i + 3] = 255;
  }
  return image;
}

// Every texel different: the texture read back texel for texel shows where each one went.
RgbaImage pattern() {
  RgbaImage image{32, 32, std::vector<std::uint8_t>(32u * 32u * 4u)};
  for (std::size_t y = 0; y < 32; ++y) {
    for (std::size_t x = 0; x < 32; ++x) {
      std::uint8_t* p = &image.pixels[(y * 32 + x) * 4];
      p[0] = static_cast<std::uint8_t>(x * 8);
      p[1] = static_cast<std::uint8_t>(y * 8);
      p[2] = static_cast<std::uint8_t>(128 + ((x + y) % 2) * 64);
      p[3] = 255;
    }
  }
  return image;
}

// What changes from one frame to the next.
struct Scene {
  ImVec2 mouse{-100, -100};
  bool image_shown = true;
  ImVec2 image_window{250, 40};
  std::string counter = "count 7";
  std::array<float, 4> clear = CLEAR;
  bool patch_on_pattern = false;  // a square drawn over the pattern, on top of everything
};

class UiRendererTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no DISPLAY: run under Xvfb to test the renderer";
    application();
    window_ = std::make_unique<QWindow>();
    window_->setSurfaceType(QSurface::OpenGLSurface);
    window_->resize(WIDTH, HEIGHT);
    window_->show();
    context_ = std::make_unique<QOpenGLContext>();  // after the application: it takes its screen
    if (!context_->create() || !context_->makeCurrent(window_.get()))
      GTEST_SKIP() << "no OpenGL 3.3 context on this display";
    gl_ = context_->extraFunctions();
    imgui_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(WIDTH, HEIGHT);
    io.DeltaTime = 1.0f / 60.0f;
    io.Fonts->AddFontDefault();
    renderer_ = std::make_unique<UiRenderer>(store_);
    ASSERT_TRUE(renderer_->start());
    renderer_->upload_fonts(*io.Fonts);
    image_ = store_->create("image", filled(255, 0, 0), TextureFilter::Nearest);
    pattern_ = store_->create("pattern", pattern(), TextureFilter::Nearest);
    if (GetParam()) {
      // A framebuffer object as the target, stored bottom row first.
      gl_->glGenTextures(1, &target_texture_);
      gl_->glBindTexture(GL_TEXTURE_2D, target_texture_);
      gl_->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, WIDTH, HEIGHT, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                        nullptr);
      gl_->glGenFramebuffers(1, &target_);
      gl_->glBindFramebuffer(GL_FRAMEBUFFER, target_);
      gl_->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                  target_texture_, 0);
      ASSERT_EQ(gl_->glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    }
  }

  void TearDown() override {
    if (!imgui_) return;
    if (target_) gl_->glDeleteFramebuffers(1, &target_);
    if (target_texture_) gl_->glDeleteTextures(1, &target_texture_);
    store_->destroy(image_);
    store_->destroy(pattern_);
    renderer_->stop();
    ImGui::DestroyContext(imgui_);
    context_->doneCurrent();
  }

  void build(const Scene& scene) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = scene.mouse;
    ImGui::NewFrame();
    const ImGuiWindowFlags fixed = ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove;
    ImGui::SetNextWindowPos(ImVec2(10, 10));
    ImGui::SetNextWindowSize(ImVec2(220, 160));
    ImGui::Begin("controls", nullptr, fixed);
    ImGui::TextUnformatted(scene.counter.c_str());
    ImGui::Button("first");
    ImGui::Button("second");
    second_button_ = ImVec2((ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) / 2,
                            (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) / 2);
    ImGui::End();
    if (scene.image_shown) {
      ImGui::SetNextWindowPos(scene.image_window);
      ImGui::SetNextWindowSize(ImVec2(120, 160));
      ImGui::Begin("image", nullptr, fixed);
      image_centre_ =
          ImVec2(ImGui::GetCursorScreenPos().x + 32, ImGui::GetCursorScreenPos().y + 32);
      ImGui::Image(reinterpret_cast<ImTextureID>(image_), ImVec2(64, 64));
      ImGui::Image(reinterpret_cast<ImTextureID>(pattern_), ImVec2(32, 32));  // texel for texel
      pattern_at_ = ImGui::GetItemRectMin();
      ImGui::End();
    }
    ImGui::GetForegroundDrawList()->AddText(ImVec2(300, 280), IM_COL32(200, 220, 90, 255),
                                            "on top of everything");
    if (scene.patch_on_pattern && scene.image_shown) {
      ImGui::GetForegroundDrawList()->AddRectFilled(ImVec2(pattern_at_.x + 8, pattern_at_.y + 8),
                                                    ImVec2(pattern_at_.x + 16, pattern_at_.y + 16),
                                                    IM_COL32(250, 250, 10, 255));
    }
    ImGui::Render();
  }

  std::vector<std::uint8_t> draw(const Scene& scene) {
    gl_->glBindFramebuffer(GL_FRAMEBUFFER, target_);
    renderer_->render(*ImGui::GetDrawData(), scene.clear);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(WIDTH) * HEIGHT * 4);
    gl_->glBindFramebuffer(GL_READ_FRAMEBUFFER, target_);
    if (target_ == 0) gl_->glReadBuffer(GL_BACK);
    gl_->glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl_->glReadPixels(0, 0, WIDTH, HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  }

  // The pixel at a point of the UI (y down), read back bottom row first.
  static std::array<std::uint8_t, 3> at(const std::vector<std::uint8_t>& pixels, ImVec2 p) {
    const auto x = static_cast<std::size_t>(p.x);
    const auto y = static_cast<std::size_t>(HEIGHT - 1 - static_cast<int>(p.y));
    const std::size_t i = (y * WIDTH + x) * 4;
    return {pixels[i], pixels[i + 1], pixels[i + 2]};
  }

  std::unique_ptr<QWindow> window_;
  std::unique_ptr<QOpenGLContext> context_;
  QOpenGLExtraFunctions* gl_ = nullptr;
  ImGuiContext* imgui_ = nullptr;
  std::shared_ptr<GlTextureStore> store_ = std::make_shared<GlTextureStore>();
  std::unique_ptr<UiRenderer> renderer_;
  std::uintptr_t image_ = 0, pattern_ = 0;
  GLuint target_ = 0, target_texture_ = 0;
  ImVec2 second_button_, image_centre_, pattern_at_;
};

TEST_P(UiRendererTest, EveryFrameEqualsTheSameFrameDrawnWhole) {
  using Rgb = std::array<std::uint8_t, 3>;
  Scene scene;
  std::vector<Scene> frames;
  frames.push_back(scene);
  frames.push_back(scene);  // unchanged
  scene.mouse = ImVec2(40, 60);
  frames.push_back(scene);  // the pointer over the first button
  scene.mouse = ImVec2(-100, -100);
  frames.push_back(scene);  // to be replaced by the second button's centre, found while drawing
  scene.image_window = ImVec2(300, 120);
  frames.push_back(scene);  // the image's window moved
  scene.image_shown = false;
  frames.push_back(scene);  // and gone
  scene.image_shown = true;
  frames.push_back(scene);  // back, with new pixels under the same texture id
  frames.push_back(scene);  // the same again, the window settled
  frames.push_back(scene);  // nothing but the texture's pixels replaced again
  scene.counter = "count 123456";
  frames.push_back(scene);  // a longer text: the list's later vertices shift
  scene.clear = {0.3f, 0.1f, 0.1f, 1.0f};
  frames.push_back(scene);  // another clear colour

  for (std::size_t f = 0; f < frames.size(); ++f) {
    SCOPED_TRACE("frame " + std::to_string(f));
    if (f == 3) frames[f].mouse = second_button_;
    if (f == 6) store_->replace(image_, filled(0, 0, 255));
    if (f == 8) store_->replace(image_, filled(0, 255, 0));
    build(frames[f]);
    const std::vector<std::uint8_t> partial = draw(frames[f]);
    renderer_->redraw_all();
    const std::vector<std::uint8_t> whole = draw(frames[f]);
    ASSERT_EQ(partial.size(), whole.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < partial.size(); ++i) differing += partial[i] != whole[i];
    EXPECT_EQ(differing, 0u);
    // The image as uploaded: red, then blue and green after its replacements.
    if (frames[f].image_shown) {
      const Rgb uploaded = f < 6 ? Rgb{255, 0, 0} : (f < 8 ? Rgb{0, 0, 255} : Rgb{0, 255, 0});
      EXPECT_EQ(at(partial, image_centre_), uploaded);
      const RgbaImage texels = pattern();
      std::size_t misplaced = 0;
      for (std::size_t y = 0; y < 32; ++y) {
        for (std::size_t x = 0; x < 32; ++x) {
          const std::uint8_t* t = &texels.pixels[(y * 32 + x) * 4];
          const ImVec2 p(pattern_at_.x + static_cast<float>(x),
                         pattern_at_.y + static_cast<float>(y));
          misplaced += at(partial, p) != Rgb{t[0], t[1], t[2]};
        }
      }
      EXPECT_EQ(misplaced, 0u) << "the pattern drawn at " << pattern_at_.x << ", " << pattern_at_.y;
    }
  }
}

// The pattern is copied rather than drawn into a window's frame, and the copy waits for the
// frame's later draws: one that lands on it must still come out on top.
TEST_P(UiRendererTest, ADrawOverACopiedImageStaysOnTop) {
  using Rgb = std::array<std::uint8_t, 3>;
  Scene scene;
  scene.patch_on_pattern = true;
  build(scene);
  const std::vector<std::uint8_t> pixels = draw(scene);
  EXPECT_EQ(at(pixels, ImVec2(pattern_at_.x + 12, pattern_at_.y + 12)), (Rgb{250, 250, 10}));
  // Beside the square, the pattern's own texels: (x 8, y 8, 128 + 64 on odd x + y).
  EXPECT_EQ(at(pixels, ImVec2(pattern_at_.x + 20, pattern_at_.y + 20)), (Rgb{160, 160, 128}));
  EXPECT_EQ(at(pixels, ImVec2(pattern_at_.x + 4, pattern_at_.y + 5)), (Rgb{32, 40, 192}));
}

INSTANTIATE_TEST_SUITE_P(Targets, UiRendererTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "FramebufferObject" : "Window";
                         });

}  // namespace
}  // namespace morvale::app