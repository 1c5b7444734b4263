#pragma once
// Drives the real panels headless: frames through the host double, clicks at the rectangles the
// panels reported to the widget probe.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cfloat>
#include <memory>
#include <string_view>

#include "analysis/analysis.hpp"
#include "app/host_double.hpp"
#include "app/panels/probe.hpp"
#include "support/fixtures.hpp"

namespace morvale::testing {

inline app::SharedAnalysis panel_sample_analysis() {
  const auto bytes = mixed_fixture(8192);
  auto analysis = analysis::analyse_bytes("sample.bin", bytes, std::nullopt);
  EXPECT_TRUE(analysis.has_value());
  return std::make_shared<const analysis::Analysis>(std::move(*analysis));
}

struct PanelTest : ::testing::Test {
  TestHost host;
  app::AppState state{host.now()};
  app::WidgetProbe probe;

  PanelTest() { ImGui::GetIO().UserData = &probe; }
  ~PanelTest() override { ImGui::GetIO().UserData = nullptr; }

  void frame() {
    probe.widgets.clear();
    host.frame(state);
  }

  // Lays out a frame, then moves onto the widget, presses and releases there (one change per
  // frame: ImGui 1.86 has no input queue) and moves away. False when the widget is not shown.
  bool click(std::string_view key) {
    frame();
    const app::ProbedWidget* widget = scrolled_into_view(key);
    if (widget == nullptr) return false;
    const ImVec2 at = widget->centre();
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = at;
    frame();
    io.MouseDown[0] = true;
    frame();
    io.MouseDown[0] = false;
    frame();
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    frame();
    return true;
  }

  // Scrolls the side panel with the mouse wheel, as a user would, until the widget's middle is
  // inside the visible part of the panel (which ends 20 above the window's bottom).
  const app::ProbedWidget* scrolled_into_view(std::string_view key) {
    ImGuiIO& io = ImGui::GetIO();
    const float visible_bottom = io.DisplaySize.y - 20.0f;
    for (int i = 0; i < 50; ++i) {
      const app::ProbedWidget* widget = probe.find(key);
      if (widget == nullptr || widget->centre().y < visible_bottom - 4.0f) return widget;
      io.MousePos = ImVec2(100.0f, 400.0f);
      io.MouseWheel = -1.0f;
      frame();
      io.MouseWheel = 0.0f;
      frame();
    }
    return probe.find(key);
  }

  void hover(std::string_view key) {
    frame();
    const app::ProbedWidget* widget = probe.find(key);
    ASSERT_NE(widget, nullptr) << key;
    ImGui::GetIO().MousePos = widget->centre();
    frame();
  }

  void open_sample() {
    state.current_analysis = panel_sample_analysis();
    state.source_path = "/opt/tools/sample.bin";
  }
};

}  // namespace morvale::testing
